/*
 * Adds the pushes that an object's script table asks for on top of what Box2D works out itself.
 * The fields are read again on every call, so a script can change them between steps, and the
 * force timer, the water flag and the resting time are written back to the same table. Box2D
 * gathers the forces until the world steps, so these calls must come before the step they are
 * meant for. Sprites, sounds and particles go through the host, which may be null; a splash also
 * reaches the scripts through a hook.
 */
#include "pemberlock/physics/ObjectForces.h"

#include <cmath>
#include <cstdlib>

#include "engine/lang/Log.h"
#include "pemberlock/physics/GameObject.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/LuaFields.h"
#include "pemberlock/physics/PhysicsHost.h"
#include "pemberlock/physics/WaterSettings.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int32_t PROJECTILE = 3;
constexpr int32_t DROWNS = 4;

// The true wakes a sleeping body, which would otherwise ignore the force.
void pushAtCentre(b2Body* body, b2Vec2 force) { body->ApplyForceToCenter(force, true); }

}  // namespace

void ObjectForces::applyAirAndRelativeFriction(GameObject& o) {
    lua::LuaTable def = physics.getWorldTable().get<lua::LuaTable>(o.name);
    b2Body* b = o.body;
    const b2Vec2 v = b->GetLinearVelocity();
    const float k = static_cast<float>(LuaFields::numberOr(def, "airResistance", 0));
    // Air resistance is linear in the velocity and takes precedence: when it is set, the relative
    // friction fields are not read.
    if (k != 0) {
        pushAtCentre(b, b2Vec2(-k * v.x, -k * v.y));
        return;
    }
    const float fx = static_cast<float>(LuaFields::numberOr(def, "frictionXRelative", 0));
    const float fy = static_cast<float>(LuaFields::numberOr(def, "frictionYRelative", 0));
    if (fx == 0 && fy == 0) return;
    const float theta = b->GetAngle();
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const float n = s * s + c * c;
    const float q = n != 0 ? 1 / n : 0;
    // u weighs the velocity with the two friction fields turned by the body's angle. At angle 0 it
    // is fx * v.x + fy * v.y, so fx = -0.1 with v = (2, 0) gives u = -0.2 and a force of (-0.4,
    // 0). The force grows with the square of the speed.
    const float u = v.x * q * (fx * c + fy * s) + v.y * q * (fy * c - fx * s);
    // Only a negative u opposes the motion; a positive one would speed the body up, so it adds
    // nothing.
    if (u < 0) pushAtCentre(b, b2Vec2(u * v.x, u * v.y));
}

