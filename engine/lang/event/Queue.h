#pragma once

#include <cstddef>
#include <functional>

#include "engine/lang/event/Event.h"

// The deferred call queue: how work reaches the main thread and is put off to
// a later frame.
namespace lang::event {

// A queued call: a copyable function of no arguments.
using Function = std::function<void()>;

// Queues fn to run once delay seconds of frame time have passed (0: in the
// next lang::event::process). Any thread; holds the queue's lock only while
// appending.
void enqueue(float delay, Function fn);

// Runs the queue on the main thread: the calls queued since the last run join
// the waiting ones, each has dt subtracted from its delay, and those whose
// delay has run out are called in queuing order. Calls queued meanwhile wait
// for the next run. A queued call may run process again (to flush at once):
// the inner run is a run of its own and nothing is called twice. An exception
// from a call leaves process; what has run is not run again.
void process(float dt);

// Posting a function to this event runs the function on the main thread.
// Inline, so that it is initialised before the static objects of any file
// that includes this header.
inline const Event<void(const Function&)> CALL_FUNCTION;

namespace detail {
// Calls queued and not yet run (incoming and waiting).
std::size_t queuedCount();
}  // namespace detail

}  // namespace lang::event
