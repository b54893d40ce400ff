// A wallet answer of N vouchers (100, 1,000, 3,000) credited by the game's
// own scripts (the built bundle, offline, over a recording context):
// - BM_CreditBatch/N: the two frames that credit them, as the game runs
//   them: the one that hears the answer (N calls of the scripts'
//   Wallet.onWalletProcessVoucher from the queue, then the game's update),
//   and the next, whose online tick saves the settings once (the N ids with
//   their coins: Lua text, AES, an atomic durable write) and sends the N
//   consumes (offline they go nowhere). ratio_to_budget is the longer of
//   the two frames (the longest over the iterations) against the 16.7 ms of
//   a frame at 60 a second.
// - BM_SavePerVoucher/N, the anchor: the same vouchers credited as the
//   scripts did before, each one saved at once (N saves of the growing
//   settings) — the frame that took 26 s for 3,000.
// - BM_DurableWrite/N, the floor: the plain durable write (write, fsync,
//   rename, folder sync) of as many bytes as the settings file with N
//   vouchers has, once: the least any save of them costs.
// The ratios: CreditBatch / SavePerVoucher, and CreditBatch / DurableWrite.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/support/DurableWrite.h"
#include "bench/support/SideBySide.h"
#include "engine/framework/App.h"
#include "engine/framework/OSInterface.h"
#include "engine/gr/recording/RecordingContext.h"
#include "engine/io/AppFolders.h"
#include "engine/io/FileSystem.h"
#include "engine/io/SchemeRegistry.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/PemberlockClassic.h"
#include "testing/TempDir.h"

#include <stdlib.h>
#include <sys/stat.h>

namespace {

constexpr double kBudgetMs = 1000.0 / 60;

class NoOS : public framework::OSInterface {
public:
    void spareHook2() override {}
    std::string getBasePath() override { return std::string(); }
    void resize(int, int) override {}
    void setOrientation(int) override {}
    void setIdleTimerEnabled(int) override {}
    int spareQuery7() override { return 0; }
    void resume() override {}
    void pause() override {}
    void setFullScreenMode(bool) override {}
    bool isInFullScreenMode() override { return true; }
    bool captureMouse(bool) override { return false; }
    bool isMouseCaptured() override { return false; }
    int setMousePosition(int, int) override { return 0; }
    void spareHook15() override {}
};

// The game offline on the built bundle, its app-data and cache folders in
// a temporary folder; its first frames run (the start-up saves).
class OfflineGame {
public:
    OfflineGame() : m_context(new gr::RecordingContext(640, 1136, gr::Context::ORIENTATION_LANDSCAPE_RIGHT)) {
        unsetenv("TESSEL_CLOUD_URL");
        ::mkdir((m_dir.path() + "/appdata").c_str(), 0700);
        ::mkdir((m_dir.path() + "/cache").c_str(), 0700);
        io::setBundleRoot(std::string(PEMBERLOCK_BUNDLE) + "/");
        io::setAppDataRoot(m_dir.path() + "/appdata/");
        io::setCacheRoot(m_dir.path() + "/cache/");
        framework::App::Configuration config;
        GameApp::configure(config);
        m_app.reset(static_cast<PemberlockClassic*>(createApp(&m_os, m_context.get())));
        for (int i = 0; i < 3; ++i) frame();
    }
    ~OfflineGame() {
        m_app.reset();
        io::clearMountsForTesting();
    }
    void frame() { m_app->update(1.0f / 60, m_context.get()); }
    void run(const std::string& chunk) {
        GameLua& lua = *m_app->getGameLua();
        lua.getState()->executeBuffer(chunk.data(), static_cast<int>(chunk.size()), "bench", &lua);
    }
    long long settingsBytes() const {
        struct stat st {};
        return ::stat((m_dir.path() + "/appdata/settings.lua").c_str(), &st) == 0 ? st.st_size : 0;
    }
    const testing_support::TempDir& dir() const { return m_dir; }

private:
    testing_support::TempDir m_dir;
    NoOS m_os;
    lang::Ptr<gr::RecordingContext> m_context;
    std::unique_ptr<PemberlockClassic> m_app;
};

// Lua: the settings without vouchers, and the function that hands n fresh
// ones (ids of the round) to the scripts' callback.
std::string prelude() {
    return "function freshSettings() settings.coins = 0 settings.vouchers = {} end\n"
           "function handVouchers(round, n)\n"
           "  for i = 1, n do\n"
           "    Wallet.onWalletProcessVoucher('coins100', string.format('r%d-voucher-%06d', round, i), true, 0, 'x')\n"
           "  end\n"
           "end\n"
           "function creditEachAndSave(round, n)\n"
           "  settings.vouchers = settings.vouchers or {}\n"
           "  for i = 1, n do\n"
           "    settings.coins = (settings.coins or 0) + COINS_PER_PACK\n"
           "    settings.vouchers[string.format('r%d-voucher-%06d', round, i)] = COINS_PER_PACK\n"
           "    saveTable('settings.lua', 'settings')\n"
           "  end\n"
           "end\n";
}

void report(benchmark::State& state, double totalMs, int rounds, long long bytes) {
    const double frameMs = rounds > 0 ? totalMs / rounds : 0;
    state.counters["frame_ms"] = frameMs;
    state.counters["ratio_to_budget"] = frameMs / kBudgetMs;
    state.counters["settings_bytes"] = static_cast<double>(bytes);
}

void BM_CreditBatch(benchmark::State& state) {
    OfflineGame game;
    game.run(prelude());
    const int n = static_cast<int>(state.range(0));
    int round = 0;
    double heardMs = 0, savedMs = 0, longestMs = 0;
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        state.PauseTiming();
        game.run("freshSettings()");
        ++round;
        const std::string hand = "handVouchers(" + std::to_string(round) + ", " + std::to_string(n) + ")";
        state.ResumeTiming();
        // The frame that hears the answer (the queue's callbacks, then the
        // game's update), and the next one, which saves.
        const auto start = Clock::now();
        game.run(hand);
        game.frame();
        const auto heard = Clock::now();
        game.frame();
        const auto saved = Clock::now();
        heardMs += ms(heard - start);
        savedMs += ms(saved - heard);
        longestMs = std::max({longestMs, ms(heard - start), ms(saved - heard)});
    }
    state.counters["heard_frame_ms"] = round > 0 ? heardMs / round : 0;
    state.counters["save_frame_ms"] = round > 0 ? savedMs / round : 0;
    state.counters["longest_frame_ms"] = longestMs;
    state.counters["ratio_to_budget"] = longestMs / kBudgetMs;
    state.counters["settings_bytes"] = static_cast<double>(game.settingsBytes());
}

