#pragma once

#include <string>

#include "engine/lua/LuaTable.h"

class b2Contact;
class GameObject;
class GamePhysics;

// The damage rule of a beginning contact: how hard two objects hit, the
// "strength" they lose, "deadBlocks" for the destroyed, a projectile flying
// on through a block it destroys, breakable joints, the scripts'
// "projectileCollision" and "blockCollision", and a grabber (collider type
// 10) gluing what it catches. All tuning is script data: the objects'
// tables and blockTable.damageFactors.
class BlockDamage {
public:
    explicit BlockDamage(GamePhysics& physics) : physics(physics) {}

    // A missing damage-factor table raises lua::LuaException, as does a
    // script callback's error.
    void onBlockCollision(b2Contact* contact);

    // The share of its velocity a projectile keeps after destroying a block
    // of strength s with impact (already multiplied): v * (impact - s) /
    // impact, at most 1. An impact of 0 or less keeps it all; the share is
    // never below 0 (a projectile does not bounce back out of a block).
    static float keptVelocity(float v, float impact, float strength);
    // The same on the legacy path: -17.5 * newStrength / (mass * impact).
    static float keptVelocityLegacy(float newStrength, float mass, float impact);

private:
    static bool isProjectile(const GameObject& o);
    void projectileHit(b2Contact* contact, GameObject& projectile, GameObject& target, const lua::LuaTable& world);
    void blockHit(b2Contact* contact, GameObject& a, GameObject& b, const lua::LuaTable& tableA,
                  const lua::LuaTable& tableB);
    void grab(b2Contact* contact, GameObject& grabber, GameObject& other, const lua::LuaTable& world);

    GamePhysics& physics;
};
