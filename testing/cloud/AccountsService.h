#pragma once

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The identity service's account routes (service "identity"), all
// authenticated by a valid "access" token in "X-Access-Token" (else 401),
// all with form bodies:
//   POST /identity/3.0/plid/login      "email", "password": the access
//       answer of that e-mail account; 404 for an unknown address, 403 for
//       a wrong password.
//   POST /identity/2.0/plid/register   "email", "password", "birthday",
//       "locale", optional "gender": a new e-mail account (unconfirmed) and
//       its access answer; 400 for an address that is not one or an empty
//       password, 412 for an address already registered.
//   POST /identity/2.0/guest/login     "persistentGuid": the access answer
//       of that guest's account; 401 {"error": "unknown guest"} when no
//       guest has the id (the service's way of saying "register it").
//   POST /identity/2.0/guest/register  "persistentGuid", optional "locale":
//       a new guest account for the id (or the existing one) and its access
//       answer; 400 without an id.
//   POST /identity/3.0/guest/upgrade   "persistentGuid", "email",
//       "password", "birthday", optional "gender" and "locale": the guest
//       account of the id becomes an e-mail account, keeping its account
//       id; the token must be that account's (else 403); 404 for an unknown
//       guest, 400 and 412 as for register. The id no longer names a guest.
//   POST /identity/2.0/plid/validate/email  "email": {"code": 0} for an
//       address that can be registered, {"code": 10} for one that is.
//   POST /identity/2.0/plid/reset/password  "email", "locale": 200 {} and
//       the message recorded (resets()); 404 for an unknown address.
// Access answers: {"accessToken", "refreshToken", "expiresIn"}, an "access"
// token of subject accountId (level 2) and a "refresh" token that replaces
// the account's previous one.
//
// Passwords are kept as salted PBKDF2-HMAC-SHA256 digests, never as text;
// e-mail addresses are compared without case. State: {"accounts":
// {accountId: {"email", "passwordSalt", "passwordHash", "birthday",
// "gender", "locale", "confirmed", "guest"}}, "guests": {persistentGuid:
// accountId}, "resets": [{"email", "locale"}], "next": n}.
class AccountsService : public CloudService {
public:
    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // An e-mail account made by a test; its account id.
    std::string addAccount(const std::string& email, const std::string& password, bool confirmed = true);
    // Copies: {accountId: record} (without the digests), {guestId: accountId}
    // and the password-reset messages sent.
    nlohmann::json accounts() const;
    nlohmann::json guests() const;
    nlohmann::json resets() const;

private:
    // Under m_lock.
    std::string newAccountId(const char* kind);
    std::string accountOfEmail(const std::string& email) const;
    void setPassword(nlohmann::json& account, const std::string& password);

    mutable std::mutex m_lock;
    nlohmann::json m_accounts = nlohmann::json::object();
    nlohmann::json m_guests = nlohmann::json::object();
    nlohmann::json m_resets = nlohmann::json::array();
    int64_t m_next = 1;
};

}  // namespace localcloud
