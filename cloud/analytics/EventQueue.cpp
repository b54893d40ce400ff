#include "cloud/analytics/EventQueue.h"

#include <mutex>

#include "cloud/analytics/EventQueueListener.h"
#include "cloud/core/CloudServiceException.h"

namespace qcs::analytics {

EventQueue::EventQueue(int notifyInterval) : m_notifyInterval(notifyInterval) {}

EventQueue::~EventQueue() = default;

void EventQueue::push(const lang::analytics::Event& event) { push(lang::analytics::Event(event)); }

void EventQueue::push(lang::analytics::Event&& event) {
    bool due = false;
    {
        std::lock_guard<lang::Mutex> lock(m_queueLock);
        if (m_events.size() >= maxSize()) m_events.pop_front();
        m_events.push_back(std::move(event));
        if (++m_pushCount == m_notifyInterval) {
            m_pushCount = 0;
            due = true;
        }
    }
    if (due) notify(false);
}

lang::analytics::Event EventQueue::pop() {
    lang::analytics::Event front;
    bool due = false;
    {
        std::lock_guard<lang::Mutex> lock(m_queueLock);
        if (m_events.empty()) throw CloudServiceException("Tried to pop empty queue");
        front = std::move(m_events.front());
        m_events.pop_front();
        if (++m_popCount == m_notifyInterval) {
            m_popCount = 0;
            due = true;
        }
    }
    if (due) notify(true);
    return front;
}

bool EventQueue::isEmpty() const {
    std::lock_guard<lang::Mutex> lock(m_queueLock);
    return m_events.empty();
}

int EventQueue::size() const {
    std::lock_guard<lang::Mutex> lock(m_queueLock);
    return static_cast<int>(m_events.size());
}

void EventQueue::addListener(EventQueueListener* listener) {
    std::lock_guard<lang::Mutex> lock(m_listenerLock);
    m_listeners.insert(listener);
}

void EventQueue::removeListener(EventQueueListener* listener) {
    std::lock_guard<lang::Mutex> lock(m_listenerLock);
    m_listeners.erase(listener);
}

void EventQueue::notify(bool removed) {
    std::lock_guard<lang::Mutex> lock(m_listenerLock);
    for (EventQueueListener* listener : m_listeners) listener->onEventQueueChanged(removed);
}

}  // namespace qcs::analytics
