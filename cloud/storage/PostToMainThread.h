#pragma once

#include <functional>
#include <utility>

#include "engine/lang/event/Events.h"
#include "engine/lang/event/Queue.h"

namespace qcs {

// Runs fn on the main thread in the next frame (the deferred call queue), in
// posting order. Any thread; fn holds copies of everything it uses.
inline void postToMainThread(std::function<void()> fn) {
    lang::event::post(lang::event::CALL_FUNCTION, lang::event::Function(std::move(fn)));
}

}  // namespace qcs
