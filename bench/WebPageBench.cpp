// A page of the real web engine through our web view back end (pumped from
// our loop, copied into a texture of our renderer and drawn) against the
// same page in a bare WPE loop (the engine's own calls, frames copied out of
// shared memory): the time to a page's first frame, and the time our side
// spends per frame of an animated page.
#include <benchmark/benchmark.h>

#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>
#include <wayland-server.h>
#include <GLES2/gl2.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/webview/WpePageBackend.h"
#include <SDL.h>

namespace {

using Clock = std::chrono::steady_clock;
// Both sides make their view at this size, so the two measure pages of equal area. Bare::upload
// also derives its row count from W.
constexpr int W = 640, H = 480;

const char* const STILL_PAGE =
    "<body style='margin:0;background:linear-gradient(#fff,#39f)'><h1>First frame</h1></body>";
// The square ends at 600 px (500 moved plus its 100 of width), inside the 640 of the view, and its
// animation repeats without end, so new frames keep coming for the frame-cost loops that wait for
// them.
const char* const MOVING_PAGE =
    "<style>@keyframes m { from { transform: translateX(0) } to { transform: translateX(500px) } }"
    "div { width: 100px; height: 100px; background: #e33; animation: m 1s linear infinite }</style>"
    "<body style='margin:0'><div></div></body>";

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A hidden SDL window with a GLES2 context (offscreen, llvmpipe).
struct Gl {
    Gl() {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        // SDL reads these attributes when it makes the window and the context, so they have to be
        // set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        window = SDL_CreateWindow("bench", 0, 0, W, H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        gl = window ? SDL_GL_CreateContext(window) : nullptr;
        // A failed window leaves gl null as well, so this one check covers both failures.
        if (gl == nullptr) std::abort();
        gr::gles2::GL_StateCache::reset();
        context = gr::gles2::GL_Context::create(W, H, 0, nullptr);
    }
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    lang::Ptr<gr::gles2::GL_Context> context;
};

// One context serves every benchmark here, made on the first call and left current. The driver has
// to be chosen before the constructor starts SDL's video; the 0 keeps a value already set in the
// environment.
Gl& gl() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    static Gl g;
    return g;
}

// Turns the page's callbacks into flags that the pumpUntil conditions poll. Answering true to
// shouldStartLoad lets the load go ahead.
struct Finished : pf::WebViewBackend::Delegate {
    bool shouldStartLoad(const std::string&, pf::WebViewBackend::NavigationType) override { return true; }
    void didFinishLoad() override { done = true; }
    void didFailLoad(const pf::WebViewBackend::Error&) override { failed = true; }
    bool done = false, failed = false;
};

// The page is given the address of the caller's delegate, so declare the delegate before the page:
// locals go in reverse order, and the page is then released first.
lang::Ptr<pf::WpePageBackend> ourPage(Finished& delegate) {
    lang::Ptr<pf::WpePageBackend> page(new pf::WpePageBackend());
    page->setDelegate(&delegate);
    page->createView(pf::WebViewBackend::Frame{0, 0, float(W), float(H)}, false);
    page->setAlpha(1, 0);
    return page;
}

void BM_FirstFrame_Ours(benchmark::State& state) {
    Gl& g = gl();
    for (auto _ : state) {
        Finished delegate;
        const Clock::time_point start = Clock::now();
        lang::Ptr<pf::WpePageBackend> page = ourPage(delegate);
        page->loadHTMLString(STILL_PAGE, "about:blank");
        // A finished load does not mean a picture has arrived, so the wait asks for both. A
        // failure ends it at once instead of using up the limit.
        const bool ok = pf::WpePageBackend::pumpUntil(
            [&] { return delegate.failed || (delegate.done && page->getFramesReceived() > 0); }, 30);
        page->draw(g.context.get());
        g.context->flush();
        state.SetIterationTime(since(start));
        // A failed load also satisfies the wait's condition, so failed is tested beside ok.
        if (!ok || delegate.failed) state.SkipWithError("no frame");
        page->setDelegate(nullptr);
    }
}

