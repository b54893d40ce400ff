/*
 * Copies one particle system's script table into a plain record of strings and numbers. Optional
 * fields are read through LuaFields with a default, the others straight from the table with no
 * default given here. Only the chosen emitter's own fields are filled; those of the other emitters
 * keep the defaults of the struct.
 */
#include "pemberlock/presentation/ParticleSystemData.h"

#include <cmath>
#include <limits>

#include "engine/lua/LuaStackGuard.h"
#include "pemberlock/physics/LuaFields.h"

namespace {

// The array's strings from index 1 up to the first entry that is not one.
std::vector<std::string> stringArray(const lua::LuaTable& table, const char* key) {
    std::vector<std::string> out;
    if (!LuaFields::isTable(table, key)) return out;
    const lua::LuaTable array = table.get<lua::LuaTable>(key);
    lua_State* L = array.getState()->getInterpreter();
    // The loop leaves by break with the array and the last value still on the Lua stack; the guard
    // is there to restore the height.
    lua::LuaStackGuard guard(L);
    array.push();
    for (int i = 1;; ++i) {
        lua_rawgeti(L, -1, i);
        // Testing the exact type also stops at numbers, which Lua would otherwise convert: {"a",
        // "b", 3, "c"} gives only a and b.
        if (lua_type(L, -1) != LUA_TSTRING) break;
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        // The text is copied before the pop, since Lua guarantees the pointer only while the value
        // is on the stack.
        out.emplace_back(text, length);
        lua_pop(L, 1);
    }
    return out;
}

float numberOr(const lua::LuaTable& table, const char* key, float fallback) {
    return static_cast<float>(LuaFields::numberOr(table, key, fallback));
}

}  // namespace

ParticleSystemData ParticleSystemData::read(const lua::LuaTable& t, const std::string& name, int screenWidth,
                                            int screenHeight) {
    ParticleSystemData d;
    d.name = name;
    d.sprites = stringArray(t, "sprites");
    d.sheet = t.get<std::string>("sheet");
    d.animateOverLifetime = LuaFields::string(t, "animation") == std::optional<std::string>("lifeTime");
    d.randomizeBirthPosition = LuaFields::boolean(t, "randomizeBirthPosition").value_or(true);

    if (LuaFields::isTable(t, "emitter_box")) {
        const lua::LuaTable box = t.get<lua::LuaTable>("emitter_box");
        d.emitter = BOX;
        d.minVelX = box.get<float>("minVelX");
        d.maxVelX = box.get<float>("maxVelX");
        d.minVelY = box.get<float>("minVelY");
        d.maxVelY = box.get<float>("maxVelY");
    } else if (LuaFields::isTable(t, "emitter_circle")) {
        const lua::LuaTable circle = t.get<lua::LuaTable>("emitter_circle");
        d.emitter = CIRCLE;
        d.minVel = circle.get<float>("minVel");
        d.maxVel = circle.get<float>("maxVel");
        d.minAngleEmitter = numberOr(circle, "minAngleEmitter", 0.0f);
        d.maxAngleEmitter = numberOr(circle, "maxAngleEmitter", 360.0f);
    } else {
        const lua::LuaTable bat = t.get<lua::LuaTable>("emitter_bat");
        d.emitter = BAT;
        // A fraction of 0.5 on a screen 1024 wide gives 512. The product is fixed at reading time
        // and does not follow a later change of screen size.
        d.targetX = numberOr(bat, "targetX", 0.0f) * static_cast<float>(screenWidth);
        d.targetY = numberOr(bat, "targetY", 0.0f) * static_cast<float>(screenHeight);
    }

    d.minAngleVel = t.get<float>("minAngleVel");
    d.maxAngleVel = t.get<float>("maxAngleVel");
    d.minScaleBegin = t.get<float>("minScaleBegin");
    d.maxScaleBegin = t.get<float>("maxScaleBegin");
    d.minScaleEnd = t.get<float>("minScaleEnd");
    d.maxScaleEnd = t.get<float>("maxScaleEnd");
    d.lifeTime = t.get<float>("lifeTime");
    d.gravityX = t.get<float>("gravityX");
    d.gravityY = t.get<float>("gravityY");

    d.hasTarget = LuaFields::isTable(t, "particle_target");
    if (d.hasTarget) {
        const lua::LuaTable target = t.get<lua::LuaTable>("particle_target");
        // A bat flies to its own target; the target table still sets how much of the way.
        if (d.emitter != BAT) {
            // Unlike the bat's target, these are taken as they stand, without the screen size.
            d.targetX = target.get<float>("targetX");
            d.targetY = target.get<float>("targetY");
        }
        // A factor on the velocity, not a number out of 100: 0.5 covers half the way within the
        // lifetime, gravity aside.
        d.killEarlyPercent = numberOr(target, "killEarlyPercent", 1.0f);
    }
    const std::optional<double> loop = LuaFields::number(t, "animationLoop");
    // A loop of 2.9 becomes 2; zero or less is kept and stops the frame changes in updateList().
    d.animationLoop = loop ? wholeNumber(static_cast<float>(*loop)) : 1;
    d.isCompoSprite = t.get<bool>("isCompoSprite");
    return d;
}

int32_t ParticleSystemData::wholeNumber(float value) {
    if (!(value == value)) return 0;
    // The range is tested before the cast, because casting a float outside int32 is undefined. The
    // bound is 2^31, as the largest int32 has no exact float.
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

