// tessel cloud time: the cloud's clock, and how far this machine's clock is
// from it, through the client's server-time query.
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/ServerTimeQuery.h"
#include "engine/lang/Ptr.h"
#include "tools/cli/CloudCommand.h"
#include "tools/cli/GivenTokenIdentity.h"

namespace {

// Checks the token and the address before anything is sent, and returns 2 if either is missing. A
// failed query or an unreadable answer returns 1.
int serverTime(const std::vector<std::string>& args) {
    std::string token;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--token" && i + 1 < args.size()) {
            token = args[++i];
        } else {
            std::fprintf(stderr, "usage: tessel cloud time --token TOKEN\n");
            return 2;
        }
    }
    if (token.empty()) {
        std::fprintf(stderr, "tessel cloud time: the time route needs an access token: give --token TOKEN\n");
        return 2;
    }
    if (cli::cloudServer().empty()) {
        std::fprintf(stderr, "tessel cloud time: no cloud: give --server URL or set TESSEL_CLOUD_URL\n");
        return 2;
    }
    // The query gets only the raw pointer, so this Ptr has to hold the identity until fetch has
    // returned.
    lang::Ptr<cli::GivenTokenIdentity> identity(new cli::GivenTokenIdentity(cli::cloudServer(), "tessel", token));
    try {
        const int64_t server = qcs::ServerTimeQuery(identity.get()).fetch();
        // Zero stands for an answer without a usable time, so it must not be printed as a clock
        // reading of 1970.
        if (server == 0) {
            std::fprintf(stderr, "tessel cloud time: the answer holds no readable time\n");
            return 1;
        }
        // Read after the answer has arrived, so the answer's travel time lowers the offset
        // slightly. With server 1000 and local 990 the output is "offset 10 s": this machine is
        // ten seconds behind.
        const int64_t local = int64_t(std::time(nullptr));
        std::printf("%lld\noffset %lld s\n", static_cast<long long>(server), static_cast<long long>(server - local));
        return 0;
    } catch (const qcs::CloudServiceException& e) {
        std::fprintf(stderr, "tessel cloud time: failed with code %d: %s\n", e.getErrorCode(), e.what());
        return 1;
    }
}

}  // namespace

TESSEL_CLOUD_COMMAND("time", "--token TOKEN",
                     "the cloud's clock in seconds since 1970 and this machine's offset from it", serverTime);
