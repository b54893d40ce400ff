// lang::Format against snprintf on a typical exception message.
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/lang/Format.h"

namespace {

// Times building the same error text through lang::Format and through snprintf, first as a
// finished std::string and then into a stack buffer, followed by a pair for number formatting. The
// shared constants give both sides the same arguments.
const std::string kPath = "/home/user/.local/share/pemberlock/tessel.registry";
const int kErrno = ENOENT;
const char* const kReason = "No such file or directory";

// The whole message as a std::string, as an exception makes it.
void BM_Format_format(benchmark::State& state) {
    for (auto _ : state) {
        // Built inside the loop, so constructing the Format is timed together with formatting and
        // making the string.
        lang::Format f("Failed to open {0} with errno {1} ({2})", kPath, kErrno, kReason);
        std::string text = f.format();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_Format_format);

void BM_snprintf_string(benchmark::State& state) {
    for (auto _ : state) {
        char buffer[512];
        const int n = std::snprintf(buffer, sizeof buffer, "Failed to open %s with errno %d (%s)",
                                    kPath.c_str(), kErrno, kReason);
        // snprintf returns the untruncated length, so n is a valid count only while the message
        // fits. With ENOENT as 2 it is 106 characters, well under 512.
        std::string text(buffer, static_cast<std::size_t>(n));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_snprintf_string);

// Formatting alone into a stack buffer, the Format built once.
void BM_Format_formatTo(benchmark::State& state) {
    const lang::Format f("Failed to open {0} with errno {1} ({2})", kPath, kErrno, kReason);
    for (auto _ : state) {
        char buffer[512];
        benchmark::DoNotOptimize(f.formatTo(buffer, sizeof buffer));
        // Makes the compiler assume memory is read here, so the writes into buffer cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Format_formatTo);

void BM_snprintf_buffer(benchmark::State& state) {
    for (auto _ : state) {
        char buffer[512];
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "Failed to open %s with errno %d (%s)",
                                               kPath.c_str(), kErrno, kReason));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_snprintf_buffer);

// Numbers with a format: fixed decimals and hexadecimal.
void BM_Format_numbers(benchmark::State& state) {
    const lang::Format f("{0,0.00} ms, 0x{1,x}, {2}", 3.14159, 48879, 0.1);
    for (auto _ : state) {
        char buffer[512];
        benchmark::DoNotOptimize(f.formatTo(buffer, sizeof buffer));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Format_numbers);

void BM_snprintf_numbers(benchmark::State& state) {
    for (auto _ : state) {
        char buffer[512];
        benchmark::DoNotOptimize(
            std::snprintf(buffer, sizeof buffer, "%.2f ms, 0x%x, %g", 3.14159, 48879u, 0.1));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_snprintf_numbers);

}  // namespace
