#include "engine/framework/linux/MainLoop.h"

#include <time.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "engine/lang/Clock.h"
#include "engine/lang/FrameProfile.h"
#include "engine/lang/MutexLock.h"

namespace framework {

namespace {

// Read by workers that hand work over, written on the main thread.
std::atomic<MainLoop*> g_current{nullptr};

// A waiting loop wakes at least this often, so that flags set by signal
// handlers are seen without an event.
constexpr uint64_t kMaxWaitMicros = 100000;
// SDL's wait has millisecond steps; the last stretch before a deadline is slept exactly.
constexpr uint64_t kFineSleepMicros = 2000;

// The SDL event type that wakes the loop for handed-over work; registered once.
Uint32 wakeEventType() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

void sleepUntilMonotonic(uint64_t micros) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(micros / 1000000u);
    ts.tv_nsec = static_cast<long>((micros % 1000000u) * 1000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace

MainLoop::MainLoop() {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        throw std::runtime_error(std::string("SDL events could not start: ") + SDL_GetError());
    wakeEventType();
    m_previous = g_current.exchange(this);
}

MainLoop::~MainLoop() {
    MainLoop* self = this;
    g_current.compare_exchange_strong(self, m_previous);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

MainLoop* MainLoop::getCurrent() {
    return g_current;
}

uint64_t MainLoop::nowMicros() const {
    return m_manualStep ? m_manualTime : lang::currentTimeMicros();
}

void MainLoop::useManualClock(uint64_t stepMicros) {
    if (stepMicros == 0) throw std::invalid_argument("the manual clock needs a step above 0");
    if (!m_manualStep) m_manualTime = lang::currentTimeMicros();
    m_manualStep = stepMicros;
}

void MainLoop::setManualTime(uint64_t micros) {
    if (m_manualStep) m_manualTime = micros;
}

void MainLoop::startFrames(int interval, Task onFrame) {
    m_interval = std::max(1, interval);
    m_frameStart = nowMicros();
    m_frameIndex = 1;
    m_framesRunning = true;
    if (m_inFrame) {
        m_nextOnFrame = std::move(onFrame);  // the running callback must outlive its call
    } else {
        m_onFrame = std::move(onFrame);
    }
}

void MainLoop::stopFrames() {
    // The callback is kept: it may be the one running now.
    m_framesRunning = false;
}

uint64_t MainLoop::frameDeadline() const {
    // Whole periods from the start, so the pace does not drift.
    return m_frameStart + m_frameIndex * static_cast<uint64_t>(m_interval) * 1000000u / 60u;
}

MainLoop::TimerId MainLoop::addTimer(uint64_t delayMicros, Task task) {
    return addTimerImpl(delayMicros, 0, std::move(task));
}

MainLoop::TimerId MainLoop::addRepeatingTimer(uint64_t intervalMicros, Task task) {
    return addTimerImpl(intervalMicros, std::max<uint64_t>(1, intervalMicros), std::move(task));
}

MainLoop::TimerId MainLoop::addTimerImpl(uint64_t delay, uint64_t interval, Task task) {
    if (!task) throw std::invalid_argument("a timer needs a task");
    const TimerId id = m_nextTimer++;
    Timer& t = m_timers[id];
    t.due = nowMicros() + delay;
    t.interval = interval;
    t.task = std::move(task);
    return id;
}

bool MainLoop::cancelTimer(TimerId id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end() || it->second.cancelled) return false;
    if (it->second.running) {
        it->second.cancelled = true;  // erased when its call returns
    } else {
        m_timers.erase(it);
    }
    return true;
}

void MainLoop::runOnMainThread(Task task) {
    if (!task) throw std::invalid_argument("runOnMainThread needs a task");
    {
        lang::MutexLock lock(m_mutex);
        m_incoming.push_back(std::move(task));
    }
    // One wake event at a time is enough: the turn takes everything queued.
    if (!m_wakePending.exchange(true)) {
        SDL_Event e{};
        e.type = wakeEventType();
        SDL_PushEvent(&e);
    }
}

int MainLoop::addEventHandler(EventHandler handler) {
    const int id = m_nextHandler++;
    if (m_dispatching) {
        m_addedHandlers.push_back(Handler{id, std::move(handler)});
    } else {
        m_handlers.push_back(Handler{id, std::move(handler)});
    }
    return id;
}

void MainLoop::removeEventHandler(int id) {
    for (Handler& h : m_handlers) {
        if (h.id == id) {
            h.id = 0;  // skipped now, erased after the dispatch
            m_handlersRemoved = true;
        }
    }
    std::erase_if(m_addedHandlers, [id](const Handler& h) { return h.id == id; });
    if (!m_dispatching && m_handlersRemoved) {
        std::erase_if(m_handlers, [](const Handler& h) { return h.id == 0; });
        m_handlersRemoved = false;
    }
}

uint64_t MainLoop::nextDeadline(uint64_t now, bool& any) const {
    uint64_t deadline = std::numeric_limits<uint64_t>::max();
    any = false;
    if (m_framesRunning) {
        deadline = frameDeadline();
        any = true;
    }
    for (const auto& [id, t] : m_timers) {
        if (t.cancelled) continue;
        deadline = std::min(deadline, t.due);
        any = true;
    }
    if (!any) deadline = now + kMaxWaitMicros;
    return deadline;
}

void MainLoop::waitUntil(uint64_t deadline, bool bounded) {
    uint64_t now = lang::currentTimeMicros();
    if (bounded) deadline = std::min(deadline, now + kMaxWaitMicros);
    if (deadline <= now) return;
    if (deadline - now > kFineSleepMicros) {
        const int ms = static_cast<int>((deadline - now - kFineSleepMicros / 2) / 1000u);
        if (SDL_WaitEventTimeout(nullptr, ms) == 1) return;  // an event is waiting
        now = lang::currentTimeMicros();
    }
    if (deadline > now && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0)
        sleepUntilMonotonic(deadline);
}

void MainLoop::dispatchEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == wakeEventType()) continue;
        ++m_dispatching;
        struct Leave {
            MainLoop& loop;
            ~Leave() {
                if (--loop.m_dispatching > 0) return;
                if (loop.m_handlersRemoved) {
                    std::erase_if(loop.m_handlers, [](const Handler& h) { return h.id == 0; });
                    loop.m_handlersRemoved = false;
                }
                for (Handler& h : loop.m_addedHandlers) loop.m_handlers.push_back(std::move(h));
                loop.m_addedHandlers.clear();
            }
        } leave{*this};
        // Handlers added meanwhile wait in m_addedHandlers, so the array does not move.
        const std::size_t n = m_handlers.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (m_handlers[i].id != 0) m_handlers[i].handler(e);
        }
    }
}

