/*
 * Tests BitmapFont by writing small fonts and textures into the bundle folder, loading them, and
 * comparing glyphs, measurements and draws with values worked out by hand. Drawing goes to a
 * recording context, so positions, texture names and pivots can be read back from its records.
 * Those records pile up within a test, which is why clearRecords stands between draws that are
 * checked separately. Most numbers follow from the glyph table in abc: a glyph advances the pen by
 * its width plus the tracking, and its top lies its baseline value above the text's baseline.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/game/BitmapFont.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/gr/Image.h"
#include "engine/gr/Texture.h"
#include "engine/io/ByteArrayInputStream.h"

namespace game {
namespace {

using testing::thrown;
using testing::ZE3VWriter;

class Fonts : public testing::AssetTest {
protected:
    // A, B and C 10, 12 and 8 wide; heights 20, 24, 18; baselines 15, 20, 12;
    // é (U+00E9) 6 wide.
    lang::Ptr<BitmapFont> abc(int tracking = 2, int version = 1) {
        // The texture and the data file are both written before the font is constructed, because
        // the constructor loads from the bundle folder.
        png("glyphs.png", 64, 64);
        ZE3VWriter w;
        w.font("glyphs.png", 30, tracking,
               {{'A', 0, 0, 10, 20, 15}, {'B', 10, 0, 12, 24, 20}, {'C', 22, 0, 8, 18, 12}, {0xE9, 30, 0, 6, 10, 10}},
               version);
        put("abc.dat", w);
        return new BitmapFont(context.get(), "abc.dat");
    }
    // The x and y of each recorded image draw (the glyphs' top-left corners).
    std::vector<std::pair<float, float>> drawnAt() const {
        std::vector<std::pair<float, float>> out;
        for (const auto& r : context->records())
            if (r.op == "draw") out.emplace_back(r.values[0], r.values[1]);
        return out;
    }
};

TEST_F(Fonts, GlyphsOfBothVersions) {
    png("t.png", 8, 8);
    // Version 1 has to give 0xFFFF back as 65535, not as -1. Version 2 also carries codes beyond
    // 16 bits, such as 0x1F600, and negative ones, such as -5, unchanged.
    struct Case {
        int version;
        int code;  // as written
        int expected;
    } cases[] = {{1, 'a', 'a'}, {1, 0xFFFF, 65535}, {2, 0x1F600, 0x1F600}, {2, -5, -5}};
    for (const Case& c : cases) {
        // Each pass overwrites f.dat and builds a new font from it, so the font metrics below come
        // from this one glyph.
        put("f.dat", ZE3VWriter().font("t.png", 7, 3, {{c.code, 1, 2, 3, 4, 3}}, c.version).bytes());
        lang::Ptr<BitmapFont> font(new BitmapFont(context.get(), "f.dat"));
        const Sprite* g = font->getGlyph(c.expected);
        // An assertion that ends the test, since the checks after it dereference the glyph.
        ASSERT_NE(g, nullptr) << c.code;
        EXPECT_EQ(g->getName(), std::to_string(c.expected));
        EXPECT_EQ(testing::describe(g), std::to_string(c.expected) + " 1,2 3x4 pivot 0,3");
        EXPECT_TRUE(font->hasCharacter(c.expected));
        EXPECT_EQ(font->getLeading(), 7);
        EXPECT_EQ(font->getTracking(), 3);
        // The glyph is 4 high with its baseline at 3, which leaves 3 above the baseline and 4 - 3
        // = 1 below it.
        EXPECT_EQ(font->getMaxAscending(), 3);
        EXPECT_EQ(font->getMaxDescending(), 1);
        EXPECT_EQ(font->getHeight(), 4);
        EXPECT_EQ(font->getTextureName(), "t.png");
        EXPECT_EQ(font->getSheet()->getImage()->getTexture()->getName(), "t.png");  // the bundle name
    }
    // Other chunks and versions are skipped; a file without a font is empty.
    put("g.dat", ZE3VWriter().chunk("JUNK", "x").font("t.png", 1, 1, {{'z', 0, 0, 1, 1, 1}}, 3).bytes());
    lang::Ptr<BitmapFont> none(new BitmapFont(context.get(), "g.dat"));
    EXPECT_TRUE(none->getGlyphs().empty());
    EXPECT_EQ(none->getLeading(), 0);
}

TEST_F(Fonts, MeasuringWithTracking) {
    lang::Ptr<BitmapFont> font = abc();
    const int all = IFont::WHOLE_TEXT;
    // 10 + 2 + 12 + 2 + 8 = 34: tracking is added between glyphs, not after the last one.
    EXPECT_EQ(font->getStringWidth("ABC", 0, all), 34);
    // Characters the font lacks are not drawn, so they add neither width nor
    // a tracking step.
    EXPECT_EQ(font->getStringWidth("AxB", 0, all), 24);
    EXPECT_EQ(font->getStringWidth("xAyyB", 0, all), 24);
    EXPECT_EQ(font->getStringWidth("xyz", 0, all), 0);
    EXPECT_EQ(font->getStringWidth("xA", 0, all), 10);
    // 6 + 2 + 10 = 18. The literal is split because a hex escape takes in every hex digit that
    // follows, and A is one.
    EXPECT_EQ(font->getStringWidth("\xC3\xA9" "A", 0, all), 18);  // é is one character
    EXPECT_EQ(font->getStringWidth("ABC", 1, 1), 12);
    // A count that runs past the end is cut there, leaving C with its 8; a start past the end, as
    // in the next check, measures nothing.
    EXPECT_EQ(font->getStringWidth("ABC", 2, 100), 8);
    EXPECT_EQ(font->getStringWidth("ABC", 5, 2), 0);
    // The count is not shortened by the negative start: two characters are still measured, A and
    // B, giving 10 + 2 + 12 = 24.
    EXPECT_EQ(font->getStringWidth("ABC", -3, 2), 24);  // a negative start counts from 0
    // A count of -1 measures nothing, so it can't be used in place of WHOLE_TEXT.
    EXPECT_EQ(font->getStringWidth("ABC", 0, -1), 0);
    EXPECT_EQ(font->getStringWidth("", 0, all), 0);
    EXPECT_EQ(font->getStringWidth("\xFF" "A", 0, all), 10);  // undecodable bytes are skipped
    // The height is that of the tallest glyph in the text: A with 20 beats C with 18, and the 24
    // of B does not count because B isn't in the text. It is also not ascent plus descent, which
    // would be 15 + 6 = 21 here.
    EXPECT_EQ(font->getStringHeight("AC", 0, all), 20);
    EXPECT_EQ(font->getStringHeight("xyz", 0, all), 0);
    EXPECT_EQ(font->getMaxAscending(), 20);
    EXPECT_EQ(font->getMaxDescending(), 6);  // C: 18 - 12
    EXPECT_EQ(font->filterString("AxB\xC3\xA9!"), "AB\xC3\xA9");
}

TEST_F(Fonts, Bounds) {
    // Glyph heights 20, baselines 15, at TOP/LEFT with max ascending 15.
    png("t.png", 8, 8);
    // The text "ab" is 5 + 1 + 7 = 13 wide, the width of every expected box. Centred, the odd
    // width splits into 6 on the left and 7 on the right, as integer division gives 13 / 2 = 6.
    put("f.dat", ZE3VWriter().font("t.png", 0, 1, {{'a', 0, 0, 5, 20, 15}, {'b', 0, 0, 7, 20, 15}}).bytes());
    lang::Ptr<BitmapFont> font(new BitmapFont(context.get(), "f.dat"));
    struct Case {
        Anchor anchor;
        gr::Rect expected;
    } cases[] = {
        {Anchor{Anchor::TOP, Anchor::LEFT}, gr::Rect(0, 0, 13, 20)},
        {Anchor{Anchor::BASELINE, Anchor::LEFT}, gr::Rect(0, -15, 13, 5)},
        {Anchor{Anchor::BOTTOM, Anchor::RIGHT}, gr::Rect(-13, -20, 0, 0)},
        {Anchor{Anchor::VCENTER, Anchor::HCENTER}, gr::Rect(-6, -10, 7, 10)},
    };
    for (const Case& c : cases) {
        const gr::Rect r = font->getBounds("ab", c.anchor, 0, IFont::WHOLE_TEXT);
        // Compared as vectors of the four edges, so a failure prints all of them together.
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.anchor.vertical << "/" << c.anchor.horizontal;
    }
}

TEST_F(Fonts, DrawingPlacesEachGlyphOnTheBaseline) {
    lang::Ptr<BitmapFont> font = abc();
    // VCENTER with ascending 20 and descending 6: the baseline at y + 7.
    font->drawString(context.get(), "AxB", 100, 50, Anchor{Anchor::VCENTER, Anchor::LEFT});
    // The offset of 7 is (20 - 6) / 2, taken from the extremes of the whole font and not from the
    // glyphs in this text. B starts at 100 + 10 + 2 = 112, as the missing x takes no room.
    EXPECT_EQ(drawnAt(), (std::vector<std::pair<float, float>>{{100, 57 - 15}, {112, 57 - 20}}));
    // RIGHT: the pen starts a measured width to the left; each glyph turns
    // about the text's point.
    context->clearRecords();
    context->getRenderState().pivotX = 3;
    context->getRenderState().pivotY = 4;
    font->drawString(context.get(), "AB", 100, 50, Anchor{Anchor::BASELINE, Anchor::RIGHT});
    // "AB" is 24 wide, so the pen starts at 100 - 24 = 76 and B follows at 76 + 12 = 88. The tops
    // are 50 - 15 = 35 and 50 - 20 = 30.
    EXPECT_EQ(drawnAt(), (std::vector<std::pair<float, float>>{{76, 35}, {88, 30}}));
    std::vector<std::pair<float, float>> origins;
    for (const auto& r : context->records())
        if (r.op == "draw") origins.emplace_back(r.state.pivotX, r.state.pivotY);
    // Each pivot is relative to its glyph's corner, so that position plus pivot is the same point,
    // (103, 54), for both: 76 + 27 and 88 + 15 across, 35 + 19 and 30 + 24 down.
    EXPECT_EQ(origins, (std::vector<std::pair<float, float>>{{100 + 3 - 76, 50 + 4 - 35}, {100 + 3 - 88, 50 + 4 - 30}}));
    // The pivot is changed for each glyph while drawing, so the caller's values have to be put
    // back afterwards.
    EXPECT_EQ(context->getRenderState().pivotX, 3);
    EXPECT_EQ(context->getRenderState().pivotY, 4);
    // A missing character moves nothing: right-aligned, the last glyph ends
    // at the text's point.
    context->clearRecords();
    context->getRenderState().pivotX = 0;
    context->getRenderState().pivotY = 0;
    font->drawString(context.get(), "AxB", 100, 50, Anchor{Anchor::BASELINE, Anchor::RIGHT});
    EXPECT_EQ(drawnAt(), (std::vector<std::pair<float, float>>{{76, 35}, {88, 30}}));
    // Ranges and empty texts.
    context->clearRecords();
    // The first pair is the start and count, the second the position: B alone is drawn at the
    // origin, with its top 20 above the baseline.
    font->drawString(context.get(), "ABC", 1, 1, 0, 0, Anchor{Anchor::BASELINE, Anchor::LEFT});
    EXPECT_EQ(drawnAt(), (std::vector<std::pair<float, float>>{{0, -20}}));
    context->clearRecords();
    font->drawString(context.get(), "", 0, 0, Anchor{});
    EXPECT_TRUE(context->records().empty());
}

TEST_F(Fonts, ACallbackDrawsTheGlyphsAndTheOriginSurvivesItsFailure) {
    lang::Ptr<BitmapFont> font = abc();
    std::vector<std::string> calls;
    // Glyphs are named after their character codes, so "67" is C and only a text containing C
    // makes the callback throw.
    font->setDrawCallback([&](gr::Context*, Sprite* glyph, float x, float y) {
        calls.push_back(glyph->getName() + "@" + std::to_string(int(x)) + "," + std::to_string(int(y)));
        if (glyph->getName() == "67") throw std::runtime_error("no");
    });
    font->drawString(context.get(), "AB", 10, 20, Anchor{Anchor::TOP, Anchor::LEFT});
    // The callback gets the pen position on the baseline, not the glyph's corner: with TOP the
    // baseline is 20 + 20 = 40 for both glyphs, although their own baselines differ.
    EXPECT_EQ(calls, (std::vector<std::string>{"65@10,40", "66@22,40"}));
    EXPECT_TRUE(context->subjects("draw").empty());
    context->getRenderState().pivotX = 9;
    EXPECT_EQ(thrown([&] { font->drawString(context.get(), "C", 0, 0, Anchor{}); }), "no");
    // The exception leaves drawString in the middle of a glyph, and the pivot set before the call
    // must still be restored.
    EXPECT_EQ(context->getRenderState().pivotX, 9);
    font->setDrawCallback(nullptr);
    font->drawString(context.get(), "C", 0, 0, Anchor{});
    // Without a callback the font draws by itself again. The count is exactly 1 because the
    // earlier calls recorded no draws, so no clearRecords is needed.
    EXPECT_EQ(context->subjects("draw").size(), 1u);
}

TEST_F(Fonts, FromStreamsAndWithSeveralFontChunks) {
    png("one.png", 32, 32, 0xFFFF0000);
    png("two.png", 16, 16);
    ZE3VWriter w;
    w.font("one.png", 1, 1, {{'a', 16, 0, 16, 16, 10}});
    w.font("two.png", 2, 2, {{'b', 0, 0, 8, 8, 8}});
    put("two.dat", w);
    lang::Ptr<BitmapFont> font(new BitmapFont(context.get(), "two.dat"));
    // Leading and texture name come from the later chunk, while the glyphs of both chunks stay
    // available.
    EXPECT_EQ(font->getLeading(), 2);
    EXPECT_EQ(font->getTextureName(), "two.png");
    // The glyph of the first chunk keeps the sheet it was cut from.
    ASSERT_NE(font->getGlyph('a'), nullptr);
    EXPECT_EQ(font->getGlyph('a')->getSheet()->getImage()->getTexture()->getName(), "one.png");
    // The glyph starts at x = 16 in a texture 32 wide, hence 16 / 32 = 0.5.
    EXPECT_FLOAT_EQ(font->getGlyph('a')->getTexCoords()[0].x, 0.5f);
    font->drawString(context.get(), "ab", 0, 0, Anchor{});
    EXPECT_EQ(context->subjects("draw"), (std::vector<std::string>{"one.png", "two.png"}));

    // Streams: the image stream's texture, the data stream's glyphs; no
    // texture file is read.
    const std::string data = w.bytes();
    const std::string pixels = testing_support::readFile(dir.file("two.png"));
    lang::Ptr<io::ByteArrayInputStream> in(new io::ByteArrayInputStream(data.data(), int(data.size())));
    lang::Ptr<io::ByteArrayInputStream> image(new io::ByteArrayInputStream(pixels.data(), int(pixels.size())));
    lang::Ptr<BitmapFont> streamed(new BitmapFont(context.get(), *in, *image));
    EXPECT_EQ(streamed->getGlyphs().size(), 2u);
    // With streams both chunks share the one image, so the same x = 16 is now divided by 16 and
    // gives 1.0 instead of 0.5.
    EXPECT_FLOAT_EQ(streamed->getGlyph('a')->getTexCoords()[0].x, 1.0f);  // of the 16 by 16 image
    EXPECT_EQ(streamed->getSheet()->getImage()->getTexture()->getName(), "ByteArrayInputStream");
}

}  // namespace
}  // namespace game
