#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/lang/analytics/Event.h"

namespace lang::analytics {

// An event as log() has it: the caller's values, not yet copied into an
// Event. event() makes that copy once, however many listeners ask.
class LoggedEvent {
public:
    LoggedEvent(int64_t time, const std::string& name, const std::map<std::string, std::string>& parameters)
        : time(time), name(name), parameters(parameters) {}
    LoggedEvent(const LoggedEvent&) = delete;
    LoggedEvent& operator=(const LoggedEvent&) = delete;

    const Event& event() const {
        if (!m_event) m_event = Event{time, name, parameters};
        return *m_event;
    }

    const int64_t time;
    const std::string& name;
    const std::map<std::string, std::string>& parameters;

private:
    mutable std::optional<Event> m_event;
};

// A back end that wants to see analytics events. The fan-out never owns one;
// onEvent runs on the reporting thread, so a listener guards its own state.
class Listener {
public:
    virtual void onEvent(const Event& event) = 0;
    // How log() delivers: a listener that keeps its own copy anyway builds
    // it from the caller's values here and saves the fan-out's copy.
    virtual void onLog(const LoggedEvent& event) { onEvent(event.event()); }
    // Parameters that apply to later events (kept or merged by the listener);
    // the fan-out itself never calls it.
    virtual void setCommonParameters(const Event& event) { (void)event; }
    virtual ~Listener() = default;
};

}  // namespace lang::analytics
