#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gametest {

struct ProgramRun {
    int status = -1;  // exit code; -1 when it did not exit normally
    std::string out;  // standard output and standard error, in order
};

// Runs a program of the build's bin/ folder (or a program found on PATH when
// program has no slash and is not in bin/) with args, env set in the child.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env = {});
// The build's bin/ folder.
std::string binFolder();
// Runs a shell command line (the test oracles: openssl, 7zz) and returns its output.
ProgramRun runShell(const std::string& commandLine);

}  // namespace gametest
