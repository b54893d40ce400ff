#pragma once

#include <map>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace flurry {

// The analytics service's client package as the back end reaches it. Any
// thread; each sink guards its own state.
class AnalyticsSink : public lang::Object {
public:
    virtual void setSessionReportsOnPauseEnabled(bool enabled) = 0;
    virtual void setCrashReportingEnabled(bool enabled) = 0;
    // The key identifies the app to the service; a sink never writes it out.
    virtual void startSession(const std::string& apiKey) = 0;
    virtual void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) = 0;

    // The sink in use; null restores the desktop one.
    static lang::Ptr<AnalyticsSink> get();
    static void set(lang::Ptr<AnalyticsSink> sink);
};

}  // namespace flurry
