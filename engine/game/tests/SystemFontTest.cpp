// The system font with the desktop's text engine: DejaVu found through
// fontconfig, labels rendered by SDL2_ttf, drawn for real on llvmpipe.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/game/LabelPool.h"
#include "engine/game/SystemFont.h"
#include "engine/game/linux/TtfTextRasteriser.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/gr/recording/RecordingContext.h"
#include "engine/gr/tests/DrawTestSupport.h"

namespace game {
namespace {

const gr::Color WHITE(1, 1, 1, 1);
const gr::Color BLACK(0, 0, 0, 1);
const Anchor TOP_LEFT{Anchor::TOP, Anchor::LEFT};
// The family name, with its space; "DejaVuSans" is the PostScript name of the regular face. The
// lookup accepts both.
const char* const DEJAVU = "DejaVu Sans";

class SystemFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rasteriser and the label pool are shared by the whole process. Resetting both keeps
        // a rasteriser or labels left by an earlier test out of this one, and the label count
        // further down relies on it.
        TextRasteriser::set(nullptr);
        LabelPool::getInstance().clear();
    }
    void TearDown() override { LabelPool::getInstance().clear(); }
    lang::Ptr<gr::RecordingContext> context = new gr::RecordingContext();
};

TEST_F(SystemFontTest, DejaVuIsFoundByFamilyFullAndPostScriptName) {
    const auto& names = SystemFont::getAvailableFontNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "DejaVuSans"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "DejaVuSans-Bold"), names.end());
    std::string regular, bold, family;
    int index = 0;
    ASSERT_TRUE(TtfTextRasteriser::findFont("DejaVuSans", regular, index));
    ASSERT_TRUE(TtfTextRasteriser::findFont("DejaVu Sans Bold", bold, index));
    ASSERT_TRUE(TtfTextRasteriser::findFont(DEJAVU, family, index));
    EXPECT_EQ(family, regular) << "a family gives its upright regular face";
    EXPECT_NE(bold, regular);
    // Neither an empty name nor the mere beginning of one falls back to some other font.
    for (const char* missing : {"", "NoSuchFontAnywhere", "DejaVu"}) {
        EXPECT_FALSE(TtfTextRasteriser::findFont(missing, regular, index)) << missing;
    }
}

