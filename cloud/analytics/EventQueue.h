#pragma once

#include <cstdint>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/lang/Analytics.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Object.h"

namespace qcs::analytics {

class EventQueueListener;

// A bounded, thread-safe first-in-first-out store of analytics events. At
// maxSize() a push drops the oldest event. The listeners hear of every
// notifyInterval-th push and pop (the two counts run independently of each
// other and of the length).
class EventQueue : public lang::Object {
public:
    explicit EventQueue(int notifyInterval);
    ~EventQueue() override;

    // Appends a copy; no I/O, one event copied under the lock.
    void push(const lang::analytics::Event& event);
    // The same, taking the event over instead of copying it.
    void push(lang::analytics::Event&& event);
    // The same, the event copied from its parts straight into its place.
    void push(int64_t time, const std::string& name, const std::map<std::string, std::string>& parameters);
    // The oldest event; throws qcs::CloudServiceException "Tried to pop
    // empty queue" when there is none.
    lang::analytics::Event pop();
    bool isEmpty() const;
    int size() const;
    static unsigned maxSize() { return 1000; }

    // Kept once however often added, not owned. Once removeListener returns
    // the listener is called no more.
    void addListener(EventQueueListener* listener);
    void removeListener(EventQueueListener* listener);

private:
    void notify(bool removed);
    // Fills the next place with fill(event) under the lock, dropping the
    // oldest event when full, and notifies when due.
    template <typename F>
    void store(F fill);

    mutable lang::Mutex m_listenerLock;
    mutable lang::Mutex m_queueLock;
    std::set<EventQueueListener*> m_listeners;
    // A ring of maxSize() places: the oldest event at m_head, m_count of
    // them. A full queue overwrites its oldest place, so that event's
    // storage is reused rather than freed and allocated again.
    std::vector<lang::analytics::Event> m_ring;
    size_t m_head = 0;
    size_t m_count = 0;
    int32_t m_notifyInterval;
    int32_t m_pushCount = 0;
    int32_t m_popCount = 0;
};

}  // namespace qcs::analytics
