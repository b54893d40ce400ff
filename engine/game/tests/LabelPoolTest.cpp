// The label pool and the system font's drawing against a fake text engine:
// the key hash, rendering once per distinct label, first-in-first-out
// eviction, an oversize label, colliding hashes and the pool emptied with
// the last font.
#include <gtest/gtest.h>

#include "engine/game/LabelPool.h"
#include "engine/game/SystemFont.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/game/tests/FakeTextRasteriser.h"
#include "engine/gr/recording/RecordingContext.h"

namespace game {
namespace {

using testing::FakeTextEngine;

const gr::Color WHITE(1, 1, 1, 1);
const gr::Color BLACK(0, 0, 0, 1);
const Anchor TOP_LEFT{Anchor::TOP, Anchor::LEFT};

// The pool is one object for the whole process, so it is cleared on both sides of each test to
// keep labels from leaking into the next. TearDown runs before the members are destroyed, so
// pooled images are released while the context that made them still exists.
class LabelPoolTest : public ::testing::Test {
protected:
    void SetUp() override { LabelPool::getInstance().clear(); }
    void TearDown() override { LabelPool::getInstance().clear(); }

    // Gives a font of normal style (0) with a black stroke colour; a stroke width of 0 means no
    // outline.
    lang::Ptr<SystemFont> font(int size, gr::Color colour = WHITE, int stroke = 0) {
        return new SystemFont(context.get(), "Fake", size, colour, 0, stroke, BLACK);
    }
    // The drawRegion records: x, y, source x, y, width, height, width, height.
    std::vector<std::vector<float>> regions() const {
        std::vector<std::vector<float>> out;
        for (const auto& r : context->records())
            if (r.op == "drawRegion") out.push_back(r.values);
        return out;
    }

