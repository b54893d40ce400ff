#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/cli/Command.h"

namespace cli {

static std::vector<Command>& registry() {
    static std::vector<Command> all;
    return all;
}

const std::vector<Command>& commands() { return registry(); }

Registrar::Registrar(Command command) {
    auto& all = registry();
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
}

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
        try {
            return c.run(args);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tessel %s: %s\n", name.c_str(), e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "tessel: unknown command \"%s\" (see tessel --help)\n", name.c_str());
    return 2;
}
