// The frame time of a game with ten ad placements while the cloud is slow:
// the local cloud holds every ad answer for 2 s, and the game runs sixty
// frames meanwhile (the deferred call queue the manager's results arrive
// through, and a show of every placement each frame), paced at 60 Hz.
//   TenSlowPlacements: the longest of the sixty frames with the manager;
//   EmptyFrames:       the outside anchor, the same sixty frames of the queue
//                      and the pacing with no ads manager at all.
// Counters: the longest frame in ms, its ratio to the 16.7 ms frame budget,
// and the connections the main thread opened (0: every request ran on the
// manager's worker; the probe puts its own connect() in front of libc's).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/ads/ConversionTracker.h"
#include "cloud/ads/Manager.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "cloud/ads/tests/ConnectProbe.h"
#include "engine/lang/event/Queue.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace probe = ads_test::connect_probe;

constexpr int kPlacements = 10;
constexpr int kFrames = 60;
constexpr double kBudgetMs = 1000.0 / 60;

// Sixty paced frames; each runs the queue and then the game's part. The
// longest frame in ms.
template <class Game>
double longestFrame(Game game) {
    double longest = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto start = Clock::now();
        lang::event::process(1.0f / 60);
        game();
        const auto end = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(end - start).count());
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
    }
    return longest;
}

void report(benchmark::State& state, double longest) {
    state.SetIterationTime(longest / 1000.0);
    state.counters["longest_ms"] = longest;
    state.counters["ratio_to_budget"] = longest / kBudgetMs;
}

void TenSlowPlacements(benchmark::State& state) {
    double worst = 0;
    long mainThreadConnects = 0;
    for (auto _ : state) {
        double longest = 0;
        {
            ads_test::AdsFixture fixture;
            qcs::ads::ConversionTracker::reset();
            std::vector<localcloud::ScriptedAnswer> slow(kPlacements, localcloud::ScriptedAnswer::slow(2s));
            fixture.cloud.script("POST", "/ads/1.0/ad", slow);
            std::vector<std::string> names;
            for (int i = 0; i < kPlacements; ++i) {
                names.push_back("P" + std::to_string(i));
                fixture.ads().setPlacement(names.back(),
                                           {{"type", "ad"}, {"adType", "banner"}, {"contentType", "image"}});
            }
            probe::watch(std::this_thread::get_id());
            auto manager = std::make_unique<qcs::ads::Manager>(fixture.identity);
            for (const std::string& name : names) manager->addPlacement(name);
            longest = longestFrame([&] {
                for (const std::string& name : names) benchmark::DoNotOptimize(manager->show(name));
            });
            // Stopping the cloud cuts the other delays short.
            fixture.cloud.stop();
            manager.reset();
            mainThreadConnects += probe::onWatchedThread();
            qcs::ads::ConversionTracker::reset();
        }
        worst = std::max(worst, longest);
        report(state, longest);
    }
    state.counters["longest_ms"] = worst;
    state.counters["ratio_to_budget"] = worst / kBudgetMs;
    state.counters["main_thread_connects"] = static_cast<double>(mainThreadConnects);
}

void EmptyFrames(benchmark::State& state) {
    double worst = 0;
    for (auto _ : state) {
        const double longest = longestFrame([] {});
        worst = std::max(worst, longest);
        report(state, longest);
    }
    state.counters["longest_ms"] = worst;
    state.counters["ratio_to_budget"] = worst / kBudgetMs;
}

}  // namespace

BENCHMARK(TenSlowPlacements)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyFrames)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
