/*
 * Checks the read-only questions asked of the physics world: what a ray hits, which objects lie in
 * a rectangle, and where an object will travel. Each test places a few bodies, runs the query and
 * compares the answer with positions worked out by hand. The trajectory tests also compare the
 * prediction with a real step of the world and with the limit on movement per step.
 */
#include <gtest/gtest.h>

#include "pemberlock/physics/PhysicsQueries.h"
#include "pemberlock/physics/tests/PhysicsFixture.h"

class Queries : public PhysicsFixture {
protected:
    // Initialised after the base constructor has run, so the physics it is bound to already
    // exists.
    PhysicsQueries queries{*physics};
};

TEST_F(Queries, RaycastStopsAtASensorWhileRaycastAllPassesIt) {
    box("sensor", 2, 0, 1, 4, 0)->setSensor(true);
    box("wall", 5, 0, 1, 4, 0);
    std::string name;
    b2Vec2 point, normal;
    // The sensor, 1 wide and centred at x = 2, has its near face at 1.5. The wall behind it begins
    // at 5 - 0.5 = 4.5, which is the single hit that raycastAll returns.
    ASSERT_TRUE(queries.raycast(b2Vec2(0, 0), b2Vec2(10, 0), name, point, normal));
    EXPECT_EQ(name, "sensor");
    // Rays meet a polygon's outline, not its skin.
    EXPECT_NEAR(point.x, 1.5f, 1e-4);
    EXPECT_EQ(normal, b2Vec2(-1, 0));
    std::vector<PhysicsQueries::Hit> hits = queries.raycastAll(b2Vec2(0, 0), b2Vec2(10, 0));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].name, "wall");
    EXPECT_NEAR(hits[0].distance, 4.5f, 1e-4);
    EXPECT_NEAR(hits[0].point.x, 4.5f, 1e-4);
}

TEST_F(Queries, RaycastAllReportsEveryHitAndNamesBareBodiesEmpty) {
    for (int i = 0; i < 4; ++i) box("w" + std::to_string(i), 2.0f + 2 * i, 0, 0.5f, 4, 0);
    b2BodyDef def;
    def.position.Set(12, 0);
    b2PolygonShape shape;
    shape.SetAsBox(0.25f, 2);
    // This body is made directly in Box2D, with no GameObject attached, so its hit is reported
    // with an empty name.
    physics->getWorld()->CreateBody(&def)->CreateFixture(&shape, 0);
    std::vector<PhysicsQueries::Hit> hits = queries.raycastAll(b2Vec2(0, 0), b2Vec2(20, 0));
    ASSERT_EQ(hits.size(), 5u);
    // Box2D does not report ray hits in order of distance, so the names are compared as a set. The
    // size check before it would catch a duplicate that the set hides.
    std::set<std::string> names;
    for (const auto& h : hits) names.insert(h.name);
    EXPECT_EQ(names, (std::set<std::string>{"", "w0", "w1", "w2", "w3"}));
}

TEST_F(Queries, RaycastOfNothingAndOfNoLengthHitsNothing) {
    box("wall", 5, 0, 1, 4, 0);
    std::string name = "untouched";
    b2Vec2 point, normal;
    // The wall spans y from -2 to 2, so a ray along y = 10 misses it.
    EXPECT_FALSE(queries.raycast(b2Vec2(0, 10), b2Vec2(10, 10), name, point, normal));
    // A ray without length hits nothing even though it starts inside the wall. A miss must also
    // leave the name argument unwritten.
    EXPECT_FALSE(queries.raycast(b2Vec2(5, 0), b2Vec2(5, 0), name, point, normal));
    EXPECT_EQ(name, "untouched");
    EXPECT_TRUE(queries.raycastAll(b2Vec2(5, 0), b2Vec2(5, 0)).empty());
}

