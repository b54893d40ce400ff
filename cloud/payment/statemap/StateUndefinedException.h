#pragma once

#include <stdexcept>

namespace statemap {

// An event or a state query while no state is set: a transition's actions
// are running.
class StateUndefinedException : public std::runtime_error {
public:
    StateUndefinedException() : std::runtime_error("transition invoked while in transition") {}
};

}  // namespace statemap
