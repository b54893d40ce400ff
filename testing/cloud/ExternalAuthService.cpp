/*
 * Exchanges a social network login for account tokens. The route checks the caller and the body,
 * finds or makes the link from network user to account in m_links, and issues tokens for the
 * linked account, which need not be the caller's. link, loadState and reset change the same links
 * from outside the route, so m_lock guards them along with the lifetime.
 */
#include "testing/cloud/ExternalAuthService.h"

#include <stdexcept>

#include "testing/cloud/CloudContext.h"
#include "testing/cloud/Router.h"
#include "testing/cloud/TokenStore.h"

namespace localcloud {

namespace {

using json = nlohmann::json;

bool knownProvider(const std::string& name) {
    return name == "facebook" || name == "sinaweibo" || name == "gamecenter" || name == "kakaotalk";
}

// The provider names the route accepts hold no slash, so two of them cannot share a key, whatever
// the user id holds.
std::string linkKey(const std::string& provider, const std::string& userId) {
    return provider + "/" + userId;
}

}  // namespace

std::string ExternalAuthService::name() const {
    return "externalauth";
}

void ExternalAuthService::link(const std::string& provider, const std::string& userId, const std::string& accountId,
                               const std::string& networkToken) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_links[linkKey(provider, userId)] = {{"account", accountId}, {"token", networkToken}};
}

json ExternalAuthService::links() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_links;
}

void ExternalAuthService::setAccessLifetime(std::chrono::seconds lifetime) {
    if (lifetime.count() < 0) throw std::invalid_argument("ExternalAuthService: negative lifetime");
    std::lock_guard<std::mutex> lock(m_lock);
    m_lifetime = lifetime;
}

json ExternalAuthService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return {{"links", m_links}};
}

void ExternalAuthService::loadState(const json& state) {
    // Checked before m_links is touched, so a state refused here leaves the current links in
    // place.
    if (!state.is_object() || !state.contains("links") || !state["links"].is_object())
        throw std::invalid_argument("ExternalAuthService: no \"links\" object");
    std::lock_guard<std::mutex> lock(m_lock);
    m_links = state["links"];
}

void ExternalAuthService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_links = json::object();
}

void ExternalAuthService::addRoutes(Router& router) {
    router.add("POST", "/identity/2.0/external/auth", [this](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> caller = c.access(r);
        if (!caller) return CloudContext::unauthorized();
        // The type must match exactly: "application/json; charset=utf-8" gets 400.
        if (r.header("Content-type") != "application/json" || !r.hasJson || !r.json.is_object())
            return CloudAnswer::error(400, "the body is not a JSON object");
        const json& provider = r.json.contains("provider") ? r.json["provider"] : json();
        const json& attributes = r.json.contains("externalAttributes") ? r.json["externalAttributes"] : json();
        if (!provider.is_string() || !knownProvider(provider.get<std::string>()))
            return CloudAnswer::error(400, "unknown provider");
        if (!attributes.is_object()) return CloudAnswer::error(400, "externalAttributes is not an object");
        // Attributes the route does not use are checked too. After this, the value calls below
        // cannot meet a wrong type and throw.
        for (const auto& [key, value] : attributes.items())
            if (!value.is_string()) return CloudAnswer::error(400, "externalAttribute " + key + " is not a string");
        const std::string userId = attributes.value("userId", std::string());
        if (userId.empty()) return CloudAnswer::error(403, "no network user");
        const std::string networkToken = attributes.value("accessToken", std::string());

        std::string accountId;
        std::chrono::seconds lifetime;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Copied once, so the token and "expiresIn" agree even if the setting changes
            // meanwhile.
            lifetime = m_lifetime;
            const std::string key = linkKey(provider.get<std::string>(), userId);
            // With caller "g1" and an unlinked facebook user "42", "facebook/42" gets account
            // "g1". A later caller "g2" with that user is given tokens for "g1". The empty token
            // means that no network token is compared.
            if (!m_links.contains(key)) {
                m_links[key] = {{"account", caller->subject}, {"token", ""}};
                c.changed();
            }
            const json& link = m_links[key];
            const std::string linkedToken = link.value("token", std::string());
            if (!linkedToken.empty() && linkedToken != networkToken)
                return CloudAnswer::error(403, "the network token is not valid");
            accountId = link.value("account", std::string());
        }
        Token access = c.tokens().issue("access", accountId, 2, lifetime, caller->segments);
        // The old refresh tokens go before the new one is issued; in the other order the new one
        // would be revoked as well.
        c.tokens().revokeSubject(accountId, "session-refresh");
        Token refresh = c.tokens().issue("session-refresh", accountId, 2, std::chrono::seconds(0), caller->segments);
        c.changed();
        return CloudAnswer::json(
            {{"accessToken", access.value}, {"refreshToken", refresh.value}, {"expiresIn", lifetime.count()}});
    });
}

}  // namespace localcloud
