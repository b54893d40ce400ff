#pragma once

#include <benchmark/benchmark.h>
#include <ctime>

namespace bench {

// CPU time of the process so far, in milliseconds.
inline double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs body once untimed, as the first run in a fresh process (reported as
// the counter first_ms: it pays the page faults of a heap that has not grown
// yet), then timed as often as the library asks.
template <class Body>
void measure(benchmark::State& state, Body body) {
    const double start = cpuMs();
    body();
    state.counters["first_ms"] = cpuMs() - start;
    for (auto _ : state) body();
}

}  // namespace bench