// The bare program: the engine's own view with the shared-memory exporter.
struct Bare {
    wpe_view_backend_exportable_fdo* exportable = nullptr;
    WebKitWebView* view = nullptr;
    // The latest frame as copied from shared memory, whole rows of stride bytes; each new frame
    // overwrites it.
    std::vector<uint8_t> pixels;
    // Counts up for the life of the object. Callers find a new frame by comparing it with an
    // earlier value.
    uint64_t frames = 0;
    bool pending = false;
    bool finished = false;

    // Shared by all Bare objects and kept until the process ends, so only the first one pays for
    // making it.
    static WebKitWebContext* context() {
        static WebKitWebContext* c = [] {
            std::string why;
            pf::WpePageBackend::isAvailable(why);  // the same loader start as ours
            return webkit_web_context_new_ephemeral();
        }();
        return c;
    }
    Bare() {
        // One table does for all instances, since the callback finds its Bare through data. Only
        // the shared-memory slot is filled.
        static const wpe_view_backend_exportable_fdo_client client = {
            nullptr, nullptr,
            [](void* data, wpe_fdo_shm_exported_buffer* buffer) {
                auto* self = static_cast<Bare*>(data);
                wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
                // The bytes may be read only between begin and end, and they are copied before the
                // release, after which the engine may reuse the buffer. With a stride of 2560, 480
                // rows make 1,228,800 bytes.
                wl_shm_buffer_begin_access(shm);
                const int h = wl_shm_buffer_get_height(shm), stride = wl_shm_buffer_get_stride(shm);
                self->pixels.resize(size_t(h) * size_t(stride));
                std::memcpy(self->pixels.data(), wl_shm_buffer_get_data(shm), self->pixels.size());
                wl_shm_buffer_end_access(shm);
                wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(self->exportable, buffer);
                ++self->frames;
                // The engine is not told here that the frame is complete; tick() does that once
                // the main loop has returned.
                self->pending = true;
            },
            nullptr, nullptr};
        exportable = wpe_view_backend_exportable_fdo_create(&client, this, W, H);
        wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend(exportable);
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend",
                                            webkit_web_view_backend_new(
                                                backend,
                                                [](gpointer e) {
                                                    wpe_view_backend_exportable_fdo_destroy(
                                                        static_cast<wpe_view_backend_exportable_fdo*>(e));
                                                },
                                                exportable), "web-context",
                                            context(), nullptr));
        // WebKit holds back the painting and animation of a page it takes for hidden, so the view
        // is declared visible.
        wpe_view_backend_add_activity_state(backend, wpe_view_activity_state_visible |
                                                         wpe_view_activity_state_focused |
                                                         wpe_view_activity_state_in_window);
        // The plus turns the lambda into the plain function pointer G_CALLBACK needs. The handler
        // keeps this, so a Bare must stay at its address while the view lives.
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer data) {
                             if (e == WEBKIT_LOAD_FINISHED) static_cast<Bare*>(data)->finished = true;
                         }),
                         this);
    }
    // The view frees the exporter with itself.
    ~Bare() {
        g_object_unref(view);
        if (texture) glDeleteTextures(1, &texture);
    }
    // The frame into a GL texture as it came (BGRA bytes uploaded as RGBA:
    // no swizzle, the least a program can do) and drawn by the driver.
    void upload() {
        if (pixels.empty()) return;
        if (!texture) glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The height comes from the byte count: 1,228,800 / (640 * 4) = 480. This relies on rows
        // without padding, a stride of W * 4.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, int(pixels.size() / (W * 4)), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        // Waits for the driver, so that the upload falls within the caller's timing.
        glFinish();
    }
    GLuint texture = 0;
    // One tick of the bare loop.
    void tick() {
        const Clock::time_point start = Clock::now();
        // FALSE keeps the iteration from blocking: the loop ends when no source is ready, or at
        // the same time limit as our back end's constant.
        while (since(start) < pf::WpePageBackend::PUMP_SECONDS && g_main_context_iteration(nullptr, FALSE)) {
        }
        // The engine waits for this before it produces the next frame; without it a moving page
        // would stall after its first.
        if (pending) {
            pending = false;
            wpe_view_backend_exportable_fdo_dispatch_frame_complete(exportable);
        }
    }
};

