/*
 * Opens sessions for devices: the route's handler checks the request's shape and signature, finds
 * the account by refresh token or installation id, and answers with a new pair of tokens, the
 * profile and the configuration. The handler runs on the server's threads while tests call the
 * setters and the state methods, so all of these take m_lock around the shared members. The
 * handler copies what it needs under the lock and issues the tokens after releasing it.
 */
#include "testing/cloud/SessionLoginService.h"

#include <openssl/crypto.h>
#include <stdexcept>

#include "engine/Settings.h"
#include "testing/cloud/CloudContext.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/Router.h"
#include "testing/cloud/TokenStore.h"

namespace localcloud {

namespace {

using json = nlohmann::json;

// Checked in this order, so a body that lacks several fields is told of the first one listed here.
const char* const kRequiredFields[] = {"clientId", "clientSignature", "clientSalt", "clientVersion",
                                       "persistentGuid", "installationId", "deviceType", "os",
                                       "osVersion", "sdkVersion", "tesselVersion"};

// Raises only the hex letters: "3fa9" becomes "3FA9", so both spellings of a signature compare
// alike. Other characters stay as they are and make the comparison fail.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

std::string SessionLoginService::name() const {
    return "session-login";
}

void SessionLoginService::setAccessLifetime(std::chrono::seconds lifetime) {
    if (lifetime.count() < 0) throw std::invalid_argument("SessionLoginService: negative lifetime");
    std::lock_guard<std::mutex> lock(m_lock);
    m_lifetime = lifetime;
}

void SessionLoginService::setSegments(const std::vector<int64_t>& segments) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_segments = segments;
}

void SessionLoginService::setConfig(const json& config) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_config = config;
}

void SessionLoginService::putProfile(const std::string& accountId, const json& profile) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Replaces the whole profile; members of the old one are not merged in.
    m_accounts[accountId] = profile;
}

json SessionLoginService::accounts() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_accounts;
}

json SessionLoginService::installations() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_installations;
}

json SessionLoginService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // Only what requests build up is saved. The lifetime, the segments and the configuration are
    // test settings and have to be set again after a load.
    return {{"accounts", m_accounts}, {"installations", m_installations}, {"next", m_next}};
}

void SessionLoginService::loadState(const json& state) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Lenient on purpose of shape: a state that is no object changes nothing, and a member that is
    // absent or of another type leaves the current value in place.
    if (!state.is_object()) return;
    if (state.contains("accounts") && state["accounts"].is_object()) m_accounts = state["accounts"];
    if (state.contains("installations") && state["installations"].is_object())
        m_installations = state["installations"];
    // The counter belongs with the accounts: if it fell back to 1 beside a restored "account-1",
    // the next new installation would be given that id and its profile would be overwritten.
    if (state.contains("next") && state["next"].is_number_integer()) m_next = state["next"].get<int64_t>();
}

void SessionLoginService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_accounts = json::object();
    m_installations = json::object();
    m_next = 1;
    m_segments.clear();
    m_config = json::object();
    // The same values as the member initialisers in the header; a changed default has to be
    // changed in both places.
    m_lifetime = std::chrono::seconds(3600);
}

