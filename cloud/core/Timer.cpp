/*
 * Makes a one-shot timer out of posted events: rearm() gives the timer a new event id, so a firing
 * queued under the old one no longer reaches fire().
 */
#include "cloud/core/Timer.h"

#include "engine/lang/event/Events.h"

namespace qcs {

Timer::Timer() {
    m_link = lang::event::listen(m_event, [this] { fire(); });
}

Timer::Timer(const Timer& other) : Timer() {
    // Only the callback is copied; the listener captures this, so each timer needs an event and
    // link of its own.
    m_callback = other.m_callback;
}

Timer& Timer::operator=(const Timer& other) {
    if (this != &other) {
        m_callback = other.m_callback;
        rearm();
    }
    return *this;
}

Timer::~Timer() = default;

void Timer::setCallback(const Callback& callback) {
    m_callback = callback;
}

void Timer::rearm() {
    m_event.renew();
    m_link = lang::event::listen(m_event, [this] { fire(); });
    m_running = false;
}

void Timer::start(int seconds) {
    if (m_running) rearm();
    m_running = true;
    lang::event::postDelay(static_cast<float>(seconds), m_event);
}

void Timer::stop() {
    if (m_running) rearm();
}

void Timer::fire() {
    // Cleared before the callback runs, so that a start() made inside it stays in force.
    m_running = false;
    // A copy: the callback may replace itself or start the timer again.
    const Callback callback = m_callback;
    if (callback) callback();
}

}  // namespace qcs
