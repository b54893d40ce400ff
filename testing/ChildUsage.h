#pragma once

#include <functional>
#include <string>

namespace testing_support {

// What a body run in a child process cost: how far its resident memory rose
// above what the child held when it started (getrusage's peak), and the
// processor time it took. A child keeps every page a large allocation
// touches, so a refused input shows up here as a small rise.
struct ChildUsage {
    bool exited = false;    // the child ended normally (no signal)
    int result = -1;        // the body's result
    long peakRiseKiB = 0;   // ru_maxrss at the end less at the start
    double cpuSeconds = 0;  // user and system time of the body
    std::string message;    // what the body said, for the test's output
};

// Runs body in a forked child and reports its usage. The body returns a
// result (0 for what the test expects) and may fill message.
ChildUsage runInChild(const std::function<int(std::string& message)>& body);

}  // namespace testing_support
