#pragma once

#include <vector>

#include "engine/framework/TouchEvent.h"
#include "engine/lua/LuaObject.h"

// The scripts' "touches" (touch id as a "%d" string to {x, y}, offset by
// "g_touchesOffsetX" and "g_touchesOffsetY") and "touchcount".
class TouchTable {
public:
    static void write(lua::LuaObject& environment, const std::vector<framework::TouchEvent>& touches);
    // The numbers "g_touchesOffsetX" and "g_touchesOffsetY", 0 when they are not numbers.
    static void offsets(const lua::LuaTable& environment, float& x, float& y);
};
