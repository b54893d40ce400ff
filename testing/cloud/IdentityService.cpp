/*
 * Answers the game's identity calls: a signed device login, token refresh, reading and editing the
 * caller's own profile, profile search and the friends list. A login proves knowledge of the
 * client secret through a salted HMAC, is recorded under its device and installation, and ends in
 * a token pair; the refresh route issues its pair through the same helper. The other routes find
 * the caller's account from the access token. Profiles and friends stored here win, and where none
 * is stored they are composed from what the cloud's other services hold. m_lock guards the stored
 * maps and the settings, and is released before those services are asked or a token pair is made.
 */
#include "testing/cloud/IdentityService.h"

#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/Settings.h"
#include "testing/cloud/AccountsService.h"
#include "testing/cloud/CloudContext.h"
#include "testing/cloud/ExternalAuthService.h"
#include "testing/cloud/GraphService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/SessionLoginService.h"
#include "testing/cloud/SocialLinksService.h"
#include "testing/cloud/Router.h"
#include "testing/cloud/TokenStore.h"

namespace localcloud {

namespace {

using json = nlohmann::json;

// The device-login fields every login sends, possibly empty.
const char* const kRequiredFields[] = {"clientId", "clientSignature", "clientSalt", "clientVersion",
                                       "persistentGuid", "installationId", "deviceType", "os",
                                       "osVersion", "sdkVersion", "tesselVersion"};
// A login without these still passes; those that were sent go into the device record.
const char* const kOptionalFields[] = {"distributionChannel", "locale", "utcOffset", "definition", "buildId"};

// The value of a form field that was sent, also when empty; nullopt when not.
std::optional<std::string> field(const CloudRecord& r, const std::string& name) {
    // The first match wins when a field is sent more than once.
    for (const auto& [key, value] : r.form)
        if (key == name) return value;
    return std::nullopt;
}

// Returns the 20 raw digest bytes, not hex. They can contain zero bytes, hence the string built
// with an explicit length.
std::string sha1(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md, &length, EVP_sha1(), nullptr) != 1)
        throw std::runtime_error("SHA-1 failed");
    return std::string(reinterpret_cast<char*>(md), length);
}

// Two digits a byte, high half first: 0xAB gives "AB". The loop takes unsigned char because a
// negative char shifted right would index before the start of kHex.
std::string upperHex(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// Accepts both cases; -1 marks a character that is no hex digit, which unhex40 turns into nullopt.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 40 hex digits as their 20 bytes; nullopt for anything else.
std::optional<std::string> unhex40(const std::string& text) {
    // With the length fixed at 40, text[i + 1] below stays in range. An empty salt fails here too.
    if (text.size() != 40) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // For example "2f" gives 2 * 16 + 15 = 47.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// Raises just the hex letters a to f, which is enough to compare a client's lower-case signature
// with the upper-case output of upperHex.
std::string toUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The signature scheme as the server computes it: the key is SHA-1 applied
// `rounds` times to the secret followed by the raw salt; the signature is
// HMAC-SHA1 of the client id under that key.
std::string expectedSignature(const std::string& secret, const std::string& rawSalt, const std::string& clientId) {
    std::string key = secret + rawSalt;
    // The first round hashes the secret with the 20 salt bytes behind it; later rounds hash the
    // previous 20-byte digest. The raw digest is fed back, not its hex form, so a client that
    // hashes hex text gets another key.
    for (int i = 0; i < settings::kCloudSignatureRounds; ++i) key = sha1(key);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(clientId.data()), clientId.size(), mac, &length))
        throw std::runtime_error("HMAC-SHA1 failed");
    // 20 bytes of MAC become 40 upper-case digits, the form the login route compares against.
    return upperHex(std::string(reinterpret_cast<char*>(mac), length));
}

// Compares in a time that does not depend on where the texts differ, so a wrong signature does not
// show how much of it matched. The sizes must be compared first, since CRYPTO_memcmp reads
// a.size() bytes from both.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// Gives the signature the login route expects for this secret, salt and client id, as both go
// through expectedSignature. The salt is passed as 40 hex digits of either case and decoded before
// hashing; anything else throws, where the route answers 400.
std::string IdentityService::clientSignature(const std::string& secret, const std::string& salt,
                                             const std::string& clientId) {
    std::optional<std::string> raw = unhex40(salt);
    if (!raw) throw std::invalid_argument("IdentityService: the salt is not 40 hex digits");
    return expectedSignature(secret, *raw, clientId);
}

std::string IdentityService::name() const {
    return "identity";
}

