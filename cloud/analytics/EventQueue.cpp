/*
 * Holds events in a ring of reused places and tells listeners after every n-th push or pop. All
 * push forms go through store, which fills the place behind the newest event, while pop empties
 * the one at the head. Both decide under the event lock whether a notification is due but send it
 * after releasing that lock, so a listener may query the queue. The listener set has a lock of its
 * own.
 */
#include "cloud/analytics/EventQueue.h"

#include <mutex>

#include "cloud/analytics/EventQueueListener.h"
#include "cloud/core/CloudServiceException.h"

namespace qcs::analytics {

EventQueue::EventQueue(int notifyInterval) : m_ring(maxSize()), m_notifyInterval(notifyInterval) {}

EventQueue::~EventQueue() = default;

template <typename F>
void EventQueue::store(F fill) {
    bool due = false;
    {
        std::lock_guard<lang::Mutex> lock(m_queueLock);
        if (m_count == m_ring.size()) {
            // Dropped first: should the fill throw, the place holds no event.
            m_head = (m_head + 1) % m_ring.size();
            --m_count;
        }
        // After a drop this is the place just freed: with 1000 places and the head moved from 0 to
        // 1, the count is 999 and (1 + 999) % 1000 is 0.
        fill(m_ring[(m_head + m_count) % m_ring.size()]);
        ++m_count;
        if (++m_pushCount == m_notifyInterval) {
            m_pushCount = 0;
            due = true;
        }
    }
    if (due) notify(false);
}

void EventQueue::push(const lang::analytics::Event& event) {
    store([&event](lang::analytics::Event& place) { place = event; });
}

void EventQueue::push(lang::analytics::Event&& event) {
    store([&event](lang::analytics::Event& place) { place = std::move(event); });
}

void EventQueue::push(int64_t time, const std::string& name,
                      const std::map<std::string, std::string>& parameters) {
    store([&](lang::analytics::Event& place) {
        place.time = time;
        place.name = name;
        place.parameters = parameters;
    });
}

lang::analytics::Event EventQueue::pop() {
    lang::analytics::Event front;
    bool due = false;
    {
        std::lock_guard<lang::Mutex> lock(m_queueLock);
        if (m_count == 0) throw CloudServiceException("Tried to pop empty queue");
        front = std::move(m_ring[m_head]);
        // A moved-from event has unspecified contents, so the place gets a fresh one.
        m_ring[m_head] = lang::analytics::Event();
        m_head = (m_head + 1) % m_ring.size();
        --m_count;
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
    return m_count == 0;
}

int EventQueue::size() const {
    std::lock_guard<lang::Mutex> lock(m_queueLock);
    return static_cast<int>(m_count);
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
    // Held through the calls, so removeListener waits for a notification running on another
    // thread; that lets the listener be destroyed once it returns.
    std::lock_guard<lang::Mutex> lock(m_listenerLock);
    for (EventQueueListener* listener : m_listeners) listener->onEventQueueChanged(removed);
}

}  // namespace qcs::analytics
