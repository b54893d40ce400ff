#pragma once

#include <cstdint>

namespace game::animation {

// Why the targets of an animation are notified.
enum ApplyEvent : int32_t {
    ADDED = 0,     // a control was started on the target
    REMOVED = 1,   // the target is about to be removed
    TIME_SET = 2,  // a control's time was set
    UPDATE = 3,    // the per-frame update
    REFRESH = 4,   // everything is applied again
};

}  // namespace game::animation
