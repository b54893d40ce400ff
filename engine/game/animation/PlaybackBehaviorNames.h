#pragma once

#include <string>

#include "engine/game/animation/TimelineBase.h"

namespace game::animation {

// The document names of the playback behaviours, "CLAMP", "REPEAT" and
// "REPEATMIRROR", compared byte by byte.
bool behaviorFromName(const std::string& name, PlaybackBehavior* behavior);
// The name of a behaviour; "" for a value without one.
const char* behaviorName(PlaybackBehavior behavior);

}  // namespace game::animation
