/*
 * Carries out the application's requests about its window, screen and frame loop by way of the
 * Host. The view and context are fetched from the host at each call, since either may be absent.
 * Pausing here and activation in the host together decide whether frames run: each side checks the
 * other's flag before starting the loop.
 */
#include "engine/framework/linux/LinuxOSInterface.h"

#include <SDL.h>

#include "engine/framework/App.h"
#include "engine/framework/RenderContext.h"
#include "engine/framework/linux/GLView.h"
#include "engine/framework/linux/Host.h"
#include "engine/lang/Log.h"

namespace framework {

namespace {

SDL_Window* windowOf(Host& host) {
    GLView* view = host.getView();
    return view ? view->getWindow() : nullptr;
}

}  // namespace

LinuxOSInterface::LinuxOSInterface(Host& host) : m_host(host) {}

// Sizes are in portrait form. The context is changed first, so the application sees the new size
// in resized().
void LinuxOSInterface::resize(int width, int height) {
    if (RenderContext* context = m_host.getContext()) context->setSize(width, height);
    if (App* app = App::getInstance()) app->resized();
}

void LinuxOSInterface::setOrientation(int orientation) {
    // Remembered even when there is no context to turn.
    m_orientation = orientation;
    RenderContext* context = m_host.getContext();
    if (!context || context->getOrientation() == orientation) return;
    context->setOrientation(orientation);
    int width = 0, height = 0;
    m_host.getPortraitScreenSize(width, height);
    // The application therefore gets resized() before orientationChanged().
    resize(width, height);
    if (App* app = App::getInstance()) app->orientationChanged();
}

void LinuxOSInterface::setIdleTimerEnabled(int enabled) {
    // Any value other than 1 keeps the screen saver off.
    if (enabled == 1) {
        SDL_EnableScreenSaver();
    } else {
        SDL_DisableScreenSaver();
    }
}

// While the host is inactive this only clears the flag; becomeActive() starts the loop later.
void LinuxOSInterface::resume() {
    m_paused = false;
    if (m_host.isUpdateAllowed()) m_host.startUpdate();
}

void LinuxOSInterface::pause() {
    m_paused = true;
    m_host.stopUpdate();
}

void LinuxOSInterface::setFullScreenMode(bool fullscreen) {
    SDL_Window* window = windowOf(m_host);
    if (!window || fullscreen == isInFullScreenMode()) return;
    // Read before the switch, as afterwards it would be the full-screen size.
    if (fullscreen) SDL_GetWindowSize(window, &m_windowedWidth, &m_windowedHeight);
    // The desktop's own mode: no mode switch, the window covers the display.
    if (SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        lang::log::write("LinuxOSInterface", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Full screen could not be turned %s: %s", fullscreen ? "on" : "off", SDL_GetError());
        return;
    }
    // Back in a window, the window's own size again (where no window manager restores it).
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    // A width of 0 means no windowed size was recorded, so there is nothing to restore.
    if (!fullscreen && m_windowedWidth > 0 && (w != m_windowedWidth || h != m_windowedHeight))
        SDL_SetWindowSize(window, m_windowedWidth, m_windowedHeight);
}

bool LinuxOSInterface::isInFullScreenMode() {
    SDL_Window* window = windowOf(m_host);
    // The desktop full-screen mode includes this bit, so the test covers it.
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool LinuxOSInterface::captureMouse(bool capture) {
    SDL_Window* window = windowOf(m_host);
    if (!window) return false;
    SDL_SetWindowMouseGrab(window, capture ? SDL_TRUE : SDL_FALSE);
    // Reads the window's state back, so the result tells whether the request took effect, for a
    // release as well.
    return isMouseCaptured() == capture;
}

bool LinuxOSInterface::isMouseCaptured() {
    SDL_Window* window = windowOf(m_host);
    // The grab is the window's: SDL holds it whenever the window has the focus.
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MOUSE_GRABBED) != 0;
}

int LinuxOSInterface::setMousePosition(int x, int y) {
    GLView* view = m_host.getView();
    if (!view) return 0;
    // The game's pixels are the drawable's; SDL warps in window points.
    const float scale = view->getContentScale();
    SDL_WarpMouseInWindow(view->getWindow(), static_cast<int>(static_cast<float>(x) / scale),
                          static_cast<int>(static_cast<float>(y) / scale));
    return 1;
}

}  // namespace framework
