#pragma once

#include "engine/lang/Object.h"
#include "engine/lua/LuaState.h"
#include "engine/math/float2.h"

class GameLua;

// The scripts' conversions between screen pixels, world units (the level's
// pixels) and physics units (metres): 1 physics unit is 20 world units, and
// screen = (world - top-left) * world scale, with GameLua's top-left and
// scale at the moment of the call. No axis is flipped. It registers seven
// functions in GameLua's table.
class CoordinateTransforms : public lang::Object {
public:
    static constexpr float PHYSICS_TO_WORLD = 20.0f;
    static constexpr float WORLD_TO_PHYSICS = 0.05f;

    explicit CoordinateTransforms(GameLua* gameLua);

    float screenDistanceToPhysicsScale(float distance);
    // For the game's drawing: a physics point on the screen.
    math::float2 physicsToScreen(float x, float y) const;

private:
    int worldToPhysicsTransform(lua::LuaState* state);
    int physicsToWorldTransform(lua::LuaState* state);
    int worldToScreenTransform(lua::LuaState* state);
    int screenToWorldTransform(lua::LuaState* state);
    int physicsToScreenTransform(lua::LuaState* state);
    int screenToPhysicsTransform(lua::LuaState* state);

    GameLua* m_gameLua;
};
