/*
 * Hands two of GameLua's drawing calls on to separate drawing code, passing the GameLua itself
 * along.
 */
#include "pemberlock/core/GameDrawing.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/UIElementDrawing.h"

void GameLua::drawUIElement(const lua::LuaTable& element, float x, float y, float scaleX, float scaleY,
                            float angle, float sizeFactor, const UILine* line) {
    // The drawer is a temporary, destroyed when this statement ends.
    UIElementDrawing(*this).draw(element, x, y, scaleX, scaleY, angle, sizeFactor, line);
}

void GameLua::drawTrajectories() {
    GameDrawing::drawTrajectories(*this);
}
