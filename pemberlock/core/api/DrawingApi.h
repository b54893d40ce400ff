#pragma once

#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

class GameLua;
class LuaApi;

// The scripts' drawing functions: background colour, render state, shapes,
// the game's layers, particles, spotlight, text and screen capture.
// Every name is published; a function whose body is not built yet raises
// "NAME is not built yet" into the calling script.
class DrawingApi {
public:
    explicit DrawingApi(GameLua& gameLua) : m_gameLua(gameLua) {}

    // Adds this concern's functions under their registration numbers.
    void describe(LuaApi& api);

    void setBGColor(float, float, float);
    void setEditing(bool);
    bool isEditing();
    void setWorldScale(float);
    void drawRect(float, float, float, float, float, float, float, float, bool);
    void drawTexturedRect(std::string, float, float, float, float, bool);
    void clearParticles();
    int setRenderState(lua::LuaState* state);
    void setAlpha(float);
    void drawLevelParticlesNative(float);
    void drawMenuParticlesInAdvance();
    void saveParticleFile(std::string);
    void setParticleEditorActive(bool);
    void drawGameNative();
    void drawBackgroundNative();
    void drawLayer(float);
    void drawParticlesNative();
    void setSprite(std::string, std::string);
    void setRollingSound(std::string, std::string);
    void setTexture(std::string, std::string);
    void drawLine2D(float, float, float, float, float, float, float, float, float);
    void drawRectLines(float, float, float, float, float, float, float, float, float);
    void drawSlingScopeNative(float, float, float);
    void drawRubberband(float, float, float, float, float, std::string);
    void drawForegroundNative();
    void clipText(std::string, std::string, float);
    int drawBoxNative(lua::LuaState* state);
    int drawUITextNative(lua::LuaState* state);
    void captureScreen(std::string);
    void enableSpotlight(float, float);
    void disableSpotlight();
    void setOffsetedViewport(float, float);
    void setFlashAnimationEnabled(std::string, bool);
    void native_reloadIngameSprites();

private:
    GameLua& m_gameLua;
};
