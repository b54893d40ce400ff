/*
 * Drives a whole game through its Lua functions and checks both what the scripts read back and the
 * native state behind them. Each test gets its own folders and game from the fixture, sets up its
 * scene with run(), reads script values as text with eval() and lets time pass with frames(). The
 * steps of a test share one game, so later checks depend on what earlier script lines left behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>

#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/physics/GameObject.h"

// The game's rules as the scripts reach them, in scenes the scripts build.
class RulesFunctions : public ::testing::Test {
protected:
    // projectileCollision appends its four arguments to hits, and removeBlocks removes each object
    // named in deadBlocks, then empties the list; the other functions do nothing. The scripts must
    // be in the folder before the game is built.
    RulesFunctions() {
        folders.addStartScripts(
            "function applyForcesAtPhysicsStep() end\n"
            "function updatePhysicsStep(dt) end\n"
            "function clearLuaForceFunctions() end\n"
            "function updateObjectProperties() end\n"
            "deadBlocks = {}\n"
            "hits = {}\n"
            "function projectileCollision(p, o, impact, damage) hits[#hits + 1] = { p, o, impact, damage } end\n"
            "function blockCollision() end\n"
            "function removeBlocks()\n"
            "  for name in _G.pairs(deadBlocks) do removeObject(name) end\n"
            "  deadBlocks = {}\n"
            "end\n");
        game = std::make_unique<gametest::Game>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->app().update(1.0f / 30, &game->context());
    }
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

TEST_F(RulesFunctions, AShotDestroysABlockTheScriptsThenRemove) {
    // Taken as a density, 10 / (3.1415927 * 0.25) gives a circle of radius 0.5 a mass of 10. World
    // gravity is zero, so the hit alone accounts for the change of speed.
    game->run("setWorldGravity(0, 0)\n"
              "blockTable.damageFactors.stone = { damageMultiplier = {}, velocityMultiplier = {} }\n"
              "createCircle('shot', '', 0, 0, 0.5, 10 / (3.1415927 * 0.25), 0, 0, true, 0)\n"
              "setColliderType('shot', 3)\n"
              "objects.world.shot.damageFactors = 'stone'\n"
              "createBox('block', '', 1, 0, 1, 1, 0, 0, 0, true, false, 0)\n"
              "objects.world.block.strength = 5\n"
              "setVelocity('shot', 20, 0)\n"
              "setPhysicsEnabled(true)");
    frames(1);
    // Joined as text: one hit, the two names, and damage 5, which equals the block's strength.
    EXPECT_EQ(game->eval("#hits .. hits[1][1] .. hits[1][2] .. hits[1][4]"), "1shotblock5");
    EXPECT_NEAR(std::stof(game->eval("hits[1][3]")), 20, 1e-3);
    GamePhysics& physics = game->lua().getPhysics();
    EXPECT_EQ(physics.find("block"), nullptr);  // removed by the scripts' removeBlocks after the step
    // The shot loses 5 of its speed of 20 to the block instead of stopping or bouncing.
    EXPECT_NEAR(physics.find("shot")->body->GetLinearVelocity().x, 15, 1e-3);
    frames(3);
    EXPECT_GT(physics.find("shot")->body->GetPosition().x, 1.5f);  // flew on through where the block was
}

TEST_F(RulesFunctions, JointsFromTheScripts) {
    // createJoint is called in both its forms: nine values before the table, and the table alone.
    // The sixth and eighth values, 1 and 4, are what x1 and x2 of the rope must hold.
    game->run("createBox('a', '', 0, 0, 1, 1, 0, 0, 0, true, false, 0)\n"
              "createBox('b', '', 3, 4, 1, 1, 1, 0, 0, true, false, 0)\n"
              "createBox('c', '', 6, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
              "createJoint('x', 'y', 'z', 'w', 'v', 1, 0, 4, 0, { type = 1, name = 'rope', end1 = 'a', end2 = 'b', coordType = 1 })\n"
              "createJoint({ type = 3, name = 'hinge', end1 = 'c', end2 = 'b' })\n"
              "list = getJointList('b')\n"
              "setJointParameters({ name = 'hinge', motor = true, motorSpeed = 3 })");
    // Both joints end at b, and the list maps each joint's name to itself.
    EXPECT_EQ(game->eval("list.rope .. list.hinge"), "ropehinge");
    EXPECT_EQ(game->eval("objects.joints.rope.x1 .. ',' .. objects.joints.rope.x2"), "1,4");
    EXPECT_EQ(game->eval("objects.joints.hinge.motorSpeed"), "3");
    game->run("destroyJoint('rope'); checkJointLimits('hinge')");
    EXPECT_EQ(game->eval("objects.joints.rope"), "nil");
    EXPECT_EQ(game->lua().getPhysics().jointRecords.size(), 1u);
    EXPECT_ANY_THROW(game->run("createJoint('no table')"));
    // Removing an object must take its joints along, from the script table as well as from
    // jointRecords.
    game->run("removeObject('b')");
    EXPECT_EQ(game->eval("objects.joints.hinge"), "nil");
    EXPECT_TRUE(game->lua().getPhysics().jointRecords.empty());
}

TEST_F(RulesFunctions, RectanglesAndTheRenderState) {
    gr::RecordingContext& context = game->context();
    context.getRenderState().x = 99;
    game->run("drawRect(1, 0, 0, 0.5, 10, 20, 30, 60, false)");
    ASSERT_FALSE(context.records().empty());
    const gr::RecordingContext::Record& r = context.records().back();
    EXPECT_EQ(r.op, "fillRect");
    // The bytes are alpha, red, green, blue: 0.5 * 255 = 127.5 is cut to 127, 0x7F, and red 1
    // gives 0xFF.
    EXPECT_EQ(static_cast<uint32_t>(r.values[0]), 0x7FFF0000u);
    EXPECT_EQ(r.values[1], 10);
    EXPECT_EQ(r.values[2], 20);
    // The script passes two corners but the record holds a size: 30 - 10 = 20 and 60 - 20 = 40.
    EXPECT_EQ(r.values[3], 20);
    EXPECT_EQ(r.values[4], 40);
    EXPECT_EQ(r.state.x, 0);  // reset first
    game->run("setRenderState(5, 6, 2)");
    EXPECT_EQ(context.getRenderState().x, 5);
    EXPECT_EQ(context.getRenderState().y, 6);
    EXPECT_EQ(context.getRenderState().scaleX, 1);  // the third of three is ignored
    // The fifth value is a quarter turn in radians, so the cosine in m00 is 0, the sine in m01 is
    // 1 and m10 is its negative.
    game->run("setRenderState(1, 2, 3, 4, 1.5707963, 7, 8, 0.25, 99)");
    const gr::Context::RenderState& s = context.getRenderState();
    EXPECT_EQ(s.scaleY, 4);
    EXPECT_NEAR(s.m00, 0, 1e-6);
    EXPECT_NEAR(s.m01, 1, 1e-6);
    EXPECT_NEAR(s.m10, -1, 1e-6);
    EXPECT_EQ(s.pivotY, 8);
    EXPECT_EQ(s.alpha, 0.25f);
    // 2 becomes 1, -1 becomes 0, and 0.503 * 255 = 128.3 is cut to 128, 0x80.
    game->run("drawRect(2, -1, 0.503, 0.5, 0, 0, 1, 1, true)");  // channels held to 0..1; the state kept
    EXPECT_EQ(static_cast<uint32_t>(context.records().back().values[0]), 0x7FFF0080u);
    EXPECT_EQ(context.records().back().state.alpha, 0.25f);
    game->run("setAlpha(0.5)");
    EXPECT_EQ(context.getRenderState().alpha, 0.5f);
    EXPECT_ANY_THROW(game->run("setRenderState(1, 'x')"));
    EXPECT_EQ(context.getRenderState().x, 1);  // set before the bad argument
}

TEST_F(RulesFunctions, WorldScaleEditingAndParticleSwitches) {
    // setWorldScale also picks up the global minWorldScale: a number or numeric text is used,
    // other text or nil gives 1.
    struct Case {
        const char* minWorldScale;
        float minimum;
    } cases[] = {{"0.25", 0.25f}, {"'0.5'", 0.5f}, {"'small'", 1.0f}, {"nil", 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minWorldScale);
        game->run(std::string("minWorldScale = ") + c.minWorldScale + "; setWorldScale(2.5)");
        EXPECT_EQ(game->lua().getWorldScale(), 2.5f);
        EXPECT_EQ(game->lua().getMinimumWorldScale(), c.minimum);
        EXPECT_EQ(game->app().getZoomState().zoom, 2.5f);
        EXPECT_EQ(game->app().getZoomState().previousZoom, 2.5f);
    }
    EXPECT_EQ(game->eval("isEditing()"), "false");
    game->run("setEditing(true)");
    EXPECT_EQ(game->eval("isEditing()"), "true");
    game->run("setParticleEditorActive(true); clearParticles(); drawLevelParticlesNative(1.7); drawMenuParticlesInAdvance()");
    EXPECT_TRUE(game->lua().isParticleEditorActive());
    EXPECT_TRUE(game->lua().areMenuParticlesDrawn());
    frames(1);
    EXPECT_FALSE(game->lua().areMenuParticlesDrawn());  // for one frame
    game->run("drawTexturedRect('NO_SPRITE', 0, 0, 10, 10, true)");
}

TEST_F(RulesFunctions, ParticleFilesStayInTheParticlesFolder) {
    // The table does hold an entry named '../../escape', so its refusal below is due to the path;
    // 'missing' covers the name that has no entry.
    game->run("particleTable = { particles = { spark = { count = 3, name = 'spark' }, ['../../escape'] = { x = 1 } } }");
    folders.addBundleFile("data/scripts/particles/.keep", "");
    game->run("saveParticleFile('spark')");
    const std::string saved = folders.bundle() + "/data/scripts/particles/spark.lua";
    std::ifstream in(saved);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("count"), std::string::npos) << saved;
    EXPECT_NE(text.find("spark"), std::string::npos);
    EXPECT_ANY_THROW(game->run("saveParticleFile('../../escape')"));
    EXPECT_ANY_THROW(game->run("saveParticleFile('missing')"));
}
