#pragma once

#include <string>

#include "engine/game/animation/ApplyEvent.h"
#include "engine/lang/Object.h"

namespace game::animation {

class Control;

// Something the states of an animation's controls animate.
class Target : public lang::Object {
public:
    ~Target() override = default;
    virtual const std::string& getName() const = 0;
    // Takes the states of the control's timelines for this target.
    virtual void startControl(Control* control) = 0;
    // Lets go of the control's states (the control keeps them).
    virtual void stopControl(Control* control) = 0;
    virtual void apply(ApplyEvent event) = 0;
};

}  // namespace game::animation
