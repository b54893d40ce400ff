#pragma once

#include <functional>

#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"
#include "engine/lang/event/Link.h"

namespace qcs {

// A one-shot timer on the main thread's deferred call queue: start arms it
// for a number of seconds of frame time, stop disarms it, and starting it
// again before it fired replaces the earlier arming. A firing that was
// replaced or stopped cannot reach the callback: the timer has moved on to a
// fresh event id meanwhile. Main thread only.
class Timer {
public:
    using Callback = std::function<void()>;

    // A fresh event id, listened to; no callback; idle.
    Timer();
    // Idle as a new timer, with a copy of other's callback only (not its
    // arming: other still fires once if it was armed).
    Timer(const Timer& other);
    // Takes a copy of other's callback and becomes idle.
    Timer& operator=(const Timer& other);
    // Unsubscribes: a firing still queued for it finds no listener.
    ~Timer();

    // Replaces the callback; the arming stays.
    void setCallback(const Callback& callback);
    // Arms the timer: the callback runs at the first processing of the queue
    // once seconds have passed (0 or less: the next one). A running timer is
    // re-armed first.
    void start(int seconds);
    // Disarms a running timer; an idle one is left as it is.
    void stop();
    bool isRunning() const { return m_running; }
    // The listener on the current event; users do not call it. An empty
    // callback is skipped.
    void fire();

private:
    // A fresh id, listened to (dropping the old subscription); idle.
    void rearm();

    lang::event::Event<void()> m_event;
    lang::Ptr<lang::event::Link> m_link;
    Callback m_callback;
    bool m_running = false;
};

}  // namespace qcs
