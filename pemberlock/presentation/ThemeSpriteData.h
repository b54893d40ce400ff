#pragma once

#include <string>

#include "engine/game/Sprite.h"
#include "engine/lang/Ptr.h"

// A free-standing sprite on a theme layer, placed by the level editor. Its
// position is in physics units (times the physics simulation scale when
// drawn); speed moves it sideways each frame. The sprite is counted, so it
// (and its sheet) outlive a release of the sheet by the scripts; null when
// the resources did not know the name (then nothing is drawn).
struct ThemeSpriteData {
    lang::Ptr<game::Sprite> sprite;
    float x = 0;
    float y = 0;
    float speed = 0;
    float scaleX = 1;
    float scaleY = 1;
    float angle = 0;  // radians
    std::string name;
};
