#include "pemberlock/core/api/LevelsApi.h"

#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/LuaApi.h"

void LevelsApi::describe(LuaApi& api) {
    api.add(27, "createThemeSprite", this, &LevelsApi::createThemeSprite);
    api.add(28, "removeThemeSprite", this, &LevelsApi::removeThemeSprite);
    api.add(29, "modifyThemeSprite", this, &LevelsApi::modifyThemeSprite);
    api.add(30, "setThemeRectColour", this, &LevelsApi::setThemeRectColour);
    api.add(31, "setThemeForegroundOffsetY", this, &LevelsApi::setThemeForegroundOffsetY);
    api.add(32, "setThemeLayerTintColour", this, &LevelsApi::setThemeLayerTintColour);
    api.add(33, "setThemeTintColour", this, &LevelsApi::setThemeTintColour);
    api.add(64, "loadLevel", this, &LevelsApi::loadLevel);
    api.add(65, "saveLevel", this, &LevelsApi::saveLevel);
    api.add(66, "removeTemporaryLevel", this, &LevelsApi::removeTemporaryLevel);
    api.add(81, "setTheme", this, &LevelsApi::setTheme);
    api.add(105, "setLevelLimits", this, &LevelsApi::setLevelLimits);
}

void LevelsApi::createThemeSprite(std::string, std::string, float, float, float, float, float, float, float) {
    notBuiltYet("createThemeSprite");
}

void LevelsApi::removeThemeSprite(std::string, float) {
    notBuiltYet("removeThemeSprite");
}

void LevelsApi::modifyThemeSprite(std::string, float, float, float, float, float, float) {
    notBuiltYet("modifyThemeSprite");
}

void LevelsApi::setThemeRectColour(float, float, float, float, float) {
    notBuiltYet("setThemeRectColour");
}

void LevelsApi::setThemeForegroundOffsetY(float, float) {
    notBuiltYet("setThemeForegroundOffsetY");
}

void LevelsApi::setThemeLayerTintColour(float, float, float, float, float) {
    notBuiltYet("setThemeLayerTintColour");
}

void LevelsApi::setThemeTintColour(float, float, float) {
    notBuiltYet("setThemeTintColour");
}

void LevelsApi::loadLevel(std::string, std::string) {
    notBuiltYet("loadLevel");
}

void LevelsApi::saveLevel(std::string) {
    notBuiltYet("saveLevel");
}

void LevelsApi::removeTemporaryLevel(std::string) {
    notBuiltYet("removeTemporaryLevel");
}

void LevelsApi::setTheme(std::string) {
    notBuiltYet("setTheme");
}

void LevelsApi::setLevelLimits(float left, float, float right, float) {
    m_gameLua.getPhysics().setLevelLimits(left, right);
}
