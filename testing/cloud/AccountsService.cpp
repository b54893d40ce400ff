/*
 * Keeps e-mail and guest accounts as JSON records and serves the routes that sign in, register and
 * upgrade them. A handler first checks the request's access token, then looks up or changes the
 * records under m_lock. The sign-in, register and upgrade routes leave the lock with an account id
 * and turn it into a fresh pair of tokens through accessAnswer. Guests are found through a second
 * map from their persistent id to an account id, and both kinds of account draw ids from one
 * counter. The whole state can be saved, loaded and reset.
 */
#include "testing/cloud/Bytes.h"
#include "testing/cloud/AccountsService.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <vector>

#include "testing/cloud/CloudAnswer.h"
#include "testing/cloud/CloudContext.h"
#include "testing/cloud/CloudRecord.h"
#include "testing/cloud/Router.h"
#include "testing/cloud/TokenStore.h"

namespace localcloud {

using json = nlohmann::json;

namespace {

// The count is not stored with an account, so changing it makes the digests in saved states stop
// matching their passwords.
constexpr int kRounds = 10000;
constexpr std::chrono::seconds kAccessLifetime{3600};

// The salt goes in as its hex text, not decoded to bytes; setPassword and the login route must
// both pass it that way. The same password and salt give the same result, which is what login
// relies on.
std::string digest(const std::string& password, const std::string& salt) {
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), kRounds,
                          EVP_sha256(), sizeof out, out) != 1)
        throw std::runtime_error("password digest failed");
    return lowerHex(out, sizeof out);
}

std::string lower(std::string text) {
    // The character is taken as unsigned because std::tolower is undefined for negative values
    // other than EOF, which bytes above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An address with something on both sides of its last "@".
bool looksLikeEmail(const std::string& email) {
    const size_t at = email.rfind('@');
    // "a@b" passes (1 > 0 and 2 < 3); "@b" fails at position 0, and "a@" fails because 2 < 2 is
    // false.
    return at != std::string::npos && at > 0 && at + 1 < email.size();
}

// A field sent with an empty value counts as present, so "birthday" may be empty but not left out.
bool hasField(const CloudRecord& r, const std::string& name) {
    for (const auto& [key, value] : r.form)
        if (key == name) return true;
    return false;
}

// Callers release m_lock before coming here, so the token store is not used under this service's
// lock.
CloudAnswer accessAnswer(CloudContext& c, const std::string& accountId) {
    Token access = c.tokens().issue("access", accountId, 2, kAccessLifetime);
    // Must come before the new refresh token is issued, or that one would be revoked with the old.
    c.tokens().revokeSubject(accountId, "refresh");
    Token refresh = c.tokens().issue("refresh", accountId, 2, std::chrono::seconds(0));
    c.changed();
    return CloudAnswer::json(
        {{"accessToken", access.value}, {"refreshToken", refresh.value}, {"expiresIn", kAccessLifetime.count()}});
}

}  // namespace

std::string AccountsService::name() const {
    return "accounts";
}

json AccountsService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return {{"accounts", m_accounts}, {"guests", m_guests}, {"resets", m_resets}, {"next", m_next}};
}

void AccountsService::loadState(const json& state) {
    // The outer shape is checked before the lock is taken and before anything is assigned, so a
    // state refused here leaves the current one as it was.
    if (!state.is_object() || !state.contains("accounts") || !state["accounts"].is_object() ||
        !state.contains("guests") || !state["guests"].is_object() || !state.contains("resets") ||
        !state["resets"].is_array() || !state.contains("next") || !state["next"].is_number_integer())
        throw std::invalid_argument("AccountsService: the state is not of its shape");
    std::lock_guard<std::mutex> lock(m_lock);
    m_accounts = state["accounts"];
    m_guests = state["guests"];
    m_resets = state["resets"];
    // The counter comes back with the accounts; starting again at 1 could hand out an id that a
    // loaded account already has.
    m_next = state["next"].get<int64_t>();
}

void AccountsService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_accounts = json::object();
    m_guests = json::object();
    m_resets = json::array();
    m_next = 1;
}

