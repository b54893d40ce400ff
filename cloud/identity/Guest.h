#pragma once

#include <memory>
#include <string>

#include "cloud/identity/LoginProvider.h"
#include "cloud/identity/UpgradeProvider.h"

namespace qcs {

// The guest account provider: the device's guest account, known to the
// identity service by the persistent guest identifier (getAccountUUID, sent
// as "persistentGuid"). It logs the device in as its guest, registering the
// guest when the service does not know it, and upgrades the current guest
// account into an e-mail account. The "locale" sent is loginLanguage() at
// request time. Built for one call; it keeps no tokens.
class Guest : public LoginProvider, public UpgradeProvider {
public:
    struct GuestImpl {
        std::string email;
        std::string password;
        std::string birthday;
        std::string gender;
    };

    // For login the four may be empty.
    Guest(const std::string& email, const std::string& password, const std::string& birthday,
          const std::string& gender);
    ~Guest();
    Guest(const Guest&) = delete;
    Guest& operator=(const Guest&) = delete;

    // "guest/login" with "persistentGuid"; a 401 (after the client's own
    // retry) means the service does not know the guest: "guest/register"
    // with "persistentGuid" (read again) and "locale" when not empty, whose
    // tokens are returned. Any other failure leaves unchanged.
    std::unique_ptr<Tokens> login(Identity* identity) override;
    // "guest/upgrade" with "persistentGuid", "email", "password",
    // "birthday" (always), "gender" and "locale" (each when not empty).
    std::unique_ptr<Tokens> upgrade(Identity* identity) override;

private:
    std::unique_ptr<GuestImpl> m_impl;
};

}  // namespace qcs
