// The first level played by its demo input (pemberlock/assets/level1-demo.input)
// for 1,800 frames of 1/60 s, headless on Mesa llvmpipe, against the same
// host drawing an empty frame:
// - BM_GamePlay: the built game executable, one run a iteration in a child
//   process (--headless --manual-clock: the frames are not paced), which
//   writes its frame profile (--profile) at exit; the iteration's time is the
//   run's wall time from the first frame's start to the last one's end, so
//   start-up and level loading are left out. Counters: fps, ms per frame
//   (mean, p99, longest), the shares of the frames' time in the game, the
//   physics, the scripts and the renderer, the shots the input fired, and the
//   child's resident memory (MiB): its peak, and the last sample taken
//   (every 50 ms) before it exited. ms_per_frame_max_after_first leaves out
//   the first frame (shaders, level loading); longest_frame_after_first is
//   its number (averaged over the iterations: exact for the one-run
//   benchmarks).
// - BM_GamePlayLong/paced:0 and /paced:1: the same game for 20,000 frames,
//   the demo level and then whatever the game shows after it, unpaced
//   (--manual-clock) and paced by the real clock at the game's 60 frames a
//   second; one run each. The same counters: whether memory stays flat and
//   how long the longest frame is over a long run, at either frame rate.
// - BM_EmptyFrame/0: the anchor, the same host and window with the game's
//   configuration, whose application clears and presents and does nothing
//   else, for the same 1,800 frames and measured the same way. llvmpipe
//   makes no pixels for a frame that only clears: this is the host's own
//   cost per frame. BM_EmptyFrame/1 ends each frame with glFinish, so the
//   cleared pixels are made: the cost of a frame that fills the window once.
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
#include <sys/resource.h>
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

// What a child run left behind besides its files.
struct ChildRun {
    int status = -1;         // the exit status, -1 when it did not exit by itself
    double peakMiB = 0;      // the resident memory at its highest
    double lastMiB = 0;      // the last sample taken while it ran
};

// The resident memory of a process, in MiB; 0 once it is gone.
double residentMiB(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs program with args, its output into log, sampling its resident
// memory every 50 ms until it exits.
ChildRun runChild(const std::string& program, const std::vector<std::string>& args, const std::string& log) {
    ChildRun run;
    std::FILE* out = std::fopen(log.c_str(), "w");
    if (!out) return run;
    const pid_t pid = fork();
    if (pid < 0) {
        std::fclose(out);
        return run;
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
    struct rusage usage {};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0) return run;
        if (const double now = residentMiB(pid); now > 0) run.lastMiB = now;
        usleep(50000);
    }
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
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
        std::map<std::string, double> profile = {{"fps", s.fps},
                                                 {"ms_per_frame_mean", s.meanMs},
                                                 {"ms_per_frame_p99", s.p99Ms},
                                                 {"ms_per_frame_max", s.maxMs},
                                                 {"ms_per_frame_max_after_first", s.maxAfterFirstMs}};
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
                                            "ms_per_frame_max", "share_game",     "share_physics",
                                            "share_scripts", "share_renderer",    "rss_peak_mib",
                                            "rss_end_mib",   "ms_per_frame_max_after_first",
                                            "longest_frame_after_first"};
    std::map<std::string, double> m_sums;
    int m_runs = 0;
};

// One run of the game for frames frames, paced by the real clock or not;
// false (with the state skipped) when it failed or did not play the level.
bool playOnce(benchmark::State& state, int frames, bool paced, Averages& averages, double& shots) {
    Scratch scratch;
    if (!scratch.ok()) {
        state.SkipWithError("no temporary folder");
        return false;
    }
    std::vector<std::string> args = {"--headless", "--frames", std::to_string(frames), "--input",
                                     PEMBERLOCK_DEMO_INPUT, "--profile", scratch.file("profile.txt"),
                                     "--appdata", scratch.file("appdata"), "--cache", scratch.file("cache")};
    if (!paced) args.insert(args.begin() + 1, {"--manual-clock", kFrameMicros});
    const ChildRun run = runChild(PEMBERLOCK_GAME, args, scratch.file("log.txt"));
    const std::string log = readAll(scratch.file("log.txt"));
    std::map<std::string, double> profile = readProfile(readAll(scratch.file("profile.txt")));
    if (run.status != 0 || profile.count("frames") == 0 || profile.at("frames") != frames ||
        profile.count("wall_seconds") == 0) {
        const std::string message = "the game's run failed (status " + std::to_string(run.status) +
                                    "): " + log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        state.SkipWithError(message.c_str());
        return false;
    }
    // The demo input fires three shots; without them the level was not played.
    int launches = 0;
    for (size_t at = log.find("launch ball"); at != std::string::npos; at = log.find("launch ball", at + 1))
        ++launches;
    if (launches == 0) {
        state.SkipWithError("the demo input fired no shot: the level was not played");
        return false;
    }
    shots = launches;
    profile["rss_peak_mib"] = run.peakMiB;
    profile["rss_end_mib"] = run.lastMiB;
    state.SetIterationTime(profile.at("wall_seconds"));
    averages.add(profile);
    return true;
}

void BM_GamePlay(benchmark::State& state) {
    headless();
    Averages averages;
    double shots = 0;
    for (auto _ : state)
        if (!playOnce(state, kFrames, false, averages, shots)) break;
    averages.report(state);
    state.counters["shots"] = shots;
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_GamePlay)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr int kLongFrames = 20000;

void BM_GamePlayLong(benchmark::State& state) {
    headless();
    Averages averages;
    double shots = 0;
    for (auto _ : state)
        if (!playOnce(state, kLongFrames, state.range(0) != 0, averages, shots)) break;
    averages.report(state);
    state.counters["shots"] = shots;
    state.SetItemsProcessed(state.iterations() * kLongFrames);
}
BENCHMARK(BM_GamePlayLong)->ArgName("paced")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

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