std::string AccountsService::newAccountId(const char* kind) {
    // The kinds share the counter: a first e-mail account is "plid-1" and a guest after it
    // "guest-2". The caller holds m_lock, which keeps two requests from getting the same number.
    return std::string(kind) + "-" + std::to_string(m_next++);
}

std::string AccountsService::accountOfEmail(const std::string& email) const {
    const std::string wanted = lower(email);
    for (const auto& [id, account] : m_accounts.items()) {
        const std::string email = account.value("email", std::string());
        // Guest records have an empty address. Skipping them keeps a request with an empty "email"
        // from matching a guest; the empty id returned at the end means no match.
        if (!email.empty() && lower(email) == wanted) return id;
    }
    return std::string();
}

void AccountsService::setPassword(json& account, const std::string& password) {
    unsigned char salt[16];
    // A new salt on each call gives equal passwords different digests. It is drawn before the
    // record is touched, so a failure here changes nothing in it.
    if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random bytes");
    const std::string saltHex = lowerHex(salt, sizeof salt);
    account["passwordSalt"] = saltHex;
    account["passwordHash"] = digest(password, saltHex);
}

// Checks neither the form of the address nor whether it is taken, unlike the register route. Pass
// an unused one: lookups return the first match only.
std::string AccountsService::addAccount(const std::string& email, const std::string& password, bool confirmed) {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::string id = newAccountId("plid");
    json account = {{"email", email},  {"birthday", ""},       {"gender", ""},
                    {"locale", ""},    {"confirmed", confirmed}, {"guest", false}};
    setPassword(account, password);
    m_accounts[id] = account;
    return id;
}

json AccountsService::accounts() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // The digests are erased from this copy; the stored records keep theirs, and saveState writes
    // them out. Guest records have none, and erasing a key that is absent does nothing.
    json out = m_accounts;
    for (auto& [id, account] : out.items()) {
        account.erase("passwordSalt");
        account.erase("passwordHash");
    }
    return out;
}

json AccountsService::guests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_guests;
}

json AccountsService::resets() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_resets;
}

