#pragma once

#include <string>

#include "cloud/core/Parameters.h"
#include "cloud/identity/DeviceLoginParameters.h"
#include "cloud/identity/IdentityLevel1.h"

namespace qcs {

// The device identity the game creates: logs this installation in with the
// client credentials and a description of the device (the device login),
// with no player account.
class QuilmDeviceIdentity : public IdentityLevel1 {
public:
    // The caller passes "Apple" for an empty channel itself.
    QuilmDeviceIdentity(const std::string& serverUrl, const std::string& clientId, const std::string& clientVersion,
                        const std::string& clientSecret, const std::string& locale,
                        const std::string& distributionChannel, const std::string& definition,
                        const std::string& buildId);

    // The device login (loginLevel1), holding the token mutex for its whole
    // run; on success the tokens are stored with updateTokens, so an answer
    // without segments keeps the segments known. Throws
    // qcs::CloudServiceException and leaves the tokens as they were.
    void login() override;

    // The device-login form with a fresh salt and signature, for the
    // session login to send; neither locks nor changes the tokens.
    ParameterList getDeviceCredentials() const;

    const std::string& getLocale() const { return m_locale; }
    const std::string& getDefinition() const { return m_definition; }
    const std::string& getBuildId() const { return m_buildId; }

private:
    // The device's values as they are now, with this identity's fields.
    DeviceLoginParameters collectParameters() const;

    const std::string m_locale;
    const std::string m_definition;
    const std::string m_buildId;
};

}  // namespace qcs
