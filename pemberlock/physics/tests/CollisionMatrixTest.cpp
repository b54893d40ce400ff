#include <gtest/gtest.h>

#include <sstream>

#include "pemberlock/physics/CollisionMatrix.h"
#include "pemberlock/physics/tests/PhysicsFixture.h"

namespace {

// The game's collision table, row = type of fixture A's object, column =
// type of fixture B's: "c" collides, "-" does not; D block damage, P/A
// portal begin and end, B bubble; nothing after the mark means no handler.
const char* const EXPECTED[12] = {
    "cD  cD  cD  cD  cD  cD  -D  cD  cPA -   cD  cD",
    "cD  cD  -D  cD  cD  cD  -D  cD  -PA -   cD  cD",
    "cD  -D  cD  cD  cD  cD  cD  cD  cPA -   cD  cD",
    "cD  cD  cD  cD  cD  -D  -D  cD  cPA -   cD  cB",
    "cD  cD  cD  cD  cD  -D  -D  cD  cPA -   cD  -D",
    "cD  cD  cD  -D  -D  cD  -D  cD  cPA -D  cD  cD",
    "-D  -D  cD  -D  -D  -D  -D  -D  cPA -D  cD  -D",
    "cD  cD  cD  cD  cD  cD  -D  c   cPA -   cD  cD",
    "cPA -PA cPA cPA cPA cPA cPA cPA c   -   cD  cD",
    "-   -   -   -   -   -D  -D  -   -   c   cD  cD",
    "cD  cD  cD  cD  cD  cD  cD  cD  cD  cD  cD  cD",
    "cD  cD  cD  cB  -D  cD  -D  cD  cD  cD  cD  cD",
};

std::string describe(const CollisionMatrix::Cell& cell) {
    std::string s = cell.collide ? "c" : "-";
    if (cell.begin == &ContactHandlers::onBlockCollision) s += "D";
    if (cell.begin == &ContactHandlers::onPortalContactBegin) s += "P";
    if (cell.begin == &ContactHandlers::onBubbleContact) s += "B";
    if (cell.end == &ContactHandlers::onPortalContactEnd) s += "A";
    if (cell.end && cell.end != &ContactHandlers::onPortalContactEnd) s += "?end";
    if (cell.preSolve) s += "?preSolve";
    return s;
}

}  // namespace

TEST(CollisionMatrix, AllCellsMatchTheTable) {
    CollisionMatrix m;
    m.init();
    for (int a = 0; a < 12; ++a) {
        std::istringstream row(EXPECTED[a]);
        for (int b = 0; b < 12; ++b) {
            std::string want;
            row >> want;
            EXPECT_EQ(describe(m.at(a, b)), want) << "cell (" << a << ", " << b << ")";
        }
    }
}

TEST(CollisionMatrix, FreshMatrixCollidesWithoutHandlers) {
    CollisionMatrix m;
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 12; ++b) EXPECT_EQ(describe(m.at(a, b)), "c");
    }
}

// Pairs simulated on a real world: what falls through what, group indices,
// fixtures of no game object, and contacts while a level loads.
class CollisionWorld : public PhysicsFixture {
protected:
    // A ground of the given type at y 10..11 and a ball of the given type
    // dropped onto it; answers whether the ball rests on it after 2 s.
    bool ballLandsOn(int ballType, int groundType) {
        GameObject* ground = box("ground" + std::to_string(counter), 0, 10.5f, 40, 1, 0);
        GameObject* ball = circle("ball" + std::to_string(counter), 0, 8, 0.5f);
        ++counter;
        physics->setColliderType(ground->name, static_cast<float>(groundType));
        physics->setColliderType(ball->name, static_cast<float>(ballType));
        stepWorld(60);
        bool landed = ball->body->GetPosition().y < 10.5f;
        physics->clearObjects();
        return landed;
    }
    int counter = 0;
};

TEST_F(CollisionWorld, SimulatedPairsFollowTheMatrix) {
    struct Case {
        int ball, ground;
        bool lands;
    } cases[] = {
        {6, 0, false}, {6, 2, true}, {6, 10, true}, {6, 8, true},  // type 6 only meets 2, 8 and 10
        {9, 9, true},  {9, 0, false}, {9, 8, false}, {9, 10, true},
        {1, 2, false}, {1, 0, true},  {4, 11, false}, {3, 11, true},
        {0, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ballLandsOn(c.ball, c.ground), c.lands) << c.ball << " on " << c.ground;
    }
}

