/*
 * Records sink calls in memory: calls as text in order of arrival, events also with their
 * parameters, and the session key only as a SHA-1 digest. One mutex guards all of it, and readers
 * get copies, so later calls do not change a result already taken. Constructing a Flurry leaves
 * "sessionReportsOnPause on", "crashReporting on" and "startSession".
 */
#include "engine/pf/flurry/RecordingAnalyticsSink.h"

#include "engine/util/SHA1.h"

namespace flurry {

void RecordingAnalyticsSink::setSessionReportsOnPauseEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::string("sessionReportsOnPause ") + (enabled ? "on" : "off"));
}

void RecordingAnalyticsSink::setCrashReportingEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::string("crashReporting ") + (enabled ? "on" : "off"));
}

void RecordingAnalyticsSink::startSession(const std::string& apiKey) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back("startSession");
    // Each new session replaces the digest of the one before.
    m_keyDigest = util::sha1Hex(apiKey);
}

void RecordingAnalyticsSink::logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back("logEvent " + name);
    m_events.push_back(Event{name, parameters});
}

std::vector<std::string> RecordingAnalyticsSink::calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<RecordingAnalyticsSink::Event> RecordingAnalyticsSink::events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

bool RecordingAnalyticsSink::startedWith(const std::string& apiKey) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Before the first session the digest is empty, and the answer is false for whatever key is
    // given.
    return !m_keyDigest.empty() && m_keyDigest == util::sha1Hex(apiKey);
}

}  // namespace flurry
