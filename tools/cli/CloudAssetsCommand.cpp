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

namespace {

// A development identity: its access tokens come from the local cloud's
// development route POST /dev/tokens, which only a development cloud has. It
// stands in until the CLI can log in with the real identities.
class DevelopmentTokenIdentity : public qcs::Identity {
public:
    DevelopmentTokenIdentity(std::string server, std::string clientId)
        : m_server(std::move(server)), m_clientId(std::move(clientId)) {}

    void login() override {
        const std::string url = m_server + "/dev/tokens";
        if (!qcs::mayCarryCredentials(url))
            throw qcs::CloudServiceException("Development tokens come only over https or from a loopback cloud");
        util::JSON request;
        request["subject"] = "tessel-cli";
        qcs::Request post(url);
        post.setBody(qcs::JsonBody(request));
        const net::HttpResponse answer = qcs::HttpClient::instance()->post(post);
        if (answer.status != 200)
            throw qcs::CloudServiceException("The cloud gave no development token (is it a development cloud?)",
                                             answer.status);
        try {
            util::JSON token;
            token.parse(answer.body);
            m_token = token.getString("accessToken");
        } catch (const util::JSON::JSONException&) {
            throw qcs::CloudServiceException("The cloud's development token answer could not be read");
        }
    }
    std::string getAccessToken(int) override {
        if (m_token.empty()) login();
        return m_token;
    }
    std::string getSegments() override { return std::string(); }
    void clearAccessToken() override { m_token.clear(); }
    std::string getServerAddress() override { return m_server; }
    std::string getClientId() override { return m_clientId; }

private:
    std::string m_server, m_clientId, m_token;
};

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
    lang::Ptr<DevelopmentTokenIdentity> identity(new DevelopmentTokenIdentity(cli::cloudServer(), clientId));
    try {
        qcs::Assets facade(identity.get(), implementation);
        const std::map<std::string, std::string> paths = facade.load(names);
        for (const auto& [name, path] : paths) {
            const std::string full = io::rootPath(io::getAppDataRoot(), path);
            std::printf("%s %d %s\n", name.c_str(), io::getFileSize(full), full.c_str());
        }
        return 0;
    } catch (const qcs::CloudServiceException& e) {
        std::fprintf(stderr, "tessel cloud assets: failed with code %d: %s\n", e.getErrorCode(), e.what());
        return 1;
    }
}

}  // namespace

TESSEL_CLOUD_COMMAND("assets", "[--client ID] [--new] NAME...",
                     "downloads the assets through the asset service (--new: the new one) with a development token "
                     "of the cloud, and prints each one's name, size and cached path",
                     assets);
