#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/game/animation/Clip.h"
#include "engine/lang/FastDelegate2.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace game {
class AnimationInterface;
}

namespace game::animation {

class StateBase;
class Target;
class TimelineBase;

// One action of an animation: clips played together on one clock. The
// control owns one evaluation state per timeline it plays on each target.
// Its fields are open: the cut-scene player reads and writes state, endTime,
// clips, endDelegate and name directly.
class Control : public lang::Object {
public:
    enum PlayState : int32_t {
        UNINITIALIZED = 0,
        STOPPED = 1,
        PLAYING = 2,         // time runs without end
        PLAYING_TO_END = 3,  // time runs to endTime and stops there
        FINISHED = 4,        // leaves the active controls at the next update
    };
    // (0, the control) when the control reaches its end time.
    using EndDelegate = lang::FastDelegate2<int32_t, Control*>;

    struct Target {
        animation::Target* target;
        std::vector<StateBase*> states;
    };

    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    ~Control() override;

    // The player whose targets hear about time changes (not owned).
    AnimationInterface* owner = nullptr;
    int32_t state = UNINITIALIZED;
    // Multiplies every time step; negative runs the clock backwards.
    float speed = 1.0f;
    float endTime = 0.0f;
    float time = 0.0f;
    // time at the last notification of the targets.
    float previousTime = -12345678.0f;
    std::string name = "<action_name_not_set>";
    std::vector<lang::Ptr<Clip>> clips;
    EndDelegate endDelegate;
    std::vector<Target> targetStates;
    // Set once an error about this control has been logged (an
    // uninitialised control found active), so it is logged once.
    bool errorReported = false;

    // Sets the clock and tells the owner's targets (TIME_SET).
    void setTime(float t);
    // Appends a clip; a control playing to the end of its clips plays to the
    // end of the new set.
    void addClip(const lang::Ptr<Clip>& clip);
    // The largest duration of the clips; 0 without clips.
    float getClipsDuration() const;

    // The state of a timeline for a target, made (at time 0) when missing.
    StateBase* getOrCreateState(animation::Target* target, TimelineBase* timeline);
    // Deletes that state.
    void removeState(animation::Target* target, TimelineBase* timeline);
    // The states of a target, or null.
    const std::vector<StateBase*>* findStates(animation::Target* target) const;
    // Deletes every state of a target (one that is going away).
    void removeStates(animation::Target* target);
    // Deletes every state.
    void clearStates();
};

}  // namespace game::animation
