/*
 * Keeps, for each account, the attributes sent for a social network and the friend ids uploaded
 * for it, in two JSON objects keyed by account and then by provider. The POST handlers change
 * these objects, while saveState, loadState and reset handle the pair as a whole. A handler takes
 * the account from the token's subject, never from the request body. After a change it calls
 * c.changed() with m_lock still held.
 */
#include "testing/cloud/SocialLinksService.h"

#include <optional>
#include <stdexcept>

#include "testing/cloud/CloudAnswer.h"
#include "testing/cloud/CloudContext.h"
#include "testing/cloud/CloudRecord.h"
#include "testing/cloud/Router.h"

namespace localcloud {

using json = nlohmann::json;

std::string SocialLinksService::name() const {
    return "sociallinks";
}

json SocialLinksService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return {{"links", m_links}, {"uploads", m_uploads}};
}

void SocialLinksService::loadState(const json& state) {
    // The whole check comes before either assignment, so a state that is refused leaves the links
    // and uploads held so far in place.
    if (!state.is_object() || !state.contains("links") || !state["links"].is_object() ||
        !state.contains("uploads") || !state["uploads"].is_object())
        throw std::invalid_argument("SocialLinksService: the state is not of its shape");
    std::lock_guard<std::mutex> lock(m_lock);
    m_links = state["links"];
    m_uploads = state["uploads"];
}

void SocialLinksService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_links = json::object();
    m_uploads = json::object();
}

json SocialLinksService::links() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_links;
}

json SocialLinksService::uploads() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_uploads;
}

void SocialLinksService::addRoutes(Router& router) {
    router.add("POST", "/identity/2.0/external/connect", [this](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        if (!r.hasJson || !r.json.is_object() || !r.json.contains("provider") || !r.json["provider"].is_string() ||
            !r.json.contains("externalAttributes") || !r.json["externalAttributes"].is_object())
            return CloudAnswer::error(400, "expected {\"provider\", \"externalAttributes\"}");
        const std::string provider = r.json["provider"];
        if (provider.empty()) return CloudAnswer::error(400, "empty provider");
        // The attributes are checked before the lock and the assignment, so one bad value rejects
        // the whole request: {"id": 5} answers 400 and an earlier link stays. An empty object
        // passes.
        for (const auto& [key, value] : r.json["externalAttributes"].items())
            if (!value.is_string()) return CloudAnswer::error(400, "attribute " + key + " is not a string");
        std::lock_guard<std::mutex> lock(m_lock);
        // Indexing creates the account's entry on its first link. The assignment replaces and does
        // not merge: {"a": "1"} followed by {"b": "2"} leaves only b.
        m_links[token->subject][provider] = r.json["externalAttributes"];
        c.changed();
        return CloudAnswer::json(json::object());
    });

    router.add("POST", "/identity/2.0/friends", [this](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        const std::string provider = r.formParam("networkProvider");
        if (provider.empty()) return CloudAnswer::error(400, "missing networkProvider");
        std::lock_guard<std::mutex> lock(m_lock);
        // A later upload replaces the list: ids 1 and 2, then 3, leave just 3.
        m_uploads[token->subject][provider] = r.formParams("networkId");
        c.changed();
        return CloudAnswer::json(json::object());
    });

    router.add("POST", "/identity/2.0/external/disconnect", [this](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        const std::string provider = r.formParam("provider");
        std::lock_guard<std::mutex> lock(m_lock);
        // contains comes first because indexing a missing account would insert a null entry, which
        // saveState would then return.
        if (!m_links.contains(token->subject) || !m_links[token->subject].contains(provider))
            return CloudAnswer::error(404, "not connected with " + provider);
        // The account keeps an empty object once its last provider is gone, and its uploaded
        // friends stay.
        m_links[token->subject].erase(provider);
        c.changed();
        return CloudAnswer::json(json::object());
    });
}

}  // namespace localcloud
