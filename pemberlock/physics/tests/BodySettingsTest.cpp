/*
 * Checks the calls that change a body: rotation, position, impulses, forces, velocities, damping
 * and filter bits. A body's state lives in several places, the Box2D body, the GameObject with its
 * samples and the scripts' objects.world table, so the tests set a value once and compare the
 * copies. The last two tests cover changes asked for while the world steps or its objects are
 * walked, which are queued and run afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "pemberlock/physics/tests/PhysicsFixture.h"

using BodySettings = PhysicsFixture;

TEST_F(BodySettings, RotationReducesIntoOneTurn) {
    const float pi = 3.1415927f;
    struct Case {
        // The result lies from 0 up to, but not including, a full turn: 7 becomes 7 - 6.2832 =
        // 0.7168. The last case is the tricky one, as -1e-8 plus a full turn rounds to the full
        // turn itself in float and has to end as 0.
        float given, stored;
    } cases[] = {{-pi / 2, 3 * pi / 2}, {2 * pi, 0}, {0, 0}, {7, 7 - 2 * pi}, {-2 * pi, 0}, {-1e-8f, 0}};
    GameObject* b = box("b", 1, 2, 1, 1);
    for (const Case& c : cases) {
        physics->setRotation("b", c.given);
        EXPECT_NEAR(b->angle, c.stored, 1e-5) << c.given;
        EXPECT_GE(b->angle, 0);
        EXPECT_LT(b->angle, 2 * pi);
        EXPECT_FLOAT_EQ(b->body->GetAngle(), b->angle);
        EXPECT_FLOAT_EQ(number("objects.world.b.angle"), b->angle);
        EXPECT_FLOAT_EQ(b->samples[0].angle, b->angle);
        EXPECT_FLOAT_EQ(b->samples[1].angle, b->angle);
        // Box2D sets position and angle in one call, so a rotation must pass the old position
        // along.
        EXPECT_FLOAT_EQ(b->body->GetPosition().x, 1);
    }
}

TEST_F(BodySettings, PositionMovesBodyTableAndSamples) {
    GameObject* b = box("b", 1, 2, 1, 1);
    // Turned first, so that the angle check below shows that a move keeps the rotation.
    physics->setRotation("b", 1);
    physics->setPosition("b", -3, 4);
    EXPECT_EQ(b->body->GetPosition(), b2Vec2(-3, 4));
    EXPECT_FLOAT_EQ(b->body->GetAngle(), 1);
    EXPECT_FLOAT_EQ(number("objects.world.b.x"), -3);
    EXPECT_FLOAT_EQ(number("objects.world.b.y"), 4);
    for (const GameObject::Sample& s : b->samples) {
        EXPECT_FLOAT_EQ(s.x, -3);
        EXPECT_FLOAT_EQ(s.y, 4);
    }
    // An unknown name is ignored and does not create an object.
    physics->setPosition("nobody", 1, 1);
    EXPECT_EQ(physics->find("nobody"), nullptr);
    EXPECT_EQ(physics->gameObjects.size(), 1u);
}

TEST_F(BodySettings, ImpulseAtTheOriginTurnsABodyWithAnOffCentreMass) {
    // A triangle's centre of mass is not its origin.
    GameObject* t = physics->createPolygon("t", "", 0, 0, {{0, 0}, {3, 0}, {0, 3}}, 1, 0, 0, true, 0);
    physics->getWorld()->SetGravity(b2Vec2(0, 0));
    // Without a point the impulse acts at the body's origin. The triangle's centre of mass is (1,
    // 1), so the turning part is (0 - 1) * 10 - (0 - 1) * 0 = -10.
    physics->applyImpulse("t", 0, 10);
    EXPECT_GT(t->body->GetLinearVelocity().y, 0);
    EXPECT_NE(t->body->GetAngularVelocity(), 0);
    GameObject* b = box("b", 10, 0, 1, 1);
    physics->applyImpulse("b", 0, 10);
    EXPECT_FLOAT_EQ(b->body->GetAngularVelocity(), 0);
    // (px - cx) * iy - (py - cy) * ix, with y growing downwards.
    physics->applyImpulse("b", 0, 10, 10.5f, 0);
    EXPECT_GT(b->body->GetAngularVelocity(), 0);
}

TEST_F(BodySettings, ForcesSkipStaticBodiesAndWakeDynamicOnes) {
    GameObject* ground = box("g", 0, 10, 10, 1, 0);
    physics->applyForce("g", 100, 0, 0, 10);
    physics->applyTorque("g", 5);
    physics->applyImpulse("g", 1, 1);
    // A static body must neither move nor be woken by the three calls.
    EXPECT_FALSE(ground->body->IsAwake());
    EXPECT_EQ(ground->body->GetLinearVelocity(), b2Vec2(0, 0));

    GameObject* b = box("b", 0, 0, 1, 1);
    b->body->SetAwake(false);
    physics->applyForce("b", 30, 0, 0.5f, 0);
    EXPECT_TRUE(b->body->IsAwake());
    // A force becomes velocity only during a step, whereas an impulse changes the velocity at
    // once.
    stepWorld(1);
    EXPECT_GT(b->body->GetLinearVelocity().x, 0);
    physics->setVelocity("g", 5, 5);
    EXPECT_EQ(ground->body->GetLinearVelocity(), b2Vec2(0, 0));
}

TEST_F(BodySettings, VelocityOfAKinematicBodyWakesIt) {
    // Box2D 2.4 wakes a body given a non-zero velocity; the game's older
    // engine left it asleep.
    GameObject* k = box("k", 0, 0, 1, 1);
    k->body->SetType(b2_kinematicBody);
    // SetType wakes the body, so it has to be put to sleep after that call.
    k->body->SetAwake(false);
    physics->setVelocity("k", 2, 0);
    EXPECT_EQ(k->body->GetLinearVelocity(), b2Vec2(2, 0));
    EXPECT_TRUE(k->body->IsAwake());
    physics->setAngularVelocity("k", 3);
    EXPECT_FLOAT_EQ(k->body->GetAngularVelocity(), 3);
}

// A NaN or infinity from a script never reaches the body: each call is
// refused with a warning and the world keeps stepping with finite numbers.
TEST_F(BodySettings, ValuesThatAreNoFiniteNumbersAreRefused) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        // The name the warning is expected to use, which for applyForce is applyForceNative.
        const char* function;
        std::function<void(GamePhysics&)> call;
    } cases[] = {
        {"applyImpulse", [=](GamePhysics& p) { p.applyImpulse("b", nan, 1); }},
        {"applyImpulse", [=](GamePhysics& p) { p.applyImpulse("b", 1, 1, 0, inf); }},
        {"applyForceNative", [=](GamePhysics& p) { p.applyForce("b", 1, -inf, 0, 0); }},
        {"applyTorque", [=](GamePhysics& p) { p.applyTorque("b", nan); }},
        {"setVelocity", [=](GamePhysics& p) { p.setVelocity("b", inf, 0); }},
        {"setAngularVelocity", [=](GamePhysics& p) { p.setAngularVelocity("b", nan); }},
        {"setLinearDamping", [=](GamePhysics& p) { p.setLinearDamping("b", nan); }},
        {"setAngularDamping", [=](GamePhysics& p) { p.setAngularDamping("b", inf); }},
    };
    // One body serves all the cases, so a bad value that got through would also spoil the checks
    // of the cases after it.
    GameObject* b = box("b", 0, 0, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // A fresh log for each case: two cases share the name applyImpulse, and the first one's
        // warning must not pass for the second's.
        RecordingLog log;
        c.call(*physics);
        EXPECT_TRUE(log.contains(std::string(c.function) + " of b got a value that is not a finite number"));
        stepWorld(1);
        EXPECT_TRUE(b->body->GetPosition().IsValid());
        EXPECT_TRUE(b->body->GetLinearVelocity().IsValid());
        EXPECT_TRUE(std::isfinite(b->body->GetAngularVelocity()));
        EXPECT_TRUE(std::isfinite(b->body->GetLinearDamping()));
        // The damping the body was created with, which the refused infinity must leave as it was.
        EXPECT_FLOAT_EQ(b->body->GetAngularDamping(), 1.0f);
    }
}

TEST_F(BodySettings, DampingOfUnknownNamesIsLogged) {
    RecordingLog log;
    physics->setLinearDamping("ghost", 1);
    physics->setAngularDamping("ghost", 1);
    // The two setters word their message for an unknown name differently.
    EXPECT_TRUE(log.contains("Body name : ghost"));
    EXPECT_TRUE(log.contains("Body ghost not found in GameLua::setAngularDamping"));
    GameObject* b = box("b", 0, 0, 1, 1);
    physics->setLinearDamping("b", 0.25f);
    physics->setAngularDamping("b", 3);
    EXPECT_FLOAT_EQ(b->body->GetLinearDamping(), 0.25f);
    EXPECT_FLOAT_EQ(b->body->GetAngularDamping(), 3);
}

TEST_F(BodySettings, FilterBitsReplaceOneFieldAndRefilter) {
    box("ground", 0, 10.5f, 40, 1, 0);
    GameObject* ball = circle("ball", 0, 8, 0.5f);
    // With an empty mask the ball meets nothing. Resting on the ground its centre would be near
    // 9.5, so a y above 10.5 means that it fell through.
    ball->setFilterMask(0);
    EXPECT_EQ(ball->body->GetFixtureList()->GetFilterData().categoryBits, 1);
    stepWorld(60);
    EXPECT_GT(ball->body->GetPosition().y, 10.5f);
    // The cast keeps the low 16 bits, 65537 - 65536 = 1, and the mask set before has to survive
    // the change of category.
    ball->setFilterCategory(static_cast<uint16_t>(65537));
    EXPECT_EQ(ball->body->GetFixtureList()->GetFilterData().categoryBits, 1);
    EXPECT_EQ(ball->body->GetFixtureList()->GetFilterData().maskBits, 0);
}

// Scripts called from a contact callback run while the world is locked.
// Creating, resizing or moving a body there waits until the step is done,
// where Box2D would have crashed or silently done nothing.
TEST_F(BodySettings, WorldChangesFromContactCallbacksWaitForTheEndOfTheStep) {
    box("ground", 0, 10.5f, 40, 1, 0);
    // The ball starts 0.3 above the ground's top at y = 10, so the contact begins within a few
    // steps, inside the step and not before it.
    circle("ball", 0, 9.2f, 0.5f);
    box("mover", 20, 0, 1, 1, 0);
    bool sawLock = false;
    handlers.onCall = [&](b2Contact*) {
        // The changes are asked for only once, at the first contact; the flag also ends the loop
        // below.
        if (sawLock) return;
        sawLock = physics->isLocked();
        // There is no body to return yet, so the answer is null, while resizeCircle already
        // answers true for a change that is still to come.
        EXPECT_EQ(physics->createBox("spawned", "", 5, 0, 1, 1, 1, 0, 0, true, 0), nullptr);
        EXPECT_TRUE(physics->resizeCircle("ball", 0.25f));
        physics->setPosition("mover", 25, 1);
        physics->setRotation("mover", 1);
        EXPECT_EQ(physics->find("spawned"), nullptr);
        EXPECT_FLOAT_EQ(physics->find("mover")->x, 20);
    };
    // Stops right after the step with the first contact, so the checks below see the queued
    // changes without a further step.
    for (int i = 0; i < 30 && !sawLock; ++i) physics->step();
    ASSERT_TRUE(sawLock);
    GameObject* spawned = physics->find("spawned");
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->body->GetType(), b2_dynamicBody);
    EXPECT_FLOAT_EQ(number("objects.world.spawned.x"), 5);
    EXPECT_FLOAT_EQ(physics->find("ball")->body->GetFixtureList()->GetShape()->m_radius, 0.25f);
    EXPECT_EQ(physics->find("mover")->body->GetPosition(), b2Vec2(25, 1));
    // Position and rotation were queued as two calls, and neither may undo the other.
    EXPECT_FLOAT_EQ(physics->find("mover")->body->GetAngle(), 1);
    EXPECT_FLOAT_EQ(physics->find("mover")->x, 25);
}

TEST_F(BodySettings, RemovalsWaitForTheWalkOverObjects) {
    box("a", 0, 0, 1, 1);
    std::vector<std::string> order;
    {
        // The walk lasts as long as this object; the end of its scope runs what was queued, before
        // "after" is added.
        ObjectWalk walk(*physics);
        physics->runWhenSafe([&] { order.push_back("removed"); });
        order.push_back("walking");
        EXPECT_TRUE(physics->isWalkingObjects());
    }
    order.push_back("after");
    EXPECT_EQ(order, (std::vector<std::string>{"walking", "removed", "after"}));
    // With no walk and no step under way the function runs before runWhenSafe returns.
    physics->runWhenSafe([&] { order.push_back("now"); });
    EXPECT_EQ(order.back(), "now");
}
