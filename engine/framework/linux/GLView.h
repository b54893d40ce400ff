#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace framework {

// The one window the game draws into, with its GL context: the renderer is
// the first kind of the preference list whose context can be made (0 OpenGL
// ES 1.1, 1 OpenGL ES 2.0; other kinds are skipped). The screen framebuffer
// is the window's default framebuffer (id 0); its size is the drawable size.
class GLView {
public:
    // The colour channels a surface depth asks for: 32 gives 8-bit RGBA,
    // anything else 16-bit RGB 5-6-5.
    struct ColorBits {
        int red, green, blue, alpha;
    };
    static ColorBits colorBitsFor(int bits);

    // Creates the window hidden. Throws gr::GraphicsException "No renderer
    // was chosen" when no kind of the list gives a context.
    GLView(const std::string& title, int width, int height, int bits, bool useDepth,
           const std::vector<int>& renderers);
    ~GLView();
    GLView(const GLView&) = delete;
    GLView& operator=(const GLView&) = delete;

    int getSelectedRenderer() const { return m_selectedRenderer; }
    SDL_Window* getWindow() const { return m_window; }
    uint32_t getWindowID() const;
    SDL_GLContext getContext() const { return m_context; }

    // The size of the colour buffer in pixels, as last read.
    int getBackingWidth() const { return m_backingWidth; }
    int getBackingHeight() const { return m_backingHeight; }
    // Pixels per window point (1 unless the display scales).
    float getContentScale() const;

    // Reads the drawable size again; true when it changed.
    bool layoutSubviews();
    void show();
    bool isVisible() const;
    // Makes the view's context current.
    void startRender();
    // Shows the frame drawn since the last present and hands it to the
    // driver, then waits until the frame before it is drawn: at most one
    // frame is queued behind the one being drawn, so a driver slower than the
    // game holds each frame briefly instead of building a queue that it
    // drains in one long wait.
    void present();
    // Whether present can wait for frames (the EGL fence extension).
    bool hasFrameFences() const { return m_fences != nullptr; }

    // The colour buffer as 8-bit RGBA, top row first.
    std::vector<uint8_t> readPixels() const;
    // Writes the colour buffer to a file whose extension names the format
    // (PNG, JPG or RAW).
    void capture(const std::string& path) const;

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    // The EGL fence of the last presented frame; null without the extension.
    struct FrameFences;
    std::unique_ptr<FrameFences> m_fences;
    int m_selectedRenderer = -1;
    int m_backingWidth = 0;
    int m_backingHeight = 0;
};

}  // namespace framework
