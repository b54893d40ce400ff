#include "engine/framework/linux/GLView.h"

// The fence entry points only; no window-system types.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>

#include "engine/gr/GraphicsException.h"
#include "engine/img/ImageWriter.h"
#include "engine/img/SurfaceFormat.h"
#include "engine/io/AppDataOutputStream.h"
#include "engine/io/FileFormat.h"
#include "engine/io/IOException.h"
#include "engine/lang/Ptr.h"

namespace framework {

namespace {

// Renderer kind -> GL ES version asked of EGL; 0 for kinds this view cannot make.
int esMajorVersion(int kind) {
    switch (kind) {
        case 0:
            return 1;
        case 1:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

struct GLView::FrameFences {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSyncKHR last = EGL_NO_SYNC_KHR;
    PFNEGLCREATESYNCKHRPROC create = nullptr;
    PFNEGLCLIENTWAITSYNCKHRPROC wait = nullptr;
    PFNEGLDESTROYSYNCKHRPROC destroy = nullptr;

    // The fences of the current EGL context's display, or null where it has none.
    static std::unique_ptr<FrameFences> ofCurrentContext() {
        const EGLDisplay display = eglGetCurrentDisplay();
        if (display == EGL_NO_DISPLAY) return nullptr;
        const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
        if (!extensions || !std::strstr(extensions, "EGL_KHR_fence_sync")) return nullptr;
        auto fences = std::make_unique<FrameFences>();
        fences->display = display;
        fences->create = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
        fences->wait = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
        fences->destroy = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
        if (!fences->create || !fences->wait || !fences->destroy) return nullptr;
        return fences;
    }
    void release() {
        if (last != EGL_NO_SYNC_KHR) destroy(display, last);
        last = EGL_NO_SYNC_KHR;
    }
};

GLView::ColorBits GLView::colorBitsFor(int bits) {
    if (bits == 32) return ColorBits{8, 8, 8, 8};
    return ColorBits{5, 6, 5, 0};
}

GLView::GLView(const std::string& title, int width, int height, int bits, bool useDepth,
               const std::vector<int>& renderers) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw gr::GraphicsException(lang::Format("SDL video could not start: {0}", SDL_GetError()));

    const ColorBits color = colorBitsFor(bits);
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, color.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, color.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, color.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, color.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, useDepth ? 16 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);

    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_window) {
        const std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw gr::GraphicsException(lang::Format("The window could not be created: {0}", reason));
    }

    for (int kind : renderers) {
        const int major = esMajorVersion(kind);
        if (major == 0) continue;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, major == 1 ? 1 : 0);
        m_context = SDL_GL_CreateContext(m_window);
        if (m_context) {
            m_selectedRenderer = kind;
            break;
        }
    }
    if (!m_context) {
        SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw gr::GraphicsException(lang::Format("No renderer was chosen"));
    }
    if (SDL_GL_MakeCurrent(m_window, m_context) != 0) {
        const std::string reason = SDL_GetError();
        SDL_GL_DeleteContext(m_context);
        SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw gr::GraphicsException(lang::Format("The GL context could not be made current: {0}", reason));
    }
    layoutSubviews();
    m_fences = FrameFences::ofCurrentContext();
}

GLView::~GLView() {
    if (m_fences && SDL_GL_GetCurrentContext() == m_context) m_fences->release();
    if (SDL_GL_GetCurrentContext() == m_context) SDL_GL_MakeCurrent(m_window, nullptr);
    SDL_GL_DeleteContext(m_context);
    SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

uint32_t GLView::getWindowID() const {
    return SDL_GetWindowID(m_window);
}

float GLView::getContentScale() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    return w > 0 && m_backingWidth > 0 ? static_cast<float>(m_backingWidth) / static_cast<float>(w) : 1.0f;
}

bool GLView::layoutSubviews() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m_window, &w, &h);
    if (w == m_backingWidth && h == m_backingHeight) return false;
    m_backingWidth = w;
    m_backingHeight = h;
    return true;
}

void GLView::show() {
    SDL_ShowWindow(m_window);
}

bool GLView::isVisible() const {
    const Uint32 flags = SDL_GetWindowFlags(m_window);
    return (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

void GLView::startRender() {
    SDL_GL_MakeCurrent(m_window, m_context);
}

void GLView::present() {
    SDL_GL_SwapWindow(m_window);
    const EGLSyncKHR previous = m_fences ? m_fences->last : EGL_NO_SYNC_KHR;
    if (m_fences) m_fences->last = m_fences->create(m_fences->display, EGL_SYNC_FENCE_KHR, nullptr);
    // An offscreen window's surface is a pbuffer, whose swap does nothing:
    // unflushed, the driver kept every frame's commands and vertices queued
    // until something read pixels, then drew them all in one frame. The flush
    // hands each frame to the rasteriser; after a real swap it has nothing left to do.
    glFlush();
    if (previous != EGL_NO_SYNC_KHR) {
        m_fences->wait(m_fences->display, previous, 0, EGL_FOREVER_KHR);
        m_fences->destroy(m_fences->display, previous);
    }
}

std::vector<uint8_t> GLView::readPixels() const {
    const int w = m_backingWidth, h = m_backingHeight;
    const size_t row = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> pixels(row * static_cast<size_t>(h));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL gives the bottom row first; rows are swapped in place.
    std::vector<uint8_t> spare(row);
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* top = &pixels[static_cast<size_t>(y) * row];
        uint8_t* bottom = &pixels[static_cast<size_t>(h - 1 - y) * row];
        std::memcpy(spare.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, spare.data(), row);
    }
    return pixels;
}

void GLView::capture(const std::string& path) const {
    const int format = io::getFileFormat(path);
    if (format != io::FileFormat::PNG && format != io::FileFormat::JPG && format != io::FileFormat::RAW)
        throw io::IOException(lang::Format("Unsupported screenshot file format {0}", path));
    const std::vector<uint8_t> pixels = readPixels();
    // A new file renamed over the path once complete: a link planted at the
    // name is replaced rather than followed, and a failed write leaves no
    // partial image under it.
    lang::Ptr<io::OutputStream> out(new io::AppDataOutputStream(io::AppDataOutputStream::AtPath{}, path));
    // Bytes R, G, B, A in memory: little-endian A8B8G8R8.
    img::ImageWriter::write(*out, format, pixels.data(), m_backingWidth, m_backingHeight,
                            img::SurfaceFormat::A8B8G8R8);
    out->close();
}

}  // namespace framework

#if defined(__SANITIZE_ADDRESS__)
// Mesa's software driver keeps a few strings and tables for the life of the
// process and is unloaded before the leak check, which then cannot name it.
// Kept loaded, its allocations are named and set aside here; they are not ours.
#include <dlfcn.h>

namespace {
struct KeepMesaLoaded {
    KeepMesaLoaded() {
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
        dlopen("libEGL_mesa.so.0", RTLD_LAZY | RTLD_NODELETE);
    }
} keepMesaLoaded;
}  // namespace

extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libEGL_mesa.so\n";
}
#endif