void AccountsService::addRoutes(Router& router) {
    router.add("POST", "/identity/3.0/plid/login", [this](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        std::string id;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The lock covers the lookup and the password check and ends with this block, before
            // accessAnswer.
            id = accountOfEmail(r.formParam("email"));
            if (id.empty()) return CloudAnswer::error(404, "no account with this e-mail address");
            const json& account = m_accounts[id];
            const std::string expected = account["passwordHash"];
            const std::string given = digest(r.formParam("password"), account["passwordSalt"]);
            // Lengths are compared first because CRYPTO_memcmp reads the same number of bytes from
            // both sides. Its running time does not depend on where they differ.
            if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0)
                return CloudAnswer::error(403, "wrong password");
        }
        return accessAnswer(c, id);
    });

    // Registration and upgrade check the same fields.
    auto checkNewAccount = [this](const CloudRecord& r) -> std::optional<CloudAnswer> {
        for (const char* name : {"email", "password", "birthday"})
            if (!hasField(r, name)) return CloudAnswer::error(400, std::string("missing field ") + name);
        if (!looksLikeEmail(r.formParam("email"))) return CloudAnswer::error(400, "not an e-mail address");
        if (r.formParam("password").empty()) return CloudAnswer::error(400, "empty password");
        // Reads m_accounts, so callers run this check with m_lock already held. It must not lock
        // again: std::mutex is not recursive.
        if (!accountOfEmail(r.formParam("email")).empty())
            return CloudAnswer::error(412, "e-mail address already registered");
        return std::nullopt;
    };
    // Leaves "confirmed" alone: register sets it to false beforehand, and upgrade keeps the value
    // a guest record has.
    auto fill = [this](json& account, const CloudRecord& r) {
        account["email"] = r.formParam("email");
        account["birthday"] = r.formParam("birthday");
        account["gender"] = r.formParam("gender");
        account["locale"] = r.formParam("locale");
        account["guest"] = false;
        setPassword(account, r.formParam("password"));
    };

    router.add("POST", "/identity/2.0/plid/register", [this, checkNewAccount, fill](const CloudRecord& r,
                                                                                    CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        // Asked for here and not in the shared check, because an upgrade may leave the locale out.
        if (!hasField(r, "locale")) return CloudAnswer::error(400, "missing field locale");
        std::string id;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Check and insertion share one lock, so two requests at once cannot both register the
            // same address.
            if (std::optional<CloudAnswer> refused = checkNewAccount(r)) return *refused;
            id = newAccountId("plid");
            json account = {{"confirmed", false}};
            fill(account, r);
            m_accounts[id] = account;
        }
        return accessAnswer(c, id);
    });

    router.add("POST", "/identity/2.0/guest/login", [this](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        std::string id;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const std::string guid = r.formParam("persistentGuid");
            // contains() comes first because indexing a non-const JSON object with an unknown key
            // would insert a null entry.
            if (guid.empty() || !m_guests.contains(guid)) return CloudAnswer::error(401, "unknown guest");
            id = m_guests[guid];
        }
        return accessAnswer(c, id);
    });

    router.add("POST", "/identity/2.0/guest/register", [this](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        const std::string guid = r.formParam("persistentGuid");
        if (guid.empty()) return CloudAnswer::error(400, "missing field persistentGuid");
        std::string id;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Registering a known id again is no error: it yields the same account with new
            // tokens, and the "locale" sent is ignored.
            if (m_guests.contains(guid)) {
                id = m_guests[guid];
            } else {
                id = newAccountId("guest");
                m_accounts[id] = {{"email", ""},  {"birthday", ""},       {"gender", ""},
                                  {"locale", r.formParam("locale")}, {"confirmed", false}, {"guest", true}};
                m_guests[guid] = id;
            }
        }
        return accessAnswer(c, id);
    });

    router.add("POST", "/identity/3.0/guest/upgrade", [this, checkNewAccount, fill](const CloudRecord& r,
                                                                                    CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        std::string id;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const std::string guid = r.formParam("persistentGuid");
            if (guid.empty()) return CloudAnswer::error(404, "unknown guest");
            if (m_guests.contains(guid)) {
                id = m_guests[guid];
                // The guest id alone is not enough; the token must have been issued for the
                // account it names.
                if (token->subject != id) return CloudAnswer::error(403, "not this guest's account");
            } else {
                // A guest of the session login has no entry here: its account,
                // named by its own token, keeps its id and so its stored copy.
                // A device's token (level 1) names no account.
                id = token->subject;
                // The level is tested before the subject is used as an account id. A repeated
                // upgrade with the account's token also lands in this branch, since the first one
                // erased the guest id, and the test below answers 403 because "guest" is now
                // false.
                if (token->level < 2) return CloudAnswer::error(404, "unknown guest");
                if (m_accounts.contains(id) && !m_accounts[id].value("guest", false))
                    return CloudAnswer::error(403, "not a guest's account");
            }
            // Refusals come before the indexing below, so a refused upgrade creates no record and
            // keeps the guest entry.
            if (std::optional<CloudAnswer> refused = checkNewAccount(r)) return *refused;
            // For a guest without a record this inserts a null value; contains() is false on it,
            // and the first assignment turns it into an object.
            json& account = m_accounts[id];
            if (!account.contains("confirmed")) account["confirmed"] = false;
            fill(account, r);
            // Does nothing for an id that was not in the map. Registering the same guest id
            // afterwards makes a new guest account.
            m_guests.erase(guid);
        }
        return accessAnswer(c, id);
    });

    router.add("POST", "/identity/2.0/plid/validate/email", [this](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        std::lock_guard<std::mutex> lock(m_lock);
        return CloudAnswer::json({{"code", accountOfEmail(r.formParam("email")).empty() ? 0 : 10}});
    });

    router.add("POST", "/identity/2.0/plid/reset/password", [this](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        std::lock_guard<std::mutex> lock(m_lock);
        if (accountOfEmail(r.formParam("email")).empty())
            return CloudAnswer::error(404, "no account with this e-mail address");
        // The request is only recorded, with the address as typed rather than as stored; the
        // password stays as it is.
        m_resets.push_back({{"email", r.formParam("email")}, {"locale", r.formParam("locale")}});
        c.changed();
        return CloudAnswer::json(json::object());
    });
}

}  // namespace localcloud
