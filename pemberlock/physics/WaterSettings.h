#pragma once

#include "engine/lua/LuaTable.h"

// A level's water, read from the scripts' objects table in either form:
// a number "waterLevel" (older), or a table "water" with "waterLevel" and
// an optional "killLevel" (newer). The surface lies at y = -waterLevel.
class WaterSettings {
public:
    explicit WaterSettings(const lua::LuaTable& objects);
    float getLevel() const { return waterLevel; }
    float getKillLevel() const { return killLevel; }
    bool hasKillLevel() const { return killLevelSet; }
    bool hasWater() const { return water; }

private:
    bool water = false;
    bool killLevelSet = false;
    float waterLevel = 0;
    float killLevel = 0;
};
