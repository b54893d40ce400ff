#include "engine/game/StateComponent.h"

#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/SceneLog.h"

namespace game {

const char* StateComponent::TYPE_NAME = nullptr;
int32_t StateComponent::SET_STATE_MESSAGE = 0;
int32_t StateComponent::PROPAGATED_MESSAGE = 0;
int32_t StateComponent::PROPAGATE_MESSAGE = 0;

namespace {
const bool registered = (registerComponentClass(StateComponent::TYPE_NAME, "game::StateComponent",
                                                &createComponent<StateComponent>, {}),
                         StateComponent::SET_STATE_MESSAGE = lang::event::detail::newEventId(),
                         StateComponent::PROPAGATED_MESSAGE = lang::event::detail::newEventId(),
                         StateComponent::PROPAGATE_MESSAGE = lang::event::detail::newEventId(), true);

// One walk of a propagated value. A state component met below hands its
// part of the walk to the one running (through its message), so however
// deep the tree, the walk takes no stack per level.
struct PropagateWalk {
    enum Kind {
        SENDER_CHILD,  // a direct child of the sender: pass below it, then deliver to it
        PASS_BELOW,    // pass the value below an entity
        BELOW_CHILD,   // a child met while passing below its parent
        DELIVER,       // PROPAGATED_MESSAGE to an entity's components
    };
    struct Task {
        Kind kind;
        lang::Ptr<Entity> entity;
        float value;
    };
    std::vector<Task> tasks;

    // Pushed so that they run in sibling order.
    void pushChildren(Entity* parent, Kind kind, float value) {
        std::vector<Entity*> children;
        for (Entity* c = parent->getFirstChild(); c; c = c->getNextSibling()) children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it) tasks.push_back(Task{kind, *it, value});
    }
};

PropagateWalk* runningWalk = nullptr;

void deliver(Entity* e, float value) {
    const std::vector<lang::Ptr<Component>> components = e->getComponents();
    for (const auto& c : components) c->sendMessage<float>(StateComponent::PROPAGATED_MESSAGE, value);
}

}  // namespace

StateComponent::StateComponent(Entity* owner) : m_stateMessage(lang::event::detail::newEventId()) {
    setEntity(owner);
    registerHandler<std::string>(SET_STATE_MESSAGE, this, &StateComponent::onSetState);
    registerHandler<float>(PROPAGATE_MESSAGE, this, &StateComponent::onPropagate);
}

StateComponent::~StateComponent() {
    setMachine(nullptr);
}

const char* StateComponent::getTypeName() const {
    return TYPE_NAME;
}

void StateComponent::setMachine(Machine* machine) {
    if (machine == m_machine) return;
    Machine* old = m_machine;
    m_machine = machine;
    if (old) {
        old->event = nullptr;
        delete old;
    }
    if (m_machine) {
        m_machine->event = [this](const lang::Identifier& state, Machine::Event e) { onStateEvent(state, e); };
    }
}

void StateComponent::onSetState(std::string name) {
    if (!m_machine) return;
    // Found by name among the registered states, so unknown names are never
    // interned.
    for (const auto& s : m_machine->getStates()) {
        if (s.id.getName() == name && !s.id.empty()) {
            m_machine->setState(s.id);
            return;
        }
    }
    const std::string owner = getEntity() ? getEntity()->getName() : std::string();
    GAME_LOG("", lang::log::LEVEL_WARNING, "Entity[%s].StateComponent::setState( %s ) - Target state does not exist.",
             owner.c_str(), name.c_str());
}

void StateComponent::onStateEvent(const lang::Identifier& state, Machine::Event event) {
    Entity* e = getEntity();
    if (!e) return;
    const Transition t{state.getName(), Machine::getEventName(event)};
    const std::vector<lang::Ptr<Component>> components = e->getComponents();
    for (const auto& c : components) c->sendMessage<const Transition&>(m_stateMessage, t);
}

void StateComponent::onPropagate(float value) {
    Entity* owner = getEntity();
    if (!owner) return;
    if (runningWalk) {
        // Handed over by a walk already running: its tasks take this part.
        runningWalk->pushChildren(owner, PropagateWalk::SENDER_CHILD, value);
        return;
    }
    PropagateWalk walk;
    runningWalk = &walk;
    struct Done {
        ~Done() { runningWalk = nullptr; }
    } done;
    walk.pushChildren(owner, PropagateWalk::SENDER_CHILD, value);
    while (!walk.tasks.empty()) {
        const PropagateWalk::Task task = std::move(walk.tasks.back());
        walk.tasks.pop_back();
        Entity* e = task.entity.get();
        switch (task.kind) {
            case PropagateWalk::SENDER_CHILD:
                walk.tasks.push_back(PropagateWalk::Task{PropagateWalk::DELIVER, task.entity, task.value});
                walk.pushChildren(e, PropagateWalk::BELOW_CHILD, task.value);
                break;
            case PropagateWalk::PASS_BELOW:
                walk.pushChildren(e, PropagateWalk::BELOW_CHILD, task.value);
                break;
            case PropagateWalk::BELOW_CHILD:
                if (StateComponent* sc = e->findComponent<StateComponent>()) {
                    // It passes the value on below its own entity; the walk
                    // goes on with the next sibling.
                    sc->sendMessage<float>(PROPAGATE_MESSAGE, task.value);
                } else {
                    walk.tasks.push_back(PropagateWalk::Task{PropagateWalk::DELIVER, task.entity, task.value});
                    walk.tasks.push_back(PropagateWalk::Task{PropagateWalk::PASS_BELOW, task.entity, task.value});
                }
                break;
            case PropagateWalk::DELIVER:
                deliver(e, task.value);
                break;
        }
    }
}

}  // namespace game
