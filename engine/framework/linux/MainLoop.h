#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/lang/Mutex.h"

namespace framework {

// The main thread's run loop: pumps SDL events, drives a self-paced frame
// source (the display link), runs one-shot and repeating timers and work
// handed over from other threads. Time is the monotonic clock, or a manual
// clock for tests and headless runs that advances a fixed step per turn and
// never sleeps.
//
// Main thread only, except runOnMainThread. A turn allocates nothing unless
// its callbacks do.
class MainLoop {
public:
    using Task = std::function<void()>;
    using EventHandler = std::function<void(const SDL_Event&)>;
    using TimerId = uint64_t;

    MainLoop();
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // The newest loop alive (the host's): where services post their work.
    // Any thread; the loop must outlive the work handed to it.
    static MainLoop* getCurrent();

    // Microseconds of the loop's clock.
    uint64_t nowMicros() const;
    // From now on each turn advances the clock by step (> 0) and sleeps not
    // at all; the clock starts at the current monotonic time.
    void useManualClock(uint64_t stepMicros);
    bool isManualClock() const { return m_manualStep != 0; }
    // Manual clock only: sets it, backwards included (a clock that steps back).
    void setManualTime(uint64_t micros);

    // The frame source: onFrame runs every interval/60 s (interval >= 1),
    // the first time one period from now. At most one frame per turn; after a
    // stall the next frame comes one period after the late one. Starting again
    // replaces the callback and the pace.
    void startFrames(int interval, Task onFrame);
    void stopFrames();
    bool framesRunning() const { return m_framesRunning; }

    // Timers on the loop's clock; the task runs on the main thread in a turn
    // at or after its time. A repeating timer fires at most once per turn and
    // keeps its phase while the loop keeps up.
    TimerId addTimer(uint64_t delayMicros, Task task);
    TimerId addRepeatingTimer(uint64_t intervalMicros, Task task);
    // false when the timer has already fired (one-shot) or never existed.
    bool cancelTimer(TimerId id);

    // Any thread: runs the task on the main thread in the next turn, in
    // posting order, and wakes the loop if it waits.
    void runOnMainThread(Task task);

    // Every SDL event a turn takes from the queue is handed to each handler,
    // in the order they were added.
    int addEventHandler(EventHandler handler);
    void removeEventHandler(int id);

    // One pass: waits (real clock, when wait is true) until the next frame or
    // timer or an event, then handles events, handed-over work, timers and the
    // frame, in that order.
    void turn(bool wait = true);
    // Turns until quit.
    void run();
    void quit() { m_quit = true; }
    bool isQuitting() const { return m_quit; }

    // Turns that ran a frame so far.
    uint64_t getFrameCount() const { return m_frameCount; }
    // Turns begun so far.
    uint64_t getTurnCount() const { return m_turn; }

private:
    struct Timer {
        uint64_t due = 0;
        uint64_t interval = 0;  // 0: one-shot
        uint64_t firedInTurn = 0;
        Task task;
        bool running = false;
        bool cancelled = false;
    };
    struct Handler {
        int id;
        EventHandler handler;
    };

    TimerId addTimerImpl(uint64_t delay, uint64_t interval, Task task);
    uint64_t nextDeadline(uint64_t now, bool& any) const;
    void waitUntil(uint64_t deadline, bool bounded);
    void dispatchEvents();
    void runHandedOver();
    void runTimers(uint64_t now);
    void runFrame(uint64_t now);
    uint64_t frameDeadline() const;

    uint64_t m_manualStep = 0;
    uint64_t m_manualTime = 0;
    uint64_t m_turn = 0;

    bool m_framesRunning = false;
    bool m_inFrame = false;
    int m_interval = 1;
    uint64_t m_frameStart = 0;
    uint64_t m_frameIndex = 0;
    uint64_t m_frameCount = 0;
    Task m_onFrame;
    Task m_nextOnFrame;  // a callback given while the current one runs

    std::map<TimerId, Timer> m_timers;
    TimerId m_nextTimer = 1;

    lang::Mutex m_mutex;          // guards m_incoming
    std::vector<Task> m_incoming;  // any thread
    std::vector<Task> m_ready;     // main thread
    std::size_t m_readyPos = 0;
    std::atomic<bool> m_wakePending{false};

    std::vector<Handler> m_handlers;
    std::vector<Handler> m_addedHandlers;  // added while dispatching
    int m_nextHandler = 1;
    int m_dispatching = 0;
    bool m_handlersRemoved = false;

    bool m_quit = false;
    MainLoop* m_previous = nullptr;
};

}  // namespace framework
