/*
 * Checks where sprites and composites are drawn, in which colour and with which shader, by reading
 * back the quads that a recording context keeps, and on which platforms the effects exist. The
 * fixture writes a small sprite sheet and a composite that refers to its sprites, loads both and
 * builds the drawing helper on top. The records are cleared last, so a test finds only the quads
 * of its own calls.
 */
#include <gtest/gtest.h>

#include "engine/game/CompoSprite.h"
#include "engine/game/Resources.h"
#include "pemberlock/presentation/DrawUtils.h"
#include "pemberlock/presentation/tests/PresentationTestSupport.h"

namespace {

using game::testing::ZE3VWriter;
using presentation_test::recordsOf;

class DrawUtilsTest : public game::testing::AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        png("s.png", 64, 64);
        // "both" is a sprite of the sheet and, loaded later, a composite:
        // the most recent wins the name.
        put("s.dat", ZE3VWriter()
                         .sprt("s.png", {{"a", 0, 0, 8, 6, 3, 2}, {"b", 8, 0, 4, 4, 1, 1}, {"both", 0, 8, 2, 2, 0, 0}})
                         .bytes());
        put("c.dat", ZE3VWriter().comp({{"pair", {{"a", 10, 20}, {"b", 30, 40}}}}).bytes());
        resources = new game::Resources(context.get());
        resources->createSpriteSheet("s.dat", false);
        resources->createCompoSpriteSet("c.dat", false);
        context->setShaderPath("shaders/gles2");
        utils = new DrawUtils(context.get(), resources.get());
        context->clearRecords();
    }
    // Releases in the reverse order of SetUp: the helper was built from raw pointers to the
    // resources and the context, so it goes first, and the base class is torn down last.
    void TearDown() override {
        utils = nullptr;
        resources = nullptr;
        AssetTest::TearDown();
    }

    lang::Ptr<game::Resources> resources;
    lang::Ptr<DrawUtils> utils;
};

TEST_F(DrawUtilsTest, LoadsItsThreeEffectsFromTheShaderFolderOnGles2) {
    EXPECT_TRUE(utils->effectsAvailable());
    ASSERT_NE(utils->getAlphaShader(), nullptr);
    EXPECT_EQ(utils->getAlphaShader()->getName(), "2d-sprite-alpha");
    EXPECT_EQ(utils->getModulateInvertedShader()->getName(), "2d-sprite-modulate-inverted");
    EXPECT_EQ(utils->getFillShader()->getName(), "2d-sprite-fill");
}

TEST_F(DrawUtilsTest, OtherRenderersHaveNoEffects) {
    for (auto platform : {gr::Context::PLATFORM_GLES1, gr::Context::PLATFORM_GL1, gr::Context::PLATFORM_GL2,
                          gr::Context::PLATFORM_XNA}) {
        lang::Ptr<presentation_test::PlatformContext> other(new presentation_test::PlatformContext(platform));
        lang::Ptr<DrawUtils> u(new DrawUtils(other.get(), resources.get()));
        EXPECT_FALSE(u->effectsAvailable()) << platform;
        EXPECT_EQ(u->getAlphaShader(), nullptr);
        EXPECT_EQ(u->getModulateInvertedShader(), nullptr);
        EXPECT_EQ(u->getFillShader(), nullptr);
        // No shader was even asked for, so the null effects above do not come from a failed load.
        EXPECT_TRUE(recordsOf(*other, "getShader").empty()) << platform;
    }
    // DX11 is the one platform besides the fixture's own that is expected to have the effects.
    lang::Ptr<presentation_test::PlatformContext> dx11(
        new presentation_test::PlatformContext(gr::Context::PLATFORM_DX11));
    EXPECT_TRUE(lang::Ptr<DrawUtils>(new DrawUtils(dx11.get(), resources.get()))->effectsAvailable());
}

