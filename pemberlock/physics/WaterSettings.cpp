/*
 * Reads the water once, in the constructor; the older number wins over the newer table.
 */
#include "pemberlock/physics/WaterSettings.h"

#include "pemberlock/physics/LuaFields.h"

WaterSettings::WaterSettings(const lua::LuaTable& objects) {
    if (auto level = LuaFields::number(objects, "waterLevel")) {
        water = true;
        waterLevel = static_cast<float>(*level);
        // A killLevel in the table is ignored here.
        return;
    }
    if (!LuaFields::isTable(objects, "water")) return;
    lua::LuaTable w = objects.get<lua::LuaTable>("water");
    water = true;
    waterLevel = static_cast<float>(LuaFields::numberOr(w, "waterLevel", 0));
    // 0 is a possible kill level, so a flag records its presence.
    if (auto kill = LuaFields::number(w, "killLevel")) {
        killLevelSet = true;
        killLevel = static_cast<float>(*kill);
    }
}