// Read at each token answer, so a change applies to access tokens issued afterwards and to their
// "expiresIn". Zero is accepted, a negative value throws.
void IdentityService::setAccessLifetime(std::chrono::seconds lifetime) {
    if (lifetime.count() < 0) throw std::invalid_argument("IdentityService: negative lifetime");
    std::lock_guard<std::mutex> lock(m_lock);
    m_lifetime = lifetime;
}

// Passed along with both tokens of an answer and returned as "segment"; an empty string leaves
// that key out.
void IdentityService::setDeviceSegments(const std::string& segments) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_segments = segments;
}

// The flag, not the text, tells that a secret was set: an empty one set here still replaces the
// built-in default.
void IdentityService::setClientSecret(const std::string& secret) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_secret = secret;
    m_secretSet = true;
}

// From now on this profile is served for the subject instead of one composed from the other
// services, and profile search can find it.
void IdentityService::putProfile(const std::string& subject, const json& profile) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_profiles[subject] = profile;
}

// An entry here stops the friends from being composed, even when it is an empty list.
void IdentityService::setFriends(const std::string& subject, const json& socialFriends) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_friends[subject] = socialFriends;
}

json IdentityService::devices() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_devices;
}

json IdentityService::guests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_guests;
}

// Holds the four maps and none of the settings: lifetime, segments and client secret are not part
// of the state, and neither loadState nor reset touches them.
json IdentityService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return {{"devices", m_devices}, {"guests", m_guests}, {"profiles", m_profiles}, {"friends", m_friends}};
}

void IdentityService::loadState(const json& state) {
    const char* const parts[] = {"devices", "guests", "profiles", "friends"};
    if (!state.is_object()) throw std::invalid_argument("IdentityService: the state is not an object");
    // The parts are checked before the first member is assigned, so a bad state throws and leaves
    // the current one whole. The check also has to precede the reads below, because operator[] on
    // a const object must not be given a missing key.
    for (const char* part : parts)
        if (!state.contains(part) || !state[part].is_object())
            throw std::invalid_argument(std::string("IdentityService: no \"") + part + "\" object");
    std::lock_guard<std::mutex> lock(m_lock);
    m_devices = state["devices"];
    m_guests = state["guests"];
    m_profiles = state["profiles"];
    m_friends = state["friends"];
}

// Empty objects rather than null, as loadState demands objects and a saved empty state has to load
// again.
void IdentityService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_devices = json::object();
    m_guests = json::object();
    m_profiles = json::object();
    m_friends = json::object();
}

