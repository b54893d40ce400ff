/*
 * Registers the conversions with GameLua and computes them. Six of them take the Lua state and go
 * through convert, which reads a pair of numbers, applies the formula and pushes a pair back; the
 * distance conversion is a plain float method. Nothing is cached: scale and top-left are asked of
 * GameLua each time, so results from before a camera change no longer match.
 */
#include "pemberlock/core/CoordinateTransforms.h"

#include "pemberlock/core/GameLua.h"

namespace {

// Reads two numbers from stack positions 1 and 2 (the binding's type error
// for anything else), pushes the two results of fn.
template <class Fn>
int convert(lua::LuaState* state, Fn fn) {
    // Both arguments are checked before either is used, so a bad second one stops the call before
    // anything is computed or pushed.
    state->checkType(1, LUA_TNUMBER);
    state->checkType(2, LUA_TNUMBER);
    const math::float2 p = fn(state->toNumber(1), state->toNumber(2));
    state->pushNumber(p.x);
    state->pushNumber(p.y);
    // Tells Lua how many of the pushed values are results: x first, then y.
    return 2;
}

}  // namespace

// The registered methods are bound to this object, which keeps a plain pointer to GameLua; both
// must be alive whenever a script calls one.
CoordinateTransforms::CoordinateTransforms(GameLua* gameLua) : m_gameLua(gameLua) {
    gameLua->registerMethod("screenDistanceToPhysicsScale", this, &CoordinateTransforms::screenDistanceToPhysicsScale);
    gameLua->registerLuaMethod("worldToPhysicsTransform", this, &CoordinateTransforms::worldToPhysicsTransform);
    gameLua->registerLuaMethod("physicsToWorldTransform", this, &CoordinateTransforms::physicsToWorldTransform);
    gameLua->registerLuaMethod("worldToScreenTransform", this, &CoordinateTransforms::worldToScreenTransform);
    gameLua->registerLuaMethod("screenToWorldTransform", this, &CoordinateTransforms::screenToWorldTransform);
    gameLua->registerLuaMethod("physicsToScreenTransform", this, &CoordinateTransforms::physicsToScreenTransform);
    gameLua->registerLuaMethod("screenToPhysicsTransform", this, &CoordinateTransforms::screenToPhysicsTransform);
}

float CoordinateTransforms::screenDistanceToPhysicsScale(float distance) {
    // A distance has no origin, so the top-left plays no part: 100 pixels at scale 2 are 50 world
    // units, or 2.5 physics units.
    return distance / m_gameLua->getWorldScale() * WORLD_TO_PHYSICS;
}

math::float2 CoordinateTransforms::physicsToScreen(float x, float y) const {
    const float scale = m_gameLua->getWorldScale();
    // Units are converted before the top-left is taken off, since that is in world units: x = 3
    // with left 10 and scale 2 gives 2 * (60 - 10) = 100.
    return math::float2(scale * (x * PHYSICS_TO_WORLD - m_gameLua->getTopLeftX()),
                        scale * (y * PHYSICS_TO_WORLD - m_gameLua->getTopLeftY()));
}

int CoordinateTransforms::worldToPhysicsTransform(lua::LuaState* state) {
    return convert(state, [](float x, float y) { return math::float2(x * WORLD_TO_PHYSICS, y * WORLD_TO_PHYSICS); });
}

int CoordinateTransforms::physicsToWorldTransform(lua::LuaState* state) {
    return convert(state, [](float x, float y) { return math::float2(x * PHYSICS_TO_WORLD, y * PHYSICS_TO_WORLD); });
}

int CoordinateTransforms::worldToScreenTransform(lua::LuaState* state) {
    GameLua* g = m_gameLua;
    return convert(state, [g](float x, float y) {
        const float scale = g->getWorldScale();
        return math::float2(scale * (x - g->getTopLeftX()), scale * (y - g->getTopLeftY()));
    });
}

int CoordinateTransforms::screenToWorldTransform(lua::LuaState* state) {
    GameLua* g = m_gameLua;
    return convert(state, [g](float x, float y) {
        const float scale = g->getWorldScale();
        // Undoes worldToScreenTransform in reverse order, dividing before adding: 100 / 2 + 10 =
        // 60. The scale must not be zero.
        return math::float2(x / scale + g->getTopLeftX(), y / scale + g->getTopLeftY());
    });
}

int CoordinateTransforms::physicsToScreenTransform(lua::LuaState* state) {
    // Shares the formula with the game's drawing, so scripts and drawing agree on where a point
    // lies.
    return convert(state, [this](float x, float y) { return physicsToScreen(x, y); });
}

int CoordinateTransforms::screenToPhysicsTransform(lua::LuaState* state) {
    GameLua* g = m_gameLua;
    return convert(state, [g](float x, float y) {
        const float scale = g->getWorldScale();
        // The top-left is added while the value is still in world units: (100 / 2 + 10) * 0.05 =
        // 3.
        return math::float2((x / scale + g->getTopLeftX()) * WORLD_TO_PHYSICS,
                            (y / scale + g->getTopLeftY()) * WORLD_TO_PHYSICS);
    });
}