    // Declared first so that it is destroyed last: the fake engine stays installed while the
    // context goes.
    FakeTextEngine engine;
    lang::Ptr<gr::RecordingContext> context = new gr::RecordingContext();
    LabelPool& pool = LabelPool::getInstance();
};

// The expected values are fixed numbers, so a change in the order of the fields or in the mixing
// of bytes shows up here even if the hash still spreads keys well.
TEST_F(LabelPoolTest, KeyHashFollowsTheByteByByteRecipe) {
    struct Case {
        const char* font;
        const char* text;
        int size;
        uint32_t color;
        int stroke;
        uint32_t strokeColor;
        int style;
        uint32_t hash;
    } cases[] = {
        {"", "", 0, 0, 0, 0, 0, 0x7ff0025u},
        {"Fake", "Hi", 12, 0xFFFFFFFFu, 1, 0xFF000000u, 0, 0x4be7eb99u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelPool::hashKey(c.font, c.text, c.size, c.color, c.stroke, c.strokeColor, c.style), c.hash)
            << c.font << "/" << c.text;
    // Bytes above 127 count as unsigned.
    EXPECT_NE(LabelPool::hashKey("", "\xff", 0, 0, 0, 0, 0), LabelPool::hashKey("", "\x7f", 0, 0, 0, 0, 0));
}

// The colour is part of the key because it is baked into the label's pixels. A white label cannot
// serve a red font, although text and size are the same.
TEST_F(LabelPoolTest, ATextIsRenderedOnceAndANewColourRendersAgain) {
    lang::Ptr<SystemFont> white = font(10), red = font(10, gr::Color(1, 0, 0, 1));
    white->drawString(context.get(), "Hello", 5, 7, TOP_LEFT);
    white->drawString(context.get(), "Hello", 5, 7, TOP_LEFT);
    EXPECT_EQ(engine.fake->renders, (std::vector<std::string>{"Hello"}));
    red->drawString(context.get(), "Hello", 5, 7, TOP_LEFT);
    EXPECT_EQ(engine.fake->renders.size(), 2u);
    EXPECT_EQ(pool.getLabelCount(), 2u);
    // "Hello" is 5 * 6 = 30 pixels wide and 10 high, at 4 bytes a pixel: 1,200 bytes a label and
    // 2,400 for both.
    EXPECT_EQ(pool.getUsedBytes(), 2 * 30 * 10 * 4);
    // Every draw lands at the same place, at the label's own size.
    const auto drawn = regions();
    ASSERT_EQ(drawn.size(), 3u);
    for (const auto& r : drawn) EXPECT_EQ(r, (std::vector<float>{5, 7, 0, 0, 30, 10, 30, 10}));
}

TEST_F(LabelPoolTest, LabelsThatDoNotFitPushOutTheOldestFirst) {
    // 100 characters at size 512: 600 by 512 pixels, 1,228,800 bytes; four fit.
    lang::Ptr<SystemFont> big = font(512);
    const int64_t bytes = 600 * 512 * 4;
    auto text = [](char c) { return std::string(100, c); };
    for (char c : {'a', 'b', 'c', 'd'}) big->drawString(context.get(), text(c), 0, 0, TOP_LEFT);
    EXPECT_EQ(pool.getUsedBytes(), 4 * bytes);
    // Drawing the oldest again does not renew it.
    big->drawString(context.get(), text('a'), 0, 0, TOP_LEFT);
    // Still four renders: the second draw of a found its label. Had that draw moved a to the
    // front, the next new label would push out b instead.
    EXPECT_EQ(engine.fake->renders.size(), 4u);
    // A fifth label would bring the total to 6,144,000 bytes, so a goes first and the count stays
    // at four.
    big->drawString(context.get(), text('e'), 0, 0, TOP_LEFT);
    EXPECT_EQ(pool.getLabelCount(), 4u);
    EXPECT_EQ(pool.getUsedBytes(), 4 * bytes);
    std::vector<std::string> order;
    // The order runs from the newest label to the oldest, so eviction takes from the back.
    for (const auto& key : pool.getOrder()) order.push_back(key.text.substr(0, 1));
    EXPECT_EQ(order, (std::vector<std::string>{"e", "d", "c", "b"}));
    big->drawString(context.get(), text('a'), 0, 0, TOP_LEFT);
    EXPECT_EQ(engine.fake->renders.size(), 6u) << "a was evicted and is rendered anew";
}

TEST_F(LabelPoolTest, AnOversizeLabelIsDrawnWithoutBeingKept) {
    lang::Ptr<SystemFont> small = font(10);
    small->drawString(context.get(), "kept", 0, 0, TOP_LEFT);
    // "kept" takes 24 * 10 * 4 = 960 bytes. It must survive the oversize draws, since emptying the
    // pool could not make room for them anyway.
    const int64_t before = pool.getUsedBytes();
    // 3000 by 2048 pixels: more than the whole pool.
    lang::Ptr<SystemFont> huge = font(2048);
    const std::string text(500, 'x');
    huge->drawString(context.get(), text, 1, 2, TOP_LEFT);
    huge->drawString(context.get(), text, 1, 2, TOP_LEFT);
    // One render for "kept" and one for each of the two oversize draws, because nothing was stored
    // for the second to find.
    EXPECT_EQ(engine.fake->renders.size(), 3u) << "rendered for each draw";
    EXPECT_EQ(pool.getLabelCount(), 1u);
    EXPECT_EQ(pool.getUsedBytes(), before);
    const auto drawn = regions();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[2], (std::vector<float>{1, 2, 0, 0, 3000, 2048, 3000, 2048}));
}

TEST_F(LabelPoolTest, ALabelBeyondTheLargestImageIsNotDrawnAtAll) {
    // Each case breaks a different limit. The stroke adds its width on both sides, so the last one
    // is MAX_FONT_SIZE + 2 pixels high although the font size itself is allowed.
    struct Case {
        int size;
        int characters;
        int stroke;
    } cases[] = {
        {8192, 400, 0},                       // 2400 by 8192: more pixels than a label may take
        {100, 3000, 0},                       // 18000 wide: wider than a texture
        {SystemFont::MAX_FONT_SIZE, 1, 1},    // with its stroke taller than a texture
    };
    for (const Case& c : cases) {
        lang::Ptr<SystemFont> f = font(c.size, WHITE, c.stroke);
        f->drawString(context.get(), std::string(static_cast<size_t>(c.characters), 'w'), 0, 0, TOP_LEFT);
    }
    // The size is checked from the measurement alone: the text is never rendered, so no huge pixel
    // buffer gets filled.
    EXPECT_TRUE(engine.fake->renders.empty());
    EXPECT_TRUE(regions().empty());
    EXPECT_EQ(pool.getLabelCount(), 0u);
}

TEST_F(LabelPoolTest, TextsWhoseHashesCollideKeepTheirOwnLabels) {
    // The texts collide because the first byte goes up by 1 (a to b) while the second goes down by
    // 33 (65 to 32), and the two changes cancel out in the hash. The rest of the key is what
    // font(10) uses. If this stopped holding, the test below would pass without proving anything.
    ASSERT_EQ(LabelPool::hashKey("Fake", "aA", 10, 0xFFFFFFFF, 0, 0xFF000000, 0),
              LabelPool::hashKey("Fake", "b ", 10, 0xFFFFFFFF, 0, 0xFF000000, 0));
    lang::Ptr<SystemFont> f = font(10);
    // The second round must find both labels again. A lookup that trusted the hash alone would
    // draw one text with the other's image.
    for (int round = 0; round < 2; ++round) {
        f->drawString(context.get(), "aA", 0, 0, TOP_LEFT);
        f->drawString(context.get(), "b ", 0, 0, TOP_LEFT);
    }
    EXPECT_EQ(engine.fake->renders, (std::vector<std::string>{"aA", "b "}));
    EXPECT_EQ(pool.getLabelCount(), 2u);
}

TEST_F(LabelPoolTest, StoringAKeyTwiceKeepsTheFirstLabelAndTheByteCount) {
    // Makes a label straight from an image of the given size, without a font or a render, so that
    // byte counts are easy to choose.
    auto label = [&](int w, int h) {
        lang::Ptr<gr::Image> image = context->createImage(w, h, 0, img::SurfaceFormat::A8B8G8R8, 0);
        return lang::Ptr<LabelPool::Label>(new LabelPool::Label(image, w, h));
    };
    lang::Ptr<LabelPool::Label> first = label(4, 4);
    EXPECT_TRUE(pool.addLabel("Fake", 10, 1, 0, 2, "t", 0, first));
    // True here means that the key is in the pool, not that this label was taken: the 8 by 8 one
    // is dropped.
    EXPECT_TRUE(pool.addLabel("Fake", 10, 1, 0, 2, "t", 0, label(8, 8)));
    // 4 * 4 * 4 = 64 bytes, those of the first label. Replacing it would give 256, and counting
    // both 320.
    EXPECT_EQ(pool.getUsedBytes(), 64);
    EXPECT_EQ(pool.getOrder().size(), 1u);
    // makeKey takes the text second, while addLabel takes it after the stroke colour; the numbers
    // between keep their order.
    EXPECT_EQ(pool.findLabel(LabelPool::makeKey("Fake", "t", 10, 1, 0, 2, 0)), first.get());
    // 2048 * 1024 * 4 = 8,388,608 bytes are more than the pool holds even when empty, so the label
    // is refused.
    EXPECT_FALSE(pool.addLabel("Fake", 10, 1, 0, 2, "huge", 0, label(2048, 1024)));
}

TEST_F(LabelPoolTest, ThePoolEmptiesWithTheLastFont) {
    lang::Ptr<SystemFont> a = font(10), b = font(12);
    a->drawString(context.get(), "one", 0, 0, TOP_LEFT);
    b->drawString(context.get(), "two", 0, 0, TOP_LEFT);
    a = nullptr;
    // The label a drew stays after a is gone: labels belong to the pool, not to the font that made
    // them.
    EXPECT_EQ(pool.getLabelCount(), 2u);
    b = nullptr;
    EXPECT_EQ(pool.getLabelCount(), 0u);
    EXPECT_EQ(pool.getUsedBytes(), 0);
    lang::Ptr<SystemFont> again = font(10);
    again->drawString(context.get(), "one", 0, 0, TOP_LEFT);
    // The third render shows that "one" was really dropped and not found again.
    EXPECT_EQ(engine.fake->renders.size(), 3u);
}

TEST_F(LabelPoolTest, AnchorsAndTheStrokeMoveTheDrawingPoint) {
    // Size 20: ascender 15, descender 5; "abcd" is 24 wide.
    struct Case {
        // Traced for BASELINE and RIGHT: x is 100 - 24 = 76 and y is 50 - 15 = 35. BOTTOM with
        // HCENTER gives 100 - 12 = 88 and 50 - 20 = 30.
        Anchor anchor;
        int stroke;
        // A stroke of s moves the point by s up and left and adds 2 * s to each side's length.
        // VCENTER with stroke 2 gives y = 50 - 10 - 2 = 38 and a size of 28 by 24, so the text
        // itself stays where it would be without a stroke.
        float x, y, width, height;
    } cases[] = {
        {{Anchor::TOP, Anchor::LEFT}, 0, 100, 50, 24, 20},
        {{Anchor::TOP, Anchor::LEFT}, 1, 99, 49, 26, 22},
        {{Anchor::BASELINE, Anchor::RIGHT}, 0, 76, 35, 24, 20},
        {{Anchor::BOTTOM, Anchor::HCENTER}, 0, 88, 30, 24, 20},
        {{Anchor::VCENTER, Anchor::HPIVOT}, 2, 98, 38, 28, 24},
        {{Anchor::VPIVOT, Anchor::LEFT}, 0, 100, 50, 24, 20},
    };
    for (const Case& c : cases) {
        // The context gathers records across draws; without this the size check below would fail
        // from the second case on.
        context->clearRecords();
        lang::Ptr<SystemFont> f = font(20, WHITE, c.stroke);
        f->drawString(context.get(), "abcd", 100, 50, c.anchor);
        const auto drawn = regions();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0], (std::vector<float>{c.x, c.y, 0, 0, c.width, c.height, c.width, c.height}))
            << c.anchor.vertical << "/" << c.anchor.horizontal << " stroke " << c.stroke;
        // The bounds agree with where the label lands.
        const gr::Rect b = f->getBounds("abcd", c.anchor, 0, IFont::WHOLE_TEXT);
        // Bounds are relative to the anchor point, so the drawing position is taken off before
        // comparing.
        EXPECT_EQ(b.left, static_cast<int>(c.x) - 100);
        EXPECT_EQ(b.top, static_cast<int>(c.y) - 50);
        EXPECT_EQ(b.width(), static_cast<int>(c.width));
    }
}

