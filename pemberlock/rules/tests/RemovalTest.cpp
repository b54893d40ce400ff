/*
 * Checks what goes away together with a removed game object: its joints in the script tables and
 * in the physics records, its queued glue welds, its list entries and its teleporter. The tests
 * place objects through the fixture, link them with create, remove one by name and then compare
 * the Lua side with the C++ side. Removal is started directly from C++ as well as from Lua hooks
 * that run inside a physics step or in the middle of another removal.
 */
#include <gtest/gtest.h>

#include "pemberlock/physics/GameObject.h"
#include "pemberlock/rules/tests/RulesFixture.h"

class RemovalTest : public RulesFixture {
protected:
    void create(const std::string& table) {
        // The literal goes through the global __t so that Lua parses it and hands it over as a
        // table; the next create overwrites it.
        run("__t = " + table);
        rules->getJoints().createJoint(env->get<lua::LuaTable>("__t"), std::nullopt);
    }
};

TEST_F(RemovalTest, RemovingAnObjectTakesItsJointsListsAndRecords) {
    box("a", 0, 0, 1, 1, 0);
    box("b", 3, 0, 1, 1, 1);
    box("c", 6, 0, 1, 1, 1);
    physics->createCircle("ball", "", 9, 0, 0.5f, 1, 0, 0, true, 4);
    physics->setColliderType("ball", 3);
    // b is an end of ab and of bc but not of ac, so ac is the control that must survive the
    // removal of b.
    create("{ type = 2, name = 'ab', end1 = 'a', end2 = 'b' }");
    create("{ type = 3, name = 'bc', end1 = 'b', end2 = 'c' }");
    create("{ type = 2, name = 'ac', end1 = 'a', end2 = 'c' }");
    physics->pendingGlueWelds.emplace_back(physics->find("a")->body, physics->find("b")->body);
    rules->removeObject("b");
    EXPECT_EQ(physics->find("b"), nullptr);
    EXPECT_TRUE(boolean("objects.joints.ab == nil and objects.joints.bc == nil and objects.joints.ac ~= nil"));
    ASSERT_EQ(physics->jointRecords.size(), 1u);
    EXPECT_EQ(physics->jointRecords[0].name, "ac");
    EXPECT_EQ(physics->getWorld()->GetJointCount(), 1);
    EXPECT_TRUE(physics->pendingGlueWelds.empty());  // its glue would weld a freed body
    EXPECT_EQ(physics->drawOrder[0], (std::vector<std::string>{"a", "c"}));

    rules->removeObject("ball");
    EXPECT_TRUE(physics->movingObjects.empty());
    EXPECT_TRUE(physics->drawOrder[4].empty());
    rules->removeObject("nobody");  // nothing refers to it: nothing changes
    EXPECT_EQ(physics->gameObjects.size(), 2u);
    frames(3);  // the update walks only what is left
}

TEST_F(RemovalTest, TimerJointArmsADelayedRemovalOfItsSecondEnd) {
    box("holder", 0, 0, 1, 1, 0);
    box("load", 0, 2, 1, 1, 1);
    create("{ type = 5, name = 'fuse', end1 = 'holder', end2 = 'load', destroyTimer = 2.5 }");
    // Which end is removed decides the outcome: losing end1 drops the joint and starts
    // destroyTimer on end2, while losing end2, as with load2 below, leaves the other end alone.
    rules->removeObject("holder");
    GameObject* load = physics->find("load");
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(load->removalPending);
    EXPECT_FLOAT_EQ(load->removalTimer, 2.5f);
    EXPECT_TRUE(boolean("objects.joints.fuse == nil"));
    EXPECT_TRUE(rules->getJoints().timerJointRecords.empty());
    frames(74);  // 2.4667 s
    EXPECT_TRUE(boolean("deadBlocks.load == nil"));
    // 76 frames of 1/30 s make 2.533 s, just past the 2.5 s timer. The object is then listed in
    // deadBlocks with strength 0, and its table is still in objects.world.
    frames(2);
    EXPECT_TRUE(boolean("deadBlocks.load == objects.world.load"));
    EXPECT_EQ(number("objects.world.load.strength"), 0);

    // Removing the second end only drops the joint.
    box("holder2", 5, 0, 1, 1, 0);
    box("load2", 5, 2, 1, 1, 1);
    create("{ type = 5, name = 'fuse2', end1 = 'holder2', end2 = 'load2', destroyTimer = 2.5 }");
    rules->removeObject("load2");
    EXPECT_FALSE(physics->find("holder2")->removalPending);
    EXPECT_TRUE(boolean("objects.joints.fuse2 == nil"));
}

TEST_F(RemovalTest, RemovalFromAContactCallbackWaitsForTheStep) {
    physics->getWorld()->SetGravity(b2Vec2(0, 0));
    box("stone", 0, 0, 1, 1, 1);
    box("block", 0, 1, 1, 1, 0);
    box("anchor", 0, 5, 1, 1, 1);
    create("{ type = 2, name = 'held', end1 = 'stone', end2 = 'anchor' }");
    physics->find("stone")->body->SetLinearVelocity(b2Vec2(0, 10));
    physics->pendingGlueWelds.emplace_back(physics->find("anchor")->body, physics->find("stone")->body);
    // Inside the step: Box2D would ignore the destruction and leave a body
    // whose object is freed.
    run("function blockCollision(a, b) removeObject(a); removeObject(b); wasThere = true end");
    frames(1);
    // Set after both removeObject calls, so it proves that the hook got past them to its end.
    EXPECT_TRUE(boolean("wasThere"));
    EXPECT_EQ(physics->find("stone"), nullptr);
    EXPECT_EQ(physics->find("block"), nullptr);
    EXPECT_EQ(physics->getWorld()->GetBodyCount(), 1);
    EXPECT_EQ(physics->getWorld()->GetJointCount(), 0);  // its glue was dropped with it
    frames(2);
}

TEST_F(RemovalTest, ARemovalStartedByAnEndingContactCanRemoveTheSameObjectAgain) {
    physics->getWorld()->SetGravity(b2Vec2(0, 0));
    box("p", 0, 0, 2, 2, 0);
    physics->setColliderType("p", 8);
    physics->find("p")->setSensor(true);
    // The portal leads to itself and the ball rests inside it without gravity, so after one frame
    // its teleporter is still pending when the removal starts.
    run("objects.world.p.portal = { target = 'p', effect = {} }");
    physics->createCircle("ball", "", 0.5f, 0, 0.25f, 1, 0, 0, true, 0);
    frames(1);
    ASSERT_NE(rules->getTeleporters().find("ball"), nullptr);
    // Destroying the body ends the portal contact; the abort's script removes it again.
    run("function objectTeleportationAborted(name) removeObject(name); aborted = name end");
    rules->removeObject("ball");
    EXPECT_TRUE(boolean("aborted == 'ball'"));
    EXPECT_EQ(physics->find("ball"), nullptr);
    EXPECT_TRUE(rules->getTeleporters().empty());
    EXPECT_EQ(physics->getWorld()->GetBodyCount(), 1);
}
