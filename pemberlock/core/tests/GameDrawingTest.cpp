// The game's drawing functions as the scripts call them, over the
// recording context.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/game/SpriteSheet.h"
#include "engine/gr/Texture.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/physics/GameObject.h"
#include "pemberlock/presentation/Spotlight.h"

namespace {

using Record = gr::RecordingContext::Record;

// Fixture shared by the drawing tests. Scripts run through `game` as the game's own scripts would,
// and the assertions read back what the recording context logged, so nothing is compared as
// pixels. The start scripts fix 20 world pixels per physics unit, the factor behind most expected
// numbers below.
class GameDrawingTest : public ::testing::Test {
protected:
    GameDrawingTest() {
        // The scripts are added before the Game is built, so the globals and the drawZOrdered
        // callback are in place when it starts. That callback logs each key it receives in
        // zOrderedCalls.
        folders.addStartScripts(
            "zOrderedCalls = {}\n"
            "function drawZOrdered(key) zOrderedCalls[#zOrderedCalls + 1] = key end\n"
            "rubberBandPos = { x = 0, y = 0 }\n"
            "g_sling_scope_animation = 0\n"
            "physicsToWorld = 20\n"
            "currentProjectileName = ''\n");
        game = std::make_unique<gametest::Game>();
        gr::RecordingContext& context = game->context();
        sheet = new game::SpriteSheet(lang::Ptr<gr::Image>(
            context.createImage(64, 64, 0, img::SurfaceFormat::A8B8G8R8, 0)));
        sheet->getImage()->getTexture()->setName("blocks");
        // The arguments after the name are the sprite's position in the image, its size and its
        // pivot. The pivots come back in the expectations: 5 for the box and 1 for the sling dot
        // are added to a recorded x to get the pivot point.
        sheet->addSprite("box", 0, 0, 10, 8, 5, 4);
        sheet->addSprite("PARTICLE_SLINGDOT", 10, 0, 2, 2, 1, 1);
        sheet->addSprite("band", 0, 16, 16, 4, 0, 2);
        game->lua().getResources()->addSpriteSheet("blocks", sheet);
        // This sheet has no sprites. Its image alone is used, as the texture that setTexture finds
        // under the name "wood".
        material = new game::SpriteSheet(lang::Ptr<gr::Image>(
            context.createImage(32, 32, 0, img::SurfaceFormat::A8B8G8R8, 0)));
        game->lua().getResources()->addSpriteSheet("wood", material);
    }

    // A static box with the sprite "box" at (x, y) physics units.
    void box(const std::string& name, float x, float y, float zOrder, float density = 0) {
        // The name is pasted into a single-quoted Lua string, so it must not contain a quote or
        // backslash. A density of 0 makes the body static, while the crate in the batch test
        // passes 1 to get a moving one.
        game->run("createBox('" + name + "', '', " + std::to_string(x) + ", " + std::to_string(y) + ", 1, 1, " +
                  std::to_string(density) + ", 0, 0, true, false, " + std::to_string(zOrder) + ")\n" +
                  "setSprite('" + name + "', 'box')");
    }
    // Returns copies in recorded order, so a result stays usable after the context's records are
    // cleared.
    std::vector<Record> records(const std::string& op) const {
        std::vector<Record> out;
        for (const Record& r : game->context().records())
            if (r.op == op) out.push_back(r);
        return out;
    }
    // Where the drawn sprite's pivot lands on the screen (no rotation).
    static float screenPivotX(const Record& draw) {
        // The render state's offset is added before scaling, so it is in unscaled units.
        return (draw.values[0] + draw.state.pivotX + draw.state.x) * draw.state.scaleX;
    }
    static float screenPivotY(const Record& draw) {
        return (draw.values[1] + draw.state.pivotY + draw.state.y) * draw.state.scaleY;
    }
    void drawGame() {
        // Clearing first leaves the records of just one drawGameNative call, so counts do not
        // build up over repeated draws.
        game->context().clearRecords();
        game->run("drawGameNative()");
    }

