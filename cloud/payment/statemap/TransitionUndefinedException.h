#pragma once

#include <stdexcept>
#include <string>

namespace statemap {

// An event the current state does not handle.
class TransitionUndefinedException : public std::runtime_error {
public:
    // Each name is kept to at most 100 characters.
    TransitionUndefinedException(const std::string& state, const std::string& transition)
        : std::runtime_error("no such transition in current state"),
          m_state(state.substr(0, 100)),
          m_transition(transition.substr(0, 100)) {}

    const std::string& getState() const { return m_state; }
    const std::string& getTransition() const { return m_transition; }

private:
    std::string m_state;
    std::string m_transition;
};

}  // namespace statemap