TEST_F(DrawUtilsTest, SpriteDrawingPutsThePivotAtTheScaledPosition) {
    context->getRenderState().scaleX = 2;
    context->getRenderState().scaleY = 2;
    // A translation of the render state does not move this drawing.
    context->getRenderState().x = 100;
    // Position and pivot are both scaled: the left edge is (10 - 3) x 2 = 14 and the top (5 - 2) x
    // 2 = 6; adding the doubled size, 16 x 12, gives 30 and 18. The x of 100 set above would show
    // up in these numbers if it were applied.
    utils->drawSprite(context.get(), resources->getSprite("a"), 10, 5, gr::Color(1, 0.5f, 0, 1),
                      utils->getFillShader());
    const auto quads = recordsOf(*context, "drawQuad");
    ASSERT_EQ(quads.size(), 1u);
    const std::vector<float>& v = quads[0].values;
    // Corners top-left, top-right, bottom-left, bottom-right of an 8 x 6
    // sprite with pivot (3, 2), scaled by 2: the pivot lands at (20, 10).
    const float expected[4][2] = {{14, 6}, {30, 6}, {14, 18}, {30, 18}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i * 3], expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i * 3 + 1], expected[i][1]) << i;
    }
    // Goes back from the top-left corner by the scaled pivot to confirm the same point from the
    // recorded values.
    EXPECT_FLOAT_EQ(v[0] + 2 * 3, 20);
    EXPECT_FLOAT_EQ(v[1] + 2 * 2, 10);
    // Colours follow the texture coordinates: 0..255 at each corner.
    ASSERT_EQ(v.size(), 12u + 8u + 16u);
    // A record holds 12 position floats (three per corner), 8 texture coordinates and 16 colour
    // floats, so corner i has its colour at 20 + 4i. The 0.5 green is expected as 127.5, not
    // rounded to a whole byte.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[20 + i * 4], 255);
        EXPECT_FLOAT_EQ(v[20 + i * 4 + 1], 127.5f);
        EXPECT_FLOAT_EQ(v[20 + i * 4 + 3], 255);
    }
    EXPECT_EQ(quads[0].shader, "2d-sprite-fill");
}

TEST_F(DrawUtilsTest, NamedDrawingOfASpriteUsesTheGivenScale) {
    // Unequal factors show that each axis uses its own: left (13 - 3) x 0.5 = 5, top (12 - 2) x 3
    // = 30, right 5 + 4 = 9 and bottom 30 + 18 = 48. Index 3 is the x of the top-right corner and
    // index 7 the y of the bottom-left one.
    const gr::Context::FloatPair scale = {0.5f, 3};
    utils->drawNamed("a", 13, 12, scale, gr::Color(1, 1, 1, 1));
    const auto quads = recordsOf(*context, "drawQuad");
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].values[0], (13 - 3) * 0.5f);
    EXPECT_FLOAT_EQ(quads[0].values[1], (12 - 2) * 3.0f);
    EXPECT_FLOAT_EQ(quads[0].values[3], (13 - 3) * 0.5f + 8 * 0.5f);
    EXPECT_FLOAT_EQ(quads[0].values[7], (12 - 2) * 3.0f + 6 * 3.0f);
    // No effect is named: the context blends where the sprite's pixels need it.
    EXPECT_EQ(quads[0].shader, "");
}

TEST_F(DrawUtilsTest, NamedDrawingOfACompositeDrawsEveryEntryByPositionOnly) {
    game::CompoSprite* pair = resources->getCompoSprite("pair");
    ASSERT_NE(pair, nullptr);
    // Hidden, scaled, flipped and turned entries are still drawn plainly.
    pair->getEntry(1)->visible = false;
    pair->getEntry(1)->scaleX = 4;
    pair->getEntry(1)->flipX = -1;
    pair->getEntry(1)->angle = 1;
    const gr::Context::FloatPair scale = {2, 2};
    utils->drawNamed("pair", 1, 1, scale, gr::Color(1, 1, 1, 1));
    const auto quads = recordsOf(*context, "drawQuad");
    ASSERT_EQ(quads.size(), 2u);
    // An entry's corner is its offset plus the given position less its sprite's pivot, all times
    // the scale: "a" starts at (16, 38) and "b" at (60, 80).
    EXPECT_FLOAT_EQ(quads[0].values[0], (10 + 1 - 3) * 2.0f);
    EXPECT_FLOAT_EQ(quads[0].values[1], (20 + 1 - 2) * 2.0f);
    EXPECT_FLOAT_EQ(quads[1].values[0], (30 + 1 - 1) * 2.0f);
    EXPECT_FLOAT_EQ(quads[1].values[1], (40 + 1 - 1) * 2.0f);
    // The width is that of "b", 4, times the given scale, so 8; the entry's own scaleX of 4 would
    // have made it 32.
    EXPECT_FLOAT_EQ(quads[1].values[3] - quads[1].values[0], 4 * 2.0f);
}

TEST_F(DrawUtilsTest, UnknownNamesAndMissingSpritesDrawNothing) {
    const gr::Context::FloatPair scale = {1, 1};
    utils->drawNamed("nothing", 0, 0, scale, gr::Color(1, 1, 1, 1));
    utils->drawSprite(context.get(), nullptr, 0, 0, gr::Color(1, 1, 1, 1), nullptr);
    // A helper without context and resources must survive being built and called. It has nowhere
    // to record, so the final check speaks for the two calls above it.
    lang::Ptr<DrawUtils> bare(new DrawUtils(nullptr, nullptr));
    EXPECT_FALSE(bare->effectsAvailable());
    bare->drawNamed("a", 0, 0, scale, gr::Color(1, 1, 1, 1));
    EXPECT_TRUE(recordsOf(*context, "drawQuad").empty());
}

}  // namespace
