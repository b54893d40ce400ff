#pragma once

#include "engine/game/animation/StateBase.h"
#include "engine/game/animation/TimelineBase.h"
#include "engine/lang/Ptr.h"

namespace game::animation {

// The evaluation state of one concrete timeline class T with values V. It
// holds its timeline, so the timeline outlives every state evaluating it.
template <class V, class T>
class State : public StateBase {
public:
    explicit State(T* timeline) : timeline(timeline) {}

    // The value at `time`.
    V value{};
    // Curves: the value minus the value before the last evaluation (after
    // init, the value itself). Discrete timelines: a copy of the value.
    V delta{};
    lang::Ptr<T> timeline;

    const std::string& getUsage() const override { return timeline->usage; }
    const char* getTypeName() const override { return timeline->getTypeName(); }
    float getStartTime() const override {
        return timeline->getKeyframeCount() > 0 ? timeline->getKeyframePosition(0) : 0.0f;
    }
    float getEndTime() const override {
        const int n = timeline->getKeyframeCount();
        return n > 0 ? timeline->getKeyframePosition(n - 1) : 0.0f;
    }
    void init(const float& t) override { timeline->initState(t, *this); }
    bool setTime(const float& t) override { return timeline->setStateTime(t, *this); }
    bool advance(const float& dt) override { return timeline->advanceState(dt, *this); }
    TimelineBase* getTimeline() const override { return timeline.get(); }
};

}  // namespace game::animation
