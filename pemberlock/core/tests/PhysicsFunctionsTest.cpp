/*
 * Drives the physics through script calls and checks the outcome either as text that eval returns
 * from the scripts or in the C++ objects behind them. The fixture fills the folders with start
 * scripts first and only then makes the game, and each test gets a new fixture, so no body or
 * setting carries over. A script error leaves run as a C++ exception, so a plain run also asserts
 * that its calls raise nothing.
 */
#include <gtest/gtest.h>

#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"

// The physics as the scripts reach it.
class PhysicsFunctions : public ::testing::Test {
protected:
    PhysicsFunctions() {
        // The hooks are empty except updatePhysicsStep, which counts its calls in steps so that a
        // test can read how many physics steps were taken.
        folders.addStartScripts(
            "steps = 0\n"
            "function applyForcesAtPhysicsStep() end\n"
            "function updatePhysicsStep(dt) steps = steps + 1 end\n"
            "function removeBlocks() end\n"
            "function clearLuaForceFunctions() end\n"
            "function updateObjectProperties(name, x, y, vx, vy, a, sleeping, out) end\n"
            "deadBlocks = {}\n");
        game = std::make_unique<gametest::Game>();
    }
    // Declared before game, so the folders are destroyed after the game that was made over them.
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

TEST_F(PhysicsFunctions, CreationAndTheObjectsTable) {
    game->run("createBox('ground', '', 0, 10, 20, 1, 0, 0.5, 0, true, false, 2.7)\n"
              "createCircle('ball', '', 0, 5, 0.5, 1, 0.5, 0, true, 3)\n"
              "createPolygon('tri', '', 5, 5, { {x = 0, y = 0}, {x = 1, y = 0}, 5, {x = 0, y = 1} }, 1, 0, 0, true, false, 1)\n"
              "createPolygon('tri2', '', 8, 5, { {x = 0, y = 0}, {x = 1, y = 0}, {x = 0, y = 1} }, 1, 0, 0, true, false, 1)");
    EXPECT_EQ(game->eval("objects.world.ground.mass"), "0");
    EXPECT_EQ(game->eval("objects.world.ball.type"), "circle");
    EXPECT_EQ(game->eval("objects.world.tri"), "nil");  // reading stopped at 5: two vertices
    EXPECT_EQ(game->eval("objects.world.tri2.type"), "polygon");
    EXPECT_EQ(game->eval("getRadius('ball') .. ',' .. getRadius('ground')"), "0.5,-1");
    GamePhysics& physics = game->lua().getPhysics();
    // The fraction of the order value is dropped: 2.7 puts the ground in list 2.
    EXPECT_EQ(physics.drawOrder[2], std::vector<std::string>{"ground"});
    EXPECT_EQ(physics.movingObjects.size(), 1u);
    gametest::LogRecorder log;
    // A taken name is logged and changes nothing: ball stays the circle it was.
    game->run("createBox('ball', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    EXPECT_TRUE(log.contains("Game object ball already exists"));
    EXPECT_EQ(game->eval("objects.world.ball.type"), "circle");
}

TEST_F(PhysicsFunctions, SettingsAndQueries) {
    game->run("createBox('wall', '', 5, 0, 1, 4, 0, 0, 0, true, false, 0)\n"
              "createBox('glass', '', 2, 0, 1, 4, 0, 0, 0, true, false, 0)\n"
              "setSensor('glass', true)\n"
              "setRotation('wall', -3.1415927 / 2)\n"
              "setFilterCategory('wall', 65537)");
    // The angle reads back wrapped into the positive turn: -π/2 + 2π = 3π/2.
    EXPECT_NEAR(std::stof(game->eval("objects.world.wall.angle")), 3 * 3.1415927f / 2, 1e-5);
    // Box2D keeps category bits in 16 bits, so 65537 (0x10001) leaves 1.
    EXPECT_EQ(game->lua().getPhysics().find("wall")->body->GetFixtureList()->GetFilterData().categoryBits, 1);
    EXPECT_EQ(game->eval("_G.select('#', raycast(0, 10, 10, 10))"), "1");
    // raycast does report a sensor: glass covers x 1.5 to 2.5 and is met before the wall.
    EXPECT_EQ(game->eval("_G.select(2, raycast(0, 0, 10, 0))"), "glass");
    // raycastAll leaves the sensor out. The turned wall covers x 3 to 7, hence a distance of 3.
    game->run("hits = raycastAll({ x1 = 0, y1 = 0, x2 = 10, y2 = 0 })");
    EXPECT_EQ(game->eval("#hits .. hits[1].name .. hits[1].distance"), "1wall3");  // turned a quarter: 4 wide
    // The four bounds are offsets from x and y, so this searches x 4.9 to 5.1.
    game->run("found = getIntersectingObjects({ x = 5, y = 0, left = -0.1, right = 0.1, down = -0.1, up = 0.1 })");
    EXPECT_EQ(game->eval("#found .. found[1]"), "1wall");
    EXPECT_EQ(game->eval("getSpeed('nobody') .. getAngularVelocity('nobody')"), "00");
    // Local (1, 0) turned by 3π/2 is (0, -1), which added to the wall's centre (5, 0) gives (5,
    // -1).
    game->run("wx, wy = getWorldPoint('wall', 1, 0)");
    EXPECT_NEAR(std::stof(game->eval("wx")), 5, 1e-5);
    EXPECT_NEAR(std::stof(game->eval("wy")), -1, 1e-5);
    EXPECT_ANY_THROW(game->run("raycast('a', 1, 2, 3)"));
}

TEST_F(PhysicsFunctions, WorldGravityTakesFiniteNumbersOnly) {
    b2World* world = game->lua().getPhysics().getWorld();
    game->run("setWorldGravity(1, 5)");
    // One bad component is enough to discard both, so the gravity must stay at (1, 5) throughout.
    for (const char* bad : {"0, 0/0", "1/0, 5", "0, -1/0", "0/0, 0/0"}) {
        SCOPED_TRACE(bad);
        gametest::LogRecorder log;
        game->run(std::string("setWorldGravity(") + bad + ")");
        EXPECT_TRUE(log.contains("setWorldGravity got a value that is not a finite number, ignored"));
        EXPECT_EQ(world->GetGravity().x, 1.0f);
        EXPECT_EQ(world->GetGravity().y, 5.0f);
    }
    game->run("setWorldGravity(-2, 30)");
    EXPECT_EQ(world->GetGravity().y, 30.0f);
}

TEST_F(PhysicsFunctions, TrajectoryHas300PointsFromIndexZero) {
    game->run("createBox('b', '', 3, 2, 1, 1, 1, 0, 0, true, false, 0)\n"
              "path = getTrajectory('b'); n = 0; for i, p in _G.ipairs(path) do n = n + 1 end");
    EXPECT_EQ(game->eval("path[0].x .. ',' .. path[0].y .. ',' .. path[0].t"), "3,2,0");
    EXPECT_EQ(game->eval("n"), "299");
    EXPECT_EQ(game->eval("path[300]"), "nil");
}

TEST_F(PhysicsFunctions, TheFrameStepsThePhysicsOnceEnabled) {
    game->run("createBox('b', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    game->app().update(0.05f, &game->context());
    EXPECT_EQ(game->eval("steps"), "0");
    game->run("setPhysicsEnabled(true)");
    EXPECT_EQ(game->eval("isPhysicsEnabled()"), "true");
    // Four frames of 0.05 s make five steps, so a frame and a step are not the same thing.
    for (int i = 0; i < 4; ++i) game->app().update(0.05f, &game->context());
    EXPECT_EQ(game->eval("steps"), "5");
    EXPECT_EQ(game->eval("hasAwakeObjects"), "true");
    EXPECT_GT(game->lua().getPhysics().find("b")->y, 0);
}

TEST_F(PhysicsFunctions, TrajectoriesLimitsAndBreakableJoints) {
    game->run("startNewTrajectory(); addToTrajectory(1, 5, 6); addPuffToTrajectory(9, 1, 1)\n"
              "setLevelLimits(-10.7, 0, 30.2, 0)");
    Trajectories& t = game->lua().getTrajectories();
    EXPECT_EQ(t.currentTrajectory, 3);
    EXPECT_EQ(t.dots[3].size(), 1u);
    EXPECT_EQ(game->lua().getTrailSprites()[0], "TRAIL_WHITE_1");
    // Limits are cut toward zero, not rounded down: -10.7 becomes -10.
    EXPECT_EQ(game->lua().getPhysics().levelLimitLeft, -10);
    EXPECT_EQ(game->lua().getPhysics().levelLimitRight, 30);
    // An unknown name must pass without raising an error.
    game->run("destroyBreakableJoints('nobody', 100)");
}
