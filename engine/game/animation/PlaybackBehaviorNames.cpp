/*
 * Converts playback behaviours to and from their document names; the two functions are inverses
 * for the three enumerators.
 */
#include "engine/game/animation/PlaybackBehaviorNames.h"

namespace game::animation {

bool behaviorFromName(const std::string& name, PlaybackBehavior* behavior) {
    if (name == "CLAMP") {
        *behavior = CLAMP;
    } else if (name == "REPEAT") {
        *behavior = REPEAT;
    } else if (name == "REPEATMIRROR") {
        *behavior = REPEATMIRROR;
    } else {
        // *behavior keeps the caller's value for an unknown name, such as lower-case "clamp".
        return false;
    }
    return true;
}

const char* behaviorName(PlaybackBehavior behavior) {
    switch (behavior) {
        case CLAMP: return "CLAMP";
        case REPEAT: return "REPEAT";
        case REPEATMIRROR: return "REPEATMIRROR";
    }
    return "";
}

}  // namespace game::animation