namespace {

// (provider, network user) of each network connected to the account: the
// connect's links and those the network's own login made.
std::vector<std::pair<std::string, std::string>> linkedUsers(LocalCloud& cloud, const std::string& subject) {
    // The two sources are shaped differently: the connects map account to provider to attributes,
    // the logins map "provider/user" to a link naming its account. A login key "facebook/12" whose
    // account is the subject gives ("facebook", "12").
    std::vector<std::pair<std::string, std::string>> out;
    for (CloudService* s : cloud.services()) {
        if (auto* connects = dynamic_cast<SocialLinksService*>(s)) {
            const nlohmann::json links = connects->links();
            if (!links.contains(subject) || !links[subject].is_object()) continue;
            for (const auto& [provider, attributes] : links[subject].items()) {
                const std::string userId = attributes.is_object() ? attributes.value("userId", std::string()) : "";
                if (!userId.empty()) out.emplace_back(provider, userId);
            }
        }
        if (auto* logins = dynamic_cast<ExternalAuthService*>(s)) {
            const nlohmann::json links = logins->links();
            for (const auto& [key, link] : links.items()) {
                // Splits at the first slash, so a user id may itself contain one. Keys without a
                // slash are skipped.
                const size_t slash = key.find('/');
                if (slash == std::string::npos || !link.is_object() || link.value("account", std::string()) != subject)
                    continue;
                std::pair<std::string, std::string> user(key.substr(0, slash), key.substr(slash + 1));
                // The same user can be known from a connect as well as from a login; it is listed
                // once.
                if (std::find(out.begin(), out.end(), user) == out.end()) out.push_back(user);
            }
        }
    }
    return out;
}

// The account connected to a network user, "" when none is.
std::string accountOfNetworkUser(LocalCloud& cloud, const std::string& provider, const std::string& userId) {
    // The reverse of linkedUsers. The first match in service order decides.
    for (CloudService* s : cloud.services()) {
        if (auto* connects = dynamic_cast<SocialLinksService*>(s)) {
            // (A copy held here: the loop must not run over a temporary's items.)
            const nlohmann::json links = connects->links();
            for (const auto& [account, networks] : links.items())
                if (networks.is_object() && networks.contains(provider) && networks[provider].is_object() &&
                    networks[provider].value("userId", std::string()) == userId)
                    return account;
        }
        if (auto* logins = dynamic_cast<ExternalAuthService*>(s)) {
            const nlohmann::json links = logins->links();
            const std::string key = provider + "/" + userId;
            // A link without an account gives "" as well, which composedFriends treats as not
            // connected.
            if (links.contains(key) && links[key].is_object()) return links[key].value("account", std::string());
        }
    }
    return std::string();
}

// The stand-in's user of a link (only the Facebook stand-in has users).
std::optional<GraphService::User> graphUser(LocalCloud& cloud, const std::string& provider, const std::string& id) {
    if (provider != "facebook") return std::nullopt;
    for (CloudService* s : cloud.services())
        if (auto* graph = dynamic_cast<GraphService*>(s)) return graph->user(id);
    return std::nullopt;
}

// The profile of an account that has none here: the session login's guests
// and the e-mail accounts live in their own services. Their account, nick
// name and e-mail make it; nullopt when no service knows the account.
std::optional<nlohmann::json> composedProfile(LocalCloud& cloud, const std::string& subject) {
    // Starts as null, and is_object() then tells whether a service knew the account.
    nlohmann::json profile;
    // Two passes, so that the session login's account is in place before the e-mail is added,
    // whatever the order of the services. In a single pass a later session account would overwrite
    // the e-mail fields.
    for (CloudService* s : cloud.services()) {
        if (auto* sessions = dynamic_cast<SessionLoginService*>(s)) {
            const nlohmann::json accounts = sessions->accounts();
            if (accounts.contains(subject) && accounts[subject].is_object()) profile = accounts[subject];
        }
    }
    for (CloudService* s : cloud.services()) {
        if (auto* emails = dynamic_cast<AccountsService*>(s)) {
            const nlohmann::json accounts = emails->accounts();
            if (!accounts.contains(subject) || !accounts[subject].is_object()) continue;
            const nlohmann::json& account = accounts[subject];
            // An account known just by its e-mail gets a minimal profile with the subject as both
            // ids.
            if (!profile.is_object()) profile = {{"accountId", subject}, {"publicAccountId", subject}};
            const std::string email = account.value("email", std::string());
            if (!email.empty()) {
                const bool confirmed = account.value("confirmed", false);
                profile["plid"] = {{"email", email}, {"isConfirmed", confirmed}};
                // operator[] adds a null "personal" when there is none, and the test replaces it
                // with an object that can take the key.
                if (!profile["personal"].is_object()) profile["personal"] = nlohmann::json::object();
                profile["personal"]["email"] = email;
            }
        }
    }
    if (!profile.is_object()) return std::nullopt;
    if (!profile.contains("accountId")) profile["accountId"] = subject;
    // The networks connected to the account (their links), with the names
    // the network's stand-in knows.
    nlohmann::json networks = nlohmann::json::array();
    for (const auto& [provider, userId] : linkedUsers(cloud, subject)) {
        nlohmann::json entry = {{"provider", provider}, {"id", userId}};
        if (std::optional<GraphService::User> user = graphUser(cloud, provider, userId))
            entry["socialAttributes"] = {{"name", user->name}};
        networks.push_back(entry);
    }
    // Without links both keys stay absent rather than holding empty arrays. With links the same
    // list goes out under both names.
    if (!networks.empty()) {
        profile["socialNetworks"] = networks;
        profile["externalNetworks"] = networks;
    }
    return profile;
}

// The friends of an account with none set here: the network friends it
// uploaded, each under the account connected to that friend, or under the
// network's id of the friend while none is (the stand-in's friends have no
// accounts of their own).
nlohmann::json composedFriends(LocalCloud& cloud, const std::string& subject) {
    // Uploads map account to provider to a list of ids. Entries of another shape are skipped, and
    // an account without uploads gets an empty array, not an error.
    nlohmann::json friends = nlohmann::json::array();
    for (CloudService* s : cloud.services()) {
        auto* connects = dynamic_cast<SocialLinksService*>(s);
        if (!connects) continue;
        const nlohmann::json uploads = connects->uploads();
        if (!uploads.contains(subject) || !uploads[subject].is_object()) continue;
        for (const auto& [provider, ids] : uploads[subject].items()) {
            if (!ids.is_array()) continue;
            for (const auto& id : ids) {
                if (!id.is_string()) continue;
                const std::string friendId = id.get<std::string>();
                std::string account = accountOfNetworkUser(cloud, provider, friendId);
                // An unconnected friend "77" of "facebook" is listed as "facebook-77".
                if (account.empty()) account = provider + "-" + friendId;
                nlohmann::json network = {{"provider", provider}, {"networkId", friendId}};
                if (std::optional<GraphService::User> f = graphUser(cloud, provider, friendId))
                    network["socialAttributes"] = {{"name", f->name}};
                friends.push_back({{"id", account}, {"socialNetworks", nlohmann::json::array({network})}});
            }
        }
    }
    return friends;
}

// A guest that registered since its profile was made has an e-mail now.
void mergeRegisteredEmail(nlohmann::json& profile, const std::optional<nlohmann::json>& composed) {
    // An existing "plid" is kept as it is. composedProfile sets "plid" for a non-empty e-mail
    // only, so an account without one changes nothing here.
    if (!composed || !composed->contains("plid") || profile.contains("plid")) return;
    profile["plid"] = (*composed)["plid"];
    if (!profile["personal"].is_object()) profile["personal"] = nlohmann::json::object();
    profile["personal"]["email"] = (*composed)["plid"]["email"];
}

}  // namespace

