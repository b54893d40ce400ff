#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/lua/LuaTable.h"

// One particle system as its particle script describes it: sprites, the
// emitter (box, circle or bat), velocities, spin, scale, lifetime, gravity
// and an optional target.
struct ParticleSystemData {
    enum Emitter : int32_t { BOX = 0, CIRCLE = 1, BAT = 2 };

    std::string name;
    std::vector<std::string> sprites;
    std::string sheet;  // kept; sprites are found by name alone
    bool animateOverLifetime = false;
    bool randomizeBirthPosition = true;
    int32_t emitter = BOX;
    float minVel = 0, maxVel = 0;
    float minVelX = 0, maxVelX = 0, minVelY = 0, maxVelY = 0;
    float minAngleVel = 0, maxAngleVel = 0;
    float minScaleBegin = 0, maxScaleBegin = 0, minScaleEnd = 0, maxScaleEnd = 0;
    float lifeTime = 0;
    float gravityX = 0, gravityY = 0;
    float minAngleEmitter = 0, maxAngleEmitter = 360;
    float targetX = 0, targetY = 0;
    float killEarlyPercent = 1.0f;
    bool hasTarget = false;
    int32_t animationLoop = 1;
    bool isCompoSprite = false;

    // Reads the system's table. The emitter is "emitter_box" when that is a
    // table, else "emitter_circle", else "emitter_bat", which must then be a
    // table (the binding's table error otherwise). A bat's target is a
    // fraction of the screen (width by height).
    static ParticleSystemData read(const lua::LuaTable& table, const std::string& name, int screenWidth,
                                   int screenHeight);
    // A script number cut toward zero to a whole number, held inside int32
    // (NaN gives 0).
    static int32_t wholeNumber(float value);
};