void ObjectForces::applyScriptedForce(GameObject& o, float step) {
    lua::LuaTable def = physics.getWorldTable().get<lua::LuaTable>(o.name);
    b2Body* b = o.body;
    const bool forceOn = !LuaFields::boolean(def, "disableForce").value_or(false);
    // Cancels the weight with an equal and opposite force. It comes before the disableForce check
    // because an object without gravity must keep floating even while its scripted push is off.
    if (!o.gravityEnabled) pushAtCentre(b, -b->GetMass() * physics.getWorld()->GetGravity());
    if (!forceOn) return;

    bool impulse = false;
    if (auto interval = LuaFields::number(def, "applyForceInterval")) {
        const float I = static_cast<float>(*interval);
        // Without a stored timer the first push waits one full interval.
        float t = static_cast<float>(LuaFields::numberOr(def, "applyForceTimer", I));
        t -= step;
        if (t > 0) {
            // The pushed look lasts for the first fifth of the interval: with an interval of 2 the
            // original sprite returns once the timer is below 1.6. Before the first push there is
            // no originalSprite, so nothing changes.
            if (static_cast<double>(t) < 0.8 * static_cast<double>(I)) {
                if (auto original = LuaFields::string(def, "originalSprite")) {
                    if (PhysicsHost* host = physics.getHost()) host->changeSprite(o, *original);
                }
            }
            // Between two pushes no force is applied at all, not even a continuous one.
            def.set("applyForceTimer", t);
            return;
        }
        def.set("originalSprite", LuaFields::string(def, "sprite").value_or(std::string()));
        PhysicsHost* host = physics.getHost();
        if (host) host->changeSprite(o, LuaFields::string(def, "spriteWhenForceApplied").value_or(std::string()));
        const float volume = static_cast<float>(LuaFields::numberOr(def, "soundWhenForceAppliedVolume", 1.0));
        if (auto clip = LuaFields::string(def, "soundWhenForceApplied")) {
            if (host) host->playSound(*clip, volume);
        } else if (LuaFields::isTable(def, "soundWhenForceApplied")) {
            lua::LuaTable clips = def.get<lua::LuaTable>("soundWhenForceApplied");
            const int count = LuaFields::length(clips);
            // Lua arrays start at 1, so with 3 clips the remainder 0 to 2 becomes 1 to 3. The
            // count check also keeps the remainder from dividing by zero.
            if (count > 0 && host) host->playSound(clips.get<std::string>(std::rand() % count + 1), volume);
        }
        // t is zero or negative here, and adding it carries the overshoot over: with an interval
        // of 2 and t = -0.01 the next wait is 1.99, so the pushes do not drift later.
        t = I + t;
        def.set("applyForceTimer", t);
        impulse = true;
    }

    b2Vec2 f(0, 0);
    const float relative = static_cast<float>(LuaFields::numberOr(def, "forceRelative", 0));
    // A relative force points along the body's angle, is not scaled by mass and replaces forceX
    // and forceY.
    if (relative != 0) {
        const double theta = b->GetAngle();
        f.Set(static_cast<float>(relative * std::cos(theta)), static_cast<float>(relative * std::sin(theta)));
    } else {
        // This is the mass field of the script table, not the body's mass; when it is missing,
        // forceX and forceY come to nothing.
        const float m = static_cast<float>(LuaFields::numberOr(def, "mass", 0));
        if (auto fx = LuaFields::number(def, "forceX")) f.x = m * static_cast<float>(*fx);
        if (auto fy = LuaFields::number(def, "forceY")) f.y = m * static_cast<float>(*fy);
    }
    if (f.x == 0 && f.y == 0) return;
    if (auto target = LuaFields::number(def, "targetVelocity")) {
        const float T = static_cast<float>(*target);
        const b2Vec2 v = b->GetLinearVelocity();
        // Each axis stops pushing once it has reached the target speed, but a force against the
        // motion stays. With a target of 10 and v.x = 12, f.x = 5 is dropped while f.x = -5 still
        // brakes.
        if (f.x * v.x >= 0 && std::fabs(v.x) >= T) f.x = 0;
        if (f.y * v.y >= 0 && std::fabs(v.y) >= T) f.y = 0;
    }
    if (impulse) {
        b->ApplyLinearImpulseToCenter(f, true);
    } else {
        pushAtCentre(b, f);
    }
}

void ObjectForces::splash(GameObject& o, const char* system) {
    lua::LuaObject* env = physics.getEnvironment();
    // Scales the physics position to the units the particles are placed in; a missing
    // physicsToWorld puts the burst at the origin.
    const float p = static_cast<float>(LuaFields::numberOr(*env, "physicsToWorld", 0));
    if (PhysicsHost* host = physics.getHost()) host->addParticleBurst(system, o.x * p, o.y * p);
    physics.callHook("playWaterSplash", o.colliderType == PROJECTILE);
}

