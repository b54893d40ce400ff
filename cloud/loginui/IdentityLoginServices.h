#pragma once

#include <string>

#include "cloud/identity/IdentityLevel2.h"
#include "cloud/loginui/LoginServices.h"
#include "engine/lang/Ptr.h"

namespace qcs {

// The login flow's account requests over the identity's own providers: the
// e-mail login authenticated by the account identity, registration, the
// password reset and the address check on behalf of the device identity
// under it, the guest upgrade on the account's guest. It holds both
// identities by shared ownership, so the flow's worker may outlive the
// flow. Failures pass as the providers throw them.
class IdentityLoginServices : public LoginServices {
public:
    explicit IdentityLoginServices(const lang::Ptr<IdentityLevel2>& account);

    Tokens login(const std::string& email, const std::string& password) override;
    Tokens registerAccount(const std::string& email, const std::string& password, const std::string& birthday,
                           const std::string& gender, const std::string& locale) override;
    Tokens upgradeGuest(const std::string& email, const std::string& password, const std::string& birthday,
                        const std::string& gender) override;
    bool requestNewPassword(const std::string& email, const std::string& locale) override;
    int validateEmail(const std::string& email) override;
    int validatePassword(const std::string& password) override;
    std::string profileAccountId() override;
    std::string profileEmail() override;

private:
    IdentityLevel1* device() const;

    lang::Ptr<IdentityLevel2> m_account;
    lang::Ptr<IdentityLevel1> m_device;
};

}  // namespace qcs
