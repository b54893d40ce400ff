#include "cloud/analytics/AnalyticsLogListener.h"

#include <utility>

#include "cloud/analytics/EventQueue.h"

namespace qcs::analytics {

AnalyticsLogListener::AnalyticsLogListener(EventQueue* queue) : m_queue(queue) {}

void AnalyticsLogListener::onEvent(const lang::analytics::Event& event) {
    push(lang::analytics::Event(event));
}

void AnalyticsLogListener::onLog(const lang::analytics::LoggedEvent& event) {
    // Without defaults to merge, the caller's values go straight into the queue.
    if (m_defaultEvent.parameters.empty())
        m_queue->push(event.time, event.name, event.parameters);
    else
        push(lang::analytics::Event{event.time, event.name, event.parameters});
}

void AnalyticsLogListener::push(lang::analytics::Event&& copy) {
    // insert keeps the event's own value for a key it has.
    for (const auto& entry : m_defaultEvent.parameters) copy.parameters.insert(entry);
    m_queue->push(std::move(copy));
}

void AnalyticsLogListener::setCommonParameters(const lang::analytics::Event& event) { m_defaultEvent = event; }

}  // namespace qcs::analytics
