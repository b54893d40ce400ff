/*
 * Evaluates timelines that step from key to key, for ints, strings and sprites, and registers the
 * three types by name during static initialisation. getState picks the key in force and its value
 * is copied out unblended. The state methods keep the key index in the state, both as the next
 * search hint and to tell whether the key changed.
 */
#include "engine/game/animation/TimelineDiscrete.h"

#include <algorithm>

namespace game::animation {

namespace {
TimelineBase* createDiscreteInt() {
    return DiscreteInt::create();
}
TimelineBase* createDiscreteSprite() {
    return DiscreteSprite::create();
}
TimelineBase* createDiscreteString() {
    return DiscreteString::create();
}
const bool registered = (TimelineBase::registerType("DiscreteInt", TimelineBase::Creator(&createDiscreteInt)),
                         TimelineBase::registerType("DiscreteSprite", TimelineBase::Creator(&createDiscreteSprite)),
                         TimelineBase::registerType("DiscreteString", TimelineBase::Creator(&createDiscreteString)),
                         true);
}  // namespace

template <class V>
V TimelineDiscrete<V>::getValue(float t) const {
    if (this->m_keys.empty()) return V{};
    return this->m_keys[this->getState(t).keyIndex].value;
}

template <class V>
void TimelineDiscrete<V>::initState(float t, StateType& s) const {
    if (this->m_keys.empty()) return;
    s.time = t;
    s.keyIndex = this->getState(t, s.keyIndex).keyIndex;
    s.value = this->m_keys[s.keyIndex].value;
    s.delta = s.value;
}

template <class V>
bool TimelineDiscrete<V>::setStateTime(float t, StateType& s) const {
    if (this->m_keys.empty()) return false;
    s.time = t;
    const uint32_t previous = s.keyIndex;
    s.keyIndex = this->getState(t, previous).keyIndex;
    s.value = this->m_keys[s.keyIndex].value;
    // The whole value, not a difference as in a curve, since strings and sprites cannot be
    // subtracted.
    s.delta = s.value;
    return s.keyIndex != previous;
}

template <class V>
bool TimelineDiscrete<V>::advanceState(float dt, StateType& s) const {
    if (this->m_keys.empty()) return false;
    return setStateTime(s.time + dt, s);
}

// The templates are defined in this source file, so a new value type needs an instantiation here
// or its users will not link.
template class TimelineDiscrete<int>;
template class TimelineDiscrete<std::string>;
template class TimelineDiscrete<lang::Ptr<game::Sprite>>;

}  // namespace game::animation