TEST_F(LabelPoolTest, RangesCountBytesWhenDrawingAndCharactersWhenMeasuring) {
    lang::Ptr<SystemFont> f = font(10);
    // Start 2 and length 3 in bytes: "cde".
    f->drawString(context.get(), "abcdef", 2, 3, 0.0f, 0.0f, TOP_LEFT);
    f->drawString(context.get(), "abc", 5, 3, 0.0f, 0.0f, TOP_LEFT);  // start past the end: nothing
    f->drawString(context.get(), "", 0, 3, 0.0f, 0.0f, TOP_LEFT);
    EXPECT_EQ(engine.fake->renders, (std::vector<std::string>{"cde"}));
    // "é" is two bytes but one character.
    EXPECT_EQ(f->getStringWidth("\xc3\xa9x", 1, 1), 6);
    // A negative start counts as 0 and the length is kept: two characters, 2 * 6 = 12.
    EXPECT_EQ(f->getStringWidth("abc", -4, 2), 12);
    EXPECT_EQ(f->getStringWidth("", 0, 5), 0);
    EXPECT_EQ(f->getHeight(), 9);  // 7 + 2: each part truncated
    EXPECT_EQ(f->getMaxAscending(), 7);
    EXPECT_EQ(f->getLeading(), 12);
}

