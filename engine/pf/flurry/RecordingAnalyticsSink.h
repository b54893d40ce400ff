#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/pf/flurry/AnalyticsSink.h"

namespace flurry {

// Keeps what reached it, for tests.
class RecordingAnalyticsSink : public AnalyticsSink {
public:
    struct Event {
        std::string name;
        std::map<std::string, std::string> parameters;
    };

    void setSessionReportsOnPauseEnabled(bool enabled) override;
    void setCrashReportingEnabled(bool enabled) override;
    void startSession(const std::string& apiKey) override;
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) override;

    std::vector<std::string> calls() const;
    std::vector<Event> events() const;
    // Whether the last session was started with this key (the key itself is
    // not kept).
    bool startedWith(const std::string& apiKey) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<Event> m_events;
    std::string m_keyDigest;
};

}  // namespace flurry
