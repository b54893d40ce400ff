#pragma once

#include <map>
#include <mutex>
#include <string>

#include "engine/pf/flurry/AnalyticsSink.h"

namespace flurry {

// The desktop's analytics service: one JSON object a line in the caches
// folder's "analytics.jsonl" (mode 0600), appended as events come:
//   {"kind":"setting","name":"sessionReportsOnPause","value":true}
//   {"kind":"sessionStart","time":MS}
//   {"kind":"event","time":MS,"name":NAME,"parameters":{...}}
// The app key is never written. A file grown past MAX_BYTES moves to
// "analytics.jsonl.1" (replacing the one before) and a new one starts.
// A file that cannot be opened is logged once and events are dropped.
class JSONLinesAnalyticsSink : public AnalyticsSink {
public:
    JSONLinesAnalyticsSink();
    ~JSONLinesAnalyticsSink() override;

    void setSessionReportsOnPauseEnabled(bool enabled) override;
    void setCrashReportingEnabled(bool enabled) override;
    void startSession(const std::string& apiKey) override;
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) override;

    static constexpr const char* FILE_NAME = "analytics.jsonl";
    static constexpr long MAX_BYTES = 4 * 1024 * 1024;

private:
    void writeLine(const std::string& line);
    bool open();

    std::mutex m_mutex;
    int m_fd = -1;
    std::string m_path;
    bool m_reportedFailure = false;
};

}  // namespace flurry
