#pragma once

#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

class GameLua;
class LuaApi;

// The scripts' functions on joints.
// Every name is published; a function whose body is not built yet raises
// "NAME is not built yet" into the calling script.
class JointsApi {
public:
    explicit JointsApi(GameLua& gameLua) : m_gameLua(gameLua) {}

    // Adds this concern's functions under their registration numbers.
    void describe(LuaApi& api);

    int createJoint(lua::LuaState* state);
    int setJointParameters(lua::LuaState* state);
    int getJointList(lua::LuaState* state);
    void checkJointLimits(std::string);
    void destroyJoint(std::string);
    void destroyBreakableJoints(std::string, float);

private:
    GameLua& m_gameLua;
};
