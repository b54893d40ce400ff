/*
 * Keeps the client data a device identity is constructed with and answers queries about it from
 * those members, with no request or lock.
 */
#include "cloud/identity/IdentityLevel1.h"

#include <cstring>

namespace qcs {

IdentityLevel1::IdentityLevel1(const std::string& serverUrl, const std::string& clientId,
                               const std::string& clientVersion, const std::string& clientSecret,
                               const std::string& distributionChannel)
    : m_serverUrl(serverUrl),
      m_clientId(clientId),
      m_clientSecret(clientSecret),
      m_clientVersion(clientVersion),
      m_distributionChannel(distributionChannel.empty() ? "Apple" : distributionChannel) {}

IdentityLevel1::~IdentityLevel1() {
    // A plain memset could be optimised away as a dead store just before the string is destroyed;
    // explicit_bzero is not. The wipe needs the member to be non-const, unlike its neighbours.
    explicit_bzero(m_clientSecret.data(), m_clientSecret.size());
}

std::string IdentityLevel1::getServerAddress() {
    return m_serverUrl;
}

std::string IdentityLevel1::getClientId() {
    return m_clientId;
}

std::string IdentityLevel1::getDistributionChannel() {
    return m_distributionChannel;
}

bool IdentityLevel1::isAvailable() {
    return true;
}

bool IdentityLevel1::isServiceAvailable(const std::string&) {
    return true;
}

}  // namespace qcs
