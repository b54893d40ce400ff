/*
 * Opens a hidden SDL window, gives it an OpenGL ES 2.0 context and reads back what is drawn. The
 * constructor takes one reference on SDL's video subsystem, which the destructor releases after
 * the context and the window are gone.
 */
#include "testing/HeadlessGL.h"

#include <SDL2/SDL.h>
#include <GLES2/gl2.h>

#include <stdexcept>

namespace testing_support {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("HeadlessGL: ") + what + ": " + SDL_GetError());
}

}  // namespace

HeadlessGL::HeadlessGL(int width, int height) : width_(width), height_(height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) fail("SDL video");
    // SDL applies these attributes when it creates the window and context, so they have to be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_Window* window = SDL_CreateWindow("tessel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        // The destructor does not run when a constructor throws, so each failure here undoes the
        // earlier steps by hand.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        fail("window");
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        fail("GL context");
    }
    window_ = window;
    context_ = context;
    makeCurrent();
}

HeadlessGL::~HeadlessGL() {
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void HeadlessGL::makeCurrent() {
    if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_)) != 0)
        fail("make current");
}

void HeadlessGL::swap() {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

unsigned HeadlessGL::readPixel(int x, int y) const {
    unsigned char rgba[4] = {0, 0, 0, 0};
    // OpenGL counts rows from the bottom: with a height of 64, y = 0 reads row 63.
    glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Red lands in the lowest byte, so opaque red gives 0xFF0000FF.
    return unsigned(rgba[0]) | unsigned(rgba[1]) << 8 | unsigned(rgba[2]) << 16 | unsigned(rgba[3]) << 24;
}

}  // namespace testing_support
