/*
 * Decides whether a subject may have a rule's reward, from a table of rules and the time of each
 * subject's last grant per rule. The verify route looks up the rule, compares the cloud's clock
 * with the last grant, and records a new time only when it grants. Both tables are saved and
 * loaded together, and m_lock guards them.
 */
#include "testing/cloud/RewardService.h"

#include <utility>

#include "testing/cloud/Router.h"

namespace localcloud {

using nlohmann::json;

std::string RewardService::name() const {
    return "reward";
}

std::map<std::string, RewardService::Rule> RewardService::defaultRules() {
    return {{"daily", Rule{"coins100", 86400, true}}, {"once", Rule{"noads", 0, false}}};
}

void RewardService::addRoutes(Router& router) {
    router.add("GET", "/reward/1.0/verify", [this](const CloudRecord& r, CloudContext& c) {
        auto token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        bool hasId = false;
        // Looks for the key itself, so "id=" with an empty value passes this check and goes on to
        // the rule lookup.
        for (const auto& [key, value] : r.queryPairs) hasId = hasId || key == "id";
        if (!hasId) return CloudAnswer::error(400, "missing \"id\"");
        const std::string id = r.queryParam("id");
        const int64_t now = c.now();
        // Held from the lookup to the new grant, so two requests at once cannot both find the
        // reward free.
        std::lock_guard<std::mutex> lock(m_lock);
        auto rule = m_rules.find(id);
        if (rule == m_rules.end()) return CloudAnswer::json({{"result", "RULE_NOT_FOUND"}});
        const Rule& ru = rule->second;
        const std::string key = token->subject + "/" + id;
        auto granted = m_granted.find(key);
        if (granted != m_granted.end()) {
            const int64_t againAt = granted->second + ru.coolDownSeconds * 1000;
            // A cool-down of 0 makes againAt the grant time itself, so "never again" needs its own
            // test. Otherwise the reward is free again exactly at againAt.
            if (ru.coolDownSeconds == 0 || now < againAt) {
                json answer = {{"result", "LIMIT_EXCEEDED"}, {"id", ru.productId}};
                // Rounds up to whole seconds, so a client that waits this long is not early: 500
                // ms left gives 1499 / 1000 = 1, and 1001 ms gives 2.
                if (ru.tellsNext && ru.coolDownSeconds != 0) answer["nextAvailable"] = (againAt - now + 999) / 1000;
                return CloudAnswer::json(answer);
            }
        }
        m_granted[key] = now;
        c.changed();
        return CloudAnswer::json({{"result", "OK"}, {"id", ru.productId}});
    });
}

json RewardService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    json rules = json::object();
    for (const auto& [id, r] : m_rules)
        rules[id] = {{"productId", r.productId}, {"coolDownSeconds", r.coolDownSeconds}, {"tellsNext", r.tellsNext}};
    return {{"rules", rules}, {"granted", m_granted}};
}

void RewardService::loadState(const json& state) {
    // Both tables are read before either is replaced; a missing key or wrong type throws and
    // leaves the current state.
    std::map<std::string, Rule> rules;
    for (const auto& [id, r] : state.at("rules").items())
        rules[id] = Rule{r.at("productId").get<std::string>(), r.at("coolDownSeconds").get<int64_t>(),
                         r.at("tellsNext").get<bool>()};
    auto granted = state.at("granted").get<std::map<std::string, int64_t>>();
    std::lock_guard<std::mutex> lock(m_lock);
    m_rules = std::move(rules);
    m_granted = std::move(granted);
}

void RewardService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_rules = defaultRules();
    m_granted.clear();
}

void RewardService::setRule(const std::string& id, Rule rule) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Earlier grants stay, and since they hold grant times, the new cool-down applies to them as
    // well.
    m_rules[id] = std::move(rule);
}

}  // namespace localcloud
