/*
 * Sends engine events and direct calls on to the analytics sink. Constructing a Flurry already
 * starts the service's session; startSession and endSession only join and leave the engine's event
 * fan-out.
 */
#include "engine/pf/flurry/Flurry.h"

namespace flurry {

// The sink is fetched once here, so a later AnalyticsSink::set does not affect an existing Flurry.
Flurry::Impl::Impl(const std::string& apiKey) : m_sink(AnalyticsSink::get()) {
    m_sink->setSessionReportsOnPauseEnabled(true);
    m_sink->setCrashReportingEnabled(true);
    m_sink->startSession(apiKey);
}

void Flurry::Impl::logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) {
    m_sink->logEvent(name, parameters);
}

Flurry::Flurry(const std::string& apiKey) : apiKey(apiKey), impl(new Impl(apiKey)) {}

Flurry::~Flurry() {
    lang::analytics::removeListener(this);
}

void Flurry::startSession() {
    impl->startSession();
    lang::analytics::addListener(this);
}

void Flurry::endSession() {
    lang::analytics::removeListener(this);
    impl->endSession();
}

void Flurry::logEvent(const std::string& name, const std::string& key, const std::string& value) {
    impl->logEvent(name, {{key, value}});
}

void Flurry::logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) {
    impl->logEvent(name, parameters);
}

void Flurry::onEvent(const lang::analytics::Event& event) {
    std::map<std::string, std::string> merged;
    {
        // Copied under the lock so that the sink is called without holding it.
        std::lock_guard<std::mutex> lock(m_parametersMutex);
        merged = parameters;
    }
    // The event's own value wins: a default level=1 with an event's level=2 sends level=2.
    for (const auto& [key, value] : event.parameters) merged[key] = value;
    impl->logEvent(event.name, merged);
}

void Flurry::setParameters(const std::map<std::string, std::string>& entries) {
    std::lock_guard<std::mutex> lock(m_parametersMutex);
    for (const auto& [key, value] : entries) parameters[key] = value;
}

}  // namespace flurry