void BM_SavePerVoucher(benchmark::State& state) {
    OfflineGame game;
    game.run(prelude());
    const int n = static_cast<int>(state.range(0));
    int round = 0;
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game.run("freshSettings()");
        ++round;
        const std::string credit = "creditEachAndSave(" + std::to_string(round) + ", " + std::to_string(n) + ")";
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        game.run(credit);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, totalMs, round, game.settingsBytes());
}

void BM_DurableWrite(benchmark::State& state) {
    // The size of the settings with that many vouchers, as the scripts write them.
    long long bytes = 0;
    {
        OfflineGame game;
        game.run(prelude());
        game.run("freshSettings() handVouchers(1, " + std::to_string(state.range(0)) + ")");
        game.frame();
        game.frame();
        bytes = game.settingsBytes();
    }
    testing_support::TempDir dir;
    const std::string data(static_cast<size_t>(bytes), 'z');
    for (auto _ : state) {
        if (!bench::durableWrite(dir.path(), "plain", data.data(), data.size())) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.counters["settings_bytes"] = static_cast<double>(bytes);
}

[[maybe_unused]] const bool kRatios = bench::compare({
    {"BM_CreditBatch/100/real_time", "BM_SavePerVoucher/100/real_time", ""},
    {"BM_CreditBatch/1000/real_time", "BM_SavePerVoucher/1000/iterations:1/real_time", ""},
    {"BM_CreditBatch/3000/real_time", "BM_SavePerVoucher/3000/iterations:1/real_time", ""},
    {"BM_CreditBatch/100/real_time", "BM_DurableWrite/100/real_time", ""},
    {"BM_CreditBatch/1000/real_time", "BM_DurableWrite/1000/real_time", ""},
    {"BM_CreditBatch/3000/real_time", "BM_DurableWrite/3000/real_time", ""},
});

}  // namespace

BENCHMARK(BM_CreditBatch)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SavePerVoucher)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
// A run of these takes seconds each: one.
BENCHMARK(BM_SavePerVoucher)->Arg(1000)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DurableWrite)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();


int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
