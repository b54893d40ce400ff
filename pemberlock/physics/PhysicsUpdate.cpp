/*
 * Turns the frame time into fixed physics steps and then brings the game's view of the world up to
 * date. Each step runs script hooks, adds the forces, steps the world and stores the positions in
 * one of two sample slots per object. What is left in the accumulator then blends the two slots
 * into the drawn position, and the movement scan passes that position to the scripts, so it has to
 * follow the interpolation. The scan also leaves flags in the script environment, and the joint
 * anchors are written last.
 */
#include "pemberlock/physics/PhysicsUpdate.h"

#include <algorithm>
#include <cmath>

#include "engine/lang/Log.h"

#include "pemberlock/physics/GameObject.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/LuaFields.h"
#include "pemberlock/physics/Trajectories.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr float TWO_STEPS = 2.0f / 30.0f;
constexpr int32_t PROJECTILE = 3;
constexpr int32_t ROTATING = 5;

}  // namespace

PhysicsUpdate::PhysicsUpdate(GamePhysics& p, Trajectories& t) : physics(p), trajectories(t), forces(p) {}

void PhysicsUpdate::advance(float dt) {
    lastStepCount = 0;
    if (!physics.physicsEnabled) return;
    lua::LuaObject& env = *physics.getEnvironment();
    float h = dt;
    if (auto factor = LuaFields::number(env, "physicsSpeedFactor")) {
        const float scaled = dt * static_cast<float>(*factor);
        // A NaN would pass into the accumulator and stay there, so the unscaled dt is used
        // instead. An infinite product is not caught here but cut by the cap below.
        if (std::isnan(scaled)) {
            if (!reportedBadFactor)
                lang::log::write("", __FILE__, "update", __LINE__, lang::log::LEVEL_WARNING,
                                 "physicsSpeedFactor is not a number the physics can run at; 1 is used");
            reportedBadFactor = true;
        } else {
            h = std::max(scaled, 0.0f);
        }
    }
    // Beyond the steps of one frame the time is dropped; in float a huge
    // accumulator would never even shrink by a step.
    constexpr float MOST = MAX_STEPS_PER_FRAME * GamePhysics::STEP;
    // The cap is 30 steps, or one second: dt = 0.1 with a factor of 20 asks for 2 seconds and gets
    // 1.
    h = std::min(h, MOST);

    if (advanceTeleporters) advanceTeleporters(h);

    physicsAccumulator = std::min(physicsAccumulator + h, MOST);
    for (int32_t steps = 0; physicsAccumulator >= GamePhysics::STEP && steps < MAX_STEPS_PER_FRAME; ++steps) {
        if (stopRequested && stopRequested()) {
            // Dropping the stored time keeps the abandoned steps from running in the next frame.
            physicsAccumulator = 0;
            break;
        }
        runStep(h);
    }
    // Should a whole step or more be left over, this keeps the blend from running past the newest
    // sample.
    physicsAccumulator = std::min(physicsAccumulator, GamePhysics::STEP);

    // This is reached even in a frame without a step, so forces added since then do not pile up
    // for a later one.
    physics.getWorld()->ClearForces();
    physics.callHook("clearLuaForceFunctions");

    interpolate(h);
    const int32_t previous = 1 - snapshotIndex;
    // The older sample is recorded before the drawn position, which lies between it and the newest
    // one, so the path stays in order of time.
    trajectories.record(physics, [previous](const GameObject& o) {
        return b2Vec2(o.samples[previous].x, o.samples[previous].y);
    });
    trajectories.record(physics, [](const GameObject& o) { return b2Vec2(o.x, o.y); });
    scanMovement(dt);
    exportJointAnchors();
}

