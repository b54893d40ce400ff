#pragma once

#include <string>

#include "engine/game/Anchor.h"
#include "engine/lua/LuaTable.h"

class GameLua;

// What a clipped element hands to each line it draws: the line's place on
// the screen, its text, the element's text-group set and the line's anchor.
struct UILine {
    float x = 0, y = 0;
    std::string group, text;
    game::Anchor anchor{game::Anchor::TOP, game::Anchor::LEFT};
};

// A text of the user interface described by a script table: localized text,
// font, anchor, offsets, scale, colour, alpha and rotation pivot, or a
// clipped element's list of lines, each culled against the screen's height.
// Drawn through the resources' text drawing under the context's 2D render
// state (rotation, scale and origin are left as set; alpha and the font's
// glyph callback are put back, also when the drawing fails). Errors of the
// tables, anchors and fonts go to the caller. Main thread only.
class UIElementDrawing {
public:
    explicit UIElementDrawing(GameLua& gameLua) : m_gameLua(gameLua) {}

    // The element at (x, y) screen pixels; sizeFactor multiplies its scale
    // and its offsets. line is null at the top level.
    void draw(const lua::LuaTable& element, float x, float y, float scaleX, float scaleY, float angle,
              float sizeFactor, const UILine* line);

private:
    void drawLines(const lua::LuaTable& element, float x, float y, float scaleX, float scaleY, float angle,
                   float sizeFactor);

    GameLua& m_gameLua;
};
