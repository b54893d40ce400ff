/*
 * Records events in order while a session is open; an empty or null key leaves it closed from the
 * start.
 */
#include "pemberlock/core/standin/Flurry.h"

namespace standin {

Flurry::Flurry(const char* applicationKey) {
    m_open = applicationKey != nullptr && applicationKey[0] != '\0';
}

void Flurry::logEvent(const std::string& name, const std::string& key, const std::string& value) {
    logEvent(name, std::map<std::string, std::string>{{key, value}});
}

void Flurry::logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) {
    if (m_open) m_events.push_back(Event{name, parameters});
}

// Later events are dropped, while those already recorded stay readable.
void Flurry::endSession() {
    m_open = false;
}

}  // namespace standin
