// Themes and theme layers built from the scripts' tables.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

#include "engine/game/Resources.h"
#include "engine/game/SpriteSheet.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaState.h"
#include "pemberlock/presentation/ThemeData.h"
#include "pemberlock/presentation/ThemeField.h"

namespace {

// Turns table source text into theme data. The sheet has no image, because the themes need only
// the measures of HILLS: 64 x 32 with its pivot at (5, 30).
class Themes : public ::testing::Test {
protected:
    Themes() : resources(nullptr) {
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet());
        sheet->addSprite("HILLS", 0, 0, 64, 32, 5, 30);
        resources.addSpriteSheet("scenery", sheet);
    }

    // Runs the text as an assignment to the global t and reads that global back. Each call
    // replaces t, so a table needed later must be kept by the caller.
    lua::LuaTable table(const std::string& code) {
        const std::string chunk = "t = " + code;
        state.executeBuffer(chunk.data(), static_cast<int>(chunk.size()), "theme", nullptr);
        return state.getGlobals()->get<lua::LuaTable>("t");
    }
    ThemeLayerData layer(const std::string& code) { return ThemeLayerData(table(code), &resources); }
    ThemeData theme(const std::string& code) { return ThemeData(table(code), &resources); }

    lua::LuaState state;
    game::Resources resources;
};

// Which form is chosen depends on the named keys first and then on the number of entries: a rect
// table wins, and 'particles' counts only when it stands alone.
TEST_F(Themes, ALayerTableTakesOneOfThreeForms) {
    ThemeLayerData particles = layer("{ 'particles' }");
    EXPECT_TRUE(particles.isParticles);
    EXPECT_FALSE(particles.isRect);
    EXPECT_TRUE(particles.spriteName.empty());

    // Two entries make it a sprite layer, whatever the first one says.
    ThemeLayerData two = layer("{ 'particles', 'x' }");
    EXPECT_FALSE(two.isParticles);
    EXPECT_EQ(two.sourceName, "particles");
    EXPECT_EQ(two.spriteName, "x");
    // No sheet holds a sprite called x. The layer keeps the name, marks the sprite as not found
    // and leaves its measures at 0 instead of failing.
    EXPECT_FALSE(two.spriteFound);
    EXPECT_EQ(two.spriteWidth, 0);

    // A rectangle wins over sprite elements, which are then not read.
    ThemeLayerData rect = layer("{ 'src', 'HILLS', 0.5, 2, rect = { r = 300, g = 20.9, b = -1, relTop = 3,"
                                " relWidth = 0.5 }, tintColor = { 1, 2, 3, 4 } }");
    EXPECT_TRUE(rect.isRect);
    EXPECT_FALSE(rect.isParticles);
    EXPECT_TRUE(rect.spriteName.empty());
    EXPECT_FALSE(rect.spriteFound);
    EXPECT_FALSE(rect.hasTint);
    // The third element is 0.5, but a rectangle layer skips it and keeps the default of 1.
    EXPECT_EQ(rect.parallax, 1);
    EXPECT_EQ(rect.r, 44);  // the low byte of 300
    EXPECT_EQ(rect.g, 20);
    EXPECT_EQ(rect.b, 255);
    EXPECT_EQ(rect.a, 0);   // a missing channel reads 0
    // The table gives only relTop and relWidth: left and bottom fall back to 0, the height to 1.
    EXPECT_EQ(rect.rectLeft, 0);
    EXPECT_EQ(rect.rectBottom, 0);
    EXPECT_EQ(rect.rectWidth, 0.5f);
    EXPECT_EQ(rect.rectHeight, 1);
    // Packed as alpha, red, green, blue: 0 is 00, 44 is 2C, 20 is 14 and 255 is FF.
    EXPECT_EQ(rect.colourWord(), 0x002C14FFu);
}

