#pragma once

#include <string>

namespace testing_support {

// A hidden SDL window with an OpenGL ES 2.0 context, made current on the
// calling thread: headless under SDL_VIDEODRIVER=offscreen (Mesa EGL,
// llvmpipe), which every test binary sets. The window's own framebuffer
// (id 0) is the screen; pixels can be read back. One at a time per thread.
class HeadlessGL {
public:
    // Throws std::runtime_error with SDL's reason when no context can be made.
    explicit HeadlessGL(int width = 64, int height = 64);
    ~HeadlessGL();
    HeadlessGL(const HeadlessGL&) = delete;
    HeadlessGL& operator=(const HeadlessGL&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // Makes the context current again (after another was).
    void makeCurrent();
    // Presents the back buffer.
    void swap();
    // The A8B8G8R8 pixel at (x, y), y counted from the top row.
    unsigned readPixel(int x, int y) const;

private:
    void* window_ = nullptr;
    void* context_ = nullptr;
    int width_;
    int height_;
};

}  // namespace testing_support
