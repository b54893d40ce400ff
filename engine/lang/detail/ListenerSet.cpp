/*
 * Gives each thread its own pointer list, created on first use.
 */
#include "engine/lang/detail/ListenerSet.h"

namespace lang::detail {

std::vector<const void*>& heldSnapshots() {
    thread_local std::vector<const void*> held;
    return held;
}

}  // namespace lang::detail