// Like a rectangle, a gradient table pushes the sprite elements aside: HILLS exists, yet it is
// neither named nor found, and the parallax stays 1. The source name is still read.
TEST_F(Themes, AGradientLayerReadsItsColoursAndHeightsAndNoSprite) {
    ThemeLayerData sky = layer("{ 'sky', 'HILLS', 0.5, gradient = { top = { r = 300, g = 20.9, b = 7 },"
                               " bottom = { g = 9 }, y0 = -400, y1 = '12' } }");
    EXPECT_TRUE(sky.isGradient);
    EXPECT_FALSE(sky.isRect);
    EXPECT_EQ(sky.sourceName, "sky");
    EXPECT_TRUE(sky.spriteName.empty());
    EXPECT_FALSE(sky.spriteFound);
    EXPECT_EQ(sky.parallax, 1);
    // The channels follow the same low byte rule as a rectangle's: 300 - 256 = 44, and 20.9 is cut
    // to 20. The bottom colour names only g, so its other two are 0.
    const unsigned char top[3] = {44, 20, 7}, bottom[3] = {0, 9, 0};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(sky.gradientTop[c], top[c]) << c;
        EXPECT_EQ(sky.gradientBottom[c], bottom[c]) << c;
    }
    EXPECT_EQ(sky.gradientTopY, -400);
    // y1 was written as the string '12'; a string that reads as a number is converted.
    EXPECT_EQ(sky.gradientBottomY, 12);
    // Missing parts are black at height 0; a gradient that is not a table makes a sprite layer.
    ThemeLayerData bare = layer("{ 'sky', gradient = { top = 5 } }");
    EXPECT_TRUE(bare.isGradient);
    EXPECT_EQ(bare.gradientTop[0], 0);
    EXPECT_EQ(bare.gradientTopY, 0);
    EXPECT_EQ(bare.gradientBottomY, 0);
    ThemeLayerData sprite = layer("{ 'sky', 'HILLS', gradient = 3 }");
    EXPECT_FALSE(sprite.isGradient);
    EXPECT_TRUE(sprite.spriteFound);
}

// The plain entries go by position: source, sprite, parallax, scale, tiled, x position. The
// remaining settings are named keys, with v giving the drift speed and scaleWobbleY the wobble.
TEST_F(Themes, ASpriteLayerReadsItsElementsAndTheSpritesMeasures) {
    ThemeLayerData full = layer("{ 'src', 'HILLS', 0.25, 3, false, 40, water = true, v = 12, scaleWobbleY = 0.1,"
                                " tintColor = { 10, 20 } }");
    EXPECT_EQ(full.sourceName, "src");
    EXPECT_TRUE(full.spriteFound);
    EXPECT_EQ(full.spriteWidth, 64);
    EXPECT_EQ(full.spriteHeight, 32);
    EXPECT_EQ(full.pivotX, 5);
    EXPECT_EQ(full.pivotY, 30);
    EXPECT_EQ(full.parallax, 0.25f);
    EXPECT_EQ(full.scale, 3);
    EXPECT_FALSE(full.tiled);
    EXPECT_EQ(full.xPosition, 40);
    EXPECT_TRUE(full.water);
    EXPECT_EQ(full.driftSpeed, 12);
    EXPECT_EQ(full.scaleWobble, 0.1f);
    EXPECT_TRUE(full.hasTint);
    // The alpha byte is FF as well, since the tint table gives no fourth entry.
    EXPECT_EQ(full.colourWord(), 0xFF0A14FFu);  // 10, 20, then 255 padding

    // Defaults, and values of the wrong type counting as absent.
    ThemeLayerData bare = layer("{ 'src', 'HILLS', 'far', nil, 'yes', water = 1, tintColor = 'red' }");
    // 'far' is a string but no number, so the default of 1 stands. In the same way 'yes' and 1 are
    // not booleans, which leaves tiled at true and water at false.
    EXPECT_EQ(bare.parallax, 1);
    EXPECT_EQ(bare.scale, 1);
    EXPECT_TRUE(bare.tiled);
    // The sixth entry is absent, and the default x position is 4, not 0.
    EXPECT_EQ(bare.xPosition, 4);
    EXPECT_FALSE(bare.water);
    EXPECT_FALSE(bare.hasTint);
    EXPECT_EQ(bare.colourWord(), 0xFFFFFFFFu);
    EXPECT_EQ(bare.scrollOffset, 0);
    EXPECT_EQ(bare.foregroundOffsetY, 0);
    EXPECT_TRUE(bare.themeSprites.empty());

    // A number string converts, as the scripts' number test does.
    EXPECT_EQ(layer("{ 'src', 'HILLS', '0.5' }").parallax, 0.5f);
}

