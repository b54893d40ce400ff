#pragma once

#include <string>

namespace qcs {

class IdentityLevel1;

// Asks the identity service ("plid/reset/password") to send a
// password-reset message to an address, on behalf of the device.
class PasswordReset {
public:
    explicit PasswordReset(IdentityLevel1* deviceIdentity) : m_identity(deviceIdentity) {}

    // Form "email", "locale" (both always). False when the service accepted
    // the request, true when it answered 404 (no account has the address);
    // every other failure throws qcs::CloudServiceException.
    bool requestNewPassword(const std::string& email, const std::string& locale);

private:
    IdentityLevel1* m_identity;
};

}  // namespace qcs
