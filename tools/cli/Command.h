#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

// A subcommand of the `tessel` tool. `run` gets the arguments after the
// subcommand's name and returns the process exit code.
struct Command {
    std::string name;
    std::string usage;    // one line: arguments
    std::string summary;  // one line: what it does
    std::function<int(const std::vector<std::string>&)> run;
    // The command answers --help itself (one with subcommands of its own).
    bool handlesHelp = false;
};

// Every subcommand registered so far, in name order.
const std::vector<Command>& commands();

// Registers a subcommand; used through TESSEL_COMMAND at namespace scope.
struct Registrar {
    explicit Registrar(Command command);
};

}  // namespace cli

#define TESSEL_CLI_CONCAT2(a, b) a##b
#define TESSEL_CLI_CONCAT(a, b) TESSEL_CLI_CONCAT2(a, b)
// TESSEL_COMMAND("name", "ARGS", "what it does", [](const std::vector<std::string>& args) { ... });
#define TESSEL_COMMAND(name, usage, summary, fn) \
    static ::cli::Registrar TESSEL_CLI_CONCAT(tesselCommand_, __LINE__)(::cli::Command{name, usage, summary, fn})