// Missing channels and missing tables differ: a colour table without b reads b as 0, while an
// absent optional colour takes a default of its own.
TEST_F(Themes, AThemeReadsItsColoursAndLayerLists) {
    ThemeData t = theme("{ color = { r = 10, g = 20 }, groundColor = { r = 1, g = 2, b = 3 },"
                        " bgLayers = { { 'a', 'HILLS' }, { 'particles' }, 5, { 'c', 'HILLS' } },"
                        " fgLayers = { { rect = { r = 1, g = 1, b = 1, a = 1 } } } }");
    EXPECT_EQ(t.colour.r, 10);
    EXPECT_EQ(t.colour.g, 20);
    EXPECT_EQ(t.colour.b, 0);
    EXPECT_EQ(t.groundColour.b, 3);
    // backgroundTintColor is absent, so the tint is white; waterBottomColor is absent too and
    // becomes 110, 160, 255.
    EXPECT_EQ(t.backgroundTint.r, 255);
    EXPECT_EQ(t.backgroundTint.b, 255);
    EXPECT_EQ(t.waterBottomColour.r, 110);
    EXPECT_EQ(t.waterBottomColour.g, 160);
    EXPECT_EQ(t.waterBottomColour.b, 255);
    // The number 5 ends the list: the third layer table is not read.
    ASSERT_EQ(t.backgroundLayers.size(), 2u);
    EXPECT_EQ(t.backgroundLayers[0].sourceName, "a");
    EXPECT_TRUE(t.backgroundLayers[1].isParticles);
    ASSERT_EQ(t.foregroundLayers.size(), 1u);
    EXPECT_TRUE(t.foregroundLayers[0].isRect);

    ThemeData tinted = theme("{ color = {}, groundColor = {}, bgLayers = {}, fgLayers = {},"
                             " backgroundTintColor = { r = 128, g = 64, b = 32 }, waterBottomColor = { b = 9 } }");
    EXPECT_EQ(tinted.backgroundTint.g, 64);
    // Once waterBottomColor is a table, its missing channels read 0; the default red of 110 is not
    // mixed in.
    EXPECT_EQ(tinted.waterBottomColour.r, 0);
    EXPECT_EQ(tinted.waterBottomColour.b, 9);
    EXPECT_TRUE(tinted.backgroundLayers.empty());
}

