/*
 * Rebuilds the scripts' touch table from the given touches on each write, shifting the positions
 * by the scripts' own offsets.
 */
#include "pemberlock/core/TouchTable.h"

#include <cstdio>

#include "pemberlock/physics/LuaFields.h"

void TouchTable::offsets(const lua::LuaTable& environment, float& x, float& y) {
    x = static_cast<float>(LuaFields::numberOr(environment, "g_touchesOffsetX", 0));
    y = static_cast<float>(LuaFields::numberOr(environment, "g_touchesOffsetY", 0));
}

void TouchTable::write(lua::LuaObject& environment, const std::vector<framework::TouchEvent>& touches) {
    float ox = 0, oy = 0;
    offsets(environment, ox, oy);
    lua::LuaTable table(environment.getState());
    for (const framework::TouchEvent& t : touches) {
        // Room for the longest 32-bit id, "-2147483648": 11 characters and the terminator.
        char id[16];
        std::snprintf(id, sizeof id, "%d", static_cast<int>(t.id));
        lua::LuaTable position(environment.getState());
        // With offsets 10 and -5, touch 7 at (100, 50) becomes touches["7"] = {x = 110, y = 45}.
        position.set("x", t.x + ox);
        position.set("y", t.y + oy);
        table.set(std::string(id), position);
    }
    environment.set("touches", table);
    environment.set("touchcount", static_cast<float>(touches.size()));
}