void SessionLoginService::addRoutes(Router& router) {
    // The handler captures this, so the service has to live as long as the router can still call
    // it.
    router.add("POST", "/session/1/apps/{client}/sessions", [this](const CloudRecord& r, CloudContext& c) {
        if (!r.hasJson || !r.json.is_object() || !r.json.contains("access") || !r.json["access"].is_object() ||
            !r.json.contains("refresh") || !r.json["refresh"].is_object() || !r.json["refresh"].contains("token"))
            return CloudAnswer::error(400, "the body is not a session request");
        const json& access = r.json["access"];
        for (const char* name : kRequiredFields)
            if (!access.contains(name) || !access[name].is_string())
                return CloudAnswer::error(400, std::string("missing field ") + name);
        const json& token = r.json["refresh"]["token"];
        if (!token.is_null() && !token.is_string()) return CloudAnswer::error(400, "refresh.token is not a string");
        if (access["clientId"].get<std::string>() != c.params["client"])
            return CloudAnswer::error(400, "clientId does not match the path");
        std::string expected;
        try {
            // A salt of the wrong form makes this throw; caught here it is the client's error, a
            // 400, where an escaping exception would become a 500.
            expected = IdentityService::clientSignature(settings::kCloudClientSecret,
                                                        access["clientSalt"].get<std::string>(),
                                                        access["clientId"].get<std::string>());
        } catch (const std::invalid_argument&) {
            return CloudAnswer::error(400, "clientSalt is not 40 hex digits");
        }
        const std::string signature = upper(access["clientSignature"].get<std::string>());
        // The lengths are compared first because CRYPTO_memcmp reads expected.size() bytes from
        // both strings and would run past the end of a shorter signature.
        if (signature.size() != expected.size() ||
            CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0)
            return CloudAnswer::error(400, "invalid client signature");

        std::string accountId;
        if (token.is_string()) {
            std::optional<Token> refresh = c.tokens().check(token.get<std::string>(), "session-refresh");
            // The e-mail sign-in and the guest upgrade answer with the
            // accounts' refresh token, which the client keeps as its own:
            // the next start's session opens with it. Never a device's.
            if (!refresh) {
                refresh = c.tokens().check(token.get<std::string>(), "refresh");
                // A "refresh" token of level 1 is dropped here and ends in the same 401 as an
                // unknown one.
                if (refresh && refresh->level < 2) refresh.reset();
            }
            if (!refresh) return CloudAnswer::error(401, "invalid refresh token");
            // With a null token accountId stays empty, which the block below takes as the sign to
            // go by the installation id.
            accountId = refresh->subject;
        }
        json profile;
        std::chrono::seconds lifetime;
        json segments;
        json config;
        {
            // Lookup and creation happen under one lock: otherwise two first requests of the same
            // installation, running at once, could each make an account.
            std::lock_guard<std::mutex> lock(m_lock);
            const std::string installationId = access["installationId"];
            if (accountId.empty()) {
                if (m_installations.contains(installationId)) {
                    accountId = m_installations[installationId];
                } else {
                    // With m_next at 7 the guest becomes "account-7", "player-7" and "Guest 7",
                    // and the counter moves on to 8.
                    const int64_t n = m_next++;
                    accountId = "account-" + std::to_string(n);
                    m_installations[installationId] = accountId;
                    m_accounts[accountId] = {{"accountId", accountId},
                                             {"publicAccountId", "player-" + std::to_string(n)},
                                             {"personal", {{"nickName", "Guest " + std::to_string(n)}}}};
                }
            }
            // A token or an installation can lead to an account that has no profile here; it gets
            // a minimal one with its own id as the public id.
            if (!m_accounts.contains(accountId))
                m_accounts[accountId] = {{"accountId", accountId}, {"publicAccountId", accountId}};
            profile = m_accounts[accountId];
            lifetime = m_lifetime;
            segments = m_segments;
            config = m_config;
        }
        // A guest of here that has registered an e-mail since: its profile
        // says so, or the client would take the account for a guest again.
        IdentityService::addRegisteredEmail(c.cloud, accountId, profile);
        // Segments 3 and 15 become "3, 15"; no segments give an empty text.
        std::string segmentText;
        for (const auto& s : segments) segmentText += (segmentText.empty() ? "" : ", ") + std::to_string(s.get<int64_t>());
        Token accessToken = c.tokens().issue("access", accountId, 2, lifetime, segmentText);
        // The old refresh tokens go before the new one is issued; the other way round the new
        // token would be revoked with them. The access token just issued is of another kind.
        c.tokens().revokeSubject(accountId, "session-refresh");
        Token refreshToken = c.tokens().issue("session-refresh", accountId, 2, std::chrono::seconds(0), segmentText);
        c.changed();
        return CloudAnswer::json({{"segments", segments},
                                  {"userAuth",
                                   {{"accessToken", accessToken.value},
                                    {"refreshToken", refreshToken.value},
                                    {"expiresIn", lifetime.count()}}},
                                  {"profile", profile},
                                  {"config", config}});
    });
}

}  // namespace localcloud
