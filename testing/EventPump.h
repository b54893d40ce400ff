#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "engine/lang/event/Queue.h"

namespace testing_support {

// How long a test waits for an event before it fails: long enough for the
// slowest build (the thread sanitizer's, several times slower) on a machine
// whose every core is busy. A wait ends as soon as its event comes, so only
// a test that fails waits this long.
inline constexpr std::chrono::seconds EVENT_WAIT_LIMIT{180};

// Runs the deferred call queue on the calling thread, as the frame loop does,
// until `done` holds or `timeout` of wall-clock time has passed. Each run
// passes `dt` seconds of frame time. True when `done` held. Workers post their
// results to this queue, so tests of asynchronous services wait here rather
// than on a clock.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20), float dt = 1.0f / 60) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        lang::event::process(dt);
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs the queue for `frames` frames of `dt` seconds each, without waiting
// between them: frame-clock timers advance by frames * dt.
inline void pumpFrames(int frames, float dt = 1.0f / 60) {
    for (int i = 0; i < frames; ++i) lang::event::process(dt);
}

}  // namespace testing_support
