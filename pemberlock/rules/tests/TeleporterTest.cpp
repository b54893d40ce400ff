/*
 * Exercises portals from the velocity formula up to whole passes, and the bubbles that catch
 * projectiles. Contacts found by the physics step create a teleporter stored under the object's
 * name; later frames carry it to an exit, an abort or a removal, and the tests read the hook log,
 * the recorded effects and the body to see which happened. PortalScene and BubbleScene build the
 * two kinds of world on the shared fixture. The y axis points down here, so upward motion has a
 * negative y velocity.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pemberlock/physics/GameObject.h"
#include "pemberlock/rules/PortalObjectTeleporter.h"
#include "pemberlock/rules/tests/RulesFixture.h"
#include "testing/LogCapture.h"

namespace {

constexpr float PI = 3.1415927f;

}  // namespace

// Angles are the directions of the entry and exit portals in radians. Exits turned by pi from the
// entry keep the velocity, and other turns rotate or mirror it. In the pi/3 row (-3, 1) is
// mirrored to (3, 1) and rotated by 60 degrees to about (0.634, 3.098). With a minimum of 4, a
// speed of 1 is raised to 4 while a speed of 5 stays as it is.
TEST(PortalExitVelocity, Table) {
    struct Case {
        const char* what;
        b2Vec2 v;
        float entry, exit, minSpeedOut;
        b2Vec2 expected;
    } cases[] = {
        {"portals turned by pi: unchanged", {-3, 1}, 0, PI, 0, {-3, 1}},
        {"facing each other, turned: rotated by the turn", {0, 2}, 0.5f, 0.5f + PI + 0.25f, 0,
         {2 * std::cos(PI / 2 + 0.25f), 2 * std::sin(PI / 2 + 0.25f)}},
        {"same direction: mirrored in the entry line", {-3, 1}, 0, 0, 0, {3, 1}},
        // Mirrored to (3, 1), then turned back by pi/3 (entry <= exit).
        {"turned by less than 90 degrees", {-3, 1}, 0, PI / 3,
         0, {3 * std::cos(PI / 3) - std::sin(PI / 3), std::cos(PI / 3) + 3 * std::sin(PI / 3)}},
        {"slower than minSpeedOut: raised, same direction", {-1, 0}, 0, PI, 4, {-4, 0}},
        {"faster than minSpeedOut: kept", {-5, 0}, 0, PI, 4, {-5, 0}},
        {"no speed: out along the exit portal at minSpeedOut", {0, 0}, 0, PI / 2, 2, {0, 2}},
        {"no speed, no minimum: stays still", {0, 0}, 0, PI, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const b2Vec2 out = PortalObjectTeleporter::exitVelocity(c.v, c.entry, c.exit, c.minSpeedOut);
        EXPECT_NEAR(out.x, c.expected.x, 1e-4);
        EXPECT_NEAR(out.y, c.expected.y, 1e-4);
        // The rows without speed have no direction to normalise; dividing by their zero length
        // would give values that are not finite.
        EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y));
    }
}

// Two floor portals (collider type 8, sensors) whose openings face up and
// lead to each other: a ball dropped into one comes out of the other going
// up, falls back into it, and so on; on its eleventh consecutive pass it is
// removed. Portal angle pi/2 makes the opening face up.
class PortalScene : public RulesFixture {
protected:
    void portals(float delay, const std::string& effects = "{}") {
        for (const char* name : {"p1", "p2"}) {
            // The second character tells the portals apart: p1 stands at x = 0, p2 at x = 10, and
            // each names the other as its target.
            const float x = name[1] == '1' ? 0.0f : 10.0f;
            box(name, x, 5, 1, 2, 0);
            physics->setColliderType(name, 8);
            physics->setRotation(name, PI / 2);
            // As a sensor the portal reports contacts without pushing the ball back, so the ball
            // can fall into it.
            physics->find(name)->setSensor(true);
            // effects is pasted in as Lua source, so the text nil leaves the effect field out of
            // the portal table altogether.
            run(std::string("objects.world.") + name + ".portal = { target = '" + (name[1] == '1' ? "p2" : "p1") +
                "', delay = " + std::to_string(delay) + ", effect = " + effects + " }");
        }
    }
    // By default the ball starts 2 above the centre of p1 and falls into it. Collider type 3 makes
    // it a projectile, which is what gets projectileTravellingThroughPortal called for it.
    GameObject* ball(float x = 0, float y = 3) {
        GameObject* b = physics->createCircle("ball", "", x, y, 0.25f, 1, 0, 0, true, 0);
        physics->setColliderType("ball", 3);
        return b;
    }
};

TEST_F(PortalScene, TheEleventhConsecutivePassRemovesTheObject) {
    portals(0);
    ball();
    // Wraps the logging hook instead of replacing it, so onObjectRemoved is still counted. The
    // abort count is stored at the moment of removal and compared at the end, because earlier
    // aborts are allowed and just the removal itself must not add one.
    run("local removed = onObjectRemoved\n"
        "function onObjectRemoved(name) abortsBeforeRemoval = count('objectTeleportationAborted'); removed(name) end");
    int frame = 0;
    // Gives up after 1200 frames, which is 40 s of game time, so that a ball that is not removed
    // fails the test instead of hanging it.
    while (physics->find("ball") && frame < 30 * 40) {
        frames(1);
        ++frame;
    }
    ASSERT_EQ(physics->find("ball"), nullptr) << "still there after " << frame << " frames";
    // Ten passes come out; the eleventh ends in the removal and so has no exit call. Entries are
    // checked with a lower bound, since a contact can announce a pass that does not come to an
    // exit.
    EXPECT_EQ(calls("objectExitingThroughPortal"), 10);
    EXPECT_EQ(calls("onObjectRemoved"), 1);
    EXPECT_EQ(argument("onObjectRemoved", 1, 1), "ball");
    EXPECT_GE(calls("projectileTravellingThroughPortal"), 11);
    EXPECT_TRUE(rules->getTeleporters().empty());
    // Removing the body ends its contact with the portal it is passing: that
    // is the pass itself, not an abort of it.
    EXPECT_EQ(calls("objectTeleportationAborted"), number("abortsBeforeRemoval"));
    // The world goes on without it.
    frames(5);
}

TEST_F(PortalScene, ADelayedPassHidesTheObjectUntilTheDelayHasRunOut) {
    portals(0.5f, "{ { direction = 'in', type = 'sound', id = 'whoosh' },"
                  "  { direction = 'out', type = 'particle', id = { 'spark' }, positionFromPortal = true },"
                  "  { direction = 'both', type = 'particle', id = 'glow', rotationFromPortal = true },"
                  "  { direction = 'in', type = 'other', id = 'x' } }");
    // Runs until the pass has really begun: a teleporter exists from the first contact on, but the
    // body is disabled only once the object has crossed.
    GameObject* b = ball();
    while (!rules->getTeleporters().find("ball") || b->body->IsEnabled()) frames(1);
    auto* t = dynamic_cast<PortalObjectTeleporter*>(rules->getTeleporters().find("ball"));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isInTransit());
    EXPECT_FALSE(t->canAbort());
    EXPECT_FALSE(b->isVisible());
    EXPECT_NEAR(b->body->GetPosition().x, 10, 1e-4);  // at the exit already, hidden
    EXPECT_EQ(calls("objectExitingThroughPortal"), 0);
    EXPECT_EQ(calls("objectTeleportationAborted"), 0);  // disabling the body ended its contact: no abort
    ASSERT_EQ(effects.sounds.size(), 1u);
    EXPECT_EQ(effects.sounds[0], "whoosh@1.000000");
    ASSERT_EQ(effects.particles.size(), 1u);
    // Only the effects with direction in and both have played so far. The recorded angle 3*pi/2 is
    // the portal angle pi/2 plus half a turn, and the entry of type other has left nothing in
    // either list.
    EXPECT_EQ(effects.particles[0], "glow@" + std::to_string(3 * PI / 2));
    // 14 more frames make 0.467 s, still short of the 0.5 s delay; the 2 after them bring it to
    // 0.533 s and the object comes out.
    for (int i = 0; i < 14; ++i) frames(1);
    EXPECT_EQ(calls("objectExitingThroughPortal"), 0);
    frames(2);
    EXPECT_EQ(calls("objectExitingThroughPortal"), 1);
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(b->body->IsEnabled());
    // The glow from the entry, then spark and a second glow at the exit, since direction both
    // plays at either end. The id given as a list with one name is recorded as that name.
    ASSERT_EQ(effects.particles.size(), 3u);
    EXPECT_EQ(effects.particles[1], "spark");
    // The script's physicsToWorld of 20 turns the exit portal's position (10, 5) into (200, 100).
    EXPECT_NEAR(effects.positions[1].x, 10 * 20, 1e-3);  // the exit portal's point, in pixels
    EXPECT_NEAR(effects.positions[1].y, 5 * 20, 1e-3);
    // Out above the exit portal it touches that one: the way back waits.
    ObjectTeleporter* back = rules->getTeleporters().find("ball");
    // Whether the ball already touches the exit portal in this frame is left open. If it does, the
    // name is put together from object, entry and exit, with the portals now swapped.
    if (back) {
        EXPECT_EQ(back->getName(), "ball_p2_p1");
    }
}

TEST_F(PortalScene, WithoutDelayOnlyEntryEffectsPlayAndTheExitIsInTheSameUpdate) {
    portals(0, "{ { direction = 'in', type = 'sound', id = 'in', volume = 0.5 },"
               "  { direction = 'out', type = 'sound', id = 'out' } }");
    GameObject* b = ball();
    while (calls("objectExitingThroughPortal") == 0) frames(1);
    // The whole list is compared, so a sound from the out effect would fail here. The volume given
    // in the table replaces the 1.0 used when there is none.
    EXPECT_EQ(effects.sounds, std::vector<std::string>{"in@0.500000"});
    EXPECT_NEAR(b->body->GetPosition().x, 10, 1e-4);
    EXPECT_LT(b->body->GetLinearVelocity().y, 0);  // out of the opening, going up
    EXPECT_TRUE(b->isVisible());
}

TEST_F(PortalScene, LeavingBeforeCrossingAbortsThePass) {
    portals(0);
    GameObject* b = ball();
    while (!rules->getTeleporters().find("ball")) frames(1);
    // Turned back before the crossing: the teleporter waits, then the contact ends.
    b->body->SetLinearVelocity(b2Vec2(0, -8));
    // Kept from before the frame, so it may be used only while the map still holds the teleporter;
    // hence the lookup before needsRecompute.
    auto* t = dynamic_cast<PortalObjectTeleporter*>(rules->getTeleporters().find("ball"));
    frames(1);
    if (rules->getTeleporters().find("ball")) {
        EXPECT_TRUE(t->needsRecompute());
    }
    // The contact ends when the ball has risen out of the portal, which may take several frames.
    // The abort must then be reported once, and no exit.
    for (int i = 0; i < 10 && rules->getTeleporters().find("ball"); ++i) frames(1);
    EXPECT_EQ(rules->getTeleporters().find("ball"), nullptr);
    ASSERT_EQ(calls("objectTeleportationAborted"), 1);
    EXPECT_EQ(argument("objectTeleportationAborted", 1, 1), "ball");
    EXPECT_EQ(calls("objectExitingThroughPortal"), 0);
}

TEST_F(PortalScene, ScriptsRemovingObjectsDuringAPassLeaveTheLoopSound) {
    // Each exit removes the object that came out and a bystander whose
    // teleporter comes later in the map.
    portals(0);
    ball();
    GameObject* z = physics->createCircle("zz", "", 30, 0, 0.25f, 1, 0, 0, true, 0);
    physics->getWorld()->SetGravity(b2Vec2(0, 20));
    (void)z;
    // The hook runs while the teleporters are being updated. It erases both the entry being worked
    // on and one that is still to come, so the walk over the map must survive losing either.
    run("function objectExitingThroughPortal(name) removeObject(name); removeObject('zz') end");
    // A teleporter for the bystander that never finishes (it does not move).
    PortalObjectTeleporter::Pass pass;
    // Filled in by hand because zz is far from both portals, at x = 30, and no contact would
    // create a teleporter for it.
    pass.entryPortal = "p1";
    pass.exitPortal = "p2";
    PortalObjectTeleporter::Services services{&effects, env.get(), nullptr};
    rules->getTeleporters().store("zz", std::make_unique<PortalObjectTeleporter>(*physics, "zz", 0, 0, 0, pass,
                                                                                 lua::LuaTable(), services));
    // Stops as soon as the ball is gone; by then the same hook call must have taken zz and both
    // teleporters with it.
    for (int i = 0; i < 200 && physics->find("ball"); ++i) frames(1);
    EXPECT_EQ(physics->find("ball"), nullptr);
    EXPECT_EQ(physics->find("zz"), nullptr);
    EXPECT_TRUE(rules->getTeleporters().empty());
}

TEST_F(PortalScene, TouchingThePortalsCentreComesOutAtTheExitsPosition) {
    portals(0);
    // Placed exactly on the centre of p1, so its offset from the portal is zero and gives no
    // direction. The target must still be a plain position, that of p2 at (10, 5).
    box("block", 0, 5, 0.2f, 0.2f, 1);
    physics->setColliderType("block", 0);
    frames(1);
    ObjectTeleporter* t = rules->getTeleporters().find("block");
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->getTargetX(), 10, 1e-5);
    EXPECT_NEAR(t->getTargetY(), 5, 1e-5);
    // Collider type 0 still passes through portals, but the projectile hook is kept for type 3.
    EXPECT_EQ(calls("projectileTravellingThroughPortal"), 0);  // not a projectile
}

TEST_F(PortalScene, ASecondContactReplacesThePendingTeleporterAndRemovalDiscardsIt) {
    portals(0);
    ball();
    while (!rules->getTeleporters().find("ball")) frames(1);
    // Compared as an address and not dereferenced, since the second contact destroys the object
    // behind it.
    ObjectTeleporter* first = rules->getTeleporters().find("ball");
    // Box2D also lists contacts whose bounding boxes merely overlap, so the loop looks for one
    // that is touching. The portals are 10 apart, which leaves the ball and p1.
    b2Contact* contact = physics->getWorld()->GetContactList();
    while (contact && !(contact->IsTouching())) contact = contact->GetNext();
    ASSERT_NE(contact, nullptr);
    rules->onPortalContactBegin(contact);
    EXPECT_NE(rules->getTeleporters().find("ball"), first);
    EXPECT_EQ(rules->getTeleporters().size(), 1u);
    rules->removeObject("ball");
    EXPECT_TRUE(rules->getTeleporters().empty());
}

TEST_F(PortalScene, InheritedTeleportationClonesThePassForEachNamedObject) {
    portals(0.5f);
    ball();
    while (!rules->getTeleporters().find("ball")) frames(1);
    physics->createCircle("split1", "", 0, 2, 0.25f, 1, 0, 0, true, 0);
    physics->createCircle("split2", "", 1, 2, 0.25f, 1, 0, 0, true, 0);
    RecordingLog log;
    // The list mixes valid names with an unknown one and the source itself. The unknown name is
    // logged and skipped without stopping split2 after it, and the source keeps a single entry, so
    // ball, split1 and split2 make three.
    rules->inheritTeleportation("ball", {"split1", "nobody", "split2", "ball"});
    EXPECT_TRUE(log.contains("No game object nobody"));
    ASSERT_NE(rules->getTeleporters().find("split1"), nullptr);
    // The clone keeps the portals of the source pass and puts in its own object name.
    EXPECT_EQ(rules->getTeleporters().find("split1")->getName(), "split1_p1_p2");
    EXPECT_EQ(rules->getTeleporters().find("split2")->getObjectName(), "split2");
    EXPECT_EQ(rules->getTeleporters().find("nobody"), nullptr);
    EXPECT_EQ(rules->getTeleporters().size(), 3u);
    rules->inheritTeleportation("nobody", {"split1"});  // no source teleporter: nothing happens
    EXPECT_EQ(rules->getTeleporters().size(), 3u);
}

// Bubbles (collider type 11) catch shot projectiles (type 3).
class BubbleScene : public RulesFixture {
protected:
    // Without gravity the shot's speed comes from touch alone, so a velocity near zero afterwards
    // must come from being caught.
    BubbleScene() { physics->getWorld()->SetGravity(b2Vec2(0, 0)); }
    GameObject* touch(const std::string& setup) {
        GameObject* p = physics->createCircle("shot", "", 0, 0, 0.5f, 1, 0, 0, true, 0);
        physics->setColliderType("shot", 3);
        // Two radii of 0.5 at a distance of 1 just meet, and the shot moves towards the bubble, so
        // a single step is enough to begin the contact.
        physics->createCircle("bubble", "", 1, 0, 0.5f, 1, 0, 0, false, 0);
        physics->setColliderType("bubble", 11);
        // Runs after both objects exist, because the setup text writes into their tables, and
        // before the step whose contact reads them. The strength of 3 is a known start that shows
        // whether the bubble burst.
        run("objects.world.bubble.strength = 3\n" + setup);
        p->body->SetLinearVelocity(b2Vec2(5, 0));
        physics->step();
        return p;
    }
};

TEST_F(BubbleScene, Cases) {
    // bursts means the bubble dies silently, caught that the shot is held in a bubble, trapped
    // that the script is told of a new catch. A shot that is already inside one leaves the second
    // bubble whole and causes no new trappedInBubble call, yet its hold is set up again and the
    // collision reported.
    struct Case {
        const char* setup;
        bool bursts, caught, trapped;
    } cases[] = {
        {"objects.world.shot.shot = true", true, true, true},
        {"", true, false, false},  // not shot yet: bursts it but is not caught
        {"objects.world.shot.shot = true; objects.world.shot.inBubble = true", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        physics->clearObjects();
        // Clears what the previous row left in Lua; clearObjects alone would leave its logged
        // calls to be counted again.
        run("calls = {}; deadBlocks = {}; objects.world = {}");
        GameObject* shot = touch(c.setup);
        EXPECT_EQ(boolean("deadBlocks.bubble ~= nil"), c.bursts);
        EXPECT_EQ(boolean("objects.world.bubble.killSilently == true"), c.bursts);
        EXPECT_EQ(number("objects.world.bubble.strength"), c.bursts ? 0 : 3);
        EXPECT_EQ(boolean("objects.world.shot.inBubble == true"), c.caught);
        EXPECT_EQ(calls("trappedInBubble"), c.trapped ? 1 : 0);
        EXPECT_EQ(calls("projectileCollision"), c.caught ? 1 : 0);
        if (c.caught) {
            EXPECT_EQ(number("objects.world.shot.bubbleAntiGravityTimer"), 5);
            EXPECT_TRUE(boolean("objects.world.shot.bubbleSprite == 'BUBBLE_PARTICLE_6'"));
            EXPECT_EQ(number("objects.world.shot.bubbleSpriteScale"), 0.5f);
            EXPECT_EQ(argument("projectileCollision", 1, 2), "bubble");
            // The reported point (1, 0) is the centre of the bubble, not the place at x = 0.5
            // where the circles meet.
            EXPECT_EQ(numberArgument("projectileCollision", 1, 3), 1);
            EXPECT_EQ(numberArgument("projectileCollision", 1, 4), 0);
            EXPECT_NEAR(shot->body->GetLinearVelocity().Length(), 0, 1e-4);
        }
        if (c.trapped) {
            // Lua compares tables by identity, so the hook must receive the shot's own table and
            // not a copy or its name.
            EXPECT_TRUE(boolean("calls.trappedInBubble[1][1] == objects.world.shot"));
        }
    }
}

TEST_F(BubbleScene, ABubbleContactWithoutTablesIsWarnedAndSkipped) {
    testing_support::LogCapture log;
    // A number takes the place of the shot's table. The contact is then skipped as a whole: the
    // bubble keeps its strength although its own table is intact.
    touch("objects.world.shot = 5");
    EXPECT_TRUE(log.contains("shot touched bubble bubble, but one of them has no table"));
    EXPECT_EQ(number("objects.world.bubble.strength"), 3);
    EXPECT_EQ(calls("projectileCollision"), 0);
}

// Scripts written without portals: no portal hooks, a portal table without
// effects, a portal object without a portal table. The world goes on, each
// lack is warned once, and the passes that can happen still happen.
TEST_F(PortalScene, MissingHooksAndTablesAreWarnedOnceAndTheGameGoesOn) {
    portals(0, "nil");
    run("objectExitingThroughPortal = nil; projectileTravellingThroughPortal = nil\n"
        "objectTeleportationAborted = nil");
    box("plain", 20, 5, 1, 2, 0);
    physics->setColliderType("plain", 8);
    physics->find("plain")->setSensor(true);
    GameObject* b = ball();
    physics->createCircle("drop", "", 20, 3, 0.25f, 1, 0, 0, true, 0);
    // Started after the setup, so the counts below cover just the warnings from the frames that
    // follow.
    testing_support::LogCapture log;
    int frame = 0;
    // x = 5 lies halfway between the portals, and a ball that falls straight down reaches it only
    // by a pass. The limit is 150 frames, or 5 s.
    for (; frame < 30 * 5 && b->body->GetPosition().x < 5; ++frame) frames(1);
    EXPECT_NEAR(b->body->GetPosition().x, 10, 1e-4) << "no pass after " << frame << " frames";
    // One more second gives the ball and the drop time to meet their portals again, so a warning
    // that repeats would show in the counts.
    for (int i = 0; i < 30; ++i) frames(1);
    EXPECT_TRUE(log.contains("The scripts define no function projectileTravellingThroughPortal"));
    EXPECT_TRUE(log.contains("The scripts define no function objectExitingThroughPortal"));
    EXPECT_TRUE(log.contains("Portal p1 has no table \"effect\""));
    EXPECT_TRUE(log.contains("Portal plain has no table \"portal\""));
    for (const char* once : {"define no function objectExitingThroughPortal", "Portal p1 has no table",
                             "Portal plain has no table"})
        EXPECT_EQ(log.count(once), 1) << once;
    EXPECT_TRUE(effects.particles.empty());
    EXPECT_TRUE(effects.sounds.empty());
}