void MainLoop::runHandedOver() {
    if (m_readyPos >= m_ready.size()) {
        m_ready.clear();
        m_readyPos = 0;
        m_wakePending = false;
        lang::MutexLock lock(m_mutex);
        m_ready.swap(m_incoming);  // both keep their capacity
    }
    // A task that throws leaves the rest for the next turn.
    while (m_readyPos < m_ready.size()) {
        Task task = std::move(m_ready[m_readyPos++]);
        task();
    }
}

void MainLoop::runTimers(uint64_t now) {
    for (;;) {
        // The earliest due timer not yet fired in this turn.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            const Timer& t = it->second;
            if (t.cancelled || t.due > now || t.firedInTurn == m_turn) continue;
            if (next == m_timers.end() || t.due < next->second.due) next = it;
        }
        if (next == m_timers.end()) return;
        const TimerId id = next->first;
        Timer& t = next->second;
        if (t.interval == 0) {
            Task task = std::move(t.task);
            m_timers.erase(next);
            task();
            continue;
        }
        t.firedInTurn = m_turn;
        t.running = true;
        struct Done {
            MainLoop& loop;
            TimerId id;
            uint64_t now;
            ~Done() {
                auto it = loop.m_timers.find(id);
                if (it == loop.m_timers.end()) return;
                Timer& timer = it->second;
                timer.running = false;
                if (timer.cancelled) {
                    loop.m_timers.erase(it);
                    return;
                }
                timer.due += timer.interval;
                if (timer.due <= now) timer.due = now + timer.interval;
            }
        } done{*this, id, now};
        t.task();  // map nodes do not move when others are added or erased
    }
}

void MainLoop::runFrame(uint64_t now) {
    if (!m_framesRunning || now < frameDeadline()) return;
    ++m_frameIndex;
    if (frameDeadline() <= now) {
        // Late by more than a period: pace again from this frame.
        m_frameStart = now;
        m_frameIndex = 1;
    }
    ++m_frameCount;
    m_inFrame = true;
    struct Leave {
        MainLoop& loop;
        ~Leave() {
            loop.m_inFrame = false;
            if (loop.m_nextOnFrame) {
                loop.m_onFrame = std::move(loop.m_nextOnFrame);
                loop.m_nextOnFrame = nullptr;
            }
        }
    } leave{*this};
    if (m_onFrame) m_onFrame();
}

void MainLoop::turn(bool wait) {
    ++m_turn;
    if (m_manualStep) {
        m_manualTime += m_manualStep;
    } else if (wait && !m_quit) {
        bool pendingWork;
        {
            lang::MutexLock lock(m_mutex);
            pendingWork = !m_incoming.empty() || m_readyPos < m_ready.size();
        }
        if (!pendingWork) {
            const uint64_t now = lang::currentTimeMicros();
            bool any = false;
            const uint64_t deadline = nextDeadline(now, any);
            waitUntil(deadline, true);
        }
    }
    {
        // What runs between frames counts in the next one (not the wait).
        const lang::FrameProfile::Between between;
        dispatchEvents();
        runHandedOver();
        runTimers(nowMicros());
    }
    runFrame(nowMicros());
}

void MainLoop::run() {
    while (!m_quit) turn(true);
}

}  // namespace framework
