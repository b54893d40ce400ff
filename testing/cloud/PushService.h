#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// Push registrations, one per token subject (a device or an account):
//   POST /push/1.0/register    form messageToken (not empty), utcOffset (a
//        whole number of seconds), serviceIds (comma-separated); replaces the
//        subject's registration; 400 {"error": ...} for a form without them
//   POST /push/1.0/unregister  forgets the subject's registration (none is
//        no error); no body expected
// Both need a valid access token (else 401) and answer 200 {}. Its state is
// {"registrations": {subject: {"messageToken", "utcOffset", "serviceIds",
// "atMs"}}}.
class PushService : public CloudService {
public:
    struct Registration {
        std::string messageToken;
        int64_t utcOffset = 0;
        std::vector<std::string> serviceIds;
        int64_t atMs = 0;  // the cloud's clock when it registered
    };

    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    std::optional<Registration> registration(const std::string& subject) const;
    std::map<std::string, Registration> registrations() const;

private:
    mutable std::mutex m_lock;
    std::map<std::string, Registration> m_registrations;
};

}  // namespace localcloud