TEST_F(CollisionWorld, HandlersRunPerCell) {
    GameObject* ground = box("ground", 0, 10.5f, 40, 1, 0);
    GameObject* ball = circle("ball", 0, 9.4f, 0.5f);
    physics->setColliderType("ground", 8);
    stepWorld(30);
    ASSERT_FALSE(handlers.calls.empty());
    EXPECT_EQ(handlers.calls.front(), "P");
    // Moving a body does not wake it, and Box2D keeps the contacts of
    // sleeping bodies: wake it so the contact ends at the next step.
    physics->setPosition("ball", 0, 0);
    ball->body->SetAwake(true);
    stepWorld(1);
    EXPECT_EQ(handlers.calls.back(), "A");
    (void)ground;
    (void)ball;
}

TEST_F(CollisionWorld, GroupIndexOverridesTheMatrix) {
    // Types 9 and 0 never meet by the matrix, but an equal positive group
    // index makes them collide; an equal negative one keeps two ordinary
    // bodies apart.
    for (int16_t group : {int16_t(1), int16_t(-1)}) {
        GameObject* ground = box("ground", 0, 10.5f, 40, 1, 0);
        GameObject* ball = circle("ball", 0, 8, 0.5f);
        physics->setColliderType("ball", group > 0 ? 9 : 0);
        for (GameObject* o : {ground, ball}) {
            b2Filter f = o->body->GetFixtureList()->GetFilterData();
            f.groupIndex = group;
            o->body->GetFixtureList()->SetFilterData(f);
        }
        stepWorld(60);
        EXPECT_EQ(ball->body->GetPosition().y < 10.5f, group > 0) << group;
        physics->clearObjects();
    }
}

TEST_F(CollisionWorld, CollidesFlagOfEitherObjectTurnsContactsOff) {
    physics->createBox("ground", "", 0, 10.5f, 40, 1, 0, 0.5f, 0, false, 0);
    GameObject* ball = circle("ball", 0, 8, 0.5f);
    stepWorld(60);
    EXPECT_GT(ball->body->GetPosition().y, 10.5f);
}

TEST_F(CollisionWorld, BodiesOfNoGameObjectCollideAndFireNoHandler) {
    b2BodyDef def;
    def.position.Set(0, 10.5f);
    b2Body* bare = physics->getWorld()->CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(20, 0.5f);
    bare->CreateFixture(&shape, 0);
    GameObject* ball = circle("ball", 0, 8, 0.5f);
    physics->setColliderType("ball", 9);  // would meet nothing of the game's types 0 to 8
    stepWorld(60);
    EXPECT_LT(ball->body->GetPosition().y, 10.5f);
    EXPECT_TRUE(handlers.calls.empty());
}

TEST_F(CollisionWorld, ContactsBegunWhileLoadingFireNoHandler) {
    physics->levelLoading = true;
    box("ground", 0, 10.5f, 40, 1, 0);
    circle("ball", 0, 9.95f, 0.5f);
    stepWorld(2);
    physics->levelLoading = false;
    stepWorld(30);
    EXPECT_TRUE(handlers.calls.empty());
}

TEST_F(CollisionWorld, CollideTypesOutsideTheMatrixAreRefused) {
    RecordingLog log;
    GameObject* ball = circle("ball", 0, 8, 0.5f);
    EXPECT_FALSE(physics->setColliderType("ball", 12));
    EXPECT_FALSE(physics->setColliderType("ball", -1));
    EXPECT_FALSE(physics->setColliderType("ball", std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(ball->colliderType, 0);
    EXPECT_TRUE(physics->setColliderType("ball", 2.9f));
    EXPECT_EQ(ball->colliderType, 2);
    EXPECT_TRUE(physics->setColliderType("ball", -0.5f));
    EXPECT_EQ(ball->colliderType, 0);
    EXPECT_TRUE(log.contains("outside 0 to 11"));
}
