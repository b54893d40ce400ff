#pragma once

#include <functional>
#include <vector>

#include "engine/game/SceneLog.h"

namespace game {

// Named states of which exactly one is current, with enter and exit
// callbacks per state and one event callback for every transition.
template <class T>
class ExclusiveStateMachine {
public:
    enum Event { ENTER = 0, EXIT = 1 };

    struct StateRecord {
        T id;
        std::function<void()> onEnter;
        std::function<void()> onExit;
    };

    // Starts in T() (which need not be a registered state: leaving it calls
    // nothing).
    ExclusiveStateMachine() = default;
    ExclusiveStateMachine(const ExclusiveStateMachine&) = delete;
    ExclusiveStateMachine& operator=(const ExclusiveStateMachine&) = delete;
    // Leaves the current state (its on exit, then the event), when it is
    // registered.
    ~ExclusiveStateMachine() {
        if (const StateRecord* old = find(current)) {
            if (old->onExit) old->onExit();
            if (event) event(current, EXIT);
        }
    }

    // Called on every transition; may be empty.
    std::function<void(const T&, Event)> event;

    // Registers a state; false (nothing changed) when it is registered.
    bool addState(const T& id, std::function<void()> onEnter = {}, std::function<void()> onExit = {}) {
        if (find(id)) return false;
        m_states.push_back(StateRecord{id, std::move(onEnter), std::move(onExit)});
        return true;
    }

    // Old state's on exit, event (old, EXIT), the change, event (new,
    // ENTER), new state's on enter. False, changing nothing, for the current
    // state or one not registered. The exit half is left out when the old
    // state is not registered.
    //
    // Asked from a callback of a running transition, the change follows that
    // transition (requests in the order made), so every state entered is
    // left exactly once; false then for the state the machine is already
    // heading for.
    bool setState(const T& state) {
        if (m_changing) {
            const T& heading = m_requested.empty() ? m_target : m_requested.back();
            if (state == heading || !find(state)) return false;
            m_requested.push_back(state);
            return true;
        }
        if (state == current || !find(state)) return false;
        struct Changing {
            ExclusiveStateMachine& m;
            explicit Changing(ExclusiveStateMachine& machine) : m(machine) { m.m_changing = true; }
            ~Changing() {
                m.m_changing = false;
                m.m_requested.clear();
            }
        } changing(*this);
        transition(state);
        for (size_t i = 0; i < m_requested.size(); ++i) {
            const T next = m_requested[i];
            if (next != current) transition(next);
        }
        return true;
    }

    const T& getState() const { return current; }
    bool hasState(const T& id) const { return find(id) != nullptr; }
    const std::vector<StateRecord>& getStates() const { return m_states; }

    static const char* getEventName(int e) {
        switch (e) {
            case ENTER: return "ENTER";
            case EXIT: return "EXIT";
        }
        GAME_LOG("", lang::log::LEVEL_ERROR,
                 "ExclusiveStateMachine::getEventName( %d ) - Given value is not enumerated. (Or this function is not "
                 "up to date)",
                 e);
        return "<fail>";
    }

    T current{};

private:
    void transition(const T& state) {
        m_target = state;
        const T old = current;
        if (const StateRecord* leaving = find(old)) {
            // Copied: a callback may register states.
            const std::function<void()> onExit = leaving->onExit;
            if (onExit) onExit();
            if (event) event(old, EXIT);
        }
        current = state;
        if (event) event(state, ENTER);
        if (const StateRecord* entered = find(state)) {
            const std::function<void()> onEnter = entered->onEnter;
            if (onEnter) onEnter();
        }
    }

    const StateRecord* find(const T& id) const {
        for (const StateRecord& s : m_states)
            if (s.id == id) return &s;
        return nullptr;
    }

    std::vector<StateRecord> m_states;
    // While a transition runs: where it goes, and the changes asked for
    // meanwhile.
    bool m_changing = false;
    T m_target{};
    std::vector<T> m_requested;
};

}  // namespace game
