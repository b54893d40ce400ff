// tessel cloud assets: downloads assets through the asset facade into the
// app-data folder's asset cache and prints each one's name, size and cached
// path, for trying the asset services of a cloud (build/bin/tessel-cloud) by
// hand.
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/Identity.h"
#include "cloud/core/JsonBody.h"
#include "cloud/core/Request.h"
#include "cloud/core/TokenTransport.h"
#include "cloud/storage/Assets.h"
#include "engine/io/AppFolders.h"
#include "engine/io/FileSystem.h"
#include "engine/lang/Ptr.h"
#include "engine/util/JSON.h"
#include "tools/cli/CloudCommand.h"
#include "tools/cli/DevelopmentTokenIdentity.h"

namespace {

// Exit code 2 stands for a command line or setup that cannot be used, 1 for a failure reported by
// the cloud service. A missing --client value throws outside the try block and so leaves this
// function.
int assets(const std::vector<std::string>& args) {
    std::string clientId = "tessel";
    int implementation = 0;
    std::vector<std::string> names;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--client") {
            if (i + 1 >= args.size()) throw std::runtime_error("--client needs a value");
            clientId = args[++i];
        } else if (args[i] == "--new") {
            implementation = 1;
        } else {
            // Words that are not one of the two options count as asset names, even those that
            // begin with a dash.
            names.push_back(args[i]);
        }
    }
    if (names.empty()) {
        std::fprintf(stderr, "usage: tessel cloud assets [--client ID] [--new] NAME...\n");
        return 2;
    }
    if (cli::cloudServer().empty()) {
        std::fprintf(stderr, "tessel cloud assets: no cloud: give --server URL or set TESSEL_CLOUD_URL\n");
        return 2;
    }
    // Declared outside the try block because the facade is given the bare pointer; this reference
    // keeps the identity alive until the facade is gone.
    lang::Ptr<cli::DevelopmentTokenIdentity> identity(
        new cli::DevelopmentTokenIdentity(cli::cloudServer(), cli::cloudDevSecret(), clientId));
    try {
        qcs::Assets facade(identity.get(), implementation);
        // The result is a map, so the lines come out sorted by name, not in the order of the
        // arguments, and a name given twice is printed once.
        const std::map<std::string, std::string> paths = facade.load(names);
        for (const auto& [name, path] : paths) {
            // The paths returned by load are joined to the app-data root here, for both the size
            // lookup and the printed line.
            const std::string full = io::rootPath(io::getAppDataRoot(), path);
            std::printf("%s %d %s\n", name.c_str(), io::getFileSize(full), full.c_str());
        }
        return 0;
    } catch (const qcs::CloudServiceException& e) {
        // Only the cloud client's own exception is handled here; others pass through to the
        // caller.
        std::fprintf(stderr, "tessel cloud assets: failed with code %d: %s\n", e.getErrorCode(), e.what());
        return 1;
    }
}

}  // namespace

TESSEL_CLOUD_COMMAND("assets", "[--client ID] [--new] NAME...",
                     "downloads the assets through the asset service (--new: the new one) with a development token "
                     "of the cloud, and prints each one's name, size and cached path",
                     assets);
