/*
 * Keeps the table of cloud subcommands and dispatches `tessel cloud` to one of them. Subcommand
 * files add their entries during static initialization through CloudRegistrar, and the static
 * Registrar at the bottom hooks the dispatcher itself in as the command `cloud`. A run parses the
 * arguments, stores the server address and the development secret in function-local statics, sets
 * up the app-data roots and then calls the subcommand's run. The subcommand reads both values back
 * through cloudServer and cloudDevSecret, so they are settled only once run has been entered.
 */
#include "tools/cli/CloudCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "engine/io/AppFolders.h"
#include "tools/cli/Command.h"
#include "tools/cli/DevSecret.h"
#include "tools/cli/RootFolders.h"

namespace cli {

namespace {

// A function-local static is built on the first call, so a registrar in another source file can
// insert here during static initialization, whichever file is initialized first.
std::vector<CloudCommand>& registry() {
    static std::vector<CloudCommand> all;
    return all;
}

std::string& serverAddress() {
    static std::string address;
    return address;
}

std::string& devSecret() {
    static std::string secret;
    return secret;
}

void printCloudHelp(FILE* out) {
    std::fprintf(out,
                 "usage: tessel cloud SUBCOMMAND [--server URL] [--appdata DIR] [ARGS...]\n\n"
                 "  --server URL   the cloud to talk to (default: $TESSEL_CLOUD_URL), e.g. the address\n"
                 "                 build/bin/tessel-cloud prints\n"
                 "  --appdata DIR  the app-data folder for the run (registry, tokens, caches)\n"
                 "  --secret-file FILE  a local cloud's development secret (default:\n"
                 "                 $TESSEL_CLOUD_SECRET_FILE; tools/with-local-cloud sets it), for\n"
                 "                 the subcommands that take tokens from its development routes\n\n"
                 "subcommands:\n");
    for (const auto& c : cloudCommands()) {
        std::fprintf(out, "  %s%s%s\n      %s\n", c.name.c_str(), c.usage.empty() ? "" : " ", c.usage.c_str(),
                     c.summary.c_str());
    }
}

int cloud(const std::vector<std::string>& args) {
    // --server and --appdata may stand anywhere; the first other word names
    // the subcommand, and --help anywhere asks for its usage (or this list).
    std::string server, appData, secretFile;
    // Points into the registry's vector, where an insertion could leave it dangling; the
    // registrars therefore have to be done before this function runs.
    const CloudCommand* command = nullptr;
    bool help = false;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--server" || a == "--appdata" || a == "--secret-file") {
            // The next word is taken as the value whatever it looks like: `--server --help` makes
            // "--help" the address. A repeated option keeps its last value.
            if (i + 1 >= args.size()) throw std::runtime_error(a + " needs a value");
            (a == "--server" ? server : a == "--appdata" ? appData : secretFile) = args[++i];
        } else if (a == "--help" || a == "-h") {
            help = true;
        } else if (!command) {
            for (const auto& c : cloudCommands())
                if (c.name == a) command = &c;
            if (!command) {
                std::fprintf(stderr, "tessel cloud: no subcommand \"%s\"\n", a.c_str());
                printCloudHelp(stderr);
                return 2;
            }
        } else {
            // Words are passed on unjudged, options included, but only after the subcommand's
            // name: `--client x login` fails above with no subcommand "--client".
            rest.push_back(a);
        }
    }
    if (help && command) {
        std::printf("usage: tessel cloud %s [--server URL] [--appdata DIR] %s\n\n%s\n%s", command->name.c_str(),
                    command->usage.c_str(), command->summary.c_str(),
                    command->details.empty() ? "" : ("\n" + command->details).c_str());
        return 0;
    }
    if (!command) {
        printCloudHelp(help ? stdout : stderr);
        return help ? 0 : 2;
    }
    if (server.empty()) {
        const char* env = std::getenv("TESSEL_CLOUD_URL");
        if (env) server = env;
    }
    while (!server.empty() && server.back() == '/') server.pop_back();
    serverAddress() = server;
    if (secretFile.empty()) {
        const char* env = std::getenv("TESSEL_CLOUD_SECRET_FILE");
        if (env) secretFile = env;
    }
    // A secret file that is named but cannot be read ends the run with 2, even for a subcommand
    // that never asks for the secret.
    if (!secretFile.empty()) {
        std::string error;
        if (!readDevSecret(secretFile, devSecret(), error)) {
            std::fprintf(stderr, "tessel cloud: %s\n", error.c_str());
            return 2;
        }
    }
    setRootVariable("TESSEL_APPDATA_ROOT", appData);
    io::initDefaultRoots();
    return command->run(rest);
}

}  // namespace

const std::vector<CloudCommand>& cloudCommands() { return registry(); }

CloudRegistrar::CloudRegistrar(CloudCommand command) {
    auto& all = registry();
    // Inserting at the lower bound keeps the table sorted by name, so the help lists subcommands
    // in order whatever the initialization order: "pay" lands between "login" and "wallet".
    auto at = std::lower_bound(all.begin(), all.end(), command.name,
                               [](const CloudCommand& c, const std::string& n) { return c.name < n; });
    all.insert(at, std::move(command));
}

const std::string& cloudServer() { return serverAddress(); }

const std::string& cloudDevSecret() {
    return devSecret();
}

}  // namespace cli

static cli::Registrar cloudCommand(cli::Command{
    "cloud", "SUBCOMMAND [--server URL] [--appdata DIR] [ARGS...]",
    "use the cloud client against a cloud (tessel cloud --help lists the subcommands)", cli::cloud, true});
