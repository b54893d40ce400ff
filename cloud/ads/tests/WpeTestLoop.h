#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/webview/WpePageBackend.h"
#include "testing/EventPump.h"

namespace ads_test {

// Turns of the loop (which pumps the engine) and frames of the views' clock
// until done holds; false when the time ran out first.
inline bool untilOnWpe(framework::MainLoop& loop, const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        loop.turn(false);
        pf::WpePageBackend::pump();
        testing_support::pumpFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace ads_test
