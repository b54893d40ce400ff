#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/game/Component.h"
#include "engine/game/ExclusiveStateMachine.h"
#include "engine/lang/Identifier.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"

namespace game {

class Entity;

// A state machine over state names on an entity, tied to the component
// messages: SET_STATE_MESSAGE asks for a state, every transition reaches
// all components of the entity under getStateMessageId(), and
// PROPAGATE_MESSAGE passes a value down the entity's subtree.
class StateComponent : public Component {
public:
    using Machine = ExclusiveStateMachine<lang::Identifier>;
    // What a transition delivers: the state's name and "ENTER" or "EXIT".
    struct Transition {
        std::string state;
        std::string event;
    };

    static const char* TYPE_NAME;
    // The state name (std::string).
    static int32_t SET_STATE_MESSAGE;
    // A value passed down (float), delivered to components below.
    static int32_t PROPAGATED_MESSAGE;
    // Pass a value (float) down the subtree.
    static int32_t PROPAGATE_MESSAGE;

    explicit StateComponent(Entity* owner = nullptr);
    // Disconnects the machine first, so its last exit reaches nobody.
    ~StateComponent() override;
    const char* getTypeName() const override;

    // Takes the machine (owned; null deletes the one held) and delivers its
    // transitions to the entity's components. A machine replaced or removed
    // leaves silently.
    void setMachine(Machine* machine);
    Machine* getMachine() const { return m_machine; }

    // The id under which transitions reach the entity's components, as a
    // const Transition&.
    int32_t getStateMessageId() const { return m_stateMessage; }

    void onSetState(std::string name);
    void onPropagate(float value);

private:
    void onStateEvent(const lang::Identifier& state, Machine::Event event);

    // Ids drawn at construction, as every state component does; the
    // machine reports its transitions to the component directly.
    lang::event::Event<void()> m_events[2];
    int32_t m_stateMessage;
    lang::event::Event<void(const lang::Identifier&, Machine::Event)> m_stateEvent;
    Machine* m_machine = nullptr;
};

}  // namespace game