TEST_F(Queries, IntersectingObjects) {
    box("ground", 0, 10, 20, 1, 0);
    box("crate", 3, 5, 1, 1);
    // The first two arguments are a centre and the other four are offsets from it, not world
    // coordinates.
    EXPECT_TRUE(queries.intersectingObjects(0, -50, -1, 1, -1, 1).empty());
    EXPECT_EQ(queries.intersectingObjects(0, 10, -1, 1, -1, 1), std::vector<std::string>{"ground"});
    std::vector<std::string> both = queries.intersectingObjects(0, 7, -10, 10, -5, 5);
    // The order of the names is not part of the result, so they are sorted before comparing.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<std::string>{"crate", "ground"}));
    // A body with two fixtures is listed twice.
    b2CircleShape extra;
    extra.m_radius = 0.3f;
    physics->find("crate")->body->CreateFixture(&extra, 1);
    EXPECT_EQ(queries.intersectingObjects(3, 5, -0.1f, 0.1f, -0.1f, 0.1f),
              (std::vector<std::string>{"crate", "crate"}));
}

TEST_F(Queries, TrajectoryOfARestingObjectFallsFromItsStart) {
    GameObject* b = box("b", 3, 2, 1, 1);
    auto path = queries.trajectory("b");
    // 300 points spaced 1/30 s apart, so the last one lies at 299 / 30, about 9.97 s.
    ASSERT_EQ(path.size(), 300u);
    EXPECT_FLOAT_EQ(path[0].x, 3);
    EXPECT_FLOAT_EQ(path[0].y, 2);
    EXPECT_FLOAT_EQ(path[0].t, 0);
    for (int i : {1, 10, 299}) {
        EXPECT_FLOAT_EQ(path[i].x, 3);
        // The speed is raised before the position moves, so after i steps the fall is g x dt x dt
        // x i(i + 1) / 2 with g = 20 and dt = 1/30. For i = 10 that is 0.02222 x 55 = 1.222. The
        // tolerance grows with i because rounding errors add up.
        EXPECT_NEAR(path[i].y, 2 + 20.0f / 900 * i * (i + 1) / 2, 1e-3 * i) << i;
        EXPECT_FLOAT_EQ(path[i].t, i / 30.0f);
    }
    // A step of the world under gravity agrees with the first point.
    stepWorld(1);
    EXPECT_NEAR(b->body->GetPosition().y, path[1].y, 1e-5);
    EXPECT_TRUE(queries.trajectory("nobody").empty());
    EXPECT_EQ(physics->gameObjects.size(), 1u);
}

TEST_F(Queries, TrajectorySpeedIsCappedByTheTranslationLimit) {
    struct Restore {
        // The limit is static and would carry over into later tests, so a destructor restores it
        // however this test ends.
        ~Restore() { GamePhysics::setMaxTranslation(2); }
    } restore;
    physics->getWorld()->SetGravity(b2Vec2(0, 0));
    GameObject* b = box("b", 0, 0, 1, 1);
    b->body->SetLinearVelocity(b2Vec2(100, 0));
    auto path = queries.trajectory("b");
    // At 2 units per step and 30 steps per second the top speed is 60, so a body set to 100 covers
    // only about 60 in the first second.
    EXPECT_NEAR(path[30].x, 59.999996f, 1e-4);
    GamePhysics::setMaxTranslation(4);
    path = queries.trajectory("b");
    // A limit of 4 allows 120 units per second, so 100 is no longer cut; the speed of 200 tried
    // next is, and covers about 120.
    EXPECT_NEAR(path[30].x, 100, 1e-4);
    b->body->SetLinearVelocity(b2Vec2(200, 0));
    path = queries.trajectory("b");
    EXPECT_NEAR(path[30].x, 4 * 29.999998f, 1e-4);
    b->body->SetLinearVelocity(b2Vec2(0, -10));
    path = queries.trajectory("b");
    EXPECT_NEAR(path[3].y, -1, 1e-5);
}
