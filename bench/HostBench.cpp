// The host's own cost per frame against a bare SDL loop on the same offscreen
// window and GL context:
// - BM_BarePollAndSwap: SDL_PollEvent until empty, then SDL_GL_SwapWindow;
// - BM_HostFrame/N: one main-loop turn of the host with the manual clock (one
//   frame a turn, no sleeping): event pump, hand-over queue, timers, frame
//   loop (clock, clamp, deferred queue, App::update, N UPDATE listeners), and
//   the application's present, which swaps.
// The ratio HostFrame/BarePollAndSwap is the framework's overhead.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "engine/framework/Events.h"
#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/MainLoop.h"

namespace {

void headless() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}

std::string tempFolder() {
    char pattern[] = "/tmp/tessel-hostbench-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

constexpr int kWidth = 320, kHeight = 200;

// range(0) 1: with the game-controller subsystem up too, as in the host, so
// that each poll also updates the joysticks.
void BM_BarePollAndSwap(benchmark::State& state) {
    headless();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_Init(SDL_INIT_VIDEO | (state.range(0) ? SDL_INIT_GAMECONTROLLER : 0));
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    SDL_Event e;
    for (auto _ : state) {
        while (SDL_PollEvent(&e)) benchmark::DoNotOptimize(e.type);
        SDL_GL_SwapWindow(window);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_BarePollAndSwap)->Arg(0)->Arg(1);

class IdleApp : public framework::App {
public:
    explicit IdleApp(framework::OSInterface* os) : App(os, "") {}
    void update(float, gr::Context*) override { framework::Host::presentCallback(); }
};

void BM_HostFrame(benchmark::State& state) {
    headless();
    const std::string folder = tempFolder();
    framework::HostOptions options;
    options.manualClockStep = 16667;
    options.appDataRoot = folder + "/appdata";
    options.cacheRoot = folder + "/cache";
    options.bundleRoot = folder + "/bundle";
    options.windowWidth = kWidth;
    options.windowHeight = kHeight;
    framework::Game game;
    game.configure = [](framework::App::Configuration& c) { c.renderer = {gr::Context::PLATFORM_GLES2}; };
    game.createApp = [](framework::OSInterface* os, gr::Context*) { return new IdleApp(os); };
    {
        framework::Host host(options, game);
        host.finishLaunching();
        host.becomeActive();
        float sum = 0;
        std::vector<lang::Ptr<lang::event::Link>> links;
        for (int i = 0; i < state.range(0); ++i)
            links.push_back(lang::event::listen(framework::UPDATE, [&sum](float dt, gr::Context*) { sum += dt; }));
        framework::MainLoop& loop = host.getMainLoop();
        const uint64_t framesBefore = loop.getFrameCount();
        for (auto _ : state) loop.turn(false);
        benchmark::DoNotOptimize(sum);
        state.counters["frames_per_turn"] = static_cast<double>(loop.getFrameCount() - framesBefore) /
                                            static_cast<double>(state.iterations());
    }
    // The roots made these folders, empty.
    rmdir((folder + "/appdata").c_str());
    rmdir((folder + "/cache").c_str());
    rmdir(folder.c_str());
}
BENCHMARK(BM_HostFrame)->Arg(0)->Arg(10);

}  // namespace