void ObjectForces::applyWaterForces(float h) {
    const WaterSettings water(physics.getObjectsTable());
    if (!water.hasWater()) return;
    lua::LuaObject* env = physics.getEnvironment();
    const float D = static_cast<float>(LuaFields::numberOr(*env, "waterMaxBuoyancyDepth", 0));
    const float T0 = static_cast<float>(LuaFields::numberOr(*env, "timeSinceLevelStart", 0));
    const float g = physics.getWorld()->GetGravity().y;
    const float W = water.getLevel();
    lua::LuaTable worldTable = physics.getWorldTable();

    for (auto& [name, owned] : physics.gameObjects) {
        GameObject& o = *owned;
        lua::LuaTable def = worldTable.get<lua::LuaTable>(name);
        // Homing objects skip everything below, including the drowning check.
        if (LuaFields::truthy(def, "homing")) continue;
        b2Body* b = o.body;
        const b2Vec2 v = b->GetLinearVelocity();
        const float speed = v.Length();
        const bool projectile = o.colliderType == PROJECTILE;
        const float mass = b->GetMass();

        if (o.y > -W && b->IsAwake() && mass > 0) {
            // y grows downwards and the surface lies at -W, so W + o.y is the depth; it counts
            // only up to D.
            const float depth = std::min(D, W + o.y);
            const float k = projectile && !(v.y > 0) ? 1.2f : 0.8f;
            // The lift opposes gravity and starts at 1.05 times the weight at the surface. Halfway
            // to D with k = 0.8 it is 1.45 times, at D or deeper 1.85 times, and 2.25 times for a
            // projectile that is not sinking.
            float B = g * mass * (-1.05f - k * depth / D);
            if (auto floatability = LuaFields::number(o.table, "floatability")) B *= static_cast<float>(*floatability);
            float fx = 0;
            if (speed > 5.0f) {
                const float r = o.radius > 0 ? o.radius : 1.0f;
                B += r * -0.24f * v.y * v.y;
                if (!projectile && v.y < -20) B = 0;
                // kx has the opposite sign to v.x, so this is a sideways drag that grows with the
                // square of the speed: r = 1 and v.x = 10 give fx = -24.
                const float kx = v.x > 0 ? -0.5f : (v.x < 0 ? 0.5f : 0.0f);
                fx = r * 0.48f * kx * v.x * v.x;
            }
            float e = 0;
            if (!projectile && o.shape != GameObject::SHAPE_CIRCLE) {
                const double a = std::fmod(static_cast<double>(o.angle), 2 * PI);
                // The limits are 10 and 170 degrees. Between them the lift acts slightly off
                // centre and so turns the body: at 45 degrees it turns back towards 0, at 135 on
                // towards 180.
                if (std::fabs(a) > PI / 18 && std::fabs(a) < PI * static_cast<double>(0.9444444f)) {
                    e = a >= PI / 2 ? -0.07f : 0.07f;
                }
            }
            if (LuaFields::boolean(o.table, "isEggGrenade").value_or(false)) {
                if (v.y > 1.0f) B *= 3.5f;
                // Replaces the drag worked out above with a constant push to the right.
                fx = 35.0f;
            }
            // Zero damping doubles as the mark of a body that was out of the water, so the splash
            // and the timer flag happen once per entry. Up to 2 on the level clock the splash is
            // left out, but the damping is still set.
            if (b->GetLinearDamping() == 0) {
                if (T0 > 2.0f) splash(o, speed < 15.0f ? "waterSplashUp" : "waterSplash");
                b->SetLinearDamping(0.5f);
                def.set("waterTimerIsActive", true);
            }
            if (b->IsAwake()) {
                if (speed < 0.5f) {
                    const float rested = static_cast<float>(LuaFields::numberOr(def, "timeWithoutMoving", 0));
                    // A body that has rested for 2 seconds gets no more water force, and this also
                    // passes over the drowning check; moving at 0.5 or faster resets the count.
                    if (rested >= 2.0f) continue;
                    def.set("timeWithoutMoving", rested + h);
                } else {
                    def.set("timeWithoutMoving", 0.0f);
                }
                if (!std::isfinite(B) || !std::isfinite(fx)) {
                    // A "waterMaxBuoyancyDepth" of 0 divides by 0: such a force
                    // would turn the whole island to NaN.
                    if (!warnedInfiniteBuoyancy) {
                        lang::log::write("", __FILE__, "applyWaterForces", __LINE__, lang::log::LEVEL_WARNING,
                                         "Water force on %s is not finite (waterMaxBuoyancyDepth %g), not applied",
                                         name.c_str(), static_cast<double>(D));
                        warnedInfiniteBuoyancy = true;
                    }
                } else if (b->GetType() == b2_dynamicBody) {
                    b->ApplyForce(b2Vec2(fx, B), b2Vec2(o.x + e, o.y), true);
                }
            }
        } else if (b->GetLinearDamping() != 0 && o.y < -5 - W) {
            // The mark is cleared only when the object is more than 5 above the surface, so
            // bobbing at the waterline does not splash again and again. With the level at 0, y =
            // -3 keeps the damping and y = -6 clears it.
            b->SetLinearDamping(0);
            def.set("waterTimerIsActive", false);
            if (T0 > 2.0f && speed > 5.0f) splash(o, "waterSplashUp");
        }

        if (o.colliderType == DROWNS) {
            // With a kill level the vertical speed does not matter; without one the object must be
            // at least D deep and have no vertical speed at all.
            const bool dies = water.hasKillLevel() ? o.y + water.getKillLevel() >= D : W + o.y >= D && v.y == 0;
            if (dies) {
                def.set("strength", 0.0f);
                env->get<lua::LuaTable>("deadBlocks").set(name, o.table);
            }
        }
    }
}
