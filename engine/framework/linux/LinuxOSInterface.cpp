#include "engine/framework/linux/LinuxOSInterface.h"

#include <SDL.h>

#include "engine/framework/App.h"
#include "engine/framework/RenderContext.h"
#include "engine/framework/linux/Host.h"

namespace framework {

LinuxOSInterface::LinuxOSInterface(Host& host) : m_host(host) {}

void LinuxOSInterface::resize(int width, int height) {
    if (RenderContext* context = m_host.getContext()) context->setSize(width, height);
    if (App* app = App::getInstance()) app->resized();
}

void LinuxOSInterface::setOrientation(int orientation) {
    m_orientation = orientation;
    RenderContext* context = m_host.getContext();
    if (!context || context->getOrientation() == orientation) return;
    context->setOrientation(orientation);
    int width = 0, height = 0;
    m_host.getPortraitScreenSize(width, height);
    resize(width, height);
    if (App* app = App::getInstance()) app->orientationChanged();
}

void LinuxOSInterface::setIdleTimerEnabled(int enabled) {
    if (enabled == 1) {
        SDL_EnableScreenSaver();
    } else {
        SDL_DisableScreenSaver();
    }
}

void LinuxOSInterface::resume() {
    m_paused = false;
    if (m_host.isUpdateAllowed()) m_host.startUpdate();
}

void LinuxOSInterface::pause() {
    m_paused = true;
    m_host.stopUpdate();
}

}  // namespace framework