void PhysicsUpdate::runStep(float h) {
    physics.callHook("applyForcesAtPhysicsStep");
    {
        ObjectWalk walk(physics);
        for (auto& [name, o] : physics.gameObjects) {
            // An object without gravity has to pass, because applyScriptedForce is what cancels
            // its weight.
            if (!o->forcesAlways && o->gravityEnabled) continue;
            forces.applyAirAndRelativeFriction(*o);
            forces.applyScriptedForce(*o, GamePhysics::STEP);
        }
        forces.applyWaterForces(h);
    }
    physics.callHook("updatePhysicsStep", GamePhysics::STEP);
    physics.step();
    ++lastStepCount;
    physicsAccumulator -= GamePhysics::STEP;
    physics.weldPendingGlue();
    // Without this the forces of this step would act again in the next one of the same frame.
    physics.getWorld()->ClearForces();
    physics.callHook("removeBlocks");
    for (GameObject* o : physics.movingObjects) {
        if (!o->pendingVelocityFlag) continue;
        // A requested velocity is set only after the step, so the solver cannot alter it before
        // the next one. For a static body the request is dropped.
        if (o->body->GetType() != b2_staticBody) o->body->SetLinearVelocity(o->pendingVelocity);
        o->pendingVelocityFlag = false;
    }
    // With more than two steps left, later steps will overwrite both slots, so only the path is
    // recorded. Starting from 5.5 steps, the first three are recorded and the last two fill the
    // slots.
    if (physicsAccumulator > TWO_STEPS) {
        trajectories.record(physics, [](const GameObject& o) { return o.body->GetPosition(); });
    } else {
        takeSamples();
    }
}

void PhysicsUpdate::takeSamples() {
    // Switching first means the older slot is overwritten, so snapshotIndex marks the newest
    // sample and the other slot the one before.
    snapshotIndex = 1 - snapshotIndex;
    for (auto& [name, o] : physics.gameObjects) {
        b2Body* b = o->body;
        if (!b->IsAwake()) continue;
        o->samples[snapshotIndex] = GameObject::Sample{b->GetPosition().x, b->GetPosition().y, o->bodyAngle()};
        // As a bullet the body also gets continuous collision against other moving bodies, so a
        // fast projectile does not pass through them.
        if (o->colliderType == PROJECTILE && b->GetMass() != 0) b->SetBullet(true);
    }
}

void PhysicsUpdate::interpolate(float h) {
    // This is the share of a step still waiting: 0.01 s left gives 0.3, so the drawn position is
    // 30 percent newest sample and 70 percent older one.
    const float alpha = physicsAccumulator * 29.999998f;
    lua::LuaObject& env = *physics.getEnvironment();
    for (auto& [name, o] : physics.gameObjects) {
        if (o->body->IsAwake()) {
            const GameObject::Sample& c = o->samples[snapshotIndex];
            const GameObject::Sample& p = o->samples[1 - snapshotIndex];
            o->x = alpha * c.x + (1 - alpha) * p.x;
            o->y = alpha * c.y + (1 - alpha) * p.y;
            // Across +-pi the shorter way round: shift the older angle by a turn.
            if (std::fabs(c.angle - p.angle) < PI) {
                o->angle = (1 - alpha) * p.angle + alpha * c.angle;
            } else if (c.angle <= p.angle) {
                // With 3.0 before and -3.0 now, the older angle becomes -3.28, and halfway gives
                // -3.14 rather than 0.
                o->angle = alpha * c.angle + (1 - alpha) * (p.angle - 2 * PI);
            } else {
                o->angle = alpha * c.angle + (1 - alpha) * (p.angle + 2 * PI);
            }
        }
        // This stands outside the awake check, so the countdown also runs for sleeping objects.
        // Clearing the flag makes the removal happen once.
        if (o->removalPending) {
            o->removalTimer -= h;
            if (o->removalTimer <= 0) {
                physics.getWorldTable().get<lua::LuaTable>(name).set("strength", 0.0f);
                env.get<lua::LuaTable>("deadBlocks").set(name, o->table);
                o->removalPending = false;
            }
        }
    }
}

