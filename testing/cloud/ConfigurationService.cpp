/*
 * Answers each subject with its session configuration, falling back to a shared default.
 * Configurations come in through setConfig(), called in-process or by the development route, and
 * go out through config(), which the client route calls with the subject of the access token. The
 * default and the per-subject map are guarded by one lock and saved, loaded and replaced together.
 */
#include "testing/cloud/ConfigurationService.h"

#include <stdexcept>

#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/Router.h"

namespace localcloud {

using json = nlohmann::json;

std::string ConfigurationService::name() const {
    return "configuration";
}

void ConfigurationService::addRoutes(Router& router) {
    router.add("GET", "/configuration/1.0/sessions/my", [this](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        return CloudAnswer::json({{"config", config(token->subject)}});
    });
    router.add("POST", "/configuration/dev/config",
               developmentOnly([this](const CloudRecord& r, CloudContext& c) {
                   // curl -d sends a form type: the body is read as JSON either way.
                   json body = r.hasJson ? r.json : json::parse(r.body, nullptr, false);
                   if (!body.is_object() || !body.contains("config") || !body["config"].is_object() ||
                       (body.contains("subject") && !body["subject"].is_string()))
                       return CloudAnswer::error(400, "expected {\"subject\": text, \"config\": object}");
                   const std::string subject = body.value("subject", "");
                   // The shape was checked above, so setConfig() does not throw for it here.
                   setConfig(subject, body["config"]);
                   c.changed();
                   return CloudAnswer::json({{"subject", subject}, {"config", body["config"]}});
               }));
}

// Replaces the earlier configuration as a whole. Only the route reports the change to the cloud;
// this method does not.
void ConfigurationService::setConfig(const std::string& subject, const json& config) {
    if (!config.is_object()) throw std::invalid_argument("configuration: a config is an object");
    std::lock_guard<std::mutex> lock(m_lock);
    if (subject.empty())
        m_default = config;
    else
        m_subjects[subject] = config;
}

// The default is a fallback, not a base to merge with: with default {"a": 1} and {"b": 2} set for
// a subject, that subject gets just {"b": 2}. The result is a copy made under the lock.
json ConfigurationService::config(const std::string& subject) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_subjects.find(subject);
    return it == m_subjects.end() ? m_default : it->second;
}

json ConfigurationService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // A subject set to {} still counts as state, because it hides the default for that subject.
    if (m_default.empty() && m_subjects.empty()) return nullptr;
    json subjects = json::object();
    for (const auto& [subject, config] : m_subjects) subjects[subject] = config;
    return {{"default", m_default}, {"subjects", subjects}};
}

void ConfigurationService::loadState(const json& state) {
    if (!state.is_object() || !state.contains("default") || !state["default"].is_object() ||
        !state.contains("subjects") || !state["subjects"].is_object())
        throw std::invalid_argument("configuration: expected \"default\" and \"subjects\" objects");
    // Filled completely before the lock is taken, so one bad entry leaves the current
    // configurations in place.
    std::map<std::string, json> subjects;
    for (const auto& [subject, config] : state["subjects"].items()) {
        if (!config.is_object()) throw std::invalid_argument("configuration: a config is an object");
        subjects[subject] = config;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_default = state["default"];
    m_subjects = std::move(subjects);
}

void ConfigurationService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_default = json::object();
    m_subjects.clear();
}

}  // namespace localcloud
