// The first level played by its demo input (pemberlock/assets/level1-demo.input)
// for 1,800 frames of 1/60 s, headless on Mesa llvmpipe, against the same
// host drawing an empty frame:
// - BM_GamePlay: the built game executable, one run a iteration in a child
//   process (--headless --manual-clock: the frames are not paced), which
//   writes its frame profile (--profile) at exit; the iteration's time is the
//   run's wall time from the first frame's start to the last one's end, so
//   start-up and level loading are left out. Counters: fps, ms per frame
//   (mean, p99), the shares of the frames' time in the game, the physics,
//   the scripts and the renderer, and the shots the input fired.
// - BM_EmptyFrame/0: the anchor, the same host and window with the game's
//   configuration, whose application clears and presents and does nothing
//   else, for the same 1,800 frames and measured the same way. The offscreen
//   window's present does not wait for the pixels, and llvmpipe makes none
//   for a frame that only clears: this is the host's own cost per frame.
//   BM_EmptyFrame/1 ends each frame with glFinish, so the cleared pixels are
//   made: the cost of a frame that fills the window once.
// The game's frame cost as a ratio to the bare host's:
// GamePlay ms_per_frame_mean / EmptyFrame ms_per_frame_mean.
// BM_ProfileScope/0 and /1: one profile hook, profiling off and on.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/framework/App.h"
#include "engine/framework/linux/Host.h"
#include "engine/gr/Context.h"
#include "engine/gr/SceneScope.h"
#include "engine/lang/FrameProfile.h"
#include "pemberlock/core/GameApp.h"

namespace {

constexpr int kFrames = 1800;
constexpr const char* kFrameMicros = "16667";

void headless() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    // Shaders are compiled at start-up, before the frames; no cache makes
    // each run start alike.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}

// A fresh folder, removed with its content at the end of the scope.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/tessel-gameplay-XXXXXX";
        if (const char* made = mkdtemp(pattern)) m_path = made;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    bool ok() const { return !m_path.empty(); }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string readAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, double> readProfile(const std::string& text) {
    std::map<std::string, double> keys;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        char* end = nullptr;
        const std::string value = line.substr(eq + 1);
        const double v = std::strtod(value.c_str(), &end);
        if (end && *end == '\0' && std::isfinite(v)) keys[line.substr(0, eq)] = v;
    }
    return keys;
}

// Runs program with args, its output into log; the exit status, -1 when it
// did not exit by itself.
int runChild(const std::string& program, const std::vector<std::string>& args, const std::string& log) {
    std::FILE* out = std::fopen(log.c_str(), "w");
    if (!out) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        std::fclose(out);
        return -1;
    }
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(out), 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    std::fclose(out);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The counters shared by both benchmarks, averaged over the iterations.
class Averages {
public:
    void add(const std::map<std::string, double>& profile) {
        for (const char* key : kKeys) {
            const auto found = profile.find(key);
            if (found != profile.end()) m_sums[key] += found->second;
        }
        ++m_runs;
    }
    void add(const lang::FrameProfile::Summary& s) {
        std::map<std::string, double> profile = {
            {"fps", s.fps}, {"ms_per_frame_mean", s.meanMs}, {"ms_per_frame_p99", s.p99Ms}};
        for (int p = 0; p < lang::FrameProfile::kParts; ++p)
            profile[std::string("share_") +
                    lang::FrameProfile::partName(static_cast<lang::FrameProfile::Part>(p))] = s.share[p];
        add(profile);
    }
    void report(benchmark::State& state) const {
        if (m_runs == 0) return;
        for (const auto& [key, sum] : m_sums) state.counters[key] = sum / m_runs;
    }

private:
    static constexpr const char* kKeys[] = {"fps",           "ms_per_frame_mean", "ms_per_frame_p99",
                                            "share_game",    "share_physics",     "share_scripts",
                                            "share_renderer"};
    std::map<std::string, double> m_sums;
    int m_runs = 0;
};

