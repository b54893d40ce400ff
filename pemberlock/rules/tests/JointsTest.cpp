/*
 * Checks that a joint described by a Lua table ends up the same in two places: the Box2D joint and
 * its record under objects.joints. The tests create joints through the rules, look them up by name
 * in the physics records and compare both sides, including the defaults filled in for fields the
 * table leaves out. Later tests change parameters, reverse motors at their limits, list and
 * destroy joints, and feed in tables that must be refused. The last one asks for a joint from
 * inside a contact handler, where the creation has to wait for the end of the step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pemberlock/physics/GameObject.h"
#include "pemberlock/rules/tests/RulesFixture.h"

namespace {

constexpr float PI = 3.1415927f;

}  // namespace

class JointsTest : public RulesFixture {
protected:
    // The table goes through the Lua global __t, which the next call overwrites. The anchors are
    // two points, x1, y1, x2, y2, passed beside the table.
    void create(const std::string& table, std::optional<std::array<float, 4>> anchors = std::nullopt) {
        run("__t = " + table);
        rules->getJoints().createJoint(env->get<lua::LuaTable>("__t"), anchors);
    }
    // The table names an existing joint and holds only the fields to change.
    void set(const std::string& table) {
        run("__t = " + table);
        rules->getJoints().setJointParameters(env->get<lua::LuaTable>("__t"));
    }
    // Null if no record has the name. The callers cast the result without a check of its type, so
    // the name must belong to a joint of the type they expect.
    b2Joint* joint(const std::string& name) {
        for (const JointRecord& r : physics->jointRecords) {
            if (r.name == name) return r.joint;
        }
        return nullptr;
    }
    // The centres are 5 apart (3, 4, 5), which the distance tests rely on. The first body is
    // static, the second can move.
    void pair() {
        box("a", 0, 0, 1, 1, 0);
        box("b", 3, 4, 1, 1, 1);
    }
};

// A hinge starts with motor and limit off, yet the limit range of 0 to PI and the torque are
// already set, so switching either on later needs no further values. The record must show the
// defaults as well, although the table gave none.
TEST_F(JointsTest, RevoluteDefaults) {
    pair();
    create("{ type = 3, name = 'hinge', end1 = 'a', end2 = 'b' }");
    auto* j = static_cast<b2RevoluteJoint*>(joint("hinge"));
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->GetType(), e_revoluteJoint);
    EXPECT_FALSE(j->IsMotorEnabled());
    EXPECT_FALSE(j->IsLimitEnabled());
    EXPECT_FLOAT_EQ(j->GetLowerLimit(), 0);
    EXPECT_FLOAT_EQ(j->GetUpperLimit(), PI);
    EXPECT_FLOAT_EQ(j->GetMaxMotorTorque(), 10000);
    EXPECT_FALSE(j->GetCollideConnected());
    EXPECT_TRUE(boolean("objects.joints.hinge.motor == false and objects.joints.hinge.limit == false"));
    EXPECT_TRUE(boolean("objects.joints.hinge.backAndForth == false"));
    EXPECT_FLOAT_EQ(number("objects.joints.hinge.upperLimit"), PI);
    EXPECT_EQ(number("objects.joints.hinge.maxTorque"), 10000);
    EXPECT_TRUE(boolean("objects.joints.hinge.end1 == 'a' and objects.joints.hinge.type == 3"));
}

// Unlike the hinge, a slide starts with motor and limit on, a range of 0 to 5 and backAndForth
// set. Box2D gets the axis (0, 2) as (0, 1), while the record keeps the 2 it was given.
TEST_F(JointsTest, PrismaticDefaults) {
    pair();
    create("{ type = 4, name = 'slide', end1 = 'a', end2 = 'b', x1 = 0, y1 = 0, worldAxisX = 0, worldAxisY = 2 }");
    auto* j = static_cast<b2PrismaticJoint*>(joint("slide"));
    ASSERT_NE(j, nullptr);
    EXPECT_TRUE(j->IsMotorEnabled());
    EXPECT_TRUE(j->IsLimitEnabled());
    EXPECT_FLOAT_EQ(j->GetLowerLimit(), 0);
    EXPECT_FLOAT_EQ(j->GetUpperLimit(), 5);
    EXPECT_FLOAT_EQ(j->GetMotorSpeed(), 0);
    EXPECT_FLOAT_EQ(j->GetMaxMotorForce(), 10000);
    EXPECT_NEAR(j->GetLocalAxisA().y, 1, 1e-6);  // normalised
    EXPECT_TRUE(boolean("objects.joints.slide.backAndForth == true and objects.joints.slide.motor == true"));
    EXPECT_EQ(number("objects.joints.slide.worldAxisY"), 2);
}

// coordType is rounded: 1.4 counts as 1 and 1.5 as 2. With 0 the anchors are the centres, length
// 5. With 1 they are the world points passed in, 3 apart. With 2 they are local points from the
// table, so (0.5, 0) to (3, 4) gives the root of 2.5 * 2.5 + 4 * 4, about 4.72, and the record
// holds the local values. An unknown 7 also uses the centres but has length 1.
TEST_F(JointsTest, DistanceAnchorModes) {
    struct Case {
        float coordType;
        float length;
        b2Vec2 localA, localB;
        b2Vec2 record1, record2;
    } cases[] = {
        {0, 5, {0, 0}, {0, 0}, {0, 0}, {3, 4}},
        {1.4f, 3, {1, 0}, {1, 0}, {1, 0}, {4, 0}},  // as 1: world points (1, 0) and (4, 0), rotation not applied
        {1.5f, std::sqrt(2.5f * 2.5f + 4 * 4.0f), {0.5f, 0}, {0, 0}, {0.5f, 0}, {0, 0}},  // as 2: local anchors
        {7, 1, {0, 0}, {0, 0}, {0, 0}, {3, 4}},
    };
    pair();
    // Turned so that mode 1 shows whether rotation is used: (4, 0) - (3, 4) = (1, -4) has the
    // expected x of 1, whereas turning it into the body's frame would give -4.
    physics->setRotation("b", PI / 2);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coordType);
        const std::string name = "d" + std::to_string(n++);
        create("{ type = 1, name = '" + name + "', end1 = 'a', end2 = 'b', coordType = " + std::to_string(c.coordType) +
                   ", x1 = 0.5, y1 = 0 }",
               std::array<float, 4>{1, 0, 4, 0});
        auto* j = static_cast<b2DistanceJoint*>(joint(name));
        ASSERT_NE(j, nullptr);
        EXPECT_NEAR(j->GetLength(), c.length, 1e-4);
        EXPECT_NEAR(j->GetLocalAnchorA().x, c.localA.x, 1e-5);
        EXPECT_NEAR(j->GetLocalAnchorB().x, c.localB.x, 1e-5);
        EXPECT_NEAR(number("objects.joints." + name + ".x1"), c.record1.x, 1e-5);
        EXPECT_NEAR(number("objects.joints." + name + ".x2"), c.record2.x, 1e-5);
        EXPECT_NEAR(number("objects.joints." + name + ".y2"), c.record2.y, 1e-5);
        EXPECT_EQ(number("objects.joints." + name + ".frequency"), 4);
        EXPECT_EQ(number("objects.joints." + name + ".dampingRatio"), 0.5f);
    }
    // The record holds the rounded mode, not the number from the table.
    EXPECT_EQ(number("objects.joints.d1.coordType"), 1);
    EXPECT_EQ(number("objects.joints.d2.coordType"), 2);
}

// A 1 kg block hanging from a static one on a distance joint of the default
// frequency swings up and down about 4 times a second. Undamped (damping
// ratio 0) the swings are counted: with fine steps the frequency is 4 Hz;
// at the game's 30 steps a second Box2D's soft constraint stretches the
// period a little. With every default it is a damped spring, not a rod,
// and settles where its weight stretches it.
TEST_F(JointsTest, ADefaultDistanceJointOscillatesAtAbout4Hz) {
    auto frequency = [&](float step, float seconds) {
        physics->clearObjects();
        run("objects.joints = {}");
        box("top", 0, 0, 1, 1, 0);
        box("weight", 0, 2, 1, 1, 1);
        create("{ type = 1, name = 'spring', end1 = 'top', end2 = 'weight', dampingRatio = 0 }");
        b2Body* weight = physics->find("weight")->body;
        weight->SetLinearVelocity(b2Vec2(0, 3));
        std::vector<float> turns;  // times at which the vertical velocity changes sign
        float last = weight->GetLinearVelocity().y;
        const int steps = static_cast<int>(seconds / step);
        for (int i = 1; i <= steps; ++i) {
            // Steps the Box2D world directly, since the length of the step is what this test
            // varies.
            physics->getWorld()->Step(step, 10, 10);
            const float v = weight->GetLinearVelocity().y;
            if ((v > 0) != (last > 0)) turns.push_back(i * step);
            last = v;
        }
        EXPECT_GE(turns.size(), 5u);
        // The velocity changes sign twice in each period, so from the first to the fifth change
        // two periods pass. If there are fewer, the check above has failed but does not leave the
        // function, and the 0 avoids reading past the end.
        return turns.size() < 5 ? 0.0f : 2.0f / (turns[4] - turns[0]);
    };
    EXPECT_NEAR(frequency(1.0f / 600, 1), 4, 0.2);
    const float game = frequency(GamePhysics::STEP, 1);
    EXPECT_GT(game, 3.0f);
    EXPECT_LT(game, 4.5f);

    physics->clearObjects();
    run("objects.joints = {}");
    box("top", 0, 0, 1, 1, 0);
    box("weight", 0, 2, 1, 1, 1);
    create("{ type = 1, name = 'spring', end1 = 'top', end2 = 'weight' }");
    auto* j = static_cast<b2DistanceJoint*>(joint("spring"));
    // Stiffness is m * (2 * PI * f)^2. The top block is static, so only the weight's mass of 1
    // counts: about 25.13 squared, or 632. The damping is 2 * ratio * m * 2 * PI * f, about 25.1.
    const float k = 1 * (2 * PI * 4) * (2 * PI * 4);
    EXPECT_NEAR(j->GetStiffness(), k, k * 1e-3);
    EXPECT_NEAR(j->GetDamping(), 2 * 0.5f * 2 * PI * 4, 1e-2);
    stepWorld(90);
    // At rest the spring carries a weight of 20, which stretches it by 20 / 632, about 0.032. A
    // rigid rod would stay at 2 and miss the tolerance of 0.01.
    EXPECT_NEAR(physics->find("weight")->body->GetPosition().y, 2 + 20 / k, 0.01);
}

// The new lower limit 7 is above the default upper limit 5, so the two limits have to be judged
// and applied together. For a slide maxTorque sets the motor's maximum force. A lower limit given
// alone is compared with the upper limit in force, here 9, and 10 is refused with a log line and
// no change.
TEST_F(JointsTest, SetParametersKeepsTheRecordInStep) {
    pair();
    create("{ type = 4, name = 'slide', end1 = 'a', end2 = 'b', worldAxisX = 1, worldAxisY = 0 }");
    set("{ name = 'slide', lowerLimit = 7, upperLimit = 9, motorSpeed = 2, motor = false, maxTorque = 50 }");
    auto* j = static_cast<b2PrismaticJoint*>(joint("slide"));
    EXPECT_FLOAT_EQ(j->GetLowerLimit(), 7);
    EXPECT_FLOAT_EQ(j->GetUpperLimit(), 9);
    EXPECT_FLOAT_EQ(j->GetMotorSpeed(), 2);
    EXPECT_FALSE(j->IsMotorEnabled());
    EXPECT_FLOAT_EQ(j->GetMaxMotorForce(), 50);
    EXPECT_EQ(number("objects.joints.slide.lowerLimit"), 7);
    EXPECT_EQ(number("objects.joints.slide.upperLimit"), 9);
    EXPECT_TRUE(boolean("objects.joints.slide.motor == false"));
    RecordingLog log;
    set("{ name = 'slide', lowerLimit = 10 }");  // above the upper limit: refused
    EXPECT_FLOAT_EQ(j->GetLowerLimit(), 7);
    EXPECT_TRUE(log.contains("lower limit 10 above upper limit 9"));

    // Frequency 0 makes a rod: no stiffness, and equal minimum and maximum lengths. Box2D applies
    // the spring only while the minimum is below the maximum, so raising the frequency later must
    // also open that range. The damping ratio, not mentioned in either table, stays at its
    // default.
    create("{ type = 1, name = 'spring', end1 = 'a', end2 = 'b', frequency = 0 }");
    auto* d = static_cast<b2DistanceJoint*>(joint("spring"));
    EXPECT_EQ(d->GetStiffness(), 0);  // rigid
    EXPECT_FLOAT_EQ(d->GetMinLength(), d->GetMaxLength());
    set("{ name = 'spring', frequency = 2 }");
    EXPECT_GT(d->GetStiffness(), 0);
    EXPECT_LT(d->GetMinLength(), d->GetMaxLength());
    EXPECT_EQ(number("objects.joints.spring.frequency"), 2);
    EXPECT_EQ(number("objects.joints.spring.dampingRatio"), 0.5f);
    set("{ name = 'nobody', frequency = 2 }");  // no such joint: nothing
}

// The motor turns round only when it pushes against the limit it has reached. At translation 0,
// the upper limit, speed 2 becomes -2, and a second call keeps -2 because it leads away; without
// the look at the direction the motor would flip on every call. No step is run, so both joints are
// still where they were created.
TEST_F(JointsTest, CheckJointLimitsReversesAMotorAtItsLimit) {
    pair();
    create("{ type = 4, name = 'slide', end1 = 'a', end2 = 'b', worldAxisX = 1, worldAxisY = 0,"
           " lowerLimit = -1, upperLimit = 0, motorSpeed = 2 }");
    auto* j = static_cast<b2PrismaticJoint*>(joint("slide"));
    ASSERT_FLOAT_EQ(j->GetJointTranslation(), 0);  // at its upper limit
    rules->getJoints().checkJointLimits("slide");
    EXPECT_FLOAT_EQ(j->GetMotorSpeed(), -2);
    rules->getJoints().checkJointLimits("slide");  // moving away from it: kept
    EXPECT_FLOAT_EQ(j->GetMotorSpeed(), -2);
    set("{ name = 'slide', motorSpeed = 0 }");
    rules->getJoints().checkJointLimits("slide");
    EXPECT_FLOAT_EQ(j->GetMotorSpeed(), 0);
    // Motor and limit are given here because both are off by default for a hinge.
    create("{ type = 3, name = 'hinge', end1 = 'a', end2 = 'b', motor = true, limit = true, lowerLimit = 0,"
           " upperLimit = 0.5, motorSpeed = -1 }");
    rules->getJoints().checkJointLimits("hinge");  // angle 0 is its lower limit
    EXPECT_FLOAT_EQ(static_cast<b2RevoluteJoint*>(joint("hinge"))->GetMotorSpeed(), 1);
}

// A breakable that is not a boolean is dropped from the record, while its breakForce stays. The
// list for b finds it at either end, as end2 of w1 and end1 of w2. A timer joint has a record of
// its own but no Box2D joint, so destroying it leaves the world's count unchanged. Destroying a
// name twice does nothing the second time.
TEST_F(JointsTest, ListsDestroysAndTimerJoints) {
    pair();
    box("c", 9, 0, 1, 1, 1);
    create("{ type = 2, name = 'w1', end1 = 'a', end2 = 'b', breakable = 'yes', breakForce = 3 }");
    create("{ type = 2, name = 'w2', end1 = 'b', end2 = 'c', breakable = true }");
    create("{ type = 5, name = 'timer', end1 = 'b', end2 = 'c', destroyTimer = 2.5 }");
    EXPECT_TRUE(boolean("objects.joints.w1.breakable == nil and objects.joints.w1.breakForce == 3"));
    EXPECT_TRUE(boolean("objects.joints.w2.breakable == true"));
    std::vector<std::string> list = rules->getJoints().getJointList("b");
    EXPECT_EQ(list, (std::vector<std::string>{"w1", "w2"}));  // timer joints are not listed
    EXPECT_EQ(number("objects.joints.timer.destroyTimer"), 2.5f);
    EXPECT_EQ(rules->getJoints().timerJointRecords.size(), 1u);

    const size_t worldJoints = physics->getWorld()->GetJointCount();
    rules->getJoints().destroyJoint("timer");
    EXPECT_TRUE(rules->getJoints().timerJointRecords.empty());
    EXPECT_TRUE(boolean("objects.joints.timer == nil"));
    EXPECT_EQ(physics->getWorld()->GetJointCount(), worldJoints);
    rules->getJoints().destroyJoint("w1");
    EXPECT_EQ(physics->getWorld()->GetJointCount(), worldJoints - 1);
    EXPECT_TRUE(boolean("objects.joints.w1 == nil"));
    rules->getJoints().destroyJoint("w1");  // gone already: nothing
    EXPECT_EQ(physics->getWorld()->GetJointCount(), worldJoints - 1);
}

// Refused are an unknown end, one object at both ends, the types 6 and 0, a missing axis, limits
// in the wrong order and a frequency that is not a number. A refusal must leave a log line and no
// trace in the world, the physics records or Lua, which also lets all the tables use the name j.
TEST_F(JointsTest, RefusedParameterTables) {
    pair();
    const char* refused[] = {
        "{ type = 2, name = 'j', end1 = 'a', end2 = 'nobody' }",
        "{ type = 2, name = 'j', end1 = 'a', end2 = 'a' }",
        "{ type = 6, name = 'j', end1 = 'a', end2 = 'b' }",
        "{ type = 0, name = 'j', end1 = 'a', end2 = 'b' }",
        "{ type = 4, name = 'j', end1 = 'a', end2 = 'b' }",  // the axis (0, 0)
        "{ type = 3, name = 'j', end1 = 'a', end2 = 'b', lowerLimit = 2, upperLimit = 1 }",
        "{ type = 1, name = 'j', end1 = 'a', end2 = 'b', frequency = 0/0 }",
    };
    for (const char* table : refused) {
        SCOPED_TRACE(table);
        RecordingLog log;
        create(table);
        EXPECT_FALSE(log.lines.empty());
        EXPECT_TRUE(physics->jointRecords.empty());
        EXPECT_TRUE(boolean("objects.joints.j == nil"));
    }
    EXPECT_EQ(physics->getWorld()->GetJointCount(), 0);
}

// The box called hit already touches b from below and moves up into it, so the handler is called
// within this one step. Box2D must not be given a new joint while it is stepping, so the request
// has to be kept and carried out before step returns.
TEST_F(JointsTest, AJointAskedForDuringTheStepIsMadeAfterIt) {
    physics->getWorld()->SetGravity(b2Vec2(0, 0));
    pair();
    box("hit", 3, 5, 1, 1, 1);
    physics->find("hit")->body->SetLinearVelocity(b2Vec2(0, -5));
    // A contact handler runs inside the step; createJoint from there must wait.
    struct Creator : ContactHandlers {
        GameRules* rules = nullptr;
        GamePhysics* physics = nullptr;
        lua::LuaTable table;
        int lockedCalls = 0;
        void onBlockCollision(b2Contact*) override {
            if (physics->isLocked()) ++lockedCalls;
            rules->getJoints().createJoint(table, std::nullopt);
            // Counts a second time if the joint appeared while the world was locked, so the
            // expected total of 1 means one call during the step and no joint made in it.
            if (physics->isLocked() && physics->getWorld()->GetJointCount() != 0) ++lockedCalls;
        }
        void onPortalContactBegin(b2Contact*) override {}
        void onPortalContactEnd(b2Contact*) override {}
        void onBubbleContact(b2Contact*) override {}
    } creator;
    run("__t = { type = 2, name = 'late', end1 = 'a', end2 = 'b' }");
    creator.rules = rules.get();
    creator.physics = physics.get();
    creator.table = env->get<lua::LuaTable>("__t");
    physics->setContactHandlers(&creator);
    physics->step();
    // The handler is a local object, so the rules take over again before it goes out of scope.
    physics->setContactHandlers(rules.get());
    EXPECT_EQ(creator.lockedCalls, 1);
    EXPECT_NE(joint("late"), nullptr);
    EXPECT_TRUE(boolean("objects.joints.late ~= nil"));
}
