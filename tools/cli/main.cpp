/*
 * Holds the table of commands and runs the one named on the command line. Registrar objects insert
 * their commands in name order during static initialization; main() then searches the table,
 * answers help requests or calls the command's function with the remaining arguments. While it
 * runs, a log listener copies engine errors to standard error. The command's return value becomes
 * the exit status, an escaped std::exception gives 1, and a missing or unknown name gives 2.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/lang/Log.h"
#include "tools/cli/Command.h"

namespace cli {

// The local static is built on first use, so registrars in other source files find it ready
// whatever order their initializers run in.
static std::vector<Command>& registry() {
    static std::vector<Command> all;
    return all;
}

const std::vector<Command>& commands() { return registry(); }

Registrar::Registrar(Command command) {
    auto& all = registry();
    // Keeps the table sorted: web, video, version end up as version, video, web. An equal name
    // goes in front of the earlier one, and main() takes the first match.
    auto at = std::lower_bound(all.begin(), all.end(), command.name,
                               [](const Command& c, const std::string& n) { return c.name < n; });
    all.insert(at, std::move(command));
}

static void printHelp(FILE* out) {
    std::fprintf(out, "usage: tessel COMMAND [ARGS...]\n\ncommands:\n");
    for (const auto& c : commands()) {
        std::string head = c.name + (c.usage.empty() ? "" : " " + c.usage);
        std::fprintf(out, "  %-36s %s\n", head.c_str(), c.summary.c_str());
    }
    std::fprintf(out, "  %-36s %s\n", "help", "this list");
    std::fprintf(out, "\nEvery command answers --help with its own usage.\n");
}

static void printCommandHelp(const Command& c) {
    std::printf("usage: tessel %s%s%s\n\n%s\n", c.name.c_str(), c.usage.empty() ? "" : " ", c.usage.c_str(),
                c.summary.c_str());
}

// "-h" counts only as the first argument, "--help" anywhere before a "--". So `-- --help` is
// passed on to the command as data.
static bool asksForHelp(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "-h") return true;
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--help") return true;
    }
    return false;
}

// Shows the engine's error log lines on standard error while a command runs:
// what the engine only logs (a registry it could not load, a save it could
// not finish) is then seen by whoever runs the tool.
class ErrorLogToStandardError : public lang::log::Listener {
public:
    explicit ErrorLogToStandardError(std::string prefix) : prefix_(std::move(prefix)) {
        lang::log::addListener(this);
    }
    ~ErrorLogToStandardError() override { lang::log::removeListener(this); }
    // A copy would not be registered itself, yet its destructor would still call removeListener().
    ErrorLogToStandardError(const ErrorLogToStandardError&) = delete;
    ErrorLogToStandardError& operator=(const ErrorLogToStandardError&) = delete;

    void write(const lang::log::Entry& entry) override {
        if (entry.level != lang::log::LEVEL_ERROR) return;
        std::string line = prefix_ + "ERROR: ";
        if (!entry.tag.empty()) line += entry.tag + ": ";
        line += entry.message;
        line += '\n';
        // One call, so lines of two threads do not interleave.
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

private:
    std::string prefix_;
};

}  // namespace cli

int main(int argc, char** argv) {
    if (argc < 2) {
        cli::printHelp(stderr);
        return 2;
    }
    std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        cli::printHelp(stdout);
        return 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : cli::commands()) {
        if (c.name != name) continue;
        if (!c.handlesHelp && cli::asksForHelp(args)) {
            cli::printCommandHelp(c);
            return 0;
        }
        // Lives outside the try block, so it is still listening while an exception is being
        // reported, and is removed on either return.
        cli::ErrorLogToStandardError errors("tessel " + name + ": ");
        try {
            int status = c.run(args);
            std::fflush(stdout);
            return status;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tessel %s: %s\n", name.c_str(), e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "tessel: unknown command \"%s\" (see tessel --help)\n", name.c_str());
    return 2;
}
