#pragma once

#include <string>

#include "cloud/identity/TokenIdentity.h"

namespace qcs {

// The device level of the identity: the client data it logs in with. Its
// concrete class (QuilmDeviceIdentity) implements the login; the account
// level (IdentityLevel2) holds one and sends its credentials.
class IdentityLevel1 : public TokenIdentity {
public:
    // An empty distributionChannel becomes "Apple". The client secret keys
    // the client signature; it is kept in memory only, never logged, and
    // wiped when the identity goes.
    IdentityLevel1(const std::string& serverUrl, const std::string& clientId, const std::string& clientVersion,
                   const std::string& clientSecret, const std::string& distributionChannel);
    ~IdentityLevel1() override;

    // The base address of the cloud services, to which paths beginning with
    // "/" are appended.
    std::string getServerAddress() override;
    std::string getClientId() override;
    std::string getDistributionChannel() override;
    // True for every device identity.
    bool isAvailable() override;
    // True for every name.
    bool isServiceAvailable(const std::string& name) override;

    const std::string& getClientVersion() const { return m_clientVersion; }

protected:
    // The client data as constructed, for the levels' own requests.
    const std::string& serverUrl() const { return m_serverUrl; }
    const std::string& clientId() const { return m_clientId; }
    const std::string& clientSecret() const { return m_clientSecret; }
    const std::string& distributionChannel() const { return m_distributionChannel; }

private:
    const std::string m_serverUrl;
    const std::string m_clientId;
    std::string m_clientSecret;
    const std::string m_clientVersion;
    const std::string m_distributionChannel;
};

}  // namespace qcs
