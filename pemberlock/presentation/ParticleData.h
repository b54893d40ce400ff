#pragma once

#include <cstdint>
#include <string>

#include "engine/game/CompoSprite.h"
#include "engine/game/Sprite.h"
#include "engine/lang/Ptr.h"

struct ParticleSystemData;

// One living particle. Its sprite and composite are counted, so a sheet
// released while the particle lives stays drawable until the particle goes.
struct ParticleData {
    std::string systemName;
    std::string spriteName;
    float x = 0, y = 0;    // level pixels for in-game and level particles, screen pixels for menu ones
    float vx = 0, vy = 0;  // per second
    int32_t layer = 0;     // 0 in-game and menu; 1 or 2 level
    float rotation = 0;    // radians
    float angularVelocity = 0;
    float scaleBegin = 0, scaleEnd = 0, scale = 0;
    lang::Ptr<game::Sprite> sprite;
    lang::Ptr<game::CompoSprite> compoSprite;
    bool isCompoSprite = false;
    float age = 0;
    float lifeTime = 0;
    int32_t animationFrame = 1;
    bool animateOverLifetime = false;
    // The system's record, which lives as long as the particle system
    // (a re-read system is updated in place).
    const ParticleSystemData* system = nullptr;
};