// Four keys must hold tables. Each case spoils one of them, either absent or of another type, and
// the whole message is compared, since it names the key and the type that was found.
TEST_F(Themes, ARequiredKeyWithoutATableIsTheBindingsError) {
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"{ groundColor = {}, bgLayers = {}, fgLayers = {} }",
         "Tried to get a Lua table from index 'color', but type was NIL"},
        {"{ color = {}, groundColor = 3, bgLayers = {}, fgLayers = {} }",
         "Tried to get a Lua table from index 'groundColor', but type was NUMBER"},
        {"{ color = {}, groundColor = {}, fgLayers = {} }",
         "Tried to get a Lua table from index 'bgLayers', but type was NIL"},
        {"{ color = {}, groundColor = {}, bgLayers = {}, fgLayers = 'none' }",
         "Tried to get a Lua table from index 'fgLayers', but type was STRING"},
    };
    for (const Case& c : cases) {
        try {
            theme(c.code);
            // Reached only when the constructor did not throw, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << c.code;
        } catch (const lua::LuaException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// The move comes first and the bounds apply only in the direction of travel. A wrapped sprite is
// set to the opposite edge plus its pivot, and the distance moved is dropped: -200 becomes 640 + 5
// = 645, not 615.
TEST_F(Themes, MovingSpritesWrapRoundTheirLayer) {
    // HILLS: 64 wide, pivot x 5; the layer is 64 wide at scale 1, so with a
    // 640 pixel screen at zoom 1 a sprite of scale 1 leaves on the left below
    // -32 - 1.1 * 64 = -102.4 and on the right above 640.
    struct Case {
        const char* what;
        const char* sprite;
        float x, speed, worldScale;
        float expected;
    };
    const float left = -32 - 1.1f * 64;
    // With no sprite the width is 0, so the left bound lies nearer than -102.4 and -40 - 30 = -70
    // is already past it. At zoom 2 the visible width is 640 / 2 = 320, which 400 + 30 exceeds.
    const Case cases[] = {
        {"moves left", "HILLS", 100, -60, 1, 100 - 60 * 0.5f},
        {"leaves on the left, comes in on the right", "HILLS", -200, -60, 1, 640 + 5},
        {"leaves on the left moving right: no wrap", "HILLS", -200, 60, 1, -200 + 30},
        {"leaves on the right, comes in on the left", "HILLS", 700, 60, 1, left + 5},
        {"zoomed in twice: the right edge is 320", "HILLS", 400, 60, 2, left + 5},
        {"standing still is never moved", "HILLS", -5000, 0, 1, -5000},
        {"no sprite: width and pivot 0", "NONE", -40, -60, 1, 640},
        {"zoom 0: no bound, only the move", "HILLS", -5000, -60, 0, -5000 - 30},
    };
    for (const Case& c : cases) {
        ThemeData t = theme("{ color = {}, groundColor = {}, bgLayers = { { 'hills', 'HILLS', 1, 1, true } }, fgLayers = {} }");
        ThemeSpriteData entry;
        entry.sprite = resources.getSprite(c.sprite);
        entry.x = c.x;
        entry.speed = c.speed;
        // The list takes a copy, so the result has to be read from the layer and not from entry.
        t.backgroundLayers[0].themeSprites.push_back(entry);
        t.moveSprites(0.5f, 1, c.worldScale, 640);
        EXPECT_FLOAT_EQ(t.backgroundLayers[0].themeSprites[0].x, c.expected) << c.what;
    }
    // Foreground sprites move too, and the simulation scale turns units into pixels.
    ThemeData t = theme("{ color = {}, groundColor = {}, bgLayers = {}, fgLayers = { { 'hills', 'HILLS', 1, 1, true } } }");
    ThemeSpriteData entry;
    entry.sprite = resources.getSprite("HILLS");
    entry.x = 40;  // 800 pixels at scale 20: past the right edge
    entry.speed = 1;
    t.foregroundLayers[0].themeSprites.push_back(entry);
    t.moveSprites(0.5f, 20, 1, 640);
    // The sprite moves to 40 + 1 * 0.5 = 40.5 units, or 810 pixels, and is past 640. It comes in
    // at -97.4 pixels, stored as -97.4 / 20 = -4.87 units.
    EXPECT_FLOAT_EQ(t.foregroundLayers[0].themeSprites[0].x, (left + 5) / 20);
}

TEST(ThemeField, LowByteKeepsTheLowBitsOfTheTruncatedNumber) {
    // The fraction is cut towards zero before the byte is taken, so -0.5 gives 0 while -1 gives
    // 255 and -257 gives -257 + 512 = 255. 4294967340 is 2^32 + 44: values beyond 32 bits keep
    // their low byte too.
    const std::pair<double, int> cases[] = {{300, 44},   {255.9, 255}, {-1, 255},   {-0.5, 0}, {256, 0},
                                            {1e30, 0},   {-257, 255},  {4294967340.0, 44}};
    for (auto [value, expected] : cases) EXPECT_EQ(ThemeField::lowByte(value), expected) << value;
    // C++ leaves the conversion of NaN or infinity to an integer undefined, so both need an answer
    // of their own, which is 0.
    EXPECT_EQ(ThemeField::lowByte(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(ThemeField::lowByte(std::numeric_limits<double>::infinity()), 0);
}

}  // namespace
