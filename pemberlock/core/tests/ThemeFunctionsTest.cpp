/*
 * Drives the theme functions from Lua and inspects the ThemeData they build or change. setTheme
 * has to succeed first, since the other calls work on the current theme and are refused without
 * one. A script error surfaces as a LuaException, which errorOf turns into text, whereas a refused
 * call only logs a warning and lets the script go on. Layer numbers mean different things to
 * different functions: sprites count through background and then foreground layers, while the
 * colour and offset calls count within one group.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/game/SpriteSheet.h"
#include "engine/lua/LuaException.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"

// The scripts' theme functions: choosing a theme from blockTable.themes,
// theme sprites on layers, and layer colours.
namespace {

// 'hills' has three background and two foreground layers, so sprite layer numbers 0 to 2 are
// background and 3 to 4 foreground. 'broken' lacks only fgLayers, so building it fails on that
// table.
const char* const THEMES =
    "damageFactors = {}\n"
    "themes = {\n"
    "  hills = { color = { r = 100, g = 150, b = 200 }, groundColor = { r = 1, g = 2, b = 3 },\n"
    "            bgLayers = { { 'a', 'SKY', 0.5 }, { rect = { r = 9, g = 9, b = 9, a = 9 } }, { 'c', 'SKY' } },\n"
    "            fgLayers = { { 'g', 'SKY' }, { 'h', 'SKY' } } },\n"
    "  broken = { color = {}, groundColor = {}, bgLayers = {} },\n"
    "}\n";

class ThemeFunctions : public ::testing::Test {
protected:
    ThemeFunctions() {
        folders.addStartScripts();
        folders.addDataFile("scripts/blocks.lua", THEMES);
        game = std::make_unique<gametest::Game>();
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet());
        sheet->addSprite("SKY", 0, 0, 32, 16, 0, 0);
        sheet->addSprite("CLOUD", 0, 0, 8, 8, 4, 4);
        // The sheet needs the game's resources, so it comes after the game, but before any
        // setTheme, whose layers report whether their sprite was found.
        game->lua().getResources()->addSpriteSheet("scenery", sheet);
    }
    // A theme must be set before this is called: EXPECT_NE records a failure but does not stop the
    // dereference below it. Fetch the reference again after a setTheme, which builds a new theme.
    ThemeData& theme() {
        EXPECT_NE(game->lua().getTheme(), nullptr);
        return *game->lua().getTheme();
    }
    // The error a script call raised, or "" when it ran.
    std::string errorOf(const std::string& call) {
        // Only LuaException becomes text; another exception type passes through and fails the
        // test. The message is copied into the returned string before the exception object goes
        // away.
        try {
            game->run(call);
        } catch (const lua::LuaException& e) {
            return e.what();
        }
        return std::string();
    }
    // Writes each sprite in stored order as its name, '+' or '-' for whether it has a sprite
    // object, and ';', so one string comparison checks order, names and lookup together.
    std::string spriteNames(const ThemeLayerData& layer) {
        std::string names;
        for (const ThemeSpriteData& s : layer.themeSprites) names += s.name + (s.sprite ? "+" : "-") + ";";
        return names;
    }

    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

TEST_F(ThemeFunctions, SetThemeBuildsTheNamedThemeAndReadsBlocksWhenTheTableIsGone) {
    EXPECT_EQ(game->lua().getTheme(), nullptr);
    game->run("setTheme('hills')");
    EXPECT_EQ(theme().colour.g, 150);
    ASSERT_EQ(theme().backgroundLayers.size(), 3u);
    EXPECT_EQ(theme().backgroundLayers[0].parallax, 0.5f);
    EXPECT_TRUE(theme().backgroundLayers[0].spriteFound);
    EXPECT_EQ(theme().foregroundLayers.size(), 2u);

    // Without a blockTable the scripts' blocks.lua is read into it first.
    game->run("blockTable = nil; setTheme('hills')");
    EXPECT_EQ(game->eval("_G.type(blockTable.themes.hills)"), "table");
    // The layers match the first build because the same blocks.lua was read again.
    EXPECT_EQ(theme().backgroundLayers.size(), 3u);
}

TEST_F(ThemeFunctions, ABadThemeRaisesTheBindingsErrorAndKeepsTheCurrentOne) {
    game->run("setTheme('hills')");
    ThemeData* before = game->lua().getTheme();
    EXPECT_NE(errorOf("setTheme('missing')").find("Tried to get a Lua table from index 'missing', but type was NIL"),
              std::string::npos);
    EXPECT_NE(errorOf("setTheme('broken')").find("Tried to get a Lua table from index 'fgLayers', but type was NIL"),
              std::string::npos);
    // The same pointer shows that a failed build leaves the old theme in place instead of
    // replacing it halfway.
    EXPECT_EQ(game->lua().getTheme(), before);
}

TEST_F(ThemeFunctions, ThemeSpritesCountBackgroundLayersFirst) {
    // The last argument is the layer number, cut toward zero: 1.5 becomes 1 and -0.5 becomes 0,
    // where rounding down would give -1 and a refusal. Numbers from 3 up lose the three background
    // layers, so 3 is foreground 0 and 4 is foreground 1.
    game->run("setTheme('hills')\n"
              "createThemeSprite('a', 'CLOUD', 1, 2, 5, 1, 1, 0, 3)\n"    // foreground layer 0
              "createThemeSprite('b', 'CLOUD', 1, 2, 5, 1, 1, 0, 1.5)\n"  // background layer 1
              "createThemeSprite('c', 'NOPE', 1, 2, 5, 1, 1, 0, 4)\n"     // foreground layer 1, no sprite
              "createThemeSprite('d', 'CLOUD', 1, 2, 5, 1, 1, 0, -0.5)");  // background layer 0
    EXPECT_EQ(spriteNames(theme().foregroundLayers[0]), "a+;");
    EXPECT_EQ(spriteNames(theme().backgroundLayers[1]), "b+;");
    // An unknown sprite name still adds an entry, only without a sprite object.
    EXPECT_EQ(spriteNames(theme().foregroundLayers[1]), "c-;");
    EXPECT_EQ(spriteNames(theme().backgroundLayers[0]), "d+;");
}

TEST_F(ThemeFunctions, ThemeSpritesDriftOnlyWhilePhysicsRuns) {
    // Defining these functions empty keeps any script code under the same names from acting during
    // the updates, so only the drift can move the sprite.
    game->run("function applyForcesAtPhysicsStep() end\n"
              "function updatePhysicsStep(dt) end\n"
              "function clearLuaForceFunctions() end\n"
              "function updateObjectProperties() end\n"
              "function removeBlocks() end\n"
              "setTheme('hills')\n"
              "createThemeSprite('a', 'CLOUD', 1, 2, 6, 1, 1, 0, 0)");
    game->app().update(0.1f, &game->context());
    EXPECT_FLOAT_EQ(theme().backgroundLayers[0].themeSprites[0].x, 1);  // physics off: the menu stands still
    game->run("setPhysicsEnabled(true)");
    game->app().update(0.1f, &game->context());
    EXPECT_FLOAT_EQ(theme().backgroundLayers[0].themeSprites[0].x, 1.6f);  // 6 units a second for 0.1 s
    EXPECT_FLOAT_EQ(theme().backgroundLayers[0].themeSprites[0].y, 2);
}

TEST_F(ThemeFunctions, ModifyAndRemoveActOnTheFirstSpriteOfTheName) {
    // Two sprites named 'x' surround a 'y' on layer 0, so the checks can tell the first match from
    // the later one. The calls for 'none' must neither raise nor change anything.
    game->run("setTheme('hills')\n"
              "createThemeSprite('x', 'CLOUD', 1, 2, 7, 1, 1, 0, 0)\n"
              "createThemeSprite('y', 'CLOUD', 1, 2, 7, 1, 1, 0, 0)\n"
              "createThemeSprite('x', 'CLOUD', 3, 4, 8, 1, 1, 0, 0)\n"
              "modifyThemeSprite('x', 10, 20, 2, 3, 0.5, 0)\n"
              "modifyThemeSprite('none', 0, 0, 0, 0, 0, 0)");
    const auto& sprites = theme().backgroundLayers[0].themeSprites;
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(sprites[0].x, 10);
    EXPECT_EQ(sprites[0].y, 20);
    EXPECT_EQ(sprites[0].scaleX, 2);
    EXPECT_EQ(sprites[0].scaleY, 3);
    EXPECT_EQ(sprites[0].angle, 0.5f);
    EXPECT_EQ(sprites[0].speed, 7);  // the speed stays
    EXPECT_EQ(sprites[2].x, 3);
    game->run("removeThemeSprite('x', 0); removeThemeSprite('none', 0)");
    EXPECT_EQ(spriteNames(theme().backgroundLayers[0]), "y+;x+;");
    // x is 3, so the survivor is the 'x' created last; the first, moved to 10, was removed.
    EXPECT_EQ(theme().backgroundLayers[0].themeSprites[1].x, 3);

    // A new setTheme builds afresh: the sprites are gone.
    game->run("setTheme('hills')");
    EXPECT_TRUE(theme().backgroundLayers[0].themeSprites.empty());
}

TEST_F(ThemeFunctions, ColoursOfLayersAndTheTint) {
    game->run("setTheme('hills')\n"
              "setThemeRectColour(1, 300, 2.7, -1, 128)\n"
              "setThemeRectColour(0, 1, 2, 3, 4)\n"
              "setThemeLayerTintColour(2, 10, 20, 30, 40)\n"
              "setThemeForegroundOffsetY(1.9, -12.5)\n"
              "setThemeTintColour(128.9, 64, 0)");
    // Here channels wrap instead of being clamped: each value is cut to a whole number and its low
    // byte kept. Red 300 becomes 44 (0x2C), green 2.7 becomes 2, blue -1 becomes 0xFF and alpha
    // 128 is 0x80, packed as alpha, red, green, blue.
    EXPECT_EQ(theme().backgroundLayers[1].colourWord(), 0x802C02FFu);
    // The rectangle colour of a sprite layer changes its bytes but not its tint flag.
    EXPECT_EQ(theme().backgroundLayers[0].colourWord(), 0x04010203u);
    EXPECT_FALSE(theme().backgroundLayers[0].hasTint);
    EXPECT_EQ(theme().backgroundLayers[2].colourWord(), 0x280A141Eu);
    EXPECT_TRUE(theme().backgroundLayers[2].hasTint);
    // The layer number 1.9 is cut to 1 and counts foreground layers only, so it does not start
    // after the three background ones.
    EXPECT_EQ(theme().foregroundLayers[1].foregroundOffsetY, -12.5f);
    EXPECT_EQ(theme().backgroundTint.r, 128);
    EXPECT_EQ(theme().backgroundTint.g, 64);
    EXPECT_EQ(theme().backgroundTint.b, 0);
}

TEST_F(ThemeFunctions, CallsWithoutAThemeOrALayerAreRefusedWithAWarning) {
    gametest::LogRecorder log;
    // Both warnings are expected from a single chunk, which shows that the first refusal does not
    // stop the script.
    game->run("setThemeTintColour(1, 2, 3); createThemeSprite('a', 'CLOUD', 1, 2, 5, 1, 1, 0, 0)");
    EXPECT_TRUE(log.contains("setThemeTintColour: no theme is set"));
    EXPECT_TRUE(log.contains("createThemeSprite: no theme is set"));
    // 0 / 0 is NaN in Lua, a number that matches no layer. It has no log check of its own; the
    // loop at the end shows that it added no sprite.
    game->run("setTheme('hills')\n"
              "createThemeSprite('a', 'CLOUD', 1, 2, 5, 1, 1, 0, 5)\n"  // 3 + 2 layers: 5 is past the end
              "createThemeSprite('a', 'CLOUD', 1, 2, 5, 1, 1, 0, -1)\n"
              "createThemeSprite('a', 'CLOUD', 1, 2, 5, 1, 1, 0, 0 / 0)\n"
              "setThemeRectColour(3, 1, 1, 1, 1)\n"  // a foreground layer number: refused
              "setThemeForegroundOffsetY(2, 1)");
    EXPECT_TRUE(log.contains("createThemeSprite: no theme layer 5"));
    EXPECT_TRUE(log.contains("createThemeSprite: no theme layer -1"));
    EXPECT_TRUE(log.contains("setThemeRectColour: no theme layer 3"));
    EXPECT_TRUE(log.contains("setThemeForegroundOffsetY: no theme layer 2"));
    for (const auto* layers : {&theme().backgroundLayers, &theme().foregroundLayers})
        for (const ThemeLayerData& layer : *layers) EXPECT_TRUE(layer.themeSprites.empty());
}

}  // namespace
