#pragma once

#include <initializer_list>
#include <string>
#include <utility>

// Side-by-side runs: every benchmark of a program runs alone in a fresh
// child process (so that no case inherits the heap or the caches another one
// left), and the parent prints each case's time and peak memory (the child's
// peak resident size) and the ratios of ours to the outside anchors. A case
// that cannot report (its child fails, it reports an error, or its report
// holds no time for it) makes the program exit non-zero with a message.
//
// The time compared is the real time for benchmarks measured with
// UseRealTime (names ending in "/real_time"), the CPU time otherwise; with
// --benchmark_repetitions the median. --benchmark_filter selects the cases as
// usual; --rounds=N runs every case N times, in turn, and takes the medians
// (for a shared machine whose load changes); other Google Benchmark flags go
// to the children.
namespace bench {

struct Comparison {
    std::string ours;    // full benchmark names, as --benchmark_list_tests prints them
    std::string anchor;
    std::string metric;  // a user counter to compare as well (empty: the time and memory only)
};

// Registers comparisons printed after the cases; returns true, so that it can
// initialise a namespace-scope constant.
bool compare(std::initializer_list<Comparison> comparisons);

// Sets an environment variable in the children whose benchmark name starts
// with prefix (for settings a library reads once, when it is loaded).
bool childEnvironment(const std::string& prefix, const std::string& variable, const std::string& value);

// Whether this process is a child running one case.
bool inChild();

// The main() of a side-by-side program: the parent's runs, or, in a child
// (and for --benchmark_list_tests), Google Benchmark itself.
int sideBySideMain(int argc, char** argv);

}  // namespace bench
