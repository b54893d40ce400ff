#pragma once

#include <string>

#include "cloud/identity/Tokens.h"

namespace qcs {

// The account requests the login flow makes, and what it reads of the
// account's profile: the narrow face of the identity that the flow needs.
// The request operations block and run on the flow's worker; each failure is
// a qcs::CloudServiceException carrying the HTTP status (-1 for no answer).
// Implementations are shared between the flow and its worker, so they hold
// what they use by value or shared ownership.
class LoginServices {
public:
    virtual ~LoginServices() = default;

    // "plid/login" with the address and password.
    virtual Tokens login(const std::string& email, const std::string& password) = 0;
    // A new account ("plid/register"), on the device identity.
    virtual Tokens registerAccount(const std::string& email, const std::string& password,
                                   const std::string& birthday, const std::string& gender,
                                   const std::string& locale) = 0;
    // The guest account made an e-mail account ("guest/upgrade").
    virtual Tokens upgradeGuest(const std::string& email, const std::string& password, const std::string& birthday,
                                const std::string& gender) = 0;
    // False when the mail went out, true when the server knows no such account.
    virtual bool requestNewPassword(const std::string& email, const std::string& locale) = 0;
    // 0 valid and free, 1 invalid, 2 already registered, 3 and 4 further
    // verdicts of the server.
    virtual int validateEmail(const std::string& email) = 0;
    // 0 valid, 1 shorter than 8 bytes, 2 empty; local, on the main thread.
    virtual int validatePassword(const std::string& password) = 0;

    // The held profile's account id ("" when no account is known) and its
    // personal attribute "email"; no request.
    virtual std::string profileAccountId() = 0;
    virtual std::string profileEmail() = 0;
};

}  // namespace qcs
