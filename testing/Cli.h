#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The path of the `tessel` CLI, which the build puts in the same bin/ folder
// as the test programs; empty when it has not been built.
std::string tesselCliPath();

// What a run of the CLI left behind.
struct CliRun {
    int status = -1;  // the exit code, -1 when it did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the CLI with args as a child process and waits for it. Each of env is
// set (a null value, written as the pair's second "\x01", unsets it) in the
// child only; standard input is empty.
CliRun runTessel(const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env = {});

}  // namespace testing_support
