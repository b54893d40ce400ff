/*
 * Checks theme drawing by its recorded fillRect calls instead of pixels. Each test sets a theme,
 * camera and world scale from Lua, draws, and compares the rectangles that fills() extracts, in
 * drawing order. Vertical positions follow (world height - camera top) * world scale. The
 * background colour is read from the game object instead, and refused layer numbers are looked up
 * in the log.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/game/SpriteSheet.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"

// The theme's foreground and layers on a recording context: the ground fill
// below the first foreground layer, water, and refused layer numbers.
namespace {

// In 'shore', red 300 is out of byte range on purpose, for the clamping test. The 2 that ends the
// 'g' entry is the scale behind the expected ground height. 'bare' has no layers at all.
const char* const THEMES =
    "damageFactors = {}\n"
    "themes = {\n"
    "  shore = { color = { r = 300, g = 100, b = 50 }, groundColor = { r = 1, g = 2, b = 0 },\n"
    "            backgroundTintColor = { r = 255, g = 128, b = 0 }, waterBottomColor = { r = 9, g = 8, b = 0 },\n"
    "            bgLayers = { { 'a', 'SKY' } },\n"
    "            fgLayers = { { 'g', 'GROUND', 1, 2 }, { 'w', 'GROUND', water = true } } },\n"
    "  bare = { color = {}, groundColor = { r = 1 }, bgLayers = {}, fgLayers = {} },\n"
    "}\n";

struct Fill {
    uint32_t argb;
    int x, y, width, height;
};

class ThemeDrawing : public ::testing::Test {
protected:
    ThemeDrawing() {
        folders.addStartScripts();
        folders.addDataFile("scripts/blocks.lua", THEMES);
        game = std::make_unique<gametest::Game>();
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet());
        sheet->addSprite("SKY", 0, 0, 32, 16, 0, 0);
        // The last argument, 4, is the pivot's height within the sprite, which the ground height
        // subtracts from 16.
        sheet->addSprite("GROUND", 0, 0, 32, 16, 0, 4);
        game->lua().getResources()->addSpriteSheet("scenery", sheet);
    }
    // A fillRect record holds the colour first, then x, y, width and height. Other operations are
    // skipped, so sprites drawn by the layers do not affect the counts.
    std::vector<Fill> fills() {
        std::vector<Fill> out;
        for (const auto& r : game->context().records())
            if (r.op == "fillRect")
                out.push_back({static_cast<uint32_t>(r.values[0]), int(r.values[1]), int(r.values[2]),
                               int(r.values[3]), int(r.values[4])});
        return out;
    }
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

TEST_F(ThemeDrawing, TheGroundLiesBelowTheFirstForegroundLayer) {
    // (16 - 4) * scale 2 = 24 world pixels; (24 - 10) * 0.5 = 7 on screen.
    game->run("setTheme('shore'); setWorldScale(0.5); setTopLeft(0, 10); drawForegroundNative()");
    const int width = game->context().getWidth(), height = game->context().getHeight();
    std::vector<Fill> f = fills();
    ASSERT_EQ(f.size(), 1u);  // no water in this level: no water fill
    EXPECT_EQ(f[0].argb, 0xFF010200u);
    EXPECT_EQ(f[0].x, 0);
    EXPECT_EQ(f[0].y, 7);
    EXPECT_EQ(f[0].width, width);
    // The fill ends one pixel below the screen: from 7 down to height + 1.
    EXPECT_EQ(f[0].height, height + 1 - 7);

    // drawLayer with the count of background layers: the ground, then that layer.
    game->context().clearRecords();
    // 'shore' has one background layer, so number 1 is its first foreground layer. The world scale
    // of 0.5 carries over from the first chunk.
    game->run("setTopLeft(0, 30); drawLayer(1)");
    f = fills();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].y, -3);  // floor((24 - 30) * 0.5)
    EXPECT_EQ(f[0].height, height + 4);
}

TEST_F(ThemeDrawing, WaterAddsTheWaterBottomFillAfterTheLayers) {
    game->run("objects.waterLevel = 3; setTheme('shore'); setTopLeft(0, 0); drawForegroundNative()");
    std::vector<Fill> f = fills();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].argb, 0xFF010200u);
    // The water colour is r 9, g 8, b 0 with alpha 0xFC, so slightly see-through, while the
    // ground's alpha is 0xFF.
    EXPECT_EQ(f[1].argb, 0xFC090800u);
    EXPECT_EQ(f[1].y, f[0].y);
    EXPECT_EQ(f[0].y, 24);
}

TEST_F(ThemeDrawing, WithoutForegroundLayersTheGroundStartsAtTheCamera) {
    game->run("setTheme('bare'); setWorldScale(2); setTopLeft(0, -5); drawForegroundNative()");
    std::vector<Fill> f = fills();
    ASSERT_EQ(f.size(), 1u);
    // With no layer to set it, the ground's top is world height 0: (0 - -5) * 2 = 10.
    EXPECT_EQ(f[0].y, 10);
}

TEST_F(ThemeDrawing, TheBackgroundColourIsTheTintedSkyClampedPerChannel) {
    game->run("setTheme('shore'); drawBackgroundNative()");
    // r 300 is held to 255; g 100 * 128 / 255 = 50; b times 0.
    EXPECT_EQ(game->lua().getBackgroundColour(), 0xFFFF3200u);
    // A tint above 255 cannot spill into the next channel.
    game->run("setThemeTintColour(1000, 0, 0); drawBackgroundNative()");
    EXPECT_EQ(game->lua().getBackgroundColour(), 0xFFFF0000u);
}

TEST_F(ThemeDrawing, NothingIsDrawnWithoutAThemeOrForAMissingLayer) {
    gametest::LogRecorder log;
    game->run("drawBackgroundNative(); drawForegroundNative(); drawLayer(0)");
    EXPECT_TRUE(fills().empty());
    // One background and two foreground layers make 0 to 2 valid, so 3 is the first number past
    // the end.
    game->run("setTheme('shore'); drawLayer(3); drawLayer(-1)");
    EXPECT_TRUE(fills().empty());
    EXPECT_TRUE(log.contains("drawLayer: no theme layer 3"));
    EXPECT_TRUE(log.contains("drawLayer: no theme layer -1"));
}

}  // namespace
