/*
 * Gives each LoopTimer at most one pending main-loop timer: both starts go through startImpl(),
 * which cancels the previous one, and the m_alive flag shared with the callback stops a late call
 * from touching a timer that has gone.
 */
#include "cloud/ads/LoopTimer.h"

#include <cmath>

#include "engine/framework/linux/MainLoop.h"

namespace qcs::ads {

LoopTimer::LoopTimer() = default;

LoopTimer::~LoopTimer() {
    cancel();
}

bool LoopTimer::hasLoop() const {
    return framework::MainLoop::getCurrent() != nullptr;
}

void LoopTimer::start(double seconds, std::function<void()> task) {
    startImpl(seconds, false, std::move(task));
}

void LoopTimer::startRepeating(double seconds, std::function<void()> task) {
    startImpl(seconds, true, std::move(task));
}

void LoopTimer::startImpl(double seconds, bool repeating, std::function<void()> task) {
    cancel();
    framework::MainLoop* loop = framework::MainLoop::getCurrent();
    if (loop == nullptr) return;
    m_alive = std::make_shared<bool>(true);
    // Negative and NaN delays count as 0; 1.5 seconds becomes 1500000 microseconds.
    const uint64_t micros = static_cast<uint64_t>(std::llround(std::fmax(seconds, 0.0) * 1e6));
    auto run = [this, alive = m_alive, repeating, task = std::move(task)] {
        if (!*alive) return;
        if (!repeating) {
            // Cleared before the task runs: isPending() is false inside it, and a timer the task
            // starts keeps its new id.
            m_id = 0;
            *m_alive = false;
        }
        // A copy: the task may restart or destroy this timer.
        std::function<void()> copy = task;
        copy();
    };
    m_id = repeating ? loop->addRepeatingTimer(micros, run) : loop->addTimer(micros, run);
}

void LoopTimer::cancel() {
    if (m_alive) *m_alive = false;
    m_alive.reset();
    if (m_id != 0)
        if (framework::MainLoop* loop = framework::MainLoop::getCurrent()) loop->cancelTimer(m_id);
    m_id = 0;
}

}  // namespace qcs::ads
