#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "engine/lang/Functor.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/Thread.h"
#include "engine/lang/event/Queue.h"

namespace qcs::payment {

// Runs body on a detached thread of its own. Whatever the body lets out, and
// a thread that cannot start, reaches failed with its text (on the worker,
// or on the caller's thread when no thread started), so no failure ends the
// process or is lost. body and failed hold copies of what they use.
inline void startWorker(std::function<void()> body, std::function<void(const std::string&)> failed) {
    auto guarded = [body, failed]() {
        try {
            body();
        } catch (const std::exception& e) {
            failed(e.what());
        }
    };
    try {
        lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(std::move(guarded)), false));
    } catch (const std::exception& e) {
        failed(e.what());
    }
}

// Runs fn on the main thread in a later frame, in posting order. Any thread.
inline void postToMain(std::function<void()> fn) {
    lang::event::enqueue(0.0f, std::move(fn));
}

}  // namespace qcs::payment