TEST_F(SystemFontTest, UnavailableFontsAndStylesAreRefusedWithTheirMessages) {
    // Style 1 is refused for the family even though its bold face can be found by its own name, as
    // the test above does.
    struct Case {
        const char* name;
        int style;
        const char* message;
    } cases[] = {
        {DEJAVU, 1, "Style Bold is not available for font DejaVu Sans."},
        {"NoSuchFontAnywhere", 0, "Font NoSuchFontAnywhere is not available."},
        {"", 0, "Font  is not available."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testing::thrown([&] {
                      // The constructor itself throws, so no half-made font is left for the
                      // caller.
                      lang::Ptr<SystemFont> f = new SystemFont(context.get(), c.name, 16, WHITE, c.style, 0, BLACK);
                  }),
                  c.message);
}

TEST_F(SystemFontTest, MetricsAndMeasuresAreThoseOfARealFont) {
    lang::Ptr<SystemFont> f = new SystemFont(context.get(), DEJAVU, 20, WHITE, 0, 0, BLACK);
    // The limits are loose because the exact metrics depend on the font installed; they only need
    // to fit a size of 20.
    EXPECT_GT(f->getMaxAscending(), 10);
    EXPECT_LT(f->getMaxAscending(), 25);
    EXPECT_GT(f->getMaxDescending(), 0);
    EXPECT_GE(f->getLeading(), f->getHeight());
    const int one = f->getStringWidth("W", 0, IFont::WHOLE_TEXT);
    EXPECT_GT(one, 5);
    EXPECT_GT(f->getStringWidth("WW", 0, IFont::WHOLE_TEXT), one);
    // The numbers are start and length: one character from index 1 of "WWW" is a single "W".
    EXPECT_EQ(f->getStringWidth("WWW", 1, 1), one);
    EXPECT_GT(f->getStringHeight("W", 0, IFont::WHOLE_TEXT), 10);
    // Text the engine cannot take measures 0 and draws nothing.
    EXPECT_EQ(f->getStringWidth("", 0, 9), 0);
    // 0xC3 opens a two-byte UTF-8 sequence whose second byte is not there.
    f->drawString(context.get(), "\xc3", 0, 9, 0, 0, TOP_LEFT);
    // 0xFF does not occur in UTF-8. The literal is split because "b" would otherwise be read as
    // another digit of the escape.
    f->drawString(context.get(), "a\xff" "b", 0, 9, 0, 0, TOP_LEFT);
    EXPECT_TRUE(context->ops("drawRegion").empty());
}

// Sizes are bounded before the text library sees them: far beyond the bound
// it would give a one-pixel font.
TEST_F(SystemFontTest, TheLargestSizeIsAFontOfThatSize) {
    lang::Ptr<SystemFont> largest = new SystemFont(context.get(), DEJAVU, SystemFont::MAX_FONT_SIZE, WHITE, 0, 0, BLACK);
    // Half the size is a rough floor, but far above what a one-pixel font could reach.
    EXPECT_GT(largest->getMaxAscending(), SystemFont::MAX_FONT_SIZE / 2);
    EXPECT_GT(largest->getStringWidth("W", 0, IFont::WHOLE_TEXT), SystemFont::MAX_FONT_SIZE / 2);
    // 1 << 25 is 33554432. A size beyond the bound is refused with an exception and not cut down
    // to the bound.
    EXPECT_EQ(testing::thrown([&] { lang::Ptr<SystemFont> f = new SystemFont(context.get(), DEJAVU, 1 << 25, WHITE, 0, 0, BLACK); }),
              "Font size 33554432 is outside 1 to " + std::to_string(SystemFont::MAX_FONT_SIZE) + ".");
}

TEST_F(SystemFontTest, AOnePixelStrokeMakesTheLabelTwoPixelsLargerAndMovesItUpAndLeft) {
    lang::Ptr<SystemFont> plain = new SystemFont(context.get(), DEJAVU, 16, WHITE, 0, 0, BLACK);
    lang::Ptr<SystemFont> stroked = new SystemFont(context.get(), DEJAVU, 16, WHITE, 0, 1, BLACK);
    plain->drawString(context.get(), "Hi", 20, 30, TOP_LEFT);
    stroked->drawString(context.get(), "Hi", 20, 30, TOP_LEFT);
    std::vector<std::vector<float>> regions;
    for (const auto& r : context->records())
        if (r.op == "drawRegion") regions.push_back(r.values);
    ASSERT_EQ(regions.size(), 2u);
    // Values 0 and 1 are where the label is drawn, 4 and 5 its size. A stroke of 1 adds a pixel on
    // each side: the corner moves by 1 and the size grows by 1 + 1 = 2.
    EXPECT_EQ(regions[1][0], regions[0][0] - 1);
    EXPECT_EQ(regions[1][1], regions[0][1] - 1);
    EXPECT_EQ(regions[1][4], regions[0][4] + 2);
    EXPECT_EQ(regions[1][5], regions[0][5] + 2);
    // The text is the same, but the stroke differs, so the pool keeps two labels.
    EXPECT_EQ(LabelPool::getInstance().getLabelCount(), 2u);
}

class SystemFontOnGL : public gr_test::DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        TextRasteriser::set(nullptr);
        LabelPool::getInstance().clear();
    }
    void TearDown() override {
        // The labels were made for the GL context, so they are dropped while the base class still
        // has it.
        LabelPool::getInstance().clear();
        DrawTest::TearDown();
    }
};

TEST_F(SystemFontOnGL, ALabelLandsWhereItIsDrawnInItsColour) {
    // Fill and outline are pure red and pure blue, so that each can be counted in a channel of its
    // own.
    lang::Ptr<SystemFont> f = new SystemFont(context.get(), DEJAVU, 20, gr::Color(1, 0, 0, 1), 0, 1,
                                             gr::Color(0, 0, 1, 1));
    context->clear(0xFF000000, true, false, false);
    f->drawString(context.get(), "H", 10, 10, TOP_LEFT);
    // The bounds are relative to the drawing position, which is why 10 is added to them in the
    // loop.
    const gr::Rect box = f->getBounds("H", TOP_LEFT, 0, IFont::WHOLE_TEXT);
    // Drawing is batched; without the flush the label might not be in the captured picture.
    batcher().flush();
    const testing_support::Picture picture = capture();
    int red = 0, blue = 0, outside = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.at(x, y);
            const bool inBox = x >= 10 + box.left && x < 10 + box.right && y >= 10 + box.top && y < 10 + box.bottom;
            // Red is the lowest byte and blue the third: opaque blue, 0xFFFF0000, gives r = 0 and
            // b = 255.
            const int r = p & 0xFF, b = (p >> 16) & 0xFF;
            if (!inBox && (r > 16 || b > 16)) ++outside;
            // The thresholds pass over the blended pixels at the edges, which are neither clearly
            // red nor clearly blue.
            if (inBox && r > 200 && b < 60) ++red;
            if (inBox && b > 200 && r < 60) ++blue;
        }
    EXPECT_GT(red, 20) << "the fill";
    EXPECT_GT(blue, 10) << "the outline";
    EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace game
