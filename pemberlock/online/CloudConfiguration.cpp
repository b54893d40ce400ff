/*
 * Picks the cloud address and, when it is acceptable, builds the identity the online services use.
 * The constructor returns early for an empty or refused address, which leaves m_identity null, and
 * that null is what marks offline play for the getters and the destructor.
 */
#include "pemberlock/online/CloudConfiguration.h"

#include <cstdlib>

#include "cloud/core/ClientSignature.h"
#include "cloud/core/ServerLogger.h"
#include "cloud/core/TokenTransport.h"
#include "cloud/identity/HalvernIdentity.h"
#include "engine/Settings.h"
#include "engine/framework/linux/Host.h"
#include "engine/lang/Log.h"

CloudConfiguration::CloudConfiguration(const std::string& clientVersion, const std::string& distributionChannel,
                                       const std::string& buildId, const std::string& locale) {
    const std::string address = cloudAddress();
    if (address.empty()) return;
    if (!qcs::mayCarryCredentials(address)) {
        // The client secret would go out in the clear: play offline instead.
        lang::log::write("", __FILE__, "CloudConfiguration", __LINE__, lang::log::LEVEL_ERROR,
                         "The cloud address must be https, or http to a loopback host; playing offline");
        return;
    }
    // Started only once the address is accepted; the destructor relies on this, taking a set
    // m_identity to mean that the logger runs.
    qcs::ServerLogger::initialize("", "");
    m_serverUrl = address;
    qcs::HalvernIdentity::Parameters parameters;
    parameters.serverUrl = m_serverUrl;
    parameters.clientId = CLIENT_ID;
    parameters.definition = "HD";
    parameters.clientVersion = clientVersion;
    parameters.clientSecret = qcs::getClientCredential();
    parameters.locale = locale;
    parameters.distributionChannel = distributionChannel;
    parameters.buildId = buildId;
    m_identity = std::make_unique<qcs::HalvernIdentity>(parameters);
    // Overwrites this local copy of the secret, at its full length, once the identity has been
    // built from it.
    parameters.clientSecret.assign(parameters.clientSecret.size(), '\0');
}

CloudConfiguration::~CloudConfiguration() {
    if (m_identity) qcs::ServerLogger::shutdown();
    m_identity.reset();
}

qcs::Identity* CloudConfiguration::getIdentity() const {
    return m_identity ? m_identity->getIdentity() : nullptr;
}

// A source that is present wins even when its value is empty: an empty --cloud gives an empty
// address, so the game plays offline whatever the environment says.
std::string CloudConfiguration::cloudAddress() {
    if (const framework::Host* host = framework::Host::getCurrent()) {
        const auto option = host->getOptions().extra.find("--cloud");
        if (option != host->getOptions().extra.end()) return option->second;
    }
    if (const char* env = std::getenv("TESSEL_CLOUD_URL")) return env;
    return settings::kGameCloudUrl;
}
