#pragma once

#include <cstdint>
#include <memory>

#include "engine/lang/Ptr.h"

namespace qcs {
class Identity;
}

namespace qcs::analytics {

class AnalyticsLogListener;
class EventDispatcher;
class EventQueue;

// The cloud analytics of the game: while a session runs, every event of the
// engine's analytics fan-out goes through the queue to the collector, and
// what the collector has not taken waits in the stored-logs file (see
// EventDispatcher). Called on the main thread.
class SessionManager {
public:
    // The queue (notifying every 30), the dispatcher (the flush interval
    // and the file's limit: 60000 ms and 5000000 bytes in the game) and the
    // log listener over the queue. identity is shared (counted).
    explicit SessionManager(Identity* identity, int flushIntervalMillis = 60000, uint32_t maxStoredBytes = 5000000);
    // Stops a running session; the dispatcher writes the queue to the file
    // and its worker is joined.
    virtual ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // Joins the fan-out, starts the dispatcher and reports "PlatformIDs"
    // with the platform's identifiers (when it has any). Once per session.
    void startSession();
    // Leaves the fan-out; the dispatcher writes the queue to the file.
    void stopSession();
    bool isStarted() const { return m_started; }

    EventQueue* getQueue() const;
    EventDispatcher* getDispatcher() const;

private:
    lang::Ptr<EventQueue> m_queue;
    lang::Ptr<EventDispatcher> m_dispatcher;
    std::unique_ptr<AnalyticsLogListener> m_listener;
    bool m_started = false;
};

}  // namespace qcs::analytics
