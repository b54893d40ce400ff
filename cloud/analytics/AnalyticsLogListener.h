#pragma once

#include "engine/lang/Analytics.h"

namespace qcs::analytics {

class EventQueue;

// The cloud's listener on the engine's analytics fan-out: every event it
// hears is copied, completed with the default parameters it lacks and
// pushed onto the queue. Runs on the logging thread and does no I/O.
class AnalyticsLogListener : public lang::analytics::Listener {
public:
    // queue: not owned; it outlives the listener.
    explicit AnalyticsLogListener(EventQueue* queue);

    void onEvent(const lang::analytics::Event& event) override;
    // The same, copying the caller's values once.
    void onLog(const lang::analytics::LoggedEvent& event) override;
    // Its parameters go into every later event that does not carry the key
    // itself. Called before the listener is registered (nothing here locks
    // the default event).
    void setCommonParameters(const lang::analytics::Event& event) override;

private:
    void push(lang::analytics::Event&& copy);

    lang::analytics::Event m_defaultEvent;
    EventQueue* m_queue;
};

}  // namespace qcs::analytics