// Works on the caller's profile in place and reads nothing stored in this service, so it takes no
// lock of its own. It does ask the other services, which lock themselves.
void IdentityService::addRegisteredEmail(LocalCloud& cloud, const std::string& accountId, nlohmann::json& profile) {
    mergeRegisteredEmail(profile, composedProfile(cloud, accountId));
}

// The handlers capture this, so the service must live as long as they can be called. answerAccess
// is copied into those that need it, because the local variable ends with this method.
void IdentityService::addRoutes(Router& router) {
    // The access answer for a subject: a new access token and a refresh
    // token that replaces the subject's previous ones.
    auto answerAccess = [this](CloudContext& c, const std::string& subject, int level) {
        std::chrono::seconds lifetime;
        std::string segments;
        {
            // Copied out together, so both tokens get the same segments and the lock is not held
            // during the token calls.
            std::lock_guard<std::mutex> lock(m_lock);
            lifetime = m_lifetime;
            segments = m_segments;
        }
        Token access = c.tokens().issue("access", subject, level, lifetime, segments);
        // Must come before the new refresh token is issued, or it would revoke that one too. The
        // subject's earlier access tokens are not revoked here.
        c.tokens().revokeSubject(subject, "refresh");
        Token refresh = c.tokens().issue("refresh", subject, level, std::chrono::seconds(0), segments);
        // "expiresIn" is the access token's lifetime in seconds.
        json out = {{"accessToken", access.value}, {"refreshToken", refresh.value}, {"expiresIn", lifetime.count()}};
        if (!segments.empty()) out["segment"] = segments;
        c.changed();
        return CloudAnswer::json(out);
    };

    router.add("POST", "/identity/2.0/access", [this, answerAccess](const CloudRecord& r, CloudContext& c) {
        json device = json::object();
        // A field must be present but may be empty. The first one missing is named in the 400
        // answer.
        for (const char* name : kRequiredFields) {
            std::optional<std::string> value = field(r, name);
            if (!value) return CloudAnswer::error(400, std::string("missing field ") + name);
            device[name] = *value;
        }
        for (const char* name : kOptionalFields)
            if (std::optional<std::string> value = field(r, name)) device[name] = *value;
        std::optional<std::string> salt = unhex40(device["clientSalt"].get<std::string>());
        if (!salt) return CloudAnswer::error(400, "clientSalt is not 40 hex digits");
        std::string secret;
        {
            // The secret is copied so that the hashing runs without the lock.
            std::lock_guard<std::mutex> lock(m_lock);
            secret = m_secretSet ? m_secret : std::string(settings::kCloudClientSecret);
        }
        const std::string expected = expectedSignature(secret, *salt, device["clientId"].get<std::string>());
        // The client may send its hex in either case. Nothing is recorded before this check, so a
        // failed login leaves no trace in the devices or guests.
        if (!sameText(toUpper(device["clientSignature"].get<std::string>()), expected))
            return CloudAnswer::error(401, "invalid client signature");

        // The proof is not kept: only what describes the device.
        device.erase("clientSignature");
        device.erase("clientSalt");
        const std::string persistentGuid = device["persistentGuid"];
        const std::string installationId = device["installationId"];
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The record is replaced by this login's fields, so the count has to be carried over
            // from the old one: a stored 2 becomes 3, and a device seen for the first time starts
            // at 1.
            int64_t logins = 0;
            if (m_devices.contains(persistentGuid)) logins = m_devices[persistentGuid].value("logins", int64_t(0));
            device["logins"] = logins + 1;
            m_devices[persistentGuid] = device;
            // operator[] adds a null entry for a new installation, which the next line turns into
            // a guest without devices. Logins of P1, P1 and P2 from one installation leave ["P1",
            // "P2"].
            json& guest = m_guests[installationId];
            if (!guest.is_object()) guest = {{"devices", json::array()}};
            json& list = guest["devices"];
            if (std::find(list.begin(), list.end(), persistentGuid) == list.end()) list.push_back(persistentGuid);
        }
        // The account is the persistentGuid, so logging in again from the same device reaches the
        // same profile. The block above has to end first: answerAccess takes m_lock, which is not
        // recursive.
        return answerAccess(c, persistentGuid, 1);
    });

    // Needs a valid access token as well as the refresh token: 401 without the first, 403 without
    // the second. The new pair takes its subject and level from the refresh token, which
    // answerAccess then revokes, so it serves for one refresh.
    router.add("POST", "/identity/3.0/refresh", [answerAccess](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        std::optional<Token> refresh = c.tokens().check(r.formParam("refreshToken"), "refresh");
        if (!refresh) return CloudAnswer::error(403, "invalid refresh token");
        return answerAccess(c, refresh->subject, refresh->level);
    });

    router.add("GET", "/identity/3.0/profile/own", [this](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        // Composed even when a profile is stored, because the merge below takes a later registered
        // e-mail from it.
        std::optional<json> composed = composedProfile(c.cloud, token->subject);
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_profiles.contains(token->subject)) {
            if (!composed) return CloudAnswer::error(404, "no profile");
            return CloudAnswer::json(*composed);
        }
        // A copy: the merged e-mail goes into the answer and leaves the stored profile as it was.
        json profile = m_profiles[token->subject];
        mergeRegisteredEmail(profile, composed);
        return CloudAnswer::json(profile);
    });

    router.add("POST", "/identity/3.0/profile/own", [this](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        // Parsing without exceptions gives a discarded value for malformed text, which is no
        // object and so ends in the 400 below.
        json model = json::parse(r.formParam("model"), nullptr, false);
        if (!model.is_object()) return CloudAnswer::error(400, "model is not a JSON object");
        // Composed outside the lock: the other services take their own.
        std::optional<json> composed = composedProfile(c.cloud, token->subject);
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_profiles.contains(token->subject)) {
            if (!composed) return CloudAnswer::error(404, "no profile");
            // The first edit turns the composed profile into a stored one. Reads then serve this
            // copy, with a later e-mail merged in but no other later change from the services.
            m_profiles[token->subject] = *composed;
        }
        json& profile = m_profiles[token->subject];
        if (model.contains("personal") && model["personal"].is_object()) {
            if (!profile["personal"].is_object()) profile["personal"] = json::object();
            // Merged key by key, so keys the model leaves out survive: {"a":1,"b":2} edited with
            // {"b":3} becomes {"a":1,"b":3}. The e-mail and its confirmation belong to the account
            // and cannot be changed this way; they are skipped without an error.
            for (const auto& [key, value] : model["personal"].items())
                if (key != "email" && key != "isConfirmed") profile["personal"][key] = value;
        }
        // Replaced as a whole, unlike "personal". Other parts of the model are ignored.
        if (model.contains("phoneNumber") && model["phoneNumber"].is_object())
            profile["phoneNumber"] = model["phoneNumber"];
        c.changed();
        return CloudAnswer::json(profile);
    });

    router.add("POST", "/identity/2.0/profile/search", [this](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        std::string lines;
        std::lock_guard<std::mutex> lock(m_lock);
        // Answers one profile a line in the order of the ids asked for; dump() without indent
        // escapes line breaks, so a profile cannot spread over two. Just the stored profiles are
        // searched, not composed ones. Unknown ids are left out, and with no match the answer is a
        // 200 with an empty body.
        for (const std::string& id : r.formParams("publicAccountId")) {
            for (const auto& [subject, profile] : m_profiles.items()) {
                // The null default equals no id, so a profile without a public id is passed over.
                if (profile.value("publicAccountId", json()) != id) continue;
                if (!lines.empty()) lines += '\n';
                lines += profile.dump();
                break;
            }
        }
        return CloudAnswer::text(200, lines, "text/plain");
    });

    router.add("GET", "/identity/2.0/friends", [this](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        {
            // The lock covers just the stored friends and is released before composedFriends asks
            // the other services.
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_friends.contains(token->subject)) return CloudAnswer::json({{"socialFriends", m_friends[token->subject]}});
        }
        return CloudAnswer::json({{"socialFriends", composedFriends(c.cloud, token->subject)}});
    });
}

}  // namespace localcloud
