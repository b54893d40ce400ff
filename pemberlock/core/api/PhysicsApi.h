#pragma once

#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

class GameLua;
class LuaApi;

// The scripts' functions on the physics world: its switches and settings,
// trajectories and queries.
class PhysicsApi {
public:
    explicit PhysicsApi(GameLua& gameLua) : m_gameLua(gameLua) {}

    // Adds this concern's functions under their registration numbers.
    void describe(LuaApi& api);

    void setPhysicsSimulationScale(float);
    void setPhysicsEnabled(bool);
    bool isPhysicsEnabled();
    void setTopLeft(float, float);
    void startNewTrajectory();
    void addToTrajectory(float, float, float);
    void addPuffToTrajectory(float, float, float);
    void setWorldGravity(float, float);
    int getIntersectingObjects(lua::LuaState* state);
    int getWorldPoint(lua::LuaState* state);
    int getLocalPoint(lua::LuaState* state);
    float getAngularVelocity(std::string);
    lua::LuaTable getTrajectory(std::string);
    float getSpeed(std::string);
    void setMaxTranslation(float);
    int raycast(lua::LuaState* state);
    int raycastAll(lua::LuaState* state);

private:
    // getWorldPoint and getLocalPoint: (name, x, y) to two numbers.
    int transformPoint(lua::LuaState* state, const char* function, bool toWorld);

    GameLua& m_gameLua;
};
