// tessel cloud ad: asks the ads service for one placement's ad, as the game's
// ads requester does, and prints the description it hands on (the answer
// flattened one level), one "key=value" line each, after the state. Exits 0
// only when the placement has an ad (state LOADED).
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cloud/ads/AdRequester.h"
#include "cloud/ads/Config.h"
#include "cloud/core/ClientSignature.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/identity/HalvernIdentity.h"
#include "engine/lang/event/Events.h"
#include "tools/cli/CloudCommand.h"
#include "tools/cli/GivenTokenIdentity.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: tessel cloud ad [--token TOKEN] [--size WxH] [--passback] PLACEMENT\n");
    return 2;
}

bool parseSize(const std::string& text, int& width, int& height) {
    char extra = 0;
    return std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &extra) == 2;
}

int fetchAd(const lang::Ptr<qcs::Identity>& identity, const std::string& placement, int width, int height,
            bool passback) {
    lang::Ptr<qcs::ads::Config> config(new qcs::ads::Config(identity));
    lang::Ptr<qcs::ads::AdRequester> requester(new qcs::ads::AdRequester(placement, config));
    std::optional<qcs::ads::AdRequester::State> state;
    qcs::ads::Description description;
    auto link = lang::event::listen(requester->stateChanged,
                                    [&](const std::string&, qcs::ads::AdRequester::State s,
                                        const qcs::ads::Description& d) {
                                        if (s == qcs::ads::AdRequester::LOADING) return;
                                        state = s;
                                        description = d;
                                    });
    // A passback is asked for with the token of a first answer.
    if (passback) {
        requester->fetch(width, height, false);
        lang::event::process(0.0f);
    }
    // No frame loop here: the request runs on this thread and its result is
    // delivered by running the deferred calls once.
    requester->fetch(width, height, passback);
    lang::event::process(0.0f);
    if (!state || (*state == qcs::ads::AdRequester::FAILED && description.empty())) {
        std::fprintf(stderr, "tessel cloud ad: the ad request for %s failed\n", placement.c_str());
        return 1;
    }
    std::printf("state: %s\n", *state == qcs::ads::AdRequester::LOADED ? "LOADED" : "FAILED");
    for (const auto& [key, value] : description) std::printf("%s=%s\n", key.c_str(), value.c_str());
    // An unknown placement is answered, but with no ad: a failure to a script.
    return *state == qcs::ads::AdRequester::LOADED ? 0 : 1;
}

int ad(const std::vector<std::string>& args) {
    std::string token, placement;
    int width = 0, height = 0;
    bool passback = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--token" && i + 1 < args.size()) {
            token = args[++i];
        } else if (args[i] == "--size" && i + 1 < args.size()) {
            if (!parseSize(args[++i], width, height)) return usage();
        } else if (args[i] == "--passback") {
            passback = true;
        } else if (placement.empty() && !args[i].empty() && args[i][0] != '-') {
            placement = args[i];
        } else {
            return usage();
        }
    }
    if (placement.empty()) return usage();
    if (cli::cloudServer().empty()) {
        std::fprintf(stderr, "tessel cloud ad: no cloud: give --server URL or set TESSEL_CLOUD_URL\n");
        return 2;
    }
    try {
        if (!token.empty())
            return fetchAd(new cli::GivenTokenIdentity(cli::cloudServer(), "tessel", token), placement, width, height,
                           passback);
        qcs::HalvernIdentity::Parameters parameters;
        parameters.serverUrl = cli::cloudServer();
        parameters.clientId = "tessel";
        parameters.clientVersion = "1.0";
        parameters.clientSecret = qcs::getClientCredential();
        parameters.locale = "en_US";
        qcs::HalvernIdentity identity(parameters);
        return fetchAd(identity.getIdentity(), placement, width, height, passback);
    } catch (const qcs::CloudServiceException& e) {
        std::fprintf(stderr, "tessel cloud ad: %s (code %d)\n", e.what(), e.getErrorCode());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel cloud ad: %s\n", e.what());
    }
    return 1;
}

}  // namespace

TESSEL_CLOUD_COMMAND("ad", "[--token TOKEN] [--size WxH] [--passback] PLACEMENT",
                     "asks the ads service for a placement's ad and prints its flattened description; exits 1 "
                     "when the placement has no ad (state FAILED)",
                     ad);
