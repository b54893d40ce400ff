#pragma once

#include <iostream>

#include "cloud/payment/statemap/State.h"
#include "cloud/payment/statemap/StateUndefinedException.h"

namespace statemap {

// The runtime of a state machine: the current state (none while a
// transition's actions run) and the previous one.
class FSMContext {
public:
    virtual ~FSMContext() = default;

    // Throws StateUndefinedException while no state is set.
    const State& getState() const {
        if (!m_state) throw StateUndefinedException();
        return *m_state;
    }
    bool hasState() const { return m_state != nullptr; }
    const State* getPreviousState() const { return m_previous; }

    // The current state, when there is one, becomes the previous one.
    void setState(const State& state) {
        if (m_state) m_previous = m_state;
        m_state = &state;
        if (m_debug) *m_debugStream << "ENTER STATE     : " << state.getName() << '\n';
    }
    // No current state: a transition's actions are about to run.
    void clearState() {
        m_previous = m_state;
        m_state = nullptr;
    }

    void setDebugFlag(bool on) { m_debug = on; }
    void setDebugStream(std::ostream& stream) { m_debugStream = &stream; }

private:
    const State* m_state = nullptr;
    const State* m_previous = nullptr;
    bool m_debug = false;
    std::ostream* m_debugStream = &std::cerr;
};

}  // namespace statemap
