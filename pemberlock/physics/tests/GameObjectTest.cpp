/*
 * Checks how game objects are made, refused and changed. The tests build boxes, circles and
 * polygons through the fixture's physics world, then compare three views of the result: the Box2D
 * body, the GameObject and the Lua table under objects.world. Refused calls must return null and
 * leave the world and the earlier objects as they were. The later tests change a live object's
 * radius or density, count portal passes, and let a box settle on another to measure the gap
 * between them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pemberlock/physics/tests/PhysicsFixture.h"

using ObjectCreation = PhysicsFixture;

TEST_F(ObjectCreation, DensityZeroIsStaticOtherwiseDynamic) {
    // Density 0 is what makes this body static. The z order of 2.7 is cut to 2, so the name is
    // looked up in drawOrder[2] below, while the block from the helper has z order 0.
    GameObject* ground = physics->createBox("ground", "", 0, 10, 20, 1, 0, 0.5f, 0, true, 2.7f);
    GameObject* block = box("block", 0, 0, 1, 1, 2);
    EXPECT_EQ(ground->body->GetType(), b2_staticBody);
    EXPECT_EQ(block->body->GetType(), b2_dynamicBody);
    EXPECT_FLOAT_EQ(block->body->GetAngularDamping(), 1.0f);
    EXPECT_FLOAT_EQ(block->body->GetLinearDamping(), 0.0f);
    // Area 1 x 1 times density 2 gives mass 2.
    EXPECT_FLOAT_EQ(block->body->GetMass(), 2.0f);
    ASSERT_EQ(physics->drawOrder[2].size(), 1u);
    EXPECT_EQ(physics->drawOrder[2][0], "ground");
    EXPECT_EQ(GameObject::of(block->body->GetFixtureList()), block);
    const b2Filter& f = block->body->GetFixtureList()->GetFilterData();
    EXPECT_EQ(f.categoryBits, 1);
    EXPECT_EQ(f.maskBits, 0xFFFF);
    EXPECT_EQ(f.groupIndex, 0);
}

TEST_F(ObjectCreation, LuaTableMirrorsTheObject) {
    physics->createBox("b", "crate", 1.5f, 2.5f, 2, 1, 3, 0.25f, 0.5f, true, 4);
    physics->createBox("g", "", 0, 9, 2, 1, 0, 0.25f, 0.5f, true, 4);
    circle("c", 0, 0, 0.5f);
    EXPECT_TRUE(boolean("objects.world.b.name == 'b' and objects.world.b.sprite == 'crate'"));
    EXPECT_TRUE(boolean("objects.world.b.type == 'box' and objects.world.c.type == 'circle'"));
    EXPECT_FLOAT_EQ(number("objects.world.b.x"), 1.5f);
    EXPECT_FLOAT_EQ(number("objects.world.b.width"), 2);
    EXPECT_FLOAT_EQ(number("objects.world.b.radius"), -1);
    // Mass is width x height x density: 2 x 1 x 3 = 6. The same kind of box with density 0 is
    // static and reports mass 0.
    EXPECT_FLOAT_EQ(number("objects.world.b.mass"), 6);
    EXPECT_FLOAT_EQ(number("objects.world.g.mass"), 0);
    EXPECT_FLOAT_EQ(number("objects.world.b.angle + objects.world.b.xVel + objects.world.b.yVel"), 0);
    EXPECT_FLOAT_EQ(number("objects.world.b.z_order"), 4);
    EXPECT_FLOAT_EQ(number("objects.world.b.restitution"), 0.5f);
    // The object keeps the very table the scripts see.
    physics->find("b")->table.set("mark", 7.0f);
    EXPECT_FLOAT_EQ(number("objects.world.b.mark"), 7);
}

TEST_F(ObjectCreation, DuplicateNamesAreRefused) {
    RecordingLog log;
    GameObject* first = box("a", 0, 0, 1, 1);
    // The second box is 2 wide, so the width of 1 checked below shows that the refused call did
    // not overwrite the first object's table.
    EXPECT_EQ(box("a", 5, 5, 2, 2), nullptr);
    EXPECT_EQ(physics->createCircle("a", "", 0, 0, 1, 1, 0, 0, true, 0), nullptr);
    EXPECT_EQ(physics->find("a"), first);
    EXPECT_EQ(physics->getWorld()->GetBodyCount(), 1);
    EXPECT_FLOAT_EQ(number("objects.world.a.width"), 1);
    // The refused circle asked to be listed as moving, so an empty list shows that the refusal
    // comes before any such registration.
    EXPECT_TRUE(physics->movingObjects.empty());
    EXPECT_TRUE(log.contains("Game object a already exists"));
}

TEST_F(ObjectCreation, BadNumbersAndOutlinesAreRefused) {
    RecordingLog log;
    // NaN makes every ordered comparison false, so a plain "x <= 0" test would let it through; it
    // has to be refused by a check of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(box("w0", 0, 0, 0, 1), nullptr);
    EXPECT_EQ(box("wneg", 0, 0, -1, 1), nullptr);
    EXPECT_EQ(box("xnan", nan, 0, 1, 1), nullptr);
    // A negative density is refused, whereas 0 is valid and means a static body.
    EXPECT_EQ(box("dneg", 0, 0, 1, 1, -1), nullptr);
    EXPECT_EQ(box("hinf", 0, 0, 1, inf), nullptr);
    EXPECT_EQ(circle("r0", 0, 0, 0), nullptr);
    using V = std::vector<b2Vec2>;
    const V triangle{{0, 0}, {1, 0}, {0, 1}};
    struct Case {
        V outline;
        bool made;
    } cases[] = {
        {triangle, true},
        {{{0, 0}, {1, 0}}, false},
        {{{0, 0}, {1, 0}, {2, 0}}, false},                      // collinear
        {{{0, 0}, {1, 0}, {0.01f, 0}, {1, 0.001f}}, false},     // welded to a line
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 1.5f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {1.5f, 0.5f}}, true},
        {V(9, b2Vec2(0, 0)), false},
        {{{0, 0}, {1, 0}, {0, nan}}, false},
    };
    // The counter names the rows p0, p1 and so on, and the name printed on failure tells which
    // outline went wrong.
    int i = 0;
    for (const Case& c : cases) {
        std::string name = "p" + std::to_string(i++);
        GameObject* o = physics->createPolygon(name, "", 0, 0, c.outline, 1, 0, 0, true, 0);
        EXPECT_EQ(o != nullptr, c.made) << name;
    }
    // Only p0, the triangle, and p4, the outline with the full 8 vertices, may leave a body. A
    // refused outline that had already created its body would raise this count.
    EXPECT_EQ(physics->getWorld()->GetBodyCount(), 2);
    EXPECT_TRUE(log.contains("needs 3 to 8 distinct vertices"));
    EXPECT_TRUE(log.contains("needs a width and height above 0"));
}

TEST_F(ObjectCreation, MissingSpriteWarnsAndTheObjectIsMade) {
    // Overrides just the sprite lookup, so the object's creation runs as usual except that no
    // sprite is ever found.
    struct NoSprites : RecordingHost {
        bool resolveSprite(GameObject&) override { return false; }
    } noSprites;
    physics->setHost(&noSprites);
    RecordingLog log;
    EXPECT_NE(physics->createBox("b", "nothing", 0, 0, 1, 1, 1, 0, 0, true, 0), nullptr);
    EXPECT_TRUE(log.contains("Sprite nothing not found for game object b"));
    // noSprites dies at the end of this test body, before the fixture tears down the physics, so
    // the longer-lived host has to be put back first.
    physics->setHost(&host);
}

TEST_F(ObjectCreation, CircleMovingFlagOnlyFillsTheMovingList) {
    physics->createCircle("m", "", 0, 0, 1, 1, 0, 0, true, 0);
    physics->createCircle("s", "", 3, 0, 1, 1, 0, 0, false, 0);
    ASSERT_EQ(physics->movingObjects.size(), 1u);
    EXPECT_EQ(physics->movingObjects[0]->name, "m");
    // The circle made with the flag off still collides, so the flag must not be taken for a
    // collision switch.
    EXPECT_TRUE(physics->find("s")->collides);
}

TEST_F(ObjectCreation, ResizeCircleResetsFilterAndSensor) {
    GameObject* c = circle("c", 0, 0, 1);
    // Category, mask and sensor are moved off their defaults first; otherwise the checks after the
    // resize could not tell a reset from values that were simply kept.
    c->setFilterCategory(4);
    c->setFilterMask(2);
    c->setSensor(true);
    ASSERT_TRUE(physics->resizeCircle("c", 2));
    const b2Fixture* f = c->body->GetFixtureList();
    EXPECT_EQ(f->GetFilterData().categoryBits, 1);
    EXPECT_EQ(f->GetFilterData().maskBits, 0xFFFF);
    EXPECT_FALSE(f->IsSensor());
    EXPECT_FLOAT_EQ(f->GetShape()->m_radius, 2);
    // A single fixture means that the new circle took the old one's place rather than being added
    // beside it.
    EXPECT_EQ(f->GetNext(), nullptr);
    EXPECT_FLOAT_EQ(number("objects.world.c.radius"), 2);
    // Density 1 times pi x 2 x 2 is about 12.566, so the mass has followed the new radius.
    EXPECT_NEAR(number("objects.world.c.mass"), 4 * b2_pi, 1e-4);
    RecordingLog log;
    // Three refusals: an unknown name, an object that is not a circle, and a radius of 0.
    EXPECT_FALSE(physics->resizeCircle("nobody", 1));
    box("b", 5, 5, 1, 1);
    EXPECT_FALSE(physics->resizeCircle("b", 1));
    EXPECT_FALSE(physics->resizeCircle("c", 0));
}

TEST_F(ObjectCreation, DensityChangeKeepsTheMassUntilTheFixturesChange) {
    GameObject* b = box("b", 0, 0, 1, 1, 1);
    b->setDensity(5);
    EXPECT_FLOAT_EQ(b->body->GetFixtureList()->GetDensity(), 5);
    // Box2D caches the mass in the body, so a new fixture density has no effect on it until the
    // mass data is computed again, as ResetMassData does next.
    EXPECT_FLOAT_EQ(b->body->GetMass(), 1);
    b->body->ResetMassData();
    EXPECT_FLOAT_EQ(b->body->GetMass(), 5);
}

TEST(GameObject, CountPortalPass) {
    b2World world(b2Vec2(0, 20));
    GameObject o(&world);
    EXPECT_EQ(o.countPortalPass("a", "a"), 1);
    EXPECT_EQ(o.countPortalPass("a", "a"), 2);
    EXPECT_EQ(o.countPortalPass("a", "a"), 3);
    EXPECT_EQ(o.countPortalPass("b", "c"), 1);
    // The swapped names continue the count of the pair b and c, so the order of the two portals
    // does not matter.
    EXPECT_EQ(o.countPortalPass("c", "b"), 2);
    EXPECT_EQ(o.colliderType, -1);
    EXPECT_EQ(o.radius, -1);
    EXPECT_TRUE(o.visible);
}

// The linear slop of 0.05 gives polygons a skin of 0.1: a box resting on a
// box settles with its outline between 0.2 - 0.05 and 0.2 above the other's
// (0.1667 here); with Box2D's stock slop of 0.005 it would be ten times less.
TEST_F(ObjectCreation, BoxRestingOnABoxSitsOnTheSkin) {
    box("ground", 0, 10, 20, 2, 0);
    GameObject* top = box("top", 0, 8, 1, 1);
    stepWorld(150);
    EXPECT_FALSE(top->body->IsAwake());
    // The y axis points down. The ground's upper face is at 10 - 1 = 9 and the box's lower face at
    // its centre plus 0.5, so a positive gap means that the outlines do not touch.
    const float gap = (10 - 1) - (top->body->GetPosition().y + 0.5f);
    EXPECT_GE(gap, 2 * b2_polygonRadius - b2_linearSlop);
    EXPECT_LE(gap, 2 * b2_polygonRadius);
    EXPECT_NEAR(gap, 0.1667f, 0.002f);
}
