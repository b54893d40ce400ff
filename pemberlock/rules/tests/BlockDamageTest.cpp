/*
 * Checks what a collision costs the strength fields in Lua, what the scripts are told about it and
 * how fast a projectile flies on. The collision tests place bodies that already touch, give them a
 * velocity and run a step or frame, then read the objects' Lua tables, the recorded script calls
 * and the Box2D bodies. The table-driven tests reset both the physics objects and the Lua tables
 * before each case, as they reuse the same names. Breakable joints, the grabber's glue and a
 * missing damage table are tested through the same kind of contact.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/lua/LuaException.h"
#include "pemberlock/physics/GameObject.h"
#include "pemberlock/rules/BlockDamage.h"
#include "pemberlock/rules/tests/RulesFixture.h"

namespace {

constexpr float PI = 3.1415927f;

}  // namespace

// A projectile (collider type 3) of mass 10 flying at 20 units a second
// starts touching a static block: its impact is 10 * 20 * 0.1 = 20.
class BlockDamageTest : public RulesFixture {
protected:
    // Without gravity the projectile still has exactly the speed it was given when the contact is
    // handled, so the expected impacts are round numbers.
    BlockDamageTest() { physics->getWorld()->SetGravity(b2Vec2(0, 0)); }

    // Density is mass over area: 10 / (PI * 0.5 * 0.5) gives the circle a mass of 10. Both setups
    // run after the objects exist, because they write into the objects' Lua tables, and the
    // velocity comes last, just before the one frame in which the hit happens.
    GameObject* shoot(const std::string& blockSetup, const std::string& projectileSetup = "") {
        // A circle of radius 0.5 and mass 10; the block's left edge touches it.
        GameObject* p = physics->createCircle("shot", "", 0, 0, 0.5f, 10 / (PI * 0.25f), 0, 0, true, 0);
        physics->setColliderType("shot", 3);
        box("block", 1, 0, 1, 1, 0);
        run("objects.world.shot.damageFactors = 'stone'\n" + projectileSetup);
        run(blockSetup);
        p->body->SetLinearVelocity(b2Vec2(20, 0));
        frames(1);
        return p;
    }
};

TEST_F(BlockDamageTest, ProjectileDestroysAWeakerBlockAndFliesOn) {
    GameObject* shot = shoot("objects.world.block.strength = 5");
    ASSERT_EQ(calls("projectileCollision"), 1);
    EXPECT_EQ(argument("projectileCollision", 1, 1), "shot");
    EXPECT_EQ(argument("projectileCollision", 1, 2), "block");
    EXPECT_NEAR(numberArgument("projectileCollision", 1, 3), 20, 1e-4);
    EXPECT_EQ(numberArgument("projectileCollision", 1, 4), 5);  // the strength it had
    // Only the size is checked: the sign depends on which body the contact lists first.
    EXPECT_NEAR(std::fabs(numberArgument("projectileCollision", 1, 5)), 1, 1e-5);  // normal along x
    EXPECT_NEAR(numberArgument("projectileCollision", 1, 6), 0, 1e-5);
    EXPECT_NEAR(numberArgument("projectileCollision", 1, 7), 0.5f, 0.11f);  // the touching edges
    EXPECT_NEAR(number("objects.world.block.strength"), -15, 1e-4);
    // Lua compares tables by identity, so this holds only if deadBlocks got the object's own table
    // and not a copy.
    EXPECT_TRUE(boolean("deadBlocks.block == objects.world.block"));
    // Three quarters of its speed, given after the step: (20 - 5) / 20.
    EXPECT_NEAR(shot->body->GetLinearVelocity().x, 15, 1e-3);
    // The reduced velocity has been handed to the body, so none is left waiting for a later frame.
    EXPECT_FALSE(shot->pendingVelocityFlag);
    EXPECT_EQ(calls("blockCollision"), 0);
}

// The damage is the impact less the block's defence, not below 0, and comes off the strength in
// full, while the scripts are told no more than the strength that was there. Strength 30 hit by 20
// reports 20 and leaves 10; strength 15 reports 15 and leaves -5; strength -4 reports 0 and leaves
// -24. Defence -10 raises the damage to 30. Wood doubles the impact to 40, so strength 60 drops to
// 20. A block that ignores damage or has no numeric strength reports 0 and keeps its value, though
// the impact is still passed on.
TEST_F(BlockDamageTest, DamageCases) {
    struct Case {
        const char* block;
        const char* projectile;
        float reported;    // the damage "projectileCollision" gets
        float impact;      // the impact it gets
        float strength;    // the block's strength after the hit (NAN: not a number)
        bool dead;
        float velocityX;   // the projectile's after the step
    } cases[] = {
        {"objects.world.block.strength = 30", "", 20, 20, 10, false, 20},
        {"objects.world.block.strength = 5; objects.world.block.defence = 20", "", 0, 20, 5, false, 20},
        // Below the defence: no damage, reported as 0 (not as the shortfall).
        {"objects.world.block.strength = 5; objects.world.block.defence = 25.5", "", 0, 20, 5, false, 20},
        {"objects.world.block.strength = 20", "", 20, 20, 0, true, 0},  // left 0 is destroyed, keeps nothing
        {"objects.world.block.strength = 60; objects.world.block.materialName = 'wood'", "", 40, 40, 20, false, 20},
        // Wood halves the speed kept: 0.5 * (40 - 30) / 40.
        {"objects.world.block.strength = 30; objects.world.block.materialName = 'wood'", "", 30, 40, -10, true, 2.5},
        {"objects.world.block.strength = 5; objects.world.block.ignoreAllDamage = true", "", 0, 20, 5, false, 20},
        {"objects.world.block.strength = 'many'", "", 0, 20, NAN, false, 20},
        // Legacy: the speed goes at once, -17.5 * -5 / (10 * 20) of it.
        {"objects.world.block.strength = 15", "objects.world.shot.useLegacyCollisionPath = true", 15, 20, -5, true,
         8.75},
        // Destroying an already broken block gives its speed back in full, never turns it round.
        {"objects.world.block.strength = 0; objects.world.block.defence = -10", "", 0, 20, -30, true, 20},
        // A block whose strength went below 0 earlier is destroyed for no damage.
        {"objects.world.block.strength = -4", "", 0, 20, -24, true, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.block) + " / " + c.projectile);
        physics->clearObjects();
        // The recorded calls are emptied too, otherwise the count of 1 below would hold for the
        // first case only.
        run("calls = {}; deadBlocks = {}; objects.world = {}");
        GameObject* shot = shoot(c.block, c.projectile);
        ASSERT_EQ(calls("projectileCollision"), 1);
        EXPECT_EQ(numberArgument("projectileCollision", 1, 4), c.reported);
        EXPECT_NEAR(numberArgument("projectileCollision", 1, 3), c.impact, 1e-3);
        // NAN is unequal to everything, itself included, so this case asks Lua whether the string
        // is still there.
        if (std::isnan(c.strength)) {
            EXPECT_TRUE(boolean("objects.world.block.strength == 'many'"));
        } else {
            EXPECT_NEAR(number("objects.world.block.strength"), c.strength, 1e-3);
        }
        EXPECT_EQ(boolean("deadBlocks.block ~= nil"), c.dead);
        // The table's velocity counts only for destroyed blocks. After a block that holds, the
        // bounce is left to Box2D and just has to be slower than 20.
        if (c.dead) {
            EXPECT_NEAR(shot->body->GetLinearVelocity().x, c.velocityX, 1e-3);
        } else {
            EXPECT_LT(shot->body->GetLinearVelocity().x, 20);  // it bounced off
        }
    }
}

// The share of its velocity a projectile keeps is held between 0 and 1. The first form gives (20 -
// 5) / 20 = 0.75, and (5 - 20) / 5 = -3 becomes 0. The legacy form takes the strength left, the
// mass and the speed: -17.5 * -5 / (10 * 20) = 0.4375, while -500 would give 43.75 and becomes 1.
// A zero divisor yields 1, so the velocity stays as it was.
TEST(BlockDamageShare, KeptVelocity) {
    EXPECT_FLOAT_EQ(BlockDamage::keptVelocity(1, 20, 5), 0.75f);
    EXPECT_FLOAT_EQ(BlockDamage::keptVelocity(1, 20, 0), 1.0f);
    EXPECT_FLOAT_EQ(BlockDamage::keptVelocity(1, 0, 5), 1.0f);    // a projectile without momentum: no 0/0
    EXPECT_FLOAT_EQ(BlockDamage::keptVelocity(1, 5, 20), 0.0f);   // never backwards
    EXPECT_FLOAT_EQ(BlockDamage::keptVelocity(-1, 20, 5), 0.0f);
    EXPECT_FLOAT_EQ(BlockDamage::keptVelocityLegacy(-5, 10, 20), 0.4375f);
    EXPECT_FLOAT_EQ(BlockDamage::keptVelocityLegacy(0, 0, 20), 1.0f);  // mass 0: no 0/0
    EXPECT_FLOAT_EQ(BlockDamage::keptVelocityLegacy(-500, 10, 20), 1.0f);
}

// Collider types 3 and 1 both count as projectiles here, so neither loses strength and the
// reported damage is 0. The impact comes from b, which flies at 9 against 3, though a was created
// first: with density 1 and radius 0.5 its mass is about 0.785, which gives about 0.71.
TEST_F(BlockDamageTest, TwoProjectilesReportTheFasterOnesMomentumAndKeepTheirStrength) {
    GameObject* a = physics->createCircle("a", "", 0, 0, 0.5f, 1, 0, 0, true, 0);
    GameObject* b = physics->createCircle("b", "", 1, 0, 0.5f, 1, 0, 0, true, 0);
    physics->setColliderType("a", 3);
    physics->setColliderType("b", 1);
    run("objects.world.a.strength = 1; objects.world.b.strength = 1");
    a->body->SetLinearVelocity(b2Vec2(3, 0));
    b->body->SetLinearVelocity(b2Vec2(-9, 0));
    frames(1);
    ASSERT_EQ(calls("projectileCollision"), 1);
    EXPECT_NEAR(numberArgument("projectileCollision", 1, 3), b->body->GetMass() * 9 * 0.1f, 1e-4);
    EXPECT_EQ(numberArgument("projectileCollision", 1, 4), 0);
    EXPECT_EQ(number("objects.world.a.strength"), 1);
    EXPECT_EQ(number("objects.world.b.strength"), 1);
}

// A stone of mass 1 falling at 10 onto a static block: impact 0.1 * |1 * 10| = 1.
class BlockOnBlock : public RulesFixture {
protected:
    BlockOnBlock() { physics->getWorld()->SetGravity(b2Vec2(0, 0)); }
    // Positive y points down here: the stone at y 0 moves by +10 towards the box at y 1, whose
    // upper edge it already touches. The setup runs after the default strengths of 10, so it can
    // override them.
    void drop(const std::string& below, const std::string& setup) {
        box("stone", 0, 0, 1, 1, 1);
        box(below, 0, 1, 1, 1, 0);
        run("objects.world.stone.strength = 10; objects.world['" + below + "'].strength = 10\n" + setup);
        physics->find("stone")->body->SetLinearVelocity(b2Vec2(0, 10));
        frames(1);
    }
};

// An impact of 1 takes both strengths from 10 to 9. The third argument is that impact, the fourth
// is 2, and the normal lies along y.
TEST_F(BlockOnBlock, BothSidesLoseTheImpact) {
    drop("block", "");
    ASSERT_EQ(calls("blockCollision"), 1);
    EXPECT_NEAR(numberArgument("blockCollision", 1, 3), 1, 1e-4);
    EXPECT_NEAR(numberArgument("blockCollision", 1, 4), 2, 1e-4);
    EXPECT_NEAR(number("objects.world.stone.strength"), 9, 1e-4);
    EXPECT_NEAR(number("objects.world.block.strength"), 9, 1e-4);
    EXPECT_NEAR(std::fabs(numberArgument("blockCollision", 1, 6)), 1, 1e-5);
}

// The flags are not symmetric. With noCollisionDamage on the stone it is the block that is spared,
// with ignoreAllDamage the stone itself. ignoreGroundDamage works only against the object named
// ground, and then spares both. Defence 2 exceeds the impact of 1, so the block keeps its 10.
// Strength 0.5 falls to -0.5, the one case that puts the stone among the dead blocks.
TEST_F(BlockOnBlock, SparingRules) {
    struct Case {
        const char* below;
        const char* setup;
        float stone, block;
    } cases[] = {
        {"ground", "objects.world.stone.ignoreGroundDamage = true", 10, 10},
        {"block", "objects.world.stone.ignoreGroundDamage = true", 9, 9},  // not ground
        {"block", "objects.world.stone.noCollisionDamage = true", 9, 10},
        {"block", "objects.world.stone.ignoreAllDamage = true", 10, 9},
        {"block", "objects.world.block.defence = 2", 9, 10},
        {"block", "objects.world.stone.strength = 0.5", 0.5f - 1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.below) + ": " + c.setup);
        physics->clearObjects();
        run("calls = {}; deadBlocks = {}; objects.world = {}");
        drop(c.below, c.setup);
        EXPECT_NEAR(number("objects.world.stone.strength"), c.stone, 1e-4);
        EXPECT_NEAR(number("objects.world['" + std::string(c.below) + "'].strength"), c.block, 1e-4);
        EXPECT_EQ(boolean("deadBlocks.stone ~= nil"), c.stone <= 0);
    }
}

// The stone is end1 of one joint and end2 of the other. The blow of 1 lies between the two break
// forces, so 0.5 gives way and 5 holds. The scene is built by hand because drop would run its
// frame before the joints exist.
TEST_F(BlockOnBlock, BreakableJointsOfBothNamesAreChecked) {
    box("anchor", 5, 0, 1, 1, 0);
    box("stone", 0, 0, 1, 1, 1);
    run("t = { type = 2, name = 'weak', end1 = 'stone', end2 = 'anchor', breakable = true, breakForce = 0.5 }");
    rules->getJoints().createJoint(env->get<lua::LuaTable>("t"), std::nullopt);
    run("t = { type = 2, name = 'strong', end1 = 'anchor', end2 = 'stone', breakable = true, breakForce = 5 }");
    rules->getJoints().createJoint(env->get<lua::LuaTable>("t"), std::nullopt);
    box("block", 0, 1, 1, 1, 0);
    physics->find("stone")->body->SetLinearVelocity(b2Vec2(0, 10));
    frames(1);
    ASSERT_EQ(calls("destroyJointDeferred"), 1);
    EXPECT_EQ(argument("destroyJointDeferred", 1, 1), "weak");
}

TEST_F(BlockOnBlock, GrabberGluesAGrabbableObjectAfterTheStep) {
    box("plunger", 0, -5, 1, 1, 1);
    box("egg", 0, 0, 1, 1, 1);
    box("cup", 0, 1, 1, 1, 0);
    physics->setColliderType("egg", 6);
    physics->setColliderType("cup", 10);
    run("objects.world.cup.plungerName = 'plunger'");
    b2Body* egg = physics->find("egg")->body;
    egg->SetLinearVelocity(b2Vec2(0, 10));
    run("function blockCollision() end");
    // The pair waits in the glue list while the world steps.
    size_t queuedDuringStep = 0;
    run("function removeBlocks() end");
    // Stepping and welding are called separately to see the state between them: Box2D creates no
    // joint while its world is locked, so the contact can only queue the pair.
    physics->step();
    queuedDuringStep = physics->pendingGlueWelds.size();
    EXPECT_EQ(queuedDuringStep, 1u);
    EXPECT_EQ(egg->GetJointList(), nullptr);
    physics->weldPendingGlue();
    EXPECT_TRUE(physics->pendingGlueWelds.empty());
    ASSERT_NE(egg->GetJointList(), nullptr);
    b2Joint* weld = egg->GetJointList()->joint;
    EXPECT_EQ(weld->GetType(), e_weldJoint);
    // The weld joins the egg to the plunger named by the cup, not to the cup it touched.
    EXPECT_EQ(weld->GetBodyA(), physics->find("plunger")->body);
    EXPECT_EQ(weld->GetBodyB(), egg);
    EXPECT_TRUE(boolean("objects.world.egg.grabber == 'plunger'"));
    EXPECT_TRUE(boolean("objects.world.plunger.grabbedEgg == 'egg'"));
    EXPECT_TRUE(boolean("objects.world.egg.gluedToBlock == true"));
}

// One condition is missing in each case: the egg already has a grabber, its collider type is not
// 6, or the cup names a plunger that does not exist.
TEST_F(BlockOnBlock, NoGlueForWhatIsAlreadyHeldOrNotGrabbable) {
    struct Case {
        int type;
        const char* setup;
    } cases[] = {{6, "objects.world.egg.grabber = 'other'"}, {0, ""}, {6, "objects.world.cup.plungerName = 'nobody'"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        physics->clearObjects();
        run("calls = {}; deadBlocks = {}; objects.world = {}; function blockCollision() end");
        box("plunger", 0, -5, 1, 1, 1);
        box("egg", 0, 0, 1, 1, 1);
        box("cup", 0, 1, 1, 1, 0);
        physics->setColliderType("egg", static_cast<float>(c.type));
        physics->setColliderType("cup", 10);
        // The valid plunger name is set first so that the last case can overwrite it.
        run(std::string("objects.world.cup.plungerName = 'plunger'\n") + c.setup);
        physics->find("egg")->body->SetLinearVelocity(b2Vec2(0, 10));
        frames(1);
        EXPECT_EQ(physics->find("egg")->body->GetJointList(), nullptr);
        EXPECT_TRUE(boolean("objects.world.egg.gluedToBlock == nil"));
    }
}

// The name in damageFactors must lead to a table. Nothing is stored under 'rock', so the lookup
// finds nil, and the exception thrown in the contact handler passes through the Box2D step to the
// caller.
TEST_F(BlockDamageTest, MissingDamageFactorsRaiseTheTableError) {
    GameObject* p = physics->createCircle("shot", "", 0, 0, 0.5f, 1, 0, 0, true, 0);
    physics->setColliderType("shot", 3);
    box("block", 1, 0, 1, 1, 0);
    run("objects.world.shot.damageFactors = 'rock'");
    p->body->SetLinearVelocity(b2Vec2(20, 0));
    try {
        physics->step();
        FAIL() << "no exception";
    } catch (const lua::LuaException& e) {
        EXPECT_EQ(std::string(e.what()), std::string("Tried to get a Lua table from index 'rock', but type was ") +
                                             lua::LuaState::getTypeName(LUA_TNIL));
    }
    // A world left by an exception inside its step is not stepped again.
}
