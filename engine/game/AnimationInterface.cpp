/*
 * Runs the clocks of the active controls and tells targets when to take or apply their states.
 * start puts a control in activeControls and hands it to the targets; update moves each clock and
 * deals with ends; notifyTargets applies the result and records it as previousTime. Targets and
 * delegates may call back in and change the lists, so loops that call them use copies or read the
 * size again, and counted pointers keep the current item alive. Removal from activeControls and
 * targets moves the last element into the gap, so their order is not stable.
 */
#include "engine/game/AnimationInterface.h"

#include <algorithm>
#include <cmath>

#include "engine/game/SceneLog.h"

namespace game {

using animation::Control;

AnimationInterface::~AnimationInterface() {
    // A control someone else still holds no longer tells this player.
    for (const auto& c : controls) c->owner = nullptr;
    activeControls.clear();
    targets.clear();
    controls.clear();
}

Control* AnimationInterface::findControl(const std::string& name) const {
    for (const auto& c : controls)
        if (c->name == name) return c.get();
    return nullptr;
}

Control* AnimationInterface::findActiveControl(const std::string& name) const {
    for (const auto& c : activeControls)
        if (c->name == name) return c.get();
    return nullptr;
}

Control* AnimationInterface::getOrCreateControl(const std::string& name, animation::Clip* clip) {
    Control* c = findControl(name);
    if (!c) {
        lang::Ptr<Control> made(new Control());
        made->name = name;
        made->owner = this;
        controls.push_back(made);
        c = made.get();
    }
    c->clips.clear();
    if (clip) c->addClip(lang::Ptr<animation::Clip>(clip));
    return c;
}

Control* AnimationInterface::start(const std::string& name, int mode) {
    // A control that is already active restarts in its slot, which keeps it in the list once.
    lang::Ptr<Control> c(findActiveControl(name));
    if (!c) {
        c = findControl(name);
        if (!c) return nullptr;
        activeControls.push_back(c);
    }
    c->state = Control::STOPPED;
    c->setTime(0.0f);
    if (mode == 1) {
        // The end is fixed here; clips changed later count from the next start. A clip without
        // timelines gives an end that advanceToEnd refuses at the first update.
        c->endTime = c->getClipsDuration();
        c->state = Control::PLAYING_TO_END;
    } else {
        c->state = Control::PLAYING;
    }
    const std::vector<lang::Ptr<animation::Target>> all = targets;
    for (const auto& t : all) {
        // The target must take the control's states before ADDED applies them, so time 0 shows
        // without waiting for the next update.
        t->startControl(c.get());
        t->apply(animation::ADDED);
    }
    // The raw pointer stays good while the player lives, since controls keeps a count on it.
    return c.get();
}

void AnimationInterface::stop(const std::string& name) {
    if (Control* c = findActiveControl(name)) stop(c);
}

void AnimationInterface::stop(Control* control) {
    auto it = std::find(activeControls.begin(), activeControls.end(), control);
    if (it == activeControls.end()) return;
    lang::Ptr<Control> c(control);
    *it = activeControls.back();
    // Stopping A in [A, B, C] leaves [C, B]; update's index handling reckons with this.
    activeControls.pop_back();
    const std::vector<lang::Ptr<animation::Target>> all = targets;
    // Targets let go of the control before clearStates drops what it holds for them.
    for (const auto& t : all) t->stopControl(c.get());
    c->state = Control::STOPPED;
    c->setTime(0.0f);
    c->clearStates();
}

// No target is told here: the new times show at the next notifyTargets. Until something starts a
// control again, update passes over it in its default case.
void AnimationInterface::restartAll() {
    const std::vector<lang::Ptr<Control>> active = activeControls;
    for (const auto& c : active) {
        c->state = Control::STOPPED;
        c->setTime(0.0f);
    }
}

void AnimationInterface::reachedEnd(Control* c) {
    // previousTime is the time last applied. If it is not the end, the targets have yet to show
    // the last pose, and the delegate below may stop or restart the control before they could.
    if (c->previousTime != c->endTime) notifyTargets(animation::REFRESH);
    if (c->endDelegate) {
        // The delegate decides what follows. If it leaves the control as it is, the next update
        // finds a difference of 0, reports the control and stops it.
        c->endDelegate(0, c);
    } else {
        // FINISHED lasts until the next update, which stops the control.
        c->state = Control::FINISHED;
    }
}

bool AnimationInterface::advanceToEnd(Control* c, float d) {
    // The sign gives the direction: the end may lie ahead of the clock or behind it.
    const float diff = c->endTime - c->time;
    bool stuck = !std::isfinite(c->endTime) || c->endTime <= ABSURD_END_TIME || diff == 0.0f;
    if (!stuck && diff > 0.0f) {
        if (d >= diff) {
            // The clock lands on the end exactly: from 0.9 with an end of 1 and a step of 0.3 it
            // becomes 1, not 1.2.
            c->time = c->endTime;
            reachedEnd(c);
            return true;
        }
        // A step of 0, as with speed 0, is no failure: the control waits where it is.
        const float next = c->time + d;
        // A negative step runs away from the end; one too small to move the
        // clock never gets there.
        stuck = d < 0.0f || (d != 0.0f && next == c->time);
        if (!stuck) c->time = next;
    } else if (!stuck && diff < 0.0f) {
        // The step stays positive and is subtracted: from 2 towards an end of 0.5 with a step of
        // 1, the clock becomes 1.
        if (d >= -diff) {
            c->time = c->endTime;
            reachedEnd(c);
            return true;
        }
        const float next = c->time - d;
        stuck = d < 0.0f || (d != 0.0f && next == c->time);
        if (!stuck) c->time = next;
    }
    if (!stuck) return true;
    // Logged before stop, which sets the time back to 0.
    GAME_LOG("", lang::log::LEVEL_ERROR,
             "Animation::Update() - Control '%s' cannot reach its end time %g from time %g at speed %g; stopped.",
             c->name.c_str(), static_cast<double>(c->endTime), static_cast<double>(c->time),
             static_cast<double>(c->speed));
    stop(c);
    return false;
}

void AnimationInterface::update(float step) {
    // The size is read again after every control: a control, or a delegate
    // it calls, may leave the list.
    size_t i = 0;
    while (i < activeControls.size()) {
        lang::Ptr<Control> c = activeControls[i];
        const float d = step * c->speed;
        switch (c->state) {
            case Control::UNINITIALIZED:
                if (!c->errorReported) {
                    c->errorReported = true;
                    GAME_LOG("", lang::log::LEVEL_ERROR, "Animation::Update() - Uninitialized control found active.");
                }
                break;
            case Control::PLAYING:
                c->time += d;
                break;
            case Control::PLAYING_TO_END:
                // A control stopped here has its slot taken by the last one,
                // which waits for the next frame.
                if (!advanceToEnd(c.get(), d)) {
                    ++i;
                    continue;
                }
                break;
            case Control::FINISHED:
                // The end was reached in an earlier update, so the last pose could be applied in
                // between. In [A, B, C] with A finished, C moves into slot 0 and is not advanced
                // this time.
                stop(c.get());
                ++i;
                continue;
            default:
                break;
        }
        ++i;
    }
}

void AnimationInterface::notifyTargets(animation::ApplyEvent event) {
    const std::vector<lang::Ptr<animation::Target>> all = targets;
    for (const auto& t : all) t->apply(event);
    // Done after the apply, so that during it handlers still see the time applied before.
    for (const auto& c : activeControls) c->previousTime = c->time;
}

animation::Target* AnimationInterface::findTarget(const std::string& name) const {
    for (const auto& t : targets)
        if (t->getName() == name) return t.get();
    return nullptr;
}

void AnimationInterface::addTarget(animation::Target* target) {
    if (!target || std::find(targets.begin(), targets.end(), target) != targets.end()) return;
    lang::Ptr<animation::Target> t(target);
    targets.push_back(t);
    const std::vector<lang::Ptr<Control>> active = activeControls;
    for (const auto& c : active) {
        t->startControl(c.get());
        t->apply(animation::ADDED);
    }
}

void AnimationInterface::removeTarget(animation::Target* target) {
    auto it = std::find(targets.begin(), targets.end(), target);
    if (it == targets.end()) return;
    lang::Ptr<animation::Target> t(target);
    const std::vector<lang::Ptr<Control>> active = activeControls;
    for (const auto& c : active) {
        // REMOVED comes first, while the control's states for this target still exist.
        t->apply(animation::REMOVED);
        t->stopControl(c.get());
        // The control keeps nothing for a target that is gone.
        c->removeStates(t.get());
    }
    // The calls above may have changed the list, so the old iterator cannot be used, and the
    // target may already be gone.
    it = std::find(targets.begin(), targets.end(), target);
    if (it == targets.end()) return;
    *it = targets.back();
    targets.pop_back();
}

void AnimationInterface::clearTargets() {
    const std::vector<lang::Ptr<animation::Target>> all = targets;
    const std::vector<lang::Ptr<Control>> active = activeControls;
    for (const auto& t : all) {
        for (const auto& c : active) {
            t->apply(animation::REMOVED);
            t->stopControl(c.get());
            c->removeStates(t.get());
        }
    }
    targets.clear();
}

// Nothing is applied here: the states taken show at the next notifyTargets.
void AnimationInterface::restartTargets() {
    const std::vector<lang::Ptr<animation::Target>> all = targets;
    const std::vector<lang::Ptr<Control>> active = activeControls;
    for (const auto& t : all)
        for (const auto& c : active) t->startControl(c.get());
}

}  // namespace game
