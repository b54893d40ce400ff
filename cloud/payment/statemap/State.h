#pragma once

#include <string>

namespace statemap {

// A state of a state machine: a process-wide object with a name and an id.
class State {
public:
    State(const char* name, int id) : m_name(name), m_id(id) {}
    virtual ~State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    const char* getName() const { return m_name; }
    int getId() const { return m_id; }

private:
    const char* m_name;
    int m_id;
};

}  // namespace statemap
