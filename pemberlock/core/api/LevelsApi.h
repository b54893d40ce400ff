#pragma once

#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

class GameLua;
class LuaApi;

// The scripts' functions on levels and themes.
// Every name is published; a function whose body is not built yet raises
// "NAME is not built yet" into the calling script.
class LevelsApi {
public:
    explicit LevelsApi(GameLua& gameLua) : m_gameLua(gameLua) {}

    // Adds this concern's functions under their registration numbers.
    void describe(LuaApi& api);

    void createThemeSprite(std::string, std::string, float, float, float, float, float, float, float);
    void removeThemeSprite(std::string, float);
    void modifyThemeSprite(std::string, float, float, float, float, float, float);
    void setThemeRectColour(float, float, float, float, float);
    void setThemeForegroundOffsetY(float, float);
    void setThemeLayerTintColour(float, float, float, float, float);
    void setThemeTintColour(float, float, float);
    void loadLevel(std::string, std::string);
    void saveLevel(std::string);
    void removeTemporaryLevel(std::string);
    void setTheme(std::string);
    void setLevelLimits(float, float, float, float);

private:
    GameLua& m_gameLua;
};
