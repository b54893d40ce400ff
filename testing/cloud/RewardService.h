#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// Reward rules: whether the token's subject may have a rule's reward now.
//   GET /reward/1.0/verify?id=RULE  ->  {"result", "id", "nextAvailable"}
// with a valid access token (else 401); a request without "id" gets 400.
//   unknown rule                -> {"result": "RULE_NOT_FOUND"}
//   granted (and remembered)    -> {"result": "OK", "id": product}
//   again within the cool-down  -> {"result": "LIMIT_EXCEEDED", "id": product,
//                                   "nextAvailable": seconds left}, the seconds
//                                   left out for a rule that does not tell them
// A fresh cloud knows "daily" (a coin pack once a day) and "once" (an ad
// removal, never again, without a next time). Times are the cloud's clock.
class RewardService : public CloudService {
public:
    struct Rule {
        std::string productId;
        int64_t coolDownSeconds = 0;  // 0: never again
        bool tellsNext = true;        // "nextAvailable" in a LIMIT_EXCEEDED answer
    };

    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    void setRule(const std::string& id, Rule rule);

private:
    static std::map<std::string, Rule> defaultRules();

    mutable std::mutex m_lock;
    std::map<std::string, Rule> m_rules = defaultRules();
    std::map<std::string, int64_t> m_granted;  // subject + "/" + rule -> ms
};

}  // namespace localcloud
