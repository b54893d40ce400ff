#include "cloud/analytics/AnalyticsLogListener.h"

#include <utility>

#include "cloud/analytics/EventQueue.h"

namespace qcs::analytics {

AnalyticsLogListener::AnalyticsLogListener(EventQueue* queue) : m_queue(queue) {}

void AnalyticsLogListener::onEvent(const lang::analytics::Event& event) {
    lang::analytics::Event copy = event;
    // insert keeps the event's own value for a key it has.
    for (const auto& entry : m_defaultEvent.parameters) copy.parameters.insert(entry);
    m_queue->push(std::move(copy));
}

void AnalyticsLogListener::setCommonParameters(const lang::analytics::Event& event) { m_defaultEvent = event; }

}  // namespace qcs::analytics
