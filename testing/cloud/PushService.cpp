/*
 * Keeps the latest push registration of each token subject in one map, which the routes write and
 * the lookups read. A register request is checked field by field and stored only when it is
 * complete, so a refused form leaves the earlier registration in place. The map is also what is
 * saved, loaded and cleared, and m_lock guards each access to it. Lookups hand out copies, which
 * stay valid after the lock is released.
 */
#include "testing/cloud/PushService.h"

#include <charconv>
#include <stdexcept>

#include "testing/cloud/Router.h"

namespace localcloud {

using json = nlohmann::json;

namespace {

// The whole text must be the number: "-3600" is taken, while "", "3600s", "+3600", a leading space
// and a value beyond 64 bits give nullopt.
std::optional<int64_t> wholeNumber(const std::string& text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Empty entries are dropped but spaces are kept: "a,,b," gives "a" and "b", and "," gives an empty
// list, which the register route refuses.
std::vector<std::string> splitIds(const std::string& text) {
    std::vector<std::string> ids;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        std::string id = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!id.empty()) ids.push_back(id);
        if (comma == std::string::npos) return ids;
        start = comma + 1;
    }
}

// loadState reads these same four keys and requires each of them, so a change here must be made
// there too.
json toJson(const PushService::Registration& r) {
    return {{"messageToken", r.messageToken}, {"utcOffset", r.utcOffset}, {"serviceIds", r.serviceIds}, {"atMs", r.atMs}};
}

}  // namespace

std::string PushService::name() const {
    return "push";
}

void PushService::addRoutes(Router& router) {
    router.add("POST", "/push/1.0/register", [this](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        Registration reg;
        reg.messageToken = r.formParam("messageToken");
        if (reg.messageToken.empty()) return CloudAnswer::error(400, "messageToken missing");
        std::optional<int64_t> offset = wholeNumber(r.formParam("utcOffset"));
        if (!offset) return CloudAnswer::error(400, "utcOffset is not a whole number");
        reg.utcOffset = *offset;
        reg.serviceIds = splitIds(r.formParam("serviceIds"));
        if (reg.serviceIds.empty()) return CloudAnswer::error(400, "serviceIds missing");
        reg.atMs = c.now();
        {
            // The registration is built completely before the lock is taken, so readers see either
            // the old one or the new one.
            std::lock_guard<std::mutex> lock(m_lock);
            m_registrations[token->subject] = reg;
        }
        // m_lock is already released here; it is not recursive, and saveState takes it too.
        c.changed();
        return CloudAnswer::json(json::object());
    });
    router.add("POST", "/push/1.0/unregister", [this](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_registrations.erase(token->subject);
        }
        c.changed();
        return CloudAnswer::json(json::object());
    });
}

std::optional<PushService::Registration> PushService::registration(const std::string& subject) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_registrations.find(subject);
    if (it == m_registrations.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, PushService::Registration> PushService::registrations() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_registrations;
}

json PushService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // Without registrations the state is null, not an object with an empty map.
    if (m_registrations.empty()) return nullptr;
    json all = json::object();
    for (const auto& [subject, reg] : m_registrations) all[subject] = toJson(reg);
    return {{"registrations", all}};
}

void PushService::loadState(const json& state) {
    if (!state.is_object() || !state.contains("registrations") || !state["registrations"].is_object())
        throw std::invalid_argument("push: no \"registrations\" object");
    // Filled apart from the live map, so an entry that throws halfway leaves the current
    // registrations untouched.
    std::map<std::string, Registration> all;
    for (const auto& [subject, value] : state["registrations"].items()) {
        try {
            Registration reg;
            reg.messageToken = value.at("messageToken").get<std::string>();
            reg.utcOffset = value.at("utcOffset").get<int64_t>();
            reg.serviceIds = value.at("serviceIds").get<std::vector<std::string>>();
            reg.atMs = value.at("atMs").get<int64_t>();
            all[subject] = reg;
        } catch (const json::exception& e) {
            // The JSON library's exception is turned into the type thrown above, so a caller meets
            // one type for either kind of malformed state.
            throw std::invalid_argument(std::string("push: a registration of another shape: ") + e.what());
        }
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_registrations = std::move(all);
}

void PushService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_registrations.clear();
}

}  // namespace localcloud
