/*
 * Brings a state's clock level with its control's by the signed difference, so a rewound control
 * steps it backwards.
 */
#include "engine/game/animation/StateBase.h"

#include <cmath>

#include "engine/game/animation/Control.h"

namespace game::animation {

StateBase::~StateBase() = default;

bool StateBase::update() {
    if (!control) return false;
    const float d = control->time - time;
    if (std::fabs(d) > 0.0f) return advance(d);
    return false;
}

}  // namespace game::animation
