#pragma once

#include <cstdint>
#include <string>

namespace game::animation {

class Control;
class TimelineBase;

// One control's evaluation of one timeline: its own clock, the key found at
// the last evaluation and (in the typed State) the value there. States are
// plain objects, owned and deleted by their control.
class StateBase {
public:
    StateBase() = default;
    StateBase(const StateBase&) = delete;
    StateBase& operator=(const StateBase&) = delete;
    virtual ~StateBase();

    // The state's own clock in seconds; never wrapped (the timeline maps it).
    float time = 0.0f;
    // The control that owns the state; null until it sets itself.
    Control* control = nullptr;
    // The key index of the last evaluation; the next search starts there.
    uint32_t keyIndex = 0;
    // Set once an apply handler has reported that it cannot use this state,
    // so the report is made once, not on every frame.
    bool refusalReported = false;

    virtual const std::string& getUsage() const = 0;
    virtual const char* getTypeName() const = 0;
    // First and last key position (0 without keys) and their difference.
    virtual float getStartTime() const = 0;
    virtual float getEndTime() const = 0;
    float getDuration() const { return getEndTime() - getStartTime(); }
    virtual void init(const float& t) = 0;
    // Whether the value changed.
    virtual bool setTime(const float& t) = 0;
    virtual bool advance(const float& dt) = 0;
    virtual TimelineBase* getTimeline() const = 0;

    // Catches up with the control's clock: advances by the difference when
    // there is one and reports whether the value changed; false without a
    // control or a difference.
    bool update();
};

}  // namespace game::animation