// gl() is called only to have a context current for upload(). The view is destroyed after the time
// is taken, so its teardown is not counted.
void BM_FirstFrame_BareWpe(benchmark::State& state) {
    gl();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto bare = std::make_unique<Bare>();
        webkit_web_view_load_html(bare->view, STILL_PAGE, "about:blank");
        while (!(bare->finished && bare->frames > 0) && since(start) < 30) {
            bare->tick();
            g_usleep(1000);
        }
        bare->upload();
        state.SetIterationTime(since(start));
        if (!bare->finished || bare->frames == 0) state.SkipWithError("no frame");
    }
}

// Our side's time per frame of an animated page: pumping, the texture
// upload and the draw, counted only while we run (not while we sleep).
void BM_FrameCost_Ours(benchmark::State& state) {
    Gl& g = gl();
    Finished delegate;
    lang::Ptr<pf::WpePageBackend> page = ourPage(delegate);
    page->loadHTMLString(MOVING_PAGE, "about:blank");
    // Waits for a third frame, so that the measured ones come after the page's start-up.
    if (!pf::WpePageBackend::pumpUntil([&] { return delegate.done && page->getFramesReceived() > 2; }, 30)) {
        state.SkipWithError("the page did not start");
        return;
    }
    for (auto _ : state) {
        const uint64_t before = page->getFramesReceived();
        double busy = 0;
        const Clock::time_point limit = Clock::now();
        while (page->getFramesReceived() == before && since(limit) < 5) {
            const Clock::time_point t = Clock::now();
            pf::WpePageBackend::pump();
            if (page->getFramesReceived() != before) {
                g.context->clear(0xFF000000, true, true, false);
                page->draw(g.context.get());
                g.context->flush();
                glFinish();
            }
            // Pumps that bring no frame count too: three of 20 µs and a fourth of 400 µs with its
            // draw give 460 µs, whatever was slept between them.
            busy += since(t);
            g_usleep(500);
        }
        state.SetIterationTime(busy);
    }
    page->setDelegate(nullptr);
}

void BM_FrameCost_BareWpe(benchmark::State& state) {
    gl();
    Bare bare;
    webkit_web_view_load_html(bare.view, MOVING_PAGE, "about:blank");
    const Clock::time_point start = Clock::now();
    while (!(bare.finished && bare.frames > 2) && since(start) < 30) {
        bare.tick();
        g_usleep(1000);
    }
    if (bare.frames <= 2) {
        state.SkipWithError("the page did not start");
        return;
    }
    for (auto _ : state) {
        const uint64_t before = bare.frames;
        double busy = 0;
        const Clock::time_point limit = Clock::now();
        while (bare.frames == before && since(limit) < 5) {
            const Clock::time_point t = Clock::now();
            bare.tick();
            // Uploads only when this tick brought a frame, within the busy time, as the loop for
            // our side does with its draw.
            if (bare.frames != before) bare.upload();
            busy += since(t);
            g_usleep(500);
        }
        state.SetIterationTime(busy);
    }
}

BENCHMARK(BM_FirstFrame_Ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstFrame_BareWpe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// The count is fixed because the library would otherwise choose it from the manual time, which
// leaves out the sleeps, and could run far longer than intended.
BENCHMARK(BM_FrameCost_Ours)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(120);
BENCHMARK(BM_FrameCost_BareWpe)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(120);

}  // namespace
