/*
 * Routes animated values into one entity. Starting a control finds its clips' timelines by the
 * entity's name, gets a state for each and puts it on top of the stack kept for its usage.
 * Applying brings the top state of each stack up to its control's clock and hands it to the
 * stack's delegate, which in the default handlers writes the value into the transform or the
 * sprite component. The stacks only borrow states that controls own, so a state has to leave its
 * stack before its control deletes it.
 */
#include "engine/game/animation/EntityTarget.h"

#include <algorithm>
#include <cmath>

#include "engine/game/Entity.h"
#include "engine/game/SceneLog.h"
#include "engine/game/SpriteComponent.h"
#include "engine/game/animation/Control.h"
#include "engine/game/animation/StateBase.h"
#include "engine/game/animation/TimelineCurve.h"
#include "engine/game/animation/TimelineDiscrete.h"
#include "engine/math/float2.h"

namespace game::animation {

EntityTarget::EntityTarget(game::Entity* entity, std::vector<ApplyHandler>* defaultHandlers)
    : m_name(entity ? entity->getName() : std::string()), m_entity(entity), m_defaultHandlers(defaultHandlers) {}

void EntityTarget::startControl(Control* control) {
    game::Entity* entity = m_entity.get();
    if (!control || !entity) return;
    // Copies of the clip list and of each timeline list hold their own references, so the loops do
    // not depend on the control's lists staying unchanged.
    const std::vector<lang::Ptr<Clip>> clips = control->clips;
    for (const auto& clip : clips) {
        const std::vector<lang::Ptr<TimelineBase>>* found = clip->findTimelines(entity->getName());
        if (!found) continue;
        const std::vector<lang::Ptr<TimelineBase>> timelines = *found;
        for (const auto& timeline : timelines)
            if (timeline) addCallbackState(control, timeline.get());
    }
}

void EntityTarget::addCallbackState(Control* control, TimelineBase* timeline) {
    // A callback stores no usage of its own; it is read from the top state. An empty stack could
    // never be matched, which is why emptied callbacks are erased.
    auto callback = std::find_if(m_callbacks.begin(), m_callbacks.end(), [&](const ApplyCallback& c) {
        return !c.states.empty() && c.states.back()->getUsage() == timeline->usage;
    });
    const ApplyDelegate delegate = findApplyHandler(timeline->usage);
    if (!delegate) {
        if (callback != m_callbacks.end()) {
            // The callback goes first and the states are deleted from a copy of its list, so no
            // stack is left pointing at a deleted state.
            const std::vector<StateBase*> states = callback->states;
            m_callbacks.erase(callback);
            for (StateBase* s : states)
                if (s->control) s->control->removeState(this, s->getTimeline());
        }
        GAME_LOG("animation", lang::log::LEVEL_WARNING,
                 "EntityTarget::startControl( '%s' ) - No ApplyDelegate found for usage '%s'.", control->name.c_str(),
                 timeline->usage.c_str());
        return;
    }
    if (callback == m_callbacks.end()) {
        m_callbacks.push_back(ApplyCallback{});
        callback = m_callbacks.end() - 1;
    }
    // Also replaces the delegate of an existing callback, so a handler set since the last start
    // now serves the whole stack.
    callback->delegate = delegate;
    StateBase* state = control->getOrCreateState(this, timeline);
    if (!state) {
        // Drops the callback that was just added for this state; one with older states stays.
        if (callback->states.empty()) m_callbacks.erase(callback);
        return;
    }
    std::vector<StateBase*>& states = callback->states;
    // A state already listed moves to the top instead of appearing twice: restarting A in [A, B]
    // gives [B, A].
    auto old = std::find(states.begin(), states.end(), state);
    if (old != states.end()) states.erase(old);
    states.push_back(state);
}

// Takes the control's states off the stacks without deleting them. The state below becomes active
// again: stopping B in [A, B] leaves A to be applied. Nothing is written to the entity until the
// next apply.
void EntityTarget::stopControl(Control* control) {
    if (!control) return;
    const std::vector<StateBase*>* found = control->findStates(this);
    if (!found) return;
    const std::vector<StateBase*> states = *found;
    for (StateBase* s : states) {
        size_t i = 0;
        while (i < m_callbacks.size()) {
            std::vector<StateBase*>& list = m_callbacks[i].states;
            auto it = std::find(list.begin(), list.end(), s);
            if (it == list.end()) {
                ++i;
                continue;
            }
            list.erase(it);
            if (!list.empty()) {
                ++i;
                continue;
            }
            // The last callback takes the empty one's place and is examined next.
            if (i + 1 != m_callbacks.size()) m_callbacks[i] = std::move(m_callbacks.back());
            // When the empty callback is itself the last, it is popped without being moved onto
            // itself. The order of callbacks is not kept: [a, b, c] with b emptied becomes [a, c].
            m_callbacks.pop_back();
        }
    }
}

void EntityTarget::apply(ApplyEvent event) {
    // By index, each callback copied out: a delegate may start or stop
    // controls, which changes the list.
    for (size_t i = 0; i < m_callbacks.size(); ++i) {
        if (m_callbacks[i].states.empty()) continue;
        const ApplyDelegate delegate = m_callbacks[i].delegate;
        StateBase* s = m_callbacks[i].states.back();
        // Only the top state is advanced. One lower down keeps its old clock and catches up in a
        // single step once it is on top again.
        const bool changed = s->update();
        // An unchanged value is skipped only for UPDATE; other events reach the delegate
        // regardless, so REFRESH rewrites values whose clock stands still.
        if (event == UPDATE && !changed) continue;
        // The entity may be null here, so a delegate has to check it as the default handlers do.
        if (delegate) delegate(event, m_entity.get(), s);
    }
}

// The first entry with the usage decides, own handlers before defaults. An own entry holding an
// empty delegate also ends the search, so the default is not used.
EntityTarget::ApplyDelegate EntityTarget::findApplyHandler(const std::string& usage) const {
    for (const ApplyHandler& h : m_handlers)
        if (h.usage == usage) return h.delegate;
    if (m_defaultHandlers) {
        for (const ApplyHandler& h : *m_defaultHandlers)
            if (h.usage == usage) return h.delegate;
    }
    GAME_LOG("", lang::log::LEVEL_WARNING, "EntityTarget::findApplyHandler( '%s' ) - No apply handler found for usage '%s'.",
             usage.c_str(), usage.c_str());
    return ApplyDelegate();
}

// Replacing an existing entry in place keeps at most one own handler per usage.
void EntityTarget::setApplyHandler(const std::string& usage, const ApplyDelegate& delegate) {
    auto it = std::find_if(m_handlers.begin(), m_handlers.end(), [&](const ApplyHandler& h) { return h.usage == usage; });
    if (it != m_handlers.end()) {
        it->delegate = delegate;
    } else {
        m_handlers.push_back(ApplyHandler{usage, std::string(), delegate});
    }
    apply(REFRESH);
}

// With null, the name and the stacks stay, so a later entity picks up the running animations. The
// REFRESH gives it the current values at once, even if no clock has moved.
void EntityTarget::setEntity(game::Entity* entity) {
    if (entity == m_entity.get()) return;
    m_entity = entity;
    if (!entity) return;
    m_name = entity->getName();
    apply(REFRESH);
}

// Appends without looking for duplicates; since the lookup takes the first match, an earlier entry
// of the same usage stays in force.
void EntityTarget::createDefaultApplyHandlers(std::vector<ApplyHandler>& handlers) {
    handlers.push_back(ApplyHandler{"translation", std::string(), ApplyDelegate(&EntityTarget::applyTranslation)});
    handlers.push_back(ApplyHandler{"rotation", std::string(), ApplyDelegate(&EntityTarget::applyRotation)});
    handlers.push_back(ApplyHandler{"scale", std::string(), ApplyDelegate(&EntityTarget::applyScale)});
    handlers.push_back(ApplyHandler{"sprite", std::string(), ApplyDelegate(&EntityTarget::handleApplySprite)});
    handlers.push_back(ApplyHandler{"event", std::string(), ApplyDelegate(&EntityTarget::applyEvent)});
}

namespace {

// The typed state a handler needs, or null after reporting (once per state)
// that this state's timeline type cannot feed the usage.
void refuse(StateBase* state, const char* usage) {
    // The flag lives in the state, so a new state for the same timeline reports again.
    if (state->refusalReported) return;
    state->refusalReported = true;
    GAME_LOG("animation", lang::log::LEVEL_WARNING, "Usage '%s' of timeline type '%s' is not supported\n", usage,
             state->getTypeName());
}

// The cast tests the timeline class as well as the value type, because both are template arguments
// of State.
template <class S>
S* typedState(StateBase* state, const char* usage) {
    if (!state) return nullptr;
    if (auto* typed = dynamic_cast<S*>(state)) return typed;
    refuse(state, usage);
    return nullptr;
}

}  // namespace

void EntityTarget::applyTranslation(ApplyEvent, game::Entity* entity, StateBase* state) {
    auto* s = typedState<CurveFloat2::StateType>(state, "translation");
    if (!s || !entity) return;
    Transform t = entity->getTransform();
    // Column 3 holds the position; only x and y are written, so the entity keeps its depth.
    t(0, 3) = s->value.x;
    t(1, 3) = s->value.y;
    entity->setTransform(t);
}

// The value is an angle in radians. The columns become (cos, sin) and (-sin, cos), both of length
// 1, replacing whatever scale the 2x2 block held.
void EntityTarget::applyRotation(ApplyEvent, game::Entity* entity, StateBase* state) {
    auto* s = typedState<CurveFloat::StateType>(state, "rotation");
    if (!s || !entity) return;
    const float c = std::cos(s->value);
    const float sn = std::sin(s->value);
    Transform t = entity->getTransform();
    t(0, 0) = c;
    t(0, 1) = -sn;
    t(1, 0) = sn;
    t(1, 1) = c;
    entity->setTransform(t);
}

void EntityTarget::applyScale(ApplyEvent, game::Entity* entity, StateBase* state) {
    auto* s = typedState<CurveFloat2::StateType>(state, "scale");
    if (!s || !entity) return;
    Transform t = entity->getTransform();
    // Normalising first makes the scale absolute while keeping the column's direction: a column
    // (0, 2) with value.x 3 becomes (0, 3), not (0, 6). Without it the scale would build up with
    // every apply.
    const math::float2 column0 = math::normalize(math::float2(t(0, 0), t(1, 0))) * s->value.x;
    const math::float2 column1 = math::normalize(math::float2(t(0, 1), t(1, 1))) * s->value.y;
    t(0, 0) = column0.x;
    t(1, 0) = column0.y;
    t(0, 1) = column1.x;
    t(1, 1) = column1.y;
    entity->setTransform(t);
}

void EntityTarget::handleApplySprite(ApplyEvent, game::Entity* entity, StateBase* state) {
    if (!state) return;
    auto* s = dynamic_cast<DiscreteSprite::StateType*>(state);
    if (!s) {
        if (!state->refusalReported) {
            state->refusalReported = true;
            GAME_LOG("animation", lang::log::LEVEL_WARNING,
                     "Usage 'sprite' of timeline type 'DiscreteInt' is no longer supported\n");
        }
        return;
    }
    if (!entity) return;
    // An entity without a sprite component is left alone, with no warning.
    if (SpriteComponent* sprite = entity->findComponent<SpriteComponent>()) sprite->setSprite(s->value.get());
}

// Having a handler for the usage means addCallbackState accepts such timelines and keeps their
// states, but nothing reaches the entity.
void EntityTarget::applyEvent(ApplyEvent, game::Entity*, StateBase* state) {
    if (state) refuse(state, "event");
}

}  // namespace game::animation
