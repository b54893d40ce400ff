#pragma once

#include <map>
#include <mutex>
#include <string>

#include "engine/lang/Analytics.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/flurry/AnalyticsSink.h"

namespace flurry {

// Forwards analytics events to the analytics service (AnalyticsSink). Once
// its session is started it hears every event logged through
// lang::analytics::log and sends it with its default parameters under the
// event's own. Events may arrive on any thread.
class Flurry : public lang::Object, public lang::analytics::Listener {
public:
    // The only code that talks to the service's client package.
    class Impl : public lang::Object {
    public:
        // Tells the package to report sessions on pause, to report crashes
        // and to start a session with the key, in that order.
        explicit Impl(const std::string& apiKey);
        void startSession() {}
        void endSession() {}
        void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters);

    private:
        lang::Ptr<AnalyticsSink> m_sink;
    };

    explicit Flurry(const std::string& apiKey);
    // Leaves the analytics fan-out first, so no event reaches a back end
    // that is gone.
    ~Flurry() override;

    // Connects the engine's events (lang::analytics) to the service.
    void startSession();
    // Disconnects them; the service's session itself goes on.
    void endSession();

    // Sends an event directly, without the default parameters.
    void logEvent(const std::string& name, const std::string& key, const std::string& value);
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters);

    void onEvent(const lang::analytics::Event& event) override;
    // Adds the entries to the default parameters, replacing values of keys
    // already there; nothing is ever removed.
    void setParameters(const std::map<std::string, std::string>& parameters);
    void setCommonParameters(const lang::analytics::Event& event) override { setParameters(event.parameters); }

private:
    std::string apiKey;
    lang::Ptr<Impl> impl;
    std::mutex m_parametersMutex;
    std::map<std::string, std::string> parameters;
};

}  // namespace flurry
