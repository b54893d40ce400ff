/*
 * Checks the per-frame update that turns frame time into fixed physics steps. Each call to advance
 * adds scaled time to an accumulator, runs the steps that fit together with their script hooks,
 * then interpolates positions and angles and exports them to Lua. The tests feed it chosen frame
 * lengths and speed factors and count the steps. Others look at the work done around the steps:
 * movement flags, bounds, queued velocities and welds, removal timers, joint anchors, rolling
 * sounds, and errors leaving the update.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pemberlock/physics/tests/PhysicsFixture.h"

using Update = PhysicsFixture;

TEST_F(Update, FixedStepsWithTheSinglePrecisionAccumulator) {
    // 0.0666667 - 1/30 leaves just under 1/30 after the second frame.
    std::vector<int> counts;
    // The accumulator goes 0.05, one step, 0.0167 left; 0.0667, one step, just under 1/30 left;
    // 0.0833, two steps, 0.0167 left; 0.0667, one step. That makes five steps in four frames.
    for (int frame = 0; frame < 4; ++frame) {
        update->advance(0.05f);
        counts.push_back(update->lastStepCount);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 1}));
    EXPECT_EQ(steps(), 5);
    EXPECT_EQ(number("counts.apply"), 5);
    EXPECT_EQ(number("counts.remove"), 5);
    // This hook runs once per frame, while apply and remove above run once per step.
    EXPECT_EQ(number("counts.clear"), 4);
    EXPECT_FLOAT_EQ(number("lastDt"), 1.0f / 30);
}

TEST_F(Update, TenthOfASecondFramesRunTwoThenThreeSteps) {
    std::vector<int> counts;
    for (int frame = 0; frame < 4; ++frame) {
        update->advance(0.1f);
        counts.push_back(update->lastStepCount);
    }
    // Three single-precision steps do not quite fit into the first 0.1, so it runs two and keeps
    // almost a whole step. That remainder completes the third step of each later frame.
    EXPECT_EQ(counts, (std::vector<int>{2, 3, 3, 3}));
}

TEST_F(Update, SpeedFactorScalesTheFrameAndNonNumbersAreIgnored) {
    run("physicsSpeedFactor = 0");
    update->advance(0.1f);
    EXPECT_EQ(update->lastStepCount, 0);
    // A factor of 0 adds no time, yet the frame is still finished and the clear hook called.
    EXPECT_EQ(number("counts.clear"), 1);
    run("physicsSpeedFactor = 'fast'");
    update->advance(0.1f);
    // A string is ignored and the factor counts as 1, giving the same two steps as a first frame
    // of 0.1.
    EXPECT_EQ(update->lastStepCount, 2);
    run("physicsSpeedFactor = 2");
    update->advance(0.05f);
    // 0.05 x 2 adds 0.1 to the remainder of nearly one step, hence three steps and not two.
    EXPECT_EQ(update->lastStepCount, 3);
    physics->physicsEnabled = false;
    update->advance(0.1f);
    EXPECT_EQ(update->lastStepCount, 0);
    // Of the four frames, the one with physics disabled did not call the clear hook.
    EXPECT_EQ(number("counts.clear"), 3);
}

TEST_F(Update, AFrameRunsABoundedNumberOfStepsWhateverTheSpeedFactor) {
    physics->createCircle("ball", "", 0, 0, 0.5f, 1, 0, 0, true, 0);
    struct Case {
        const char* factor;
        int steps;  // in each of two frames of 0.1 s
    } cases[] = {
        {"1e9", PhysicsUpdate::MAX_STEPS_PER_FRAME},
        {"1/0", PhysicsUpdate::MAX_STEPS_PER_FRAME},
        {"-5", 0},     // holds the world still
        {"0/0", 3},    // not a number: the frame's own time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        run(std::string("physicsSpeedFactor = ") + c.factor);
        for (int frame = 0; frame < 2; ++frame) {
            update->advance(0.1f);
            // One step of slack either way, since the remainder of the frame before can shift a
            // step from one frame to the next.
            EXPECT_LE(std::abs(update->lastStepCount - c.steps), 1);
            // The dropped time is not owed to later frames.
            EXPECT_LE(update->physicsAccumulator, GamePhysics::STEP);
        }
        EXPECT_TRUE(std::isfinite(physics->find("ball")->y));
    }
    // Back to the normal speed at once.
    run("physicsSpeedFactor = 1");
    update->advance(0.1f);
    // 0.1 s is three steps, plus at most one from the remainder. More would mean that time from
    // the huge factors had been saved up.
    EXPECT_LE(update->lastStepCount, 4);
}

TEST_F(Update, AStopRequestEndsTheFramesSteps) {
    int asked = 0;
    // Asked before each step: the first two answers are false and the third is true, so two steps
    // run.
    update->stopRequested = [&asked] { return ++asked > 2; };
    run("physicsSpeedFactor = 1e9");
    update->advance(0.1f);
    EXPECT_EQ(update->lastStepCount, 2);
    EXPECT_EQ(number("counts.clear"), 1);  // the frame still ends as usual
}

TEST_F(Update, AnglesInterpolateAcrossPlusMinusPi) {
    GameObject* b = box("b", 0, 0, 1, 1);
    physics->getWorld()->SetGravity(b2Vec2(0, 0));
    struct Case {
        float previous, current, alpha, expected;
    } cases[] = {
        {3.1f, -3.1f, 0.5f, 3.1f + 0.5f * (2 * 3.1415927f - 6.2f) - 2 * 3.1415927f + 2 * 3.1415927f},
        {-3.1f, 3.1f, 0.5f, -3.1f - 0.5f * (2 * 3.1415927f - 6.2f)},
        {1.0f, 2.0f, 0.25f, 1.25f},
    };
    for (const Case& c : cases) {
        // Index 0 marks samples[0] as the current sample, which makes samples[1] the previous one.
        update->snapshotIndex = 0;
        b->samples[0] = GameObject::Sample{0, 0, c.current};
        b->samples[1] = GameObject::Sample{0, 0, c.previous};
        update->physicsAccumulator = c.alpha / 29.999998f - 1.0f / 30;  // the next frame adds 1/30
        physics->physicsEnabled = true;
        // With the factor at 0 the frames add no time, so no step runs to overwrite the hand-made
        // samples.
        run("physicsSpeedFactor = 0");
        b->body->SetAwake(true);
        update->advance(0);
        // The accumulator's share of a step is the blend weight: 0.5 needs about 0.0167 s. From
        // 3.1 to -3.1 the short way is 0.083 across pi, so halfway is about 3.1416, where a plain
        // average would give 0.
        update->physicsAccumulator = c.alpha / 29.999998f;
        update->advance(0);
        // Near +-pi either way round is the same drawn angle; through 0 it is not.
        const float d = std::remainder(b->angle - c.expected, 2 * 3.1415927f);
        EXPECT_NEAR(d, 0, 1e-4) << c.previous << " -> " << c.current << " gave " << b->angle;
        // The comparison multiplies 2.9 by 1 for the two rows that cross pi and by 0 for the plain
        // row, which then just needs a non-zero angle.
        EXPECT_GT(std::fabs(b->angle), 2.9f * (c.previous > 2 || c.previous < -2)) << "went through 0";
    }
}

TEST_F(Update, SamplesAndInterpolationFollowTheBody) {
    GameObject* b = box("b", 0, 0, 1, 1);
    for (int i = 0; i < 6; ++i) update->advance(1.0f / 60);
    // snapshotIndex names the newest sample and 1 minus it the one before. The body is falling and
    // y points down, so the newer y is the larger, and the drawn y lies between the two.
    const GameObject::Sample& c = b->samples[update->snapshotIndex];
    const GameObject::Sample& p = b->samples[1 - update->snapshotIndex];
    EXPECT_FLOAT_EQ(c.y, b->body->GetPosition().y);
    EXPECT_LT(p.y, c.y);
    EXPECT_GE(b->y, p.y);
    EXPECT_LE(b->y, c.y);
    EXPECT_TRUE(boolean("props.b ~= nil and props.b.sleeping == false and props.b.out == false"));
}

TEST_F(Update, MovementFlags) {
    update->advance(0.05f);
    EXPECT_FALSE(boolean("hasMovingObjects or hasAwakeObjects or hasMovingObjectsAboveTolerance"));

    box("ground", 0, 10, 40, 2, 0);
    // The box's lower face is at 8.8 and the ground's upper face at 9. The gap of 0.2 equals the
    // two polygon skins, so the box starts almost at rest.
    GameObject* b = box("b", 0, 8.3f, 1, 1);
    update->advance(0.05f);
    EXPECT_TRUE(boolean("hasAwakeObjects"));
    // Settled but not yet asleep: awake, not moving.
    bool checked = false;
    for (int i = 0; i < 40 && !checked; ++i) {
        update->advance(0.05f);
        const b2Vec2 v = b->body->GetLinearVelocity();
        // Looks for a frame in which the body is awake but slow: squared speed at most 0.0005 and
        // angular velocity at most 0.1.
        if (b->body->IsAwake() && v.x * v.x + v.y * v.y <= 0.0005f && b->body->GetAngularVelocity() <= 0.1f) {
            EXPECT_TRUE(boolean("hasAwakeObjects"));
            EXPECT_FALSE(boolean("hasMovingObjects or hasMovingObjectsAboveTolerance"));
            checked = true;
        }
    }
    // Without this check the test would pass even if no frame ever met the condition and the flags
    // were not looked at.
    EXPECT_TRUE(checked);
    for (int i = 0; i < 60; ++i) update->advance(0.05f);
    ASSERT_FALSE(b->body->IsAwake());
    EXPECT_FALSE(boolean("hasAwakeObjects or hasMovingObjects"));

    // A projectile with a pending timer counts as moving even asleep...
    physics->setColliderType("b", 3);
    run("objects.world.b.pinkTimer = 1; objects.world.b.definition = 'bird'");
    update->advance(0.05f);
    EXPECT_TRUE(boolean("hasMovingObjects"));
    // ...unless its definition is listed.
    run("objects.doNotConsiderAsMovingObjects = { bird = false }");
    update->advance(0.05f);
    // The entry's value is false and still exempts the bird, so it is the presence of the key that
    // counts.
    EXPECT_FALSE(boolean("hasMovingObjects"));
}

TEST_F(Update, OutOfBoundsAndLevelLimits) {
    physics->setLevelLimits(-10.7f, 30.2f);
    // The limits are cut towards zero; rounding down would have given -11.
    EXPECT_EQ(physics->levelLimitLeft, -10);
    EXPECT_EQ(physics->levelLimitRight, 30);
    box("left", -12, 0, 1, 1);
    box("inside", 0, 0, 1, 1);
    box("below", 0, 25, 1, 1);
    box("still", -50, 0, 1, 1, 0);
    update->advance(0.05f);
    EXPECT_TRUE(boolean("props.left.out and not props.inside.out and props.below.out"));
    // A static object gets no property update, although at x = -50 it lies far outside the limits.
    EXPECT_TRUE(boolean("props.still == nil"));
    RecordingLog log;
    physics->setLevelLimits(1e10f, 0);
    // 1e10 does not fit a 32-bit integer; such a call is refused and the earlier limit stays in
    // force.
    EXPECT_EQ(physics->levelLimitLeft, -10);
}

TEST_F(Update, PendingVelocityOfMovingObjectsIsAppliedAfterTheStep) {
    physics->getWorld()->SetGravity(b2Vec2(0, 0));
    // Made with the moving flag on, because the pending velocity is looked for on the objects in
    // movingObjects.
    GameObject* ball = physics->createCircle("ball", "", 0, 0, 0.5f, 1, 0, 0, true, 0);
    ball->pendingVelocity.Set(3, 0);
    ball->pendingVelocityFlag = true;
    update->advance(0.04f);
    EXPECT_FALSE(ball->pendingVelocityFlag);
    // Exact equality holds because the velocity is set after the step, with gravity off. The
    // object also stays in the moving list.
    EXPECT_EQ(ball->body->GetLinearVelocity(), b2Vec2(3, 0));
    EXPECT_EQ(physics->movingObjects.size(), 1u);
}

TEST_F(Update, RemovalTimerMarksTheObjectDead) {
    GameObject* b = box("b", 0, 0, 1, 1);
    b->removalPending = true;
    b->removalTimer = 0.1f;
    run("objects.world.b.strength = 5");
    update->advance(0.05f);
    // After one frame of 0.05 the timer of 0.1 is still running; the next two frames bring the
    // total to 0.15 and let it expire.
    EXPECT_TRUE(b->removalPending);
    update->advance(0.05f);
    update->advance(0.05f);
    EXPECT_FALSE(b->removalPending);
    // The strength drops from 5 to 0, and deadBlocks holds the same table as objects.world, not a
    // copy.
    EXPECT_TRUE(boolean("objects.world.b.strength == 0 and deadBlocks.b == objects.world.b"));
}

TEST_F(Update, ScriptErrorsLeaveTheUpdate) {
    run("function removeBlocks() error('boom') end");
    box("b", 0, 0, 1, 1);
    // An error raised in a script hook passes through advance to the caller as a LuaException.
    EXPECT_THROW(update->advance(0.05f), lua::LuaException);
    physics->find("b")->setGravityEnabled(false);  // its forces read its table
    run("function removeBlocks() end; objects.world.b = 5");
    // Written as a try block and not EXPECT_THROW because the message of the exception is checked
    // too.
    try {
        update->advance(0.05f);
        FAIL() << "a world entry that is not a table must fail the update";
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("Tried to get a Lua table from index"), std::string::npos) << e.what();
    }
}

TEST_F(Update, GlueWeldsAfterTheStepAndReplacesRecordedJoints) {
    GameObject* a = box("a", 0, 0, 1, 1);
    GameObject* b = box("b", 1, 0, 1, 1);
    GameObject* c = box("c", 3, 0, 1, 1);
    b2DistanceJointDef def;
    def.Initialize(b->body, c->body, b->body->GetPosition(), c->body->GetPosition());
    b2Joint* old = physics->getWorld()->CreateJoint(&def);
    // The rope ties b to c, while the glue queued below joins a and b. Sharing just b is enough
    // for the rope to be replaced.
    physics->jointRecords.push_back(JointRecord{"rope", "b", "c", old, 0});
    run("objects.joints.rope = { x1 = 0 }");
    physics->pendingGlueWelds.emplace_back(a->body, b->body);
    update->advance(0.04f);
    EXPECT_TRUE(physics->pendingGlueWelds.empty());
    EXPECT_TRUE(physics->jointRecords.empty());
    EXPECT_TRUE(boolean("objects.joints.rope == nil"));
    ASSERT_NE(b->body->GetJointList(), nullptr);
    EXPECT_EQ(b->body->GetJointList()->joint->GetType(), e_weldJoint);
    // With no second entry in b's joint list, the old distance joint is gone from the world and
    // not merely from the records.
    EXPECT_EQ(b->body->GetJointList()->next, nullptr);
}

TEST_F(Update, JointAnchorsAreExported) {
    GameObject* a = box("a", 0, 0, 1, 1, 0);
    GameObject* b = box("b", 2, 0, 1, 1);
    b2RevoluteJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(1, 0));
    physics->jointRecords.push_back(JointRecord{"hinge", "a", "b", physics->getWorld()->CreateJoint(&def), 0});
    // The two records differ in name and in their last field: with 0 the anchors are written to
    // Lua, with 2 the table keeps its x1 of 7.
    physics->jointRecords.push_back(JointRecord{"fixed", "a", "b", physics->getWorld()->CreateJoint(&def), 2});
    run("objects.joints.hinge = {}; objects.joints.fixed = { x1 = 7 }");
    update->advance(0.04f);
    // The hinge was set at x = 1. The tolerance leaves room for the solver, since b swings under
    // gravity during the step.
    EXPECT_NEAR(number("objects.joints.hinge.x1"), 1, 0.05f);
    EXPECT_NEAR(number("objects.joints.hinge.x2"), 1, 0.05f);
    EXPECT_FLOAT_EQ(number("objects.joints.fixed.x1"), 7);
}

TEST_F(Update, RollingSoundVolumesFromCircles) {
    box("ground", 0, 10, 100, 2, 0);
    // The ball's lowest point is at 8.5 + 0.5 = 9, level with the ground's upper face, so the two
    // are in contact from the first step.
    GameObject* ball = physics->createCircle("ball", "", 0, 8.5f, 0.5f, 10, 1, 0, false, 0);
    ball->rollingSound = "roll";
    ball->body->SetAngularVelocity(40);
    ball->body->SetLinearVelocity(b2Vec2(20, 0));
    update->advance(0.04f);
    ASSERT_EQ(update->rollingSoundVolumes.count("roll"), 1u);
    // Read after the update, because friction and the solver may have changed the spin from the 40
    // set above.
    const float w = std::fabs(ball->body->GetAngularVelocity());
    // The product is spin x radius x 0.0025 x mass, capped at 1. The mass is 10 x pi x 0.25, about
    // 7.85, so a spin of 40 would give about 0.39.
    EXPECT_FLOAT_EQ(update->rollingSoundVolumes["roll"],
                    std::min(1.0f, w * 0.5f * 0.0025f * ball->body->GetMass()));
}

TEST_F(Update, TypeFivePhaseTurnsWithTheFrame) {
    GameObject* b = box("b", 0, 0, 1, 1);
    physics->setColliderType("b", 5);
    b->passThroughAngle = 6.2f;
    b->passThroughCountdown = 0.05f;
    update->advance(0.1f);
    // A frame of 0.1 s turns the angle by 0.12, and 6.32 wraps past a full turn to about 0.037.
    EXPECT_NEAR(b->passThroughAngle, std::fmod(6.2f + 0.12f, 2 * 3.1415927f), 1e-5);
    EXPECT_NEAR(b->passThroughCountdown, -0.05f, 1e-6);
    update->advance(0.1f);
    // The countdown went from 0.05 to -0.05 in the first frame and stops there, as it is not
    // lowered further once below zero.
    EXPECT_NEAR(b->passThroughCountdown, -0.05f, 1e-6);
}
