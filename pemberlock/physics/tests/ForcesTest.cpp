/*
 * Checks the forces that ObjectForces puts on bodies from the fields scripts set on their tables,
 * and how WaterSettings reads a level's water. The Forces tests set fields, call one method and
 * work the force out from the change of velocity over a step. The Water tests either call
 * applyWaterForces once or run the whole update for many steps to see where a body settles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pemberlock/physics/ObjectForces.h"
#include "pemberlock/physics/WaterSettings.h"
#include "pemberlock/physics/tests/PhysicsFixture.h"

class Forces : public PhysicsFixture {
protected:
    // Without gravity, a change of velocity comes from the tested force alone.
    Forces() { physics->getWorld()->SetGravity(b2Vec2(0, 0)); }
    // The force the per-step code puts on the body (forces clear after the
    // world steps, so read them before).
    b2Vec2 forceOn(GameObject* o) {
        b2Vec2 before = o->body->GetLinearVelocity();
        stepWorld(1);
        // Force is mass times change of velocity over the step of 1/30 s: a mass of 1 going from
        // -3 to -2.7 gives 1 * 30 * 0.3 = 9. This holds only while the body has no damping.
        return (o->body->GetMass() * 30) * (o->body->GetLinearVelocity() - before);
    }
    ObjectForces forces{*physics};
};

TEST_F(Forces, AirResistanceWinsOverRelativeFriction) {
    GameObject* b = box("b", 0, 0, 1, 1);
    b->body->SetLinearVelocity(b2Vec2(2, -1));
    run("objects.world.b.airResistance = 3; objects.world.b.frictionXRelative = 100");
    forces.applyAirAndRelativeFriction(*b);
    b2Vec2 f = forceOn(b);
    // -3 times the velocity (2, -1) is (-6, 3); the relative friction of 100 must add nothing.
    EXPECT_NEAR(f.x, -6, 1e-3);
    EXPECT_NEAR(f.y, 3, 1e-3);
}

TEST_F(Forces, RelativeFrictionActsAgainstItsDirectionOnly) {
    GameObject* b = box("b", 0, 0, 1, 1);
    run("objects.world.b.frictionXRelative = 1; objects.world.b.frictionYRelative = 0");
    b->body->SetLinearVelocity(b2Vec2(3, 0));
    forces.applyAirAndRelativeFriction(*b);
    // Here u = 3 * 1 + 0 * 0 = 3 is not negative, so there is no force.
    EXPECT_NEAR(forceOn(b).x, 0, 1e-4);
    b->body->SetLinearVelocity(b2Vec2(-3, 0));
    forces.applyAirAndRelativeFriction(*b);
    // u = vx * fx = -3, force (u vx, u vy) = (9, 0): against the motion.
    EXPECT_NEAR(forceOn(b).x, 9, 1e-3);
}

TEST_F(Forces, AntiGravityCancelsTheWorldsGravity) {
    physics->getWorld()->SetGravity(b2Vec2(0, 20));
    GameObject* b = box("b", 0, 0, 1, 1);
    b->setGravityEnabled(false);
    // disableForce must not switch off the force that cancels gravity.
    run("objects.world.b.disableForce = true");
    for (int i = 0; i < 30; ++i) {
        // Box2D clears forces after a step, so the force is applied anew before each one. Without
        // it the body would fall about 10 units in this second.
        forces.applyScriptedForce(*b, GamePhysics::STEP);
        stepWorld(1);
    }
    EXPECT_NEAR(b->body->GetPosition().y, 0, 1e-4);
}

TEST_F(Forces, TargetVelocityStopsPushingOnlyAlongTheMotion) {
    GameObject* b = box("b", 0, 0, 1, 1, 2);
    run("objects.world.b.mass = 2; objects.world.b.forceX = 1; objects.world.b.targetVelocity = 5");
    b->body->SetLinearVelocity(b2Vec2(6, 0));
    // At speed 6, above the target of 5, a push along the motion is left out. Below, the speed is
    // the same but the force acts against the motion, so it is applied: forceX 1 times the table's
    // mass 2 gives 2.
    forces.applyScriptedForce(*b, GamePhysics::STEP);
    EXPECT_NEAR(forceOn(b).x, 0, 1e-4);
    b->body->SetLinearVelocity(b2Vec2(-6, 0));
    forces.applyScriptedForce(*b, GamePhysics::STEP);
    EXPECT_NEAR(forceOn(b).x, 2, 1e-3);
}

TEST_F(Forces, RelativeForceAlongTheHeading) {
    GameObject* b = box("b", 0, 0, 1, 1);
    // A quarter turn points the heading (cos, sin) at (0, 1), so the force of 4 lies wholly on y.
    physics->setRotation("b", 3.1415927f / 2);
    run("objects.world.b.forceRelative = 4");
    forces.applyScriptedForce(*b, GamePhysics::STEP);
    b2Vec2 f = forceOn(b);
    EXPECT_NEAR(f.x, 0, 1e-3);
    EXPECT_NEAR(f.y, 4, 1e-3);
}

TEST_F(Forces, IntervalImpulsesSwapSpriteAndPlaySound) {
    GameObject* b = box("b", 0, 0, 1, 1);
    run(R"(
        local d = objects.world.b
        d.applyForceInterval = 1.0; d.mass = 1; d.forceX = 3
        d.sprite = 'plain'; d.spriteWhenForceApplied = 'boost'
        d.soundWhenForceApplied = { 'whoosh' }; d.soundWhenForceAppliedVolume = 0.5
    )");
    int fired = -1;
    for (int step = 1; step <= 40; ++step) {
        forces.applyScriptedForce(*b, GamePhysics::STEP);
        // Read before the world steps, because an impulse shows in the velocity at once; fired is
        // then the number of the call that gave it.
        if (fired < 0 && b->body->GetLinearVelocity().x > 0) fired = step;
        stepWorld(1);
    }
    // An interval of 1.0 at 1/30 s a step is 30 steps; a second impulse would need 60, beyond the
    // 40 run here.
    EXPECT_EQ(fired, 30);
    EXPECT_NEAR(b->body->GetLinearVelocity().x, 3, 1e-4);  // one impulse of 3 on a mass of 1
    ASSERT_GE(host.sprites.size(), 2u);
    // The boost sprite is shown first and the plain one put back later, from the name kept in
    // originalSprite.
    EXPECT_EQ(host.sprites[0], "b=boost");
    EXPECT_EQ(host.sprites[1], "b=plain");
    EXPECT_EQ(host.sounds, std::vector<std::string>{"whoosh@0.500000"});
    EXPECT_TRUE(boolean("objects.world.b.originalSprite == 'plain'"));
    // The ten steps since the impulse take a third of a second off the interval of 1.0, which
    // leaves about 0.67.
    EXPECT_GT(number("objects.world.b.applyForceTimer"), 0.6f);
}

TEST(WaterSettings, BothForms) {
    lua::LuaState state;
    // Runs the table's code in a Lua state and builds the settings from the result; they hold
    // plain numbers and flags, so they stay valid when t is replaced by the next call.
    auto read = [&](const std::string& code) {
        std::string chunk = "t = " + code;
        state.executeBuffer(chunk.data(), static_cast<int>(chunk.size()), "water", nullptr);
        return WaterSettings(state.getGlobals()->get<lua::LuaTable>("t"));
    };
    // The older number wins, so the kill level of 30 beside it is not read.
    WaterSettings a = read("{ waterLevel = 12, water = { killLevel = 30 } }");
    EXPECT_TRUE(a.hasWater());
    EXPECT_FLOAT_EQ(a.getLevel(), 12);
    EXPECT_FALSE(a.hasKillLevel());
    WaterSettings b = read("{ water = { killLevel = 5 } }");
    EXPECT_TRUE(b.hasWater());
    EXPECT_FLOAT_EQ(b.getLevel(), 0);
    EXPECT_TRUE(b.hasKillLevel());
    EXPECT_FLOAT_EQ(b.getKillLevel(), 5);
    // A string that holds a number counts as one, while 'deep' below does not.
    WaterSettings c = read("{ waterLevel = '12' }");
    EXPECT_TRUE(c.hasWater());
    EXPECT_FLOAT_EQ(c.getLevel(), 12);
    EXPECT_FALSE(read("{ water = { killLevel = 'deep' } }").hasKillLevel());
    EXPECT_FALSE(read("{}").hasWater());
    EXPECT_FALSE(read("{ water = 3 }").hasWater());
}

class Water : public PhysicsFixture {
protected:
    Water() {
        // With the water level at 0 and y growing downwards, a body's y is also its depth.
        run("objects.waterLevel = 0; waterMaxBuoyancyDepth = 4; timeSinceLevelStart = 10; physicsToWorld = 20");
    }
};

TEST_F(Water, BuoyancyOfASinkingBlock) {
    GameObject* b = box("b", 0, 2, 1, 1);
    b->y = 2;
    b->body->SetLinearVelocity(b2Vec2(0, 3));
    physics->getWorld()->SetGravity(b2Vec2(0, 20));
    ObjectForces forces(*physics);
    forces.applyWaterForces(0.05f);
    // Read after the call, so that the formula below starts from whatever velocity the call
    // leaves.
    const b2Vec2 before = b->body->GetLinearVelocity();
    // The call needed gravity for the size of the buoyancy; the step runs without it, so that only
    // buoyancy and damping change the velocity.
    physics->getWorld()->SetGravity(b2Vec2(0, 0));
    stepWorld(1);
    physics->getWorld()->SetGravity(b2Vec2(0, 20));
    // depth 2 of 4: B = g m (-1.05 - 0.8 * 0.5), with the water's damping of 0.5.
    const float h = 1.0f / 30;
    // The mass cancels out. Starting from 3: 20 * -1.45 = -29, over 1/30 s about -0.967, which
    // leaves 2.033, and divided by 1.0167 for the damping that is 2.0.
    const float expected = (before.y + h * (20 * (-1.45f))) / (1 + h * 0.5f);
    EXPECT_NEAR(b->body->GetLinearVelocity().y, expected, 1e-4);
    EXPECT_FLOAT_EQ(b->body->GetLinearDamping(), 0.5f);
    EXPECT_TRUE(boolean("objects.world.b.waterTimerIsActive == true"));
    EXPECT_EQ(host.bursts, std::vector<std::string>{"waterSplashUp"});
    EXPECT_EQ(number("splashes"), 1);
}

// Buoyancy is above the weight at every depth (1.05 g m at the surface),
// so a plain box bobs at the surface; with a floatability of 0.8 it floats
// at the depth where 0.8 (1.05 + 0.8 d / D) = 1, d = 2.5 for D = 10, and
// comes to rest there: its speed stays under 0.5 until its resting time
// reaches 2 s and the water lets it be.
TEST_F(Water, ABoxFloatsAndComesToRest) {
    run("waterMaxBuoyancyDepth = 10");
    GameObject* b = box("b", 0, -3, 1, 1);
    run("objects.world.b.floatability = 0.8");
    float lowest = 1e9f, highest = -1e9f, rest = 0, fastest = 0;
    for (int i = 0; i < 30 * 30; ++i) {
        update->advance(1.0f / 30);
        // The first 20 of the 30 seconds are for settling; only the last 10 are measured.
        if (i < 30 * 20) continue;
        lowest = std::min(lowest, b->body->GetPosition().y);
        highest = std::max(highest, b->body->GetPosition().y);
        fastest = std::max(fastest, b->body->GetLinearVelocity().Length());
        rest = std::max(rest, number("objects.world.b.timeWithoutMoving"));
    }
    // y grows downwards, so lowest is the smallest y, the highest place the box reached.
    EXPECT_GT(lowest, 2.5f - 0.7f);
    EXPECT_LT(highest, 2.5f + 0.7f);
    EXPECT_LT(fastest, 1.0f);
    EXPECT_GE(rest, 2.0f);
    EXPECT_TRUE(boolean("objects.world.b.waterTimerIsActive"));
}

TEST_F(Water, APlainBoxBobsAtTheSurface) {
    GameObject* b = box("b", 0, -3, 1, 1);
    for (int i = 0; i < 30 * 20; ++i) {
        update->advance(1.0f / 30);
        // The fall and the first deep plunge are left out of the bounds.
        if (i < 30 * 5) continue;
        EXPECT_GT(b->body->GetPosition().y, -1.5f);
        EXPECT_LT(b->body->GetPosition().y, 3.5f);
    }
    EXPECT_FLOAT_EQ(b->body->GetLinearDamping(), 0.5f);
    EXPECT_EQ(number("splashes"), 1);  // bobbing does not splash again
}

// Without a buoyancy depth the formula divides by 0; the water still takes
// the object in (damping, its flag), but no infinite force reaches Box2D.
TEST_F(Water, NoBuoyancyDepthAppliesNoInfiniteForce) {
    run("waterMaxBuoyancyDepth = 0");
    // Installed before the first step, because the warning comes only once.
    RecordingLog log;
    GameObject* b = box("b", 0, 2, 1, 1);
    for (int i = 0; i < 10; ++i) update->advance(1.0f / 30);
    EXPECT_TRUE(b->body->GetPosition().IsValid());
    EXPECT_TRUE(b->body->GetLinearVelocity().IsValid());
    EXPECT_FLOAT_EQ(b->body->GetLinearDamping(), 0.5f);
    EXPECT_TRUE(boolean("objects.world.b.waterTimerIsActive"));
    // Logged once, not in every step.
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& line) { return line.find("Water force on b") != std::string::npos; }),
              1);
}

TEST_F(Water, HomingObjectsAndSleepersAreLeftAlone) {
    GameObject* homing = box("homing", 0, 2, 1, 1);
    GameObject* sleeper = box("sleeper", 5, 2, 1, 1);
    homing->y = sleeper->y = 2;
    run("objects.world.homing.homing = 1");
    sleeper->body->SetAwake(false);
    ObjectForces(*physics).applyWaterForces(0.05f);
    // Water sets a damping of 0.5 on what it takes in, so 0 shows that the body was passed over.
    EXPECT_FLOAT_EQ(homing->body->GetLinearDamping(), 0);
    EXPECT_FLOAT_EQ(sleeper->body->GetLinearDamping(), 0);
    EXPECT_FALSE(sleeper->body->IsAwake());
}

TEST_F(Water, TypeFourDrownsBelowTheKillDepth) {
    GameObject* b = box("b", 0, 4, 1, 1);
    physics->setColliderType("b", 4);
    b->y = 4;
    // Asleep on purpose: a sleeping body gets no water forces, but it must still drown.
    b->body->SetAwake(false);
    ObjectForces(*physics).applyWaterForces(0.05f);
    // Lua compares tables by identity, so deadBlocks has to hold the object's own table and not a
    // copy.
    EXPECT_TRUE(boolean("objects.world.b.strength == 0 and deadBlocks.b == objects.world.b"));
}