// A byte range of non-ASCII text is placed by the width of what it draws:
// "é" is two bytes, one character, and 12 wide in the fake engine. Bytes 0
// to 4 of "ééé" draw "éé"; characters 0 to 4 would be all three.
TEST_F(LabelPoolTest, AnAlignedByteRangeIsPlacedByWhatItDraws) {
    lang::Ptr<SystemFont> f = font(10);
    struct Case {
        Anchor::Horizontal horizontal;
        // The drawn "éé" is 24 wide, which gives 100 - 24 = 76 and 100 - 12 = 88. Measuring all
        // three characters would give 36, and RIGHT would land at 64.
        float x;
    } cases[] = {{Anchor::RIGHT, 76}, {Anchor::HCENTER, 88}, {Anchor::LEFT, 100}};
    for (const Case& c : cases) {
        context->clearRecords();
        f->drawString(context.get(), "\xc3\xa9\xc3\xa9\xc3\xa9", 0, 4, 100.0f, 0.0f, Anchor{Anchor::TOP, c.horizontal});
        const auto drawn = regions();
        ASSERT_EQ(drawn.size(), 1u) << c.horizontal;
        EXPECT_EQ(drawn[0][0], c.x) << c.horizontal;
        EXPECT_EQ(drawn[0][4], 24) << c.horizontal;
    }
    // One render serves all three draws, since the anchor is not part of a label's key.
    EXPECT_EQ(engine.fake->renders, std::vector<std::string>{"\xc3\xa9\xc3\xa9"});
}

