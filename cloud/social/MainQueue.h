#pragma once

#include <functional>
#include <utility>

#include "engine/lang/event/Events.h"

namespace social {

// Runs fn on the main thread, in the next run of the deferred call queue;
// callable from any thread. The social stand-ins answer through it, as the
// platform's packages answer on the main queue.
inline void dispatchToMain(std::function<void()> fn) {
    lang::event::post(lang::event::CALL_FUNCTION, lang::event::Function(std::move(fn)));
}

}  // namespace social
