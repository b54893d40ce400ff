// tessel cloud login: opens an account session with the local or a real
// cloud as the game does on start, and prints what the session says about
// the account. The refresh token is kept in the app-data registry, so a
// second run continues the same account.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/core/ClientSignature.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/identity/HalvernIdentity.h"
#include "tools/cli/CloudCommand.h"

namespace {

int login(const std::vector<std::string>& args) {
    std::string clientId = "tessel";
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--client" && i + 1 < args.size()) {
            clientId = args[++i];
        } else {
            std::fprintf(stderr, "usage: tessel cloud login [--client ID]\n");
            return 2;
        }
    }
    if (cli::cloudServer().empty()) {
        std::fprintf(stderr, "tessel cloud login: no cloud: give --server URL or set TESSEL_CLOUD_URL\n");
        return 2;
    }
    qcs::HalvernIdentity::Parameters parameters;
    parameters.serverUrl = cli::cloudServer();
    parameters.clientId = clientId;
    parameters.clientVersion = "1.0";
    parameters.clientSecret = qcs::getClientCredential();
    parameters.locale = "en_US";
    try {
        qcs::HalvernIdentity identity(parameters);
        // This thread is no frame loop: the session login runs here, as a
        // worker's token renewal would.
        identity.getIdentity()->login();
        const std::string nick = identity.getNickName();
        // The id is the account's subject on the cloud: what `wallet --account` takes.
        const std::string id = identity.getUserProfile().getAccountId();
        std::printf("account id: %s\naccount type: %d\nnick: %s\nsegments: %s\n", id.c_str(),
                    identity.getAccountType(), nick.c_str(), identity.getIdentity()->getSegments().c_str());
        return 0;
    } catch (const qcs::CloudServiceException& e) {
        // The message holds the server's answer, never a token.
        std::fprintf(stderr, "tessel cloud login: %s (code %d)\n", e.what(), e.getErrorCode());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel cloud login: %s\n", e.what());
    }
    return 1;
}

}  // namespace

TESSEL_CLOUD_COMMAND("login", "[--client ID]",
                     "opens an account session (the stored refresh token, else the device) and prints the account: "
                     "its id (what `wallet --account` takes), type, nick and segments",
                     login);
