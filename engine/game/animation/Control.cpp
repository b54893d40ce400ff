/*
 * Keeps an animation's time, its clips and one state for each pair of target and timeline.
 * getOrCreateState makes a state on first demand and returns the same one afterwards. The control
 * owns these raw pointers, so the removal methods both take them out of targetStates and delete
 * them.
 */
#include "engine/game/animation/Control.h"

#include <algorithm>

#include "engine/game/AnimationInterface.h"
#include "engine/game/animation/StateBase.h"
#include "engine/game/animation/TimelineBase.h"

namespace game::animation {

Control::~Control() {
    clearStates();
}

void Control::setTime(float t) {
    time = t;
    if (owner) owner->notifyTargets(TIME_SET);
}

float Control::getClipsDuration() const {
    if (clips.empty()) return 0.0f;
    // Starts from the first clip rather than 0, so a control whose clips have no timelines reports
    // their -99999.
    float duration = clips.front()->getDuration();
    for (const auto& clip : clips) duration = std::max(duration, clip->getDuration());
    return duration;
}

void Control::addClip(const lang::Ptr<Clip>& clip) {
    if (!clip) return;
    const float old = getClipsDuration();
    clips.push_back(clip);
    // An end time equal to the old full length moves with it: at 2 of 2, adding a clip of length 3
    // makes it 3, while an end time of 1 stays. The old length must therefore be taken before the
    // push.
    if (state == PLAYING_TO_END && endTime == old) endTime = getClipsDuration();
}

StateBase* Control::getOrCreateState(animation::Target* target, TimelineBase* timeline) {
    auto entry = std::find_if(targetStates.begin(), targetStates.end(),
                              [&](const Target& t) { return t.target == target; });
    if (entry != targetStates.end()) {
        for (StateBase* s : entry->states)
            if (s->getTimeline() == timeline) return s;
    }
    StateBase* s = timeline->createState();
    // Nothing is recorded for a timeline that makes no state, so the next call asks it again.
    if (!s) return nullptr;
    s->control = this;
    s->init(0.0f);
    if (entry != targetStates.end()) {
        entry->states.push_back(s);
    } else {
        targetStates.push_back(Target{target, {s}});
    }
    return s;
}

void Control::removeState(animation::Target* target, TimelineBase* timeline) {
    auto entry = std::find_if(targetStates.begin(), targetStates.end(),
                              [&](const Target& t) { return t.target == target; });
    if (entry == targetStates.end()) return;
    std::vector<StateBase*>& states = entry->states;
    auto it = std::find_if(states.begin(), states.end(), [&](StateBase* s) { return s->getTimeline() == timeline; });
    if (it == states.end()) return;
    // The last state fills the gap, so removal can change the order of the rest.
    StateBase* gone = *it;
    *it = states.back();
    states.pop_back();
    delete gone;
    // An entry goes with its last state, so findStates then gives null and not an empty list.
    if (states.empty()) targetStates.erase(entry);
}

const std::vector<StateBase*>* Control::findStates(animation::Target* target) const {
    for (const Target& t : targetStates)
        if (t.target == target) return &t.states;
    return nullptr;
}

void Control::removeStates(animation::Target* target) {
    auto entry = std::find_if(targetStates.begin(), targetStates.end(),
                              [&](const Target& t) { return t.target == target; });
    if (entry == targetStates.end()) return;
    // The states leave the list before they are deleted, so code run by their destructors does not
    // find them there.
    const std::vector<StateBase*> gone = std::move(entry->states);
    targetStates.erase(entry);
    for (StateBase* s : gone) delete s;
}

void Control::clearStates() {
    std::vector<Target> gone;
    gone.swap(targetStates);
    for (Target& t : gone)
        for (StateBase* s : t.states) delete s;
}

}  // namespace game::animation
