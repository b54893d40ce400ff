#pragma once

#include <memory>
#include <string>

#include "cloud/identity/IdentityLevel2.h"
#include "cloud/identity/IdentityLink.h"
#include "cloud/loginui/LoginServices.h"
#include "engine/lang/Ptr.h"

namespace qcs {

// The login flow's account requests over the identity's own providers: the
// e-mail login authenticated by the account identity, registration, the
// password reset and the address check on behalf of the device identity
// under it, the guest upgrade on the account's guest. It holds the device
// identity by shared ownership, so the flow's worker may outlive the flow.
//
// The account identity is held in one of two ways. Made over its link (the
// interface the identity itself owns): no count, so the identity and its
// interface form no cycle; each request holds the account only while it
// runs, and once the identity is gone a request fails with -1 and the
// profile readers answer "". Made over a counted reference (a flow that
// nothing of the identity's owns, as the CLI's): the account is held for as
// long as the services. Failures pass as the providers throw them.
class IdentityLoginServices : public LoginServices {
public:
    explicit IdentityLoginServices(const lang::Ptr<IdentityLevel2>& account);
    // device: the account's device identity (IdentityLevel2::getIdentityLevel1).
    IdentityLoginServices(std::shared_ptr<IdentityLink> account, const lang::Ptr<IdentityLevel1>& device);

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
    // The account for one request; throws -1 once it is gone.
    lang::Ptr<IdentityLevel2> account() const;
    // The same, null once it is gone.
    lang::Ptr<IdentityLevel2> accountIfAlive() const;

    lang::Ptr<IdentityLevel2> m_account;
    std::shared_ptr<IdentityLink> m_link;
    lang::Ptr<IdentityLevel1> m_device;
};

}  // namespace qcs
