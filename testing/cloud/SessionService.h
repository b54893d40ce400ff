#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The device-log journal of the session service:
//   POST /session/1/apps/{client}/test_devices/{tag}/logs
//        {"logs": [{"level", "message", "tag", "time"}, ...]} with a valid
//        access token (else 401): appends the entries, in order, to the
//        journal of that application and device tag; 400 {"error": ...} for
//        a body of another shape (nothing is kept then); 200 {}
// A journal keeps the newest MAX_ENTRIES entries. Its state is
// {"devices": {"client/tag": [entry, ...]}}.
class SessionService : public CloudService {
public:
    static constexpr size_t MAX_ENTRIES = 10000;

    struct LogEntry {
        std::string level;
        std::string message;
        std::string tag;
        int64_t time = 0;
    };

    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // Oldest first.
    std::vector<LogEntry> logs(const std::string& client, const std::string& tag) const;

private:
    mutable std::mutex m_lock;
    std::map<std::string, std::deque<LogEntry>> m_devices;
};

}  // namespace localcloud
