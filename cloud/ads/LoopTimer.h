#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace qcs::ads {

// A one-shot timer on the host's main loop (its clock: the manual clock in
// tests), cancelled when restarted or destroyed; a task never runs after
// its timer has gone. Without a main loop nothing is ever run. Main thread.
class LoopTimer {
public:
    LoopTimer();
    ~LoopTimer();
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    void start(double seconds, std::function<void()> task);
    // Runs task every interval until cancelled.
    void startRepeating(double seconds, std::function<void()> task);
    void cancel();
    bool isPending() const { return m_id != 0; }
    // Whether a main loop exists to run timers.
    bool hasLoop() const;

private:
    void startImpl(double seconds, bool repeating, std::function<void()> task);

    uint64_t m_id = 0;
    std::shared_ptr<bool> m_alive;
};

}  // namespace qcs::ads
