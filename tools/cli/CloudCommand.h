#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

// A subcommand of `tessel cloud`: one file each (tools/cli/Cloud*Command.cpp),
// registered with TESSEL_CLOUD_COMMAND. `run` gets the arguments after the
// subcommand's name, with --server, --appdata and --secret-file already
// taken out.
struct CloudCommand {
    std::string name;
    std::string usage;    // one line: arguments after the name
    std::string summary;  // one line: what it does
    std::function<int(const std::vector<std::string>&)> run;
    std::string details;  // more lines for its --help (empty: none)
};

const std::vector<CloudCommand>& cloudCommands();

struct CloudRegistrar {
    explicit CloudRegistrar(CloudCommand command);
};

// The cloud a subcommand talks to: --server URL, else TESSEL_CLOUD_URL.
// Empty when neither is given.
const std::string& cloudServer();

// The development secret of a local cloud, read from --secret-file FILE,
// else from the file TESSEL_CLOUD_SECRET_FILE names; empty when neither is
// given. Only development routes (POST /dev/tokens) take it.
const std::string& cloudDevSecret();

}  // namespace cli

#define TESSEL_CLOUD_CONCAT2(a, b) a##b
#define TESSEL_CLOUD_CONCAT(a, b) TESSEL_CLOUD_CONCAT2(a, b)
// TESSEL_CLOUD_COMMAND("name", "ARGS", "what it does", [](const std::vector<std::string>& args) { ... });
#define TESSEL_CLOUD_COMMAND(name, usage, summary, fn)                                  \
    static ::cli::CloudRegistrar TESSEL_CLOUD_CONCAT(tesselCloudCommand_, __LINE__)( \
        ::cli::CloudCommand{name, usage, summary, fn, ""})
// The same with lines its --help adds after the summary.
#define TESSEL_CLOUD_COMMAND_WITH_DETAILS(name, usage, summary, details, fn)           \
    static ::cli::CloudRegistrar TESSEL_CLOUD_CONCAT(tesselCloudCommand_, __LINE__)( \
        ::cli::CloudCommand{name, usage, summary, fn, details})