void BM_GamePlay(benchmark::State& state) {
    headless();
    Averages averages;
    double shots = 0;
    for (auto _ : state) {
        Scratch scratch;
        if (!scratch.ok()) {
            state.SkipWithError("no temporary folder");
            break;
        }
        const std::vector<std::string> args = {"--headless",
                                               "--manual-clock",
                                               kFrameMicros,
                                               "--frames",
                                               std::to_string(kFrames),
                                               "--input",
                                               PEMBERLOCK_DEMO_INPUT,
                                               "--profile",
                                               scratch.file("profile.txt"),
                                               "--appdata",
                                               scratch.file("appdata"),
                                               "--cache",
                                               scratch.file("cache")};
        const int status = runChild(PEMBERLOCK_GAME, args, scratch.file("log.txt"));
        const std::string log = readAll(scratch.file("log.txt"));
        const std::map<std::string, double> profile = readProfile(readAll(scratch.file("profile.txt")));
        if (status != 0 || profile.count("frames") == 0 || profile.at("frames") != kFrames ||
            profile.count("wall_seconds") == 0) {
            const std::string message = "the game's run failed (status " + std::to_string(status) +
                                        "): " + log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
            state.SkipWithError(message.c_str());
            break;
        }
        // The demo input fires three shots; without them the level was not played.
        int launches = 0;
        for (size_t at = log.find("launch ball"); at != std::string::npos;
             at = log.find("launch ball", at + 1))
            ++launches;
        if (launches == 0) {
            state.SkipWithError("the demo input fired no shot: the level was not played");
            break;
        }
        shots = launches;
        state.SetIterationTime(profile.at("wall_seconds"));
        averages.add(profile);
    }
    averages.report(state);
    state.counters["shots"] = shots;
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_GamePlay)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The game's configuration, an application that clears and presents; with
// finish, it waits for the frame's pixels too.
class EmptyFrameApp : public framework::App {
public:
    EmptyFrameApp(framework::OSInterface* os, bool finish) : App(os, ""), m_finish(finish) {}
    void update(float, gr::Context* context) override {
        {
            gr::SceneScope scene(context);
            context->clear(0xFFFFFFFF, true, true, true);
        }
        context->present();
        if (m_finish) lang::FrameProfile::timed(lang::FrameProfile::RENDERER, [] { glFinish(); });
    }

private:
    bool m_finish;
};

void BM_EmptyFrame(benchmark::State& state) {
    headless();
    Averages averages;
    for (auto _ : state) {
        Scratch scratch;
        if (!scratch.ok()) {
            state.SkipWithError("no temporary folder");
            break;
        }
        framework::HostOptions options;
        options.manualClockStep = std::stoull(kFrameMicros);
        options.frames = kFrames;
        options.appDataRoot = scratch.file("appdata");
        options.cacheRoot = scratch.file("cache");
        options.bundleRoot = scratch.file("bundle");
        framework::Game game;
        game.configure = &GameApp::configure;
        const bool finish = state.range(0) != 0;
        game.createApp = [finish](framework::OSInterface* os, gr::Context* context) -> framework::App* {
            return context ? new EmptyFrameApp(os, finish) : nullptr;
        };
        lang::FrameProfile profile(kFrames);
        profile.activate();
        int code = 0;
        {
            framework::Host host(options, game);
            code = host.run();
        }
        lang::FrameProfile::deactivate();
        if (code != 0 || profile.frames() != static_cast<uint64_t>(kFrames)) {
            state.SkipWithError("the empty host's run failed");
            break;
        }
        const lang::FrameProfile::Summary s = profile.summary();
        state.SetIterationTime(s.wallSeconds);
        averages.add(s);
    }
    averages.report(state);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_EmptyFrame)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// What a hook costs: one scope, with the profile off (0) and on (1).
void BM_ProfileScope(benchmark::State& state) {
    lang::FrameProfile profile(1);
    if (state.range(0)) profile.activate();
    const lang::FrameProfile::Frame frame;
    for (auto _ : state) {
        const lang::FrameProfile::Scope scope(lang::FrameProfile::RENDERER);
        benchmark::ClobberMemory();
    }
    lang::FrameProfile::deactivate();
}
BENCHMARK(BM_ProfileScope)->Arg(0)->Arg(1);

}  // namespace
