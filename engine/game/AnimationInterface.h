#pragma once

#include <string>
#include <vector>

#include "engine/game/animation/ApplyEvent.h"
#include "engine/game/animation/Clip.h"
#include "engine/game/animation/Control.h"
#include "engine/game/animation/Target.h"
#include "engine/lang/Ptr.h"

namespace game {

// The player inside an animation component (game::Animation::Interface):
// every control by name, the active (playing) ones and the targets that
// stand for the animated entities. Main thread only; delegates it calls may
// start and stop controls.
class AnimationInterface {
public:
    // An end time at or below this (a clip without timelines) is never
    // played to.
    static constexpr float ABSURD_END_TIME = -99999.0f;

    AnimationInterface() = default;
    AnimationInterface(const AnimationInterface&) = delete;
    AnimationInterface& operator=(const AnimationInterface&) = delete;
    // Releases the active controls, the targets, then the controls; a
    // control held elsewhere is left without owner.
    ~AnimationInterface();

    // In creation order; never shrinks.
    std::vector<lang::Ptr<animation::Control>> controls;
    std::vector<lang::Ptr<animation::Target>> targets;
    // Each control at most once.
    std::vector<lang::Ptr<animation::Control>> activeControls;

    animation::Control* findControl(const std::string& name) const;
    animation::Control* findActiveControl(const std::string& name) const;
    // The control of that name (made, owned by this player, when missing)
    // with its clips replaced by clip (none for null).
    animation::Control* getOrCreateControl(const std::string& name, animation::Clip* clip);
    // Starts (or restarts from 0) a control: mode 1 plays to the end of its
    // clips, any other mode without end. Null for an unknown name.
    animation::Control* start(const std::string& name, int mode);
    void stop(const std::string& name);
    void stop(animation::Control* control);
    // Every active control stopped at time 0, still active.
    void restartAll();
    // Advances the active controls and handles their ends.
    void update(float step);
    // Every target applies (event); then each active control's previousTime
    // becomes its time.
    void notifyTargets(animation::ApplyEvent event);

    animation::Target* findTarget(const std::string& name) const;
    // Counted; every active control starts on it (ADDED).
    void addTarget(animation::Target* target);
    // REMOVED, then each active control stops on it and drops its states
    // for it.
    void removeTarget(animation::Target* target);
    void clearTargets();
    // Every target takes the states of every active control again.
    void restartTargets();

private:
    void reachedEnd(animation::Control* c);
    // Whether c, playing to its end, can get there; a control that cannot
    // is reported and stopped.
    bool advanceToEnd(animation::Control* c, float d);
};

}  // namespace game