TEST_F(LabelPoolTest, FontSizesOutsideWhatALabelCanHoldAreRefused) {
    // A refused font must leave no live Impl behind, so the count is compared before and after the
    // throws.
    const int live = SystemFont::Impl::getLiveCount();
    for (int size : {0, -3, SystemFont::MAX_FONT_SIZE + 1, 1 << 25}) {
        EXPECT_EQ(testing::thrown([&] { font(size); }),
                  "Font size " + std::to_string(size) + " is outside 1 to " +
                      std::to_string(SystemFont::MAX_FONT_SIZE) + ".")
            << size;
    }
    EXPECT_EQ(SystemFont::Impl::getLiveCount(), live);
    // Both ends of the range, MAX_FONT_SIZE here and 1 below, are accepted.
    EXPECT_EQ(font(SystemFont::MAX_FONT_SIZE)->getMaxAscending(), SystemFont::MAX_FONT_SIZE * 3 / 4);
    EXPECT_EQ(font(1)->getHeight(), 0);  // 0.75 + 0.25, each part truncated
}

// The name is checked before the style: "Nope" with style 1 reports the missing font. The fake
// engine does list "Fake-Bold", yet asking "Fake" for bold is refused, as a style does not lead to
// another font name.
TEST_F(LabelPoolTest, MissingFontsAndStylesOtherThanNormalAreRefused) {
    struct Case {
        const char* name;
        int style;
        const char* message;
    } cases[] = {
        {"Nope", 0, "Font Nope is not available."},
        {"Nope", 1, "Font Nope is not available."},
        {"Fake", 1, "Style Bold is not available for font Fake."},
        {"Fake", 2, "Style Italic is not available for font Fake."},
        {"Fake", 7, "Style Unknown is not available for font Fake."},
    };
    const int live = SystemFont::Impl::getLiveCount();
    for (const Case& c : cases)
        EXPECT_EQ(testing::thrown([&] { lang::Ptr<SystemFont> f = new SystemFont(context.get(), c.name, 10, WHITE, c.style, 0, BLACK); }),
                  c.message);
    EXPECT_EQ(SystemFont::Impl::getLiveCount(), live);
}

}  // namespace
}  // namespace game
