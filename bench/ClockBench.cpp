// The monotonic clocks against std::chrono::steady_clock.
#include <benchmark/benchmark.h>
#include <chrono>

#include "engine/lang/Clock.h"

namespace {

// Times single clock reads; DoNotOptimize keeps the compiler from dropping a result nobody uses.
void BM_currentTimeMillis(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lang::currentTimeMillis());
}
BENCHMARK(BM_currentTimeMillis);

void BM_currentTimeMicros(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lang::currentTimeMicros());
}
BENCHMARK(BM_currentTimeMicros);

void BM_steady_clock_millis(benchmark::State& state) {
    for (auto _ : state) {
        // The cast to milliseconds is timed along with the clock read. It truncates toward zero,
        // so 1,999,999 ns on a nanosecond clock counts as 1.
        benchmark::DoNotOptimize(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
    }
}
BENCHMARK(BM_steady_clock_millis);

}  // namespace
