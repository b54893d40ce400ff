/*
 * Checks that the linked Box2D has the constants the game counts on, and that
 * GamePhysics::setMaxTranslation really changes how far a body can move in one step.
 */
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include "pemberlock/physics/GamePhysics.h"

// The game links its own Box2D build: slop 0.05 (skin 0.1) and a per-step
// translation limit that can change at run time.
TEST(Box2DBuild, GameSettings) {
    EXPECT_FLOAT_EQ(b2_linearSlop, 0.05f);
    EXPECT_FLOAT_EQ(b2_polygonRadius, 0.1f);
    EXPECT_FLOAT_EQ(b2_maxTranslation, 2.0f);
    EXPECT_FLOAT_EQ(b2_maxTranslationSquared, 4.0f);
    b2PolygonShape box;
    box.SetAsBox(1, 1);
    EXPECT_FLOAT_EQ(box.m_radius, 0.1f);
}

TEST(Box2DBuild, TranslationLimitChangesTheStep) {
    // The limit is shared by all worlds, so it is put back even when an ASSERT leaves the test
    // early.
    struct Restore {
        ~Restore() { GamePhysics::setMaxTranslation(2.0f); }
    } restore;
    for (float limit : {1.0f, 2.0f, 4.0f}) {
        ASSERT_TRUE(GamePhysics::setMaxTranslation(limit));
        EXPECT_FLOAT_EQ(b2_maxTranslationSquared, limit * limit);
        b2World world(b2Vec2(0, 0));
        b2BodyDef def;
        def.type = b2_dynamicBody;
        // 300 units a second is 10 in a step of 1/30 s, above each limit tried, so the distance
        // moved equals the limit.
        def.linearVelocity.Set(300, 0);
        b2Body* body = world.CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        body->CreateFixture(&circle, 1);
        world.Step(1.0f / 30, 10, 10);
        EXPECT_NEAR(body->GetPosition().x, limit, 1e-4) << limit;
    }
    EXPECT_FALSE(GamePhysics::setMaxTranslation(0));
    EXPECT_FALSE(GamePhysics::setMaxTranslation(-3));
    EXPECT_FALSE(GamePhysics::setMaxTranslation(std::numeric_limits<float>::quiet_NaN()));
    // Refused values leave the last limit of the loop.
    EXPECT_FLOAT_EQ(GamePhysics::getMaxTranslation(), 4.0f);
}
