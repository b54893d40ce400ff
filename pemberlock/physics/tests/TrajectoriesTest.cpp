/*
 * Checks trajectory dots, puffs and joint breaking against known numbers. The first test drives a
 * Trajectories object directly; the other two use the physics fixture, where a script sets up the
 * projectiles or joints and the results are read back from the dot lists or from Lua. They pin
 * down limits a change could easily shift: which list a number selects, how far apart dots lie,
 * and when a force is enough to break a joint.
 */
#include <gtest/gtest.h>

#include "pemberlock/physics/tests/PhysicsFixture.h"

TEST(Trajectories, SwitchingAndLists) {
    Trajectories t;
    const std::vector<std::string> trail{"TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3", "PROJECTILE_SPECIAL"};
    EXPECT_EQ(t.sprites[0], trail);
    EXPECT_TRUE(t.sprites[1].empty());
    EXPECT_TRUE(t.addDot(1, 1, 2));
    // The lists are split into two banks of three. startNew switches currentTrajectory between 0
    // and 3, and a list number n from 1 to 3 lands at currentTrajectory + n - 1, so puff 3 of the
    // second shot is puffs[5].
    t.startNew();
    EXPECT_EQ(t.currentTrajectory, 3);
    EXPECT_EQ(t.sprites[1], trail);
    EXPECT_TRUE(t.addDot(1, 5, 6));
    EXPECT_TRUE(t.addPuff(3, 7, 8));
    EXPECT_EQ(t.dots[3].size(), 1u);
    EXPECT_EQ(t.puffs[5].size(), 1u);
    EXPECT_EQ(t.dots[0].size(), 1u);  // the previous shot keeps its dots
    t.startNew();
    EXPECT_EQ(t.currentTrajectory, 0);
    // Coming back to a bank empties its old dots; the other bank stays.
    EXPECT_TRUE(t.dots[0].empty());
    EXPECT_EQ(t.dots[3].size(), 1u);
    RecordingLog log;
    // Numbers outside 1 to 3 are refused, NaN and a value too large for an int included.
    for (float n : {0.0f, 4.0f, -1.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(t.addDot(n, 0, 0)) << n;
        EXPECT_FALSE(t.addPuff(n, 0, 0)) << n;
    }
    // Fractions are cut off, not rounded: 3.9 selects list 3, which is dots[2].
    EXPECT_TRUE(t.addDot(3.9f, 0, 0));
    EXPECT_EQ(t.dots[2].size(), 1u);
    EXPECT_TRUE(log.contains("Trajectory list"));
}

using TrajectoryRecording = PhysicsFixture;

TEST_F(TrajectoryRecording, FlyingProjectilesLeaveDotsEveryThirtyPixels) {
    // Without gravity the paths stay straight and the speed constant.
    physics->getWorld()->SetGravity(b2Vec2(0, 0));
    GameObject* bird = circle("bird", 0, 0, 0.5f);
    GameObject* other = circle("other", 0, 5, 0.5f);
    circle("quiet", 0, 10, 0.5f);
    bird->body->SetLinearVelocity(b2Vec2(30, 0));
    other->body->SetLinearVelocity(b2Vec2(30, 0));
    physics->find("quiet")->body->SetLinearVelocity(b2Vec2(30, 0));
    run("flyingProjectile = objects.world.bird; otherProjectiles = { 'other', 'quiet' }; "
        "objects.world.quiet.recordTrajectory = false");
    for (int i = 0; i < 30; ++i) update->advance(1.0f / 30);
    // 30 units a second is 600 pixels: a dot more than sqrt(1000) pixels on.
    // The bird starts where its last dot is taken to be (0, 0); the other
    // 100 pixels away from it, so it gets one dot more.
    EXPECT_GE(trajectories.dots[0].size(), 12u);
    // Each step covers 20 pixels, so the limit of about 31.6 is passed every second step: 600 / 40
    // gives about 15 dots, well within 12 to 20.
    EXPECT_LE(trajectories.dots[0].size(), 20u);
    EXPECT_EQ(trajectories.dots[1].size(), trajectories.dots[0].size() + 1);
    EXPECT_TRUE(trajectories.dots[2].empty());
    for (size_t i = 1; i < trajectories.dots[0].size(); ++i) {
        EXPECT_GT(b2Distance(trajectories.dots[0][i], trajectories.dots[0][i - 1]), std::sqrt(1000.0f));
    }
    EXPECT_FLOAT_EQ(number("objects.world.bird.lastTrajectoryX"), trajectories.dots[0].back().x);
}

TEST_F(TrajectoryRecording, BreakableJointsAskTheScripts) {
    box("a", 0, 0, 1, 1);
    box("b", 2, 0, 1, 1);
    physics->jointRecords.push_back(JointRecord{"j1", "a", "b", nullptr, 0});
    physics->jointRecords.push_back(JointRecord{"j2", "b", "a", nullptr, 0});
    physics->jointRecords.push_back(JointRecord{"j3", "a", "b", nullptr, 0});
    physics->jointRecords.push_back(JointRecord{"j4", "x", "y", nullptr, 0});
    run(R"(
        objects.joints = { j1 = { breakable = true, breakForce = 10 },
                           j2 = { breakable = true, breakForce = 5 },
                           j3 = { breakable = 1, breakForce = 0 },
                           j4 = { breakable = true, breakForce = 0 } }
        broken = {}
        function destroyJointDeferred(name) _G.table.insert(broken, name) end
    )");
    // j1 holds because the force must exceed breakForce, and 10 does not exceed 10. j3 is left out
    // since breakable is 1 and not true, j4 since it does not touch "a".
    physics->destroyBreakableJoints("a", 10);
    EXPECT_TRUE(boolean("#broken == 1 and broken[1] == 'j2'"));
    // j2 is reported again because the script function only notes the name and destroys nothing.
    physics->destroyBreakableJoints("b", 10.5f);
    EXPECT_TRUE(boolean("#broken == 3 and broken[2] == 'j1' and broken[3] == 'j2'"));
}
