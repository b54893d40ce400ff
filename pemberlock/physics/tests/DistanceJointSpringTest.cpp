#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

#include <box2d/box2d.h>

#include "pemberlock/physics/DistanceJointSpring.h"
#include "pemberlock/physics/GamePhysics.h"

namespace {

// A body of 1 kg on a joint of rest length 1.5 from a static anchor,
// released 0.5 beyond it without gravity; the game's fixed step.
class Spring : public ::testing::Test {
protected:
    Spring() : world(b2Vec2(0, 0)) {
        b2BodyDef anchorDef;
        anchor = world.CreateBody(&anchorDef);
        b2BodyDef bobDef;
        bobDef.type = b2_dynamicBody;
        bobDef.position.Set(0, 2);
        bob = world.CreateBody(&bobDef);
        b2CircleShape shape;
        shape.m_radius = 0.25f;
        bob->CreateFixture(&shape, 1.0f / (b2_pi * 0.25f * 0.25f));
        def.Initialize(anchor, bob, anchor->GetPosition(), bob->GetPosition());
        // Initialize holds the joint at the bodies' distance: the rest length is shorter.
        def.length = def.minLength = def.maxLength = 1.5f;
    }

    // Sign changes of the stretch over one second at step h, and the
    // stretch at the end.
    int crossingsInOneSecond(float h) {
        int crossings = 0;
        float last = stretch();
        const int steps = static_cast<int>(std::lround(1 / h));
        for (int i = 0; i < steps; ++i) {
            world.Step(h, GamePhysics::VELOCITY_ITERATIONS, GamePhysics::POSITION_ITERATIONS);
            const float s = stretch();
            if ((s > 0) != (last > 0)) ++crossings;
            last = s;
        }
        return crossings;
    }

    float stretch() const { return (bob->GetPosition() - anchor->GetPosition()).Length() - 1.5f; }

    b2World world;
    b2Body* anchor;
    b2Body* bob;
    b2DistanceJointDef def;
};

}  // namespace

TEST_F(Spring, FrequencyBecomesStiffnessAndOpenLimits) {
    ASSERT_NEAR(bob->GetMass(), 1.0f, 1e-5);
    DistanceJointSpring::apply(def, 4.0f, 0.5f);
    const float omega = 2 * b2_pi * 4.0f;
    EXPECT_NEAR(def.stiffness, omega * omega, 1e-2);  // the dynamic body's mass alone
    EXPECT_NEAR(def.damping, 2 * 0.5f * omega, 1e-4);
    EXPECT_EQ(def.minLength, 0);
    EXPECT_EQ(def.maxLength, FLT_MAX);

    // A frequency of 0, or one that is no number above 0, keeps the joint rigid.
    for (float f : {0.0f, -1.0f, NAN, INFINITY}) {
        DistanceJointSpring::apply(def, f, 0.5f);
        EXPECT_EQ(def.stiffness, 0) << f;
        EXPECT_EQ(def.minLength, def.length) << f;
        EXPECT_EQ(def.maxLength, def.length) << f;
    }
}

// Undamped at 4 Hz the body swings through the rest length eight times a
// second (on a fine step; the game's 1/30 s step is too coarse to show a
// 4 Hz swing, and its implicit spring damps it). A joint made by Initialize
// alone (equal limits) holds its length rigidly and never swings.
TEST_F(Spring, UndampedSpringsSwingAtTheirFrequency) {
    for (float hz : {2.0f, 4.0f}) {
        SCOPED_TRACE(hz);
        bob->SetTransform(b2Vec2(0, 2), 0);
        bob->SetLinearVelocity(b2Vec2(0, 0));
        b2DistanceJointDef d = def;
        DistanceJointSpring::apply(d, hz, 0.0f);
        b2Joint* joint = world.CreateJoint(&d);
        const int crossings = crossingsInOneSecond(1.0f / 480);
        EXPECT_GE(crossings, 2 * hz - 1);
        EXPECT_LE(crossings, 2 * hz + 1);
        world.DestroyJoint(joint);
    }
}

TEST_F(Spring, InitializeAloneIsRigid) {
    world.CreateJoint(&def);
    crossingsInOneSecond(GamePhysics::STEP);
    EXPECT_NEAR(stretch(), 0, 1e-3);
    const float before = stretch();
    EXPECT_EQ(crossingsInOneSecond(GamePhysics::STEP), 0);
    EXPECT_NEAR(stretch(), before, 1e-4);
}

// Hanging under the game's gravity at the game's step, the default spring
// (4 Hz, 0.5) settles where it carries the weight: stretch = m g / k; a
// rigid joint does not stretch.
TEST_F(Spring, HangingUnderGravityStretchesByWeightOverStiffness) {
    world.SetGravity(b2Vec2(0, 20));
    struct Case {
        float frequency;
        float expected;
    } cases[] = {{4.0f, 20 / ((2 * b2_pi * 4.0f) * (2 * b2_pi * 4.0f))}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        bob->SetTransform(b2Vec2(0, 1.5f), 0);
        bob->SetLinearVelocity(b2Vec2(0, 0));
        b2DistanceJointDef d = def;
        DistanceJointSpring::apply(d, c.frequency, 0.5f);
        b2Joint* joint = world.CreateJoint(&d);
        for (int i = 0; i < 3; ++i) crossingsInOneSecond(GamePhysics::STEP);
        EXPECT_NEAR(stretch(), c.expected, 0.05f * c.expected + 1e-3f);
        world.DestroyJoint(joint);
    }
}
// Changing an existing joint between spring and rigid moves both limits in
// the order Box2D's clamping needs.
TEST_F(Spring, AnExistingJointChangesBetweenSpringAndRigid) {
    auto* joint = static_cast<b2DistanceJoint*>(world.CreateJoint(&def));
    EXPECT_EQ(joint->GetMinLength(), joint->GetMaxLength());
    DistanceJointSpring::apply(*joint, 2.0f, 0.1f);
    const float omega = 2 * b2_pi * 2.0f;
    EXPECT_NEAR(joint->GetStiffness(), omega * omega, 1e-2);
    EXPECT_NEAR(joint->GetDamping(), 2 * 0.1f * omega, 1e-4);
    EXPECT_LE(joint->GetMinLength(), b2_linearSlop);
    EXPECT_EQ(joint->GetMaxLength(), FLT_MAX);
    DistanceJointSpring::apply(*joint, 0.0f, 0.1f);
    EXPECT_EQ(joint->GetStiffness(), 0);
    EXPECT_FLOAT_EQ(joint->GetMinLength(), 1.5f);
    EXPECT_FLOAT_EQ(joint->GetMaxLength(), 1.5f);
}
