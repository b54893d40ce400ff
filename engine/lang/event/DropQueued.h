#pragma once

#include <cstddef>

// The end of a run for the deferred call queue (engine/lang/event/Queue.h).
namespace lang::event {

// Drops every call queued and not yet run, without calling it, so that what
// the calls hold is released now; calls queued while they are released (by
// a destructor) are dropped too. Main thread; inside a call, the call that
// runs is left to finish. For the end of a run: calls queued after the last
// frame would otherwise keep what they captured (objects, and the worker
// threads those own) until the process ends, since the queue itself is never
// destroyed. Returns how many were dropped.
std::size_t dropQueued();

}  // namespace lang::event