void PhysicsUpdate::scanMovement(float dt) {
    lua::LuaObject& env = *physics.getEnvironment();
    bool hasMoving = false;
    bool hasAwake = false;
    bool aboveTolerance = false;
    if (!physics.gameObjects.empty()) {
        ObjectWalk walk(physics);
        // The volumes go to zero but the names stay, so a sound that no object makes any more is
        // still listed, as silent.
        for (auto& [sound, volume] : rollingSoundVolumes) volume = 0;
        lua::LuaTable objects = physics.getObjectsTable();
        const bool haveExclusions = LuaFields::isTable(objects, "doNotConsiderAsMovingObjects");
        lua::LuaTable exclusions;
        if (haveExclusions) exclusions = objects.get<lua::LuaTable>("doNotConsiderAsMovingObjects");
        const float left = static_cast<float>(physics.levelLimitLeft);
        const float right = static_cast<float>(physics.levelLimitRight);

        for (auto& [name, o] : physics.gameObjects) {
            b2Body* b = o->body;
            // A projectile with one of these timers set counts as moving even while it sleeps.
            const bool pendingTimer = o->colliderType == PROJECTILE &&
                                      (!LuaFields::isNil(o->table, "pinkTimer") ||
                                       !LuaFields::isNil(o->table, "bombTimer") ||
                                       !LuaFields::isNil(o->table, "shootDelayTimer"));
            bool moving = pendingTimer;
            const bool awake = b->IsAwake();
            // wasAwake lets a body that has just fallen asleep through once more, so the scripts
            // hear of its final state.
            if (o->wasAwake || awake) {
                const float mass = b->GetMass();
                const bool outOfBounds = mass > 0 && (o->y > 20.0f || o->x < left || o->x > right);
                const b2Vec2 v = b->GetLinearVelocity();
                physics.callHook("updateObjectProperties", name, o->x, o->y, v.x, v.y, o->bodyAngle(), !awake,
                                 outOfBounds);
                const float s = v.x * v.x + v.y * v.y;
                const bool jointless = b->GetJointList() == nullptr;
                // s is the speed squared, so this limit is a speed of about 0.022, and the 9 below
                // is a speed of 3.
                if (static_cast<double>(s) > 0.0005 && o->colliderType != PROJECTILE && jointless) {
                    aboveTolerance = true;
                }
                if (s > 9.0f || (b->GetAngularVelocity() > 0.1f && jointless) ||
                    LuaFields::boolean(o->table, "inBubble").value_or(false)) {
                    moving = true;
                }
                if (o->colliderType != PROJECTILE && o->shape == GameObject::SHAPE_CIRCLE) {
                    float& volume = rollingSoundVolumes[o->rollingSound];
                    // Objects that share a sound keep the loudest value. A spin of 10, a radius of
                    // 2 and a mass of 4 give 0.2, and 1 is the most.
                    volume = std::max(std::min(1.0f, std::fabs(b->GetAngularVelocity()) * o->radius * 0.0025f * mass),
                                      volume);
                }
                hasAwake = true;
            }
            if (moving) {
                bool counts = true;
                if (haveExclusions) {
                    if (auto definition = LuaFields::string(o->table, "definition")) {
                        // A boolean of either value under the definition's name excludes the
                        // object; it is the presence that counts.
                        counts = !LuaFields::boolean(exclusions, definition->c_str()).has_value();
                    }
                }
                hasMoving = hasMoving || counts;
            }
            if (o->colliderType == ROTATING) {
                // Uses the unscaled frame time, so physicsSpeedFactor does not change the turning;
                // the remainder keeps the angle within one turn.
                o->passThroughAngle = std::fmod(o->passThroughAngle + dt * 1.2f, 2 * PI);
                if (o->passThroughCountdown >= 0) o->passThroughCountdown -= dt;
            }
            // Asked again because the script hook ran after awake was read and may have changed
            // it.
            o->wasAwake = b->IsAwake();
        }
    }
    // Written even when there are no objects, so flags from an earlier frame do not linger.
    env.set("hasMovingObjects", hasMoving);
    env.set("hasAwakeObjects", hasAwake);
    env.set("hasMovingObjectsAboveTolerance", aboveTolerance);
}

void PhysicsUpdate::exportJointAnchors() {
    if (physics.jointRecords.empty()) return;
    lua::LuaTable joints = physics.getObjectsTable().get<lua::LuaTable>("joints");
    for (const JointRecord& record : physics.jointRecords) {
        lua::LuaTable entry = joints.get<lua::LuaTable>(record.name);
        // Joints of this kind keep the anchors their entry already has; the others get the current
        // ones in world coordinates.
        if (record.coordType == 2) continue;
        const b2Vec2 a = record.joint->GetAnchorA();
        const b2Vec2 b = record.joint->GetAnchorB();
        entry.set("x1", a.x);
        entry.set("y1", a.y);
        entry.set("x2", b.x);
        entry.set("y2", b.y);
    }
}