    // Members are destroyed in reverse order: the sheet pointers go first, then the game, and the
    // folders last, so the folders outlive the game that was started from them.
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
    lang::Ptr<game::SpriteSheet> sheet, material;
};

TEST_F(GameDrawingTest, AnObjectLandsAtWorldPixelsMinusTopLeftTimesTheWorldScale) {
    box("a", 10, 4, 0);
    game->lua().setTopLeft(150, 40);
    game->lua().setWorldScale(0.5f);
    drawGame();
    const auto draws = records("draw");
    ASSERT_EQ(draws.size(), 1u);
    // x is 10 * 20 = 200 world pixels, less 150 gives 50, times 0.5 gives 25. y is 4 * 20 = 80,
    // less 40 gives 40, times 0.5 gives 20.
    EXPECT_FLOAT_EQ(screenPivotX(draws[0]), 25);
    EXPECT_FLOAT_EQ(screenPivotY(draws[0]), 20);
    EXPECT_FLOAT_EQ(draws[0].values[2], 10) << "drawn at its own size, scaled by the render state";
}

TEST_F(GameDrawingTest, ObjectsAreDrawnByKeyThenInCreationOrderAndOnlyWhenVisible) {
    // Created first but drawn last, which shows that the key outranks creation order. The two
    // objects at -1 share a key and so keep the order they were made in.
    box("late", 3, 0, 2.9f);  // key 2
    box("first", 1, 0, -1);
    box("second", 2, 0, -1);
    box("hidden", 4, 0, 0);
    box("editor", 5, 0, 0);
    game->run("setVisible('hidden', false)\nsetColliderType('editor', 7)\nhasExtraZOrderedDraws = true");
    drawGame();
    std::vector<float> xs;
    for (const Record& r : records("draw")) xs.push_back(screenPivotX(r));
    EXPECT_EQ(xs, (std::vector<float>{20, 40, 60}));
    // Key 0 is reported although neither of its objects was drawn: the callback goes by key, not
    // by visible object.
    EXPECT_EQ(game->eval("table.concat(zOrderedCalls, ',')"), "-1,0,2");
    game->run("setEditing(true)");
    drawGame();
    // The fourth draw is 'editor'. The object hidden by setVisible stays hidden in editing mode
    // too.
    EXPECT_EQ(records("draw").size(), 4u) << "colliderType 7 shows while editing";
}

TEST_F(GameDrawingTest, ObjectsWithoutALookAreSkippedAndScriptsMayRemoveObjectsWhileDrawing) {
    game->run("createBox('plain', '', 1, 1, 1, 1, 0, 0, 0, true, false, 0)");
    box("gone", 2, 0, 1);
    // The callback for key 1 removes an object of that same key. No draw is recorded for it, so
    // the callback runs before the key's objects are drawn and the loop has to cope with the
    // removal.
    game->run("hasExtraZOrderedDraws = true\n"
              "function drawZOrdered(key) if key == 1 then removeObject('gone') end end");
    drawGame();
    EXPECT_TRUE(records("draw").empty());
}

TEST_F(GameDrawingTest, PassThroughObjectsAreDrawnTwiceAlongTheirAngle) {
    box("ghost", 10, 0, 0);
    GameObject* o = game->lua().getPhysics().find("ghost");
    o->colliderType = 5;
    o->passThroughAngle = 0;
    drawGame();
    const auto draws = records("draw");
    ASSERT_EQ(draws.size(), 2u);
    // The pivot would be at 10 * 20 = 200. With angle 0 the two copies are shifted 5 pixels either
    // way along x, to 195 and 205.
    EXPECT_FLOAT_EQ(screenPivotX(draws[0]), 195);
    EXPECT_FLOAT_EQ(screenPivotX(draws[1]), 205);
}

TEST_F(GameDrawingTest, ScaledParallaxAndDoubleSizeObjectsChangeTheRenderState) {
    // The three keys 0, 1 and 2 fix the draw order, so draws[0], draws[1] and draws[2] are scaled,
    // far and big.
    box("scaled", 10, 0, 0);
    box("far", 10, 0, 1);
    box("big", 10, 0, 2);
    game->lua().getPhysics().find("scaled")->setScale(2, 3);
    GameObject* far = game->lua().getPhysics().find("far");
    far->colliderType = 3;
    far->parallax = true;
    far->parallaxFactors[0] = 0.5f;
    far->parallaxFactors[1] = 0.25f;
    game->lua().getPhysics().find("big")->colliderType = 1;
    game->lua().setTopLeft(100, 0);
    game->lua().setWorldScale(2);
    drawGame();
    const auto draws = records("draw");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_FLOAT_EQ(draws[0].state.scaleX, 4);
    EXPECT_FLOAT_EQ(draws[0].state.scaleY, 6);
    // The top left is 100 world pixels, or 200 screen pixels at world scale 2. Divided by the
    // object's full scale of 4, that is an offset of 50.
    EXPECT_FLOAT_EQ(draws[0].state.x, -50);
    EXPECT_FLOAT_EQ(draws[1].state.scaleX, 1);
    EXPECT_FLOAT_EQ(draws[1].state.scaleY, 0.5f);
    EXPECT_FLOAT_EQ(draws[1].state.x, 0);
    // Here the scroll is worked into the position and the state offset stays 0. The pivot is at
    // 200 and the x scale is 2 * 0.5 = 1, so it lands at screen x 200, the same place as an
    // unscaled object: (200 - 100) * 2.
    EXPECT_FLOAT_EQ(draws[1].values[0] + 5, (200 - 100) / 0.5f);
    EXPECT_FLOAT_EQ(draws[2].state.scaleX, 4);
    EXPECT_FLOAT_EQ(draws[2].state.x, -50);
    // The position is halved to make up for the doubled scale: (100 - 50) * 4 = 200 on screen, so
    // the object grows without moving.
    EXPECT_FLOAT_EQ(draws[2].values[0] + 5, 100);
}

TEST_F(GameDrawingTest, MasksAndTexturedStaticObjectsGoThroughTheBatchesAfterTheirKey) {
    box("mask", 1, 1, 0);
    box("floor", 2, 1, 0);
    box("crate", 3, 1, 0, 1);
    game->run("useAsBackgroundMask('mask')\nsetTexture('mask', 'wood')\nsetTexture('floor', 'wood')\n"
              "setTexture('crate', 'wood')");
    EXPECT_EQ(game->lua().getPhysics().find("floor")->texture.get(), material->getImage());
    drawGame();
    EXPECT_EQ(records("draw").size(), 1u) << "the moving crate is drawn as a sprite";
    EXPECT_EQ(records("render").size(), 2u) << "one primitive per batch";
    // An unknown texture name clears the current texture instead of leaving the old one.
    game->run("setTexture('floor', 'nothing')");
    EXPECT_EQ(game->lua().getPhysics().find("floor")->texture.get(), nullptr);
}

TEST_F(GameDrawingTest, SetSpriteFollowsTheResourcesAndWarnsForUnknownNames) {
    box("a", 1, 1, 0);
    gametest::LogRecorder log;
    game->run("setSprite('a', 'missing')");
    EXPECT_TRUE(log.contains("", lang::log::LEVEL_WARNING, "Sprite missing not found for game object a"));
    // The script table keeps the requested name even though no sprite was found, and the object
    // then draws nothing.
    EXPECT_EQ(game->eval("objects.world.a.sprite"), "missing");
    drawGame();
    EXPECT_TRUE(records("draw").empty());
    game->run("setSprite('a', 'box')\nsetSprite('nobody', 'box')\nsetRollingSound('a', 'roll')");
    EXPECT_EQ(game->lua().getPhysics().find("a")->rollingSound, "roll");
    EXPECT_EQ(game->lua().getPhysics().find("nobody"), nullptr);
    EXPECT_TRUE(log.contains("No game object nobody")) << "refused, and no object is made";
    // The sprite stays drawable after its sheet is released.
    game->lua().getResources()->releaseSpriteSheet("blocks", false);
    // The fixture's own reference has to go as well, or it would keep the sheet alive and the draw
    // below would prove nothing.
    sheet = nullptr;
    drawGame();
    EXPECT_EQ(records("draw").size(), 1u);
}

TEST_F(GameDrawingTest, ASpriteNamedAtCreationIsDrawnAndAnUnknownOneWarns) {
    gametest::LogRecorder log;
    game->run("createBox('a', 'box', 1, 1, 1, 1, 0, 0, 0, true, false, 0)\n"
              "createCircle('b', 'nope', 3, 1, 0.5, 0, 0, 0, false, 0)");
    EXPECT_TRUE(log.contains("Sprite nope not found for game object b"));
    drawGame();
    ASSERT_EQ(records("draw").size(), 1u);
    EXPECT_FLOAT_EQ(screenPivotX(records("draw")[0]), 20);
}

TEST_F(GameDrawingTest, LinesAndRectangleEdgesTakeWholeNumbersAndOneColourWord) {
    game->context().clearRecords();
    game->run("drawLine2D(1.9, 2.2, 30.7, 40.1, 3.9, 255, 16.8, 300, 127.5)\n"
              "drawRectLines(10, 20, 30, 40, 1, 0, 0, 0, -5)");
    const auto lines = records("drawLine");
    ASSERT_EQ(lines.size(), 5u);
    // Coordinates, width and channels lose their fractions, and channels are held to 0..255: alpha
    // 127.5 becomes 7F, 16.8 becomes 10 and 300 becomes FF. The expected word also passes through
    // float because records store floats, which cannot hold all 31 bits exactly.
    EXPECT_EQ(uint32_t(lines[0].values[0]), uint32_t(float(0x7FFF10FFu)));
    EXPECT_EQ(lines[0].values, (std::vector<float>{float(0x7FFF10FFu), 1, 2, 30, 40, 3}));
    // The last two coordinates are the opposite corner, not a width and height: the edges run to x
    // = 30 and y = 40.
    const std::vector<std::vector<float>> edges = {
        {10, 20, 30, 20}, {10, 20, 10, 40}, {10, 40, 30, 40}, {30, 20, 30, 40}};
    for (size_t i = 0; i < edges.size(); ++i) {
        EXPECT_EQ(lines[i + 1].values[0], 0) << "a negative alpha is held at 0";
        EXPECT_EQ(std::vector<float>(lines[i + 1].values.begin() + 1, lines[i + 1].values.begin() + 5), edges[i]);
    }
}

TEST_F(GameDrawingTest, TheSlingScopeDrawsADotEveryFifthOfASecondForThreeSeconds) {
    game->context().clearRecords();
    game->run("drawSlingScopeNative(1, 0, 0)");
    auto dots = records("draw");
    ASSERT_EQ(dots.size(), 14u) << "t = 0.2 to 2.8; t = 0 is not drawn";
    // The first dot at t = 0.2: 6 steps of 1/30 s at 1 unit/s, times 20.
    const float k = 1 - 0.2f / 3;
    // The 1 is the dot sprite's pivot. Multiplying by the scale shows that shrinking does not
    // shift the dot: it still lands at 4 pixels.
    EXPECT_NEAR((dots[0].values[0] + 1 + dots[0].state.x) * dots[0].state.scaleX, 20 * 0.2f, 1e-3);
    EXPECT_NEAR(dots[0].state.scaleX, k, 1e-6);
    EXPECT_LT(dots[13].state.scaleX, dots[0].state.scaleX) << "dots shrink";
    EXPECT_FLOAT_EQ(game->context().getRenderState().scaleX, 1) << "the render state is restored";

    // A speed above the limit (2 per step: 59.999996 per second) is clamped.
    game->context().clearRecords();
    game->run("drawSlingScopeNative(600, 0, 0)");
    dots = records("draw");
    ASSERT_EQ(dots.size(), 14u);
    // With the clamp the first dot is near 20 * 0.2 * 60 = 240 pixels; an unclamped 600 would put
    // it at 2400.
    EXPECT_NEAR((dots[0].values[0] + 1 + dots[0].state.x) * dots[0].state.scaleX, 20 * 0.2f * 59.999996f, 0.05);
}

TEST_F(GameDrawingTest, TheRubberbandIsAQuadAcrossTheTwoPoints) {
    game->context().clearRecords();
    // The first call has no length and the second names no known sprite. Both draw nothing, so the
    // single quad comes from the third.
    game->run("drawRubberband(10, 10, 10, 10, 4, 'band')\ndrawRubberband(0, 0, 10, 0, 4, 'nothing')\n"
              "drawRubberband(0, 0, 10, 0, 4, 'band')");
    const auto quads = records("drawQuad");
    ASSERT_EQ(quads.size(), 1u);
    const std::vector<float> corners(quads[0].values.begin(), quads[0].values.begin() + 12);
    // Four corners of x, y, z. The width of 4 is split evenly, 2 to each side of the line from (0,
    // 0) to (10, 0).
    EXPECT_EQ(corners, (std::vector<float>{0, -2, 0, 10, -2, 0, 0, 2, 0, 10, 2, 0}));
}

TEST_F(GameDrawingTest, SetSleepingStopsAndWakesABodyWithoutGivingItSpeed) {
    game->run("createCircle('ball', '', 0, 0, 1, 1, 0, 0, true, 0)\nsetVelocity('ball', 3, 4)\n"
              "setSleeping('ball', true)");
    b2Body* body = game->lua().getPhysics().find("ball")->body;
    EXPECT_FALSE(body->IsAwake());
    // Sleeping drops the speed of 5 set above, and waking does not bring it back.
    EXPECT_EQ(body->GetLinearVelocity().Length(), 0);
    game->run("setSleeping('ball', false)\nsetSleeping('nobody', true)");
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(body->GetLinearVelocity().Length(), 0);
}

TEST_F(GameDrawingTest, EnableSpotlightReplacesTheSpotAndDisableReleasesIt) {
    const int w = game->context().getWidth(), h = game->context().getHeight();
    // The ".9" is joined on as text to give the centre a fraction. The result is still exactly 0,
    // so the fraction is dropped before the pixel position is mapped to a range where the centre
    // is 0 and the left edge is -1.
    game->run("enableSpotlight(" + std::to_string(w / 2) + ".9, " + std::to_string(h / 2) + ")");
    Spotlight* spot = game->lua().getSpotlight();
    ASSERT_NE(spot, nullptr);
    EXPECT_FLOAT_EQ(spot->getX(), 0);
    EXPECT_FLOAT_EQ(spot->getY(), 0);
    // Holding the first spotlight keeps its address in use, so the replacement cannot be allocated
    // there and make the pointer comparison fail by chance.
    lang::Ptr<Spotlight> held(spot);
    game->run("enableSpotlight(0, 0)");
    EXPECT_NE(game->lua().getSpotlight(), held.get());
    EXPECT_FLOAT_EQ(game->lua().getSpotlight()->getX(), -1);
    game->run("disableSpotlight()");
    EXPECT_EQ(game->lua().getSpotlight(), nullptr);
}

}  // namespace
