/*
 * Copies the resources named by URIs to standard output, one after another. The whole command line
 * is read before anything is set up, so options may also follow the URIs. The order after that
 * matters: root folders given as options are set first, then the default roots are made, then the
 * mounts are added, and only then are URIs opened. StandardOutput lets the engine's stream copy
 * write to stdout. Errors leave as exceptions, as nothing here catches them.
 */
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/io/AppFolders.h"
#include "engine/io/OutputStream.h"
#include "engine/io/SchemeRegistry.h"
#include "engine/io/Streams.h"
#include "engine/io/URI.h"
#include "tools/cli/Command.h"
#include "tools/cli/RootFolders.h"

namespace {

class StandardOutput : public io::OutputStream {
public:
    void write(const void* data, int length) override {
        // The length test also keeps a negative length from turning into a huge size_t. A short
        // count from fwrite means the write failed, and the exception ends the copy.
        if (length > 0 &&
            std::fwrite(data, 1, static_cast<size_t>(length), stdout) != static_cast<size_t>(length))
            throw std::runtime_error("writing to standard output failed");
    }
    std::string toString() override { return "standard output"; }
};

int cat(const std::vector<std::string>& args) {
    std::string bundle, appData, cache;
    std::vector<std::pair<std::string, std::string>> mounts;
    std::vector<std::string> uris;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Holds i by reference, so taking a value also moves the outer loop past it and the value
        // is not read again as a URI.
        auto value = [&](const char* option) -> std::string {
            if (i + 1 >= args.size()) throw std::runtime_error(std::string(option) + " needs a value");
            return args[++i];
        };
        if (a == "--bundle") {
            bundle = value("--bundle");
        } else if (a == "--appdata") {
            appData = value("--appdata");
        } else if (a == "--cache") {
            cache = value("--cache");
        } else if (a == "--mount") {
            std::string m = value("--mount");
            size_t eq = m.find('=');
            if (eq == std::string::npos)
                throw std::runtime_error("--mount wants FOLDER=URI, got \"" + m + "\"");
            mounts.emplace_back(m.substr(0, eq), m.substr(eq + 1));
        } else {
            uris.push_back(a);
        }
    }
    if (uris.empty()) {
        std::fprintf(stderr,
                     "usage: tessel cat [--bundle DIR] [--appdata DIR] [--cache DIR] [--mount FOLDER=URI]... "
                     "URI...\n");
        return 2;
    }
    // Folders given here take the place of the defaults before those are
    // made, so nothing is created in the user's own folders.
    cli::setRootVariable("TESSEL_BUNDLE_ROOT", bundle);
    cli::setRootVariable("TESSEL_APPDATA_ROOT", appData);
    cli::setRootVariable("TESSEL_CACHE_ROOT", cache);
    io::initDefaultRoots();
    for (const auto& [point, target] : mounts) io::mount(io::URI(target), point);

    StandardOutput out;
    for (const auto& uri : uris) {
        // Each URI is opened only after the one before it was copied, so when a later one throws,
        // the output of the earlier ones has already been written.
        lang::Ptr<io::InputStream> in = io::openURI(io::URI(uri));
        io::copyStream(*in, out);
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

TESSEL_COMMAND("cat", "[--bundle DIR] [--appdata DIR] [--mount FOLDER=URI]... URI...",
               "print resources opened through the URI schemes and mounts", cat);
