#pragma once

#include <memory>
#include <string>

#include "engine/lang/Object.h"

namespace qcs {
class HalvernIdentity;
class Identity;
}  // namespace qcs

// The game's cloud identity and server address. With no cloud address (the
// build setting empty and no --cloud or TESSEL_CLOUD_URL), or one that may
// not carry the client secret, the configuration has no identity: the game
// plays offline and every service says it is not available.
class CloudConfiguration : public lang::Object {
public:
    // The game's client id, also the stem of the cloud save's key.
    static constexpr const char* CLIENT_ID = "PemberlockClassicLight";
    // The game's version as the cloud and the remote configuration see it.
    static constexpr const char* CLIENT_VERSION = "1.7.0";

    CloudConfiguration(const std::string& clientVersion, const std::string& distributionChannel,
                       const std::string& buildId, const std::string& locale);
    ~CloudConfiguration() override;

    // The account-level identity, or null when offline.
    qcs::Identity* getIdentity() const;
    // The identity facade, or null when offline.
    qcs::HalvernIdentity* getHalvernIdentity() const { return m_identity.get(); }
    std::string getServerUrl() const { return m_serverUrl; }

    // The cloud address the game uses: the host's --cloud option, else the
    // TESSEL_CLOUD_URL environment variable, else the build setting.
    static std::string cloudAddress();

private:
    std::unique_ptr<qcs::HalvernIdentity> m_identity;
    std::string m_serverUrl;
};
