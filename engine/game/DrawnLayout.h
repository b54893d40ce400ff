#pragma once

#include <string>
#include <vector>

namespace game {

// What the resources drew while a layout was attached, in screen pixels:
// each text with its line box (the pen's run by the font's width, the
// font's full ascent and descent), each sprite's quad, and each box a
// caller noted. Tests check a screen's layout by it; nothing is kept
// while none is attached.
struct DrawnItem {
    enum Kind { TEXT, SPRITE, BOX };
    Kind kind = TEXT;
    std::string name;  // the text's key, the sprite's name, the box's caller's name
    std::string text;  // a text as drawn, in the current language
    float left = 0, top = 0, right = 0, bottom = 0;
};

struct DrawnLayout {
    std::vector<DrawnItem> items;
};

}  // namespace game
