#pragma once

#include <string>
#include <vector>

#include "engine/game/animation/Target.h"
#include "engine/lang/FastDelegate3.h"
#include "engine/lang/WeakPtr.h"

namespace game {
class Entity;
}

namespace game::animation {

class StateBase;
class TimelineBase;

// The target that stands for one entity. For every usage it keeps the
// delegate that writes a value into the entity and the stack of states that
// animate that usage; the most recently added state is the active one.
class EntityTarget : public Target {
public:
    using ApplyDelegate = lang::FastDelegate3<ApplyEvent, game::Entity*, StateBase*>;

    struct ApplyHandler {
        std::string usage;
        std::string extra;  // empty in every handler made here
        ApplyDelegate delegate;
        bool operator==(const ApplyHandler& o) const { return usage == o.usage; }
    };
    struct ApplyCallback {
        ApplyDelegate delegate;
        // Not owned (their controls own them); the last is the active one.
        std::vector<StateBase*> states;
    };

    // defaultHandlers: the list shared by the animation component; may be
    // null.
    EntityTarget(game::Entity* entity, std::vector<ApplyHandler>* defaultHandlers);

    const std::string& getName() const override { return m_name; }
    void startControl(Control* control) override;
    void stopControl(Control* control) override;
    void apply(ApplyEvent event) override;

    // The target's own handler of a usage, else the default one; empty
    // (with a warning) when there is none.
    ApplyDelegate findApplyHandler(const std::string& usage) const;
    void addCallbackState(Control* control, TimelineBase* timeline);
    // Sets the target's own handler of a usage, then applies everything
    // (REFRESH). Callbacks keep their delegate until their control starts
    // again.
    void setApplyHandler(const std::string& usage, const ApplyDelegate& delegate);
    // Another entity (of the same name): stored and, unless null, named
    // after and applied (REFRESH).
    void setEntity(game::Entity* entity);
    // The entity, or null once it is gone.
    game::Entity* getEntity() const { return m_entity.get(); }
    const std::vector<ApplyCallback>& getCallbacks() const { return m_callbacks; }

    // Appends the handlers of "translation", "rotation", "scale", "sprite"
    // and "event".
    static void createDefaultApplyHandlers(std::vector<ApplyHandler>& handlers);

    // The default handlers. Each checks the state's timeline type first: a
    // state of another type is reported (once per state) and not applied.
    static void applyTranslation(ApplyEvent event, game::Entity* entity, StateBase* state);
    static void applyRotation(ApplyEvent event, game::Entity* entity, StateBase* state);
    static void applyScale(ApplyEvent event, game::Entity* entity, StateBase* state);
    static void handleApplySprite(ApplyEvent event, game::Entity* entity, StateBase* state);
    // No timeline type holds callable values, so every state is refused.
    static void applyEvent(ApplyEvent event, game::Entity* entity, StateBase* state);

private:
    std::string m_name;
    // Weak: an entity that goes without being removed first (renamed, say)
    // is never written through.
    lang::WeakPtr<game::Entity> m_entity;
    std::vector<ApplyCallback> m_callbacks;
    std::vector<ApplyHandler> m_handlers;
    std::vector<ApplyHandler>* m_defaultHandlers;
};

}  // namespace game::animation
