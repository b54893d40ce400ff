#pragma once

#include <memory>
#include <string>

#include "cloud/identity/LoginProvider.h"

namespace qcs {

// The e-mail account provider: login with an e-mail address and password
// ("plid/login"), and registration of a new e-mail account
// ("plid/register"). Built from what the player typed for one call; it
// keeps no tokens.
class Email : public LoginProvider {
public:
    struct EmailImpl {
        std::string email;
        std::string password;
        std::string birthday;
        std::string locale;
        std::string gender;
    };

    // Birthday, gender and locale empty.
    Email(const std::string& email, const std::string& password);
    // Note the order: gender before locale.
    Email(const std::string& email, const std::string& password, const std::string& birthday,
          const std::string& gender, const std::string& locale);
    ~Email();
    Email(const Email&) = delete;
    Email& operator=(const Email&) = delete;

    // Form "email", "password"; the account identity authenticates it.
    std::unique_ptr<Tokens> login(Identity* identity) override;
    // Form "email", "password", "birthday", "locale" (always, empty values
    // included), then "gender" when not empty; the device identity
    // authenticates it. The tokens of the new account.
    std::unique_ptr<Tokens> registerAccount(Identity* identity);

private:
    std::unique_ptr<EmailImpl> m_impl;
};

}  // namespace qcs
