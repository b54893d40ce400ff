#pragma once

#include "engine/lua/LuaState.h"
#include "engine/game/Resources.h"

class GameLua;

// The particle systems; a stand-in until the presentation lands: it keeps
// its limits and draws nothing.
class Particles {
public:
    Particles(lua::LuaState* state, GameLua* gameLua, game::Resources* resources)
        : m_state(state), m_gameLua(gameLua), m_resources(resources) {}

    void setSoftLimit(int count, float factor) {
        m_softLimit = count;
        m_softFactor = factor;
    }
    void setHardLimit(int count) { m_hardLimit = count; }
    int getSoftLimit() const { return m_softLimit; }
    float getSoftFactor() const { return m_softFactor; }
    int getHardLimit() const { return m_hardLimit; }
    // The scripts' particle glue: the three lists, the level list by layer
    // (0 every layer) and the menu list. Nothing to clear or draw yet.
    void clear() {}
    void drawLevel(int /*layer*/) {}
    void drawMenu() {}

private:
    lua::LuaState* m_state;
    GameLua* m_gameLua;
    game::Resources* m_resources;
    int m_softLimit = 0;
    float m_softFactor = 1.0f;
    int m_hardLimit = 0;
};
