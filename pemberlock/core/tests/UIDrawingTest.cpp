// The user interface's nine-slice boxes and text elements, and the shots'
// trails in the game drawing, as the scripts call them, over the recording
// context.
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "engine/game/Resources.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/game/tests/SceneRecording.h"
#include "engine/gr/Texture.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "testing/ZE3VWriter.h"

namespace {

using Record = gr::RecordingContext::Record;

// One sheet per sprite, its image labelled with the sprite's name, so that
// every recorded draw names what it drew.
void addLabelled(gametest::Game& game, const std::string& name, int width, int height, int pivotX = 0,
                 int pivotY = 0) {
    // The sheet's 64 by 64 image is larger than the sprites the tests cut from it, and each sprite
    // starts at its corner (0, 0), so a record's subject tells which sprite was drawn.
    lang::Ptr<game::SpriteSheet> sheet(
        new game::SpriteSheet(game::testing::labelledImage(game.context(), name, 64, 64)));
    sheet->addSprite(name, 0, 0, width, height, pivotX, pivotY);
    // The sheet is filed under the sprite's own name, so adding another sprite never replaces an
    // earlier sheet unless the name is used twice.
    game.lua().getResources()->addSpriteSheet(name, sheet);
}

// Copies the matching records in the order they were made. Being copies, they stay readable after
// the next box(), draw() or drawGame() clears the context's list.
std::vector<Record> recordsOf(gametest::Game& game, const std::string& op) {
    std::vector<Record> out;
    for (const Record& r : game.context().records())
        if (r.op == op) out.push_back(r);
    return out;
}

// The pieces are 4 wide on the left, 5 on the right, 3 high on top and 2 at
// the bottom; the middles measure 1 along the box.
const char* const SLICES =
    "slices = { topLeft = 'TL', topMiddle = 'TM', topRight = 'TR', left = 'L', center = 'C', right = 'R',\n"
    "           bottomLeft = 'BL', bottomMiddle = 'BM', bottomRight = 'BR' }\n";

// Holds a game with the nine pieces loaded. Each test goes through box(), which draws one box and
// returns what came out as text, so that position, size and drawing order are compared together.
class BoxTest : public ::testing::Test {
protected:
    BoxTest() {
        // The script folder is filled before the game is constructed, since the game is to find
        // SLICES among its start scripts. Every later chunk can then name the global slices.
        folders.addStartScripts(SLICES);
        game = std::make_unique<gametest::Game>();
        const struct {
            const char* name;
            int width, height;
        } pieces[] = {{"TL", 4, 3}, {"TM", 1, 3}, {"TR", 5, 3}, {"L", 4, 1}, {"C", 1, 1},
                      {"R", 5, 1},  {"BL", 4, 2}, {"BM", 1, 2}, {"BR", 5, 2}};
        // The pivots lie inside the pieces: the box places them by their corners.
        for (const auto& p : pieces) addLabelled(*game, p.name, p.width, p.height, 1, 1);
    }
    // "NAME x,y WxH" of every sprite drawn, in order.
    std::vector<std::string> drawn() {
        // The first four values of a draw record are the left, top, width and height of the drawn
        // area, with the sprite's pivot already taken off. %g prints whole numbers without a
        // decimal part, which keeps the expected strings short.
        std::vector<std::string> out;
        for (const Record& r : recordsOf(*game, "draw")) {
            char text[96];
            std::snprintf(text, sizeof text, "%s %g,%g %gx%g", r.subject.c_str(), double(r.values[0]),
                          double(r.values[1]), double(r.values[2]), double(r.values[3]));
            out.push_back(text);
        }
        return out;
    }
    std::vector<std::string> box(const std::string& arguments) {
        // Clearing first leaves the records of this one call, so a test may call box() in a loop
        // and count from zero. When the script raises, the exception passes through and nothing is
        // returned.
        game->context().clearRecords();
        game->run("drawBoxNative(" + arguments + ")");
        return drawn();
    }
    // Declared before the game so that it is destroyed after it: the folders outlast the game that
    // was started from them.
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

// The inner area starts at 200 - 100 = 100 across and 150 - 50 = 100 down. The borders lie outside
// it: the left column at 100 - 4 = 96, the top row at 100 - 3 = 97, the right column at 200 and
// the bottom row at 150. The order is part of the check: edges, then corners, then the centre.
TEST_F(BoxTest, RightAndBottomPutTheBoxsBottomRightCornerOnThePoint) {
    game->context().getRenderState().x = 70;  // a translation left by earlier drawing goes
    game->context().getRenderState().scaleX = 3;
    EXPECT_EQ(box("slices, 200, 150, 100, 50, 'RIGHT', 'BOTTOM'"),
              (std::vector<std::string>{"TM 100,97 100x3", "BM 100,150 100x2", "L 96,100 4x50",
                                        "R 200,100 5x50", "TL 96,97 4x3", "TR 200,97 5x3", "BL 96,150 4x2",
                                        "BR 200,150 5x2", "C 100,100 100x50"}));
    // Each record keeps the render state its draw was made with, so this shows that the shift and
    // the scale set above were gone before the first piece and not merely after the last.
    for (const Record& r : recordsOf(*game, "draw")) {
        EXPECT_EQ(r.state.x, 0);
        EXPECT_EQ(r.state.scaleX, 1);
    }
}

// HCENTER takes half the width off x (200 - 50 = 150) and VCENTER half the height off y (150 - 25
// = 125). Rounding comes after that shift: were -0.5 floored first, the last case would give -1 -
// 3.5 = -4.5 and end at -5 instead of -4.
TEST_F(BoxTest, TheAnchorWordsMoveTheBoxAndCoordinatesAreRoundedDown) {
    struct Case {
        const char* arguments;
        const char* middle;  // where the centre sprite goes
    } cases[] = {
        {"slices, 200, 150, 100, 50, 'LEFT', 'TOP'", "C 200,150 100x50"},
        {"slices, 200, 150, 100, 50, 'HCENTER', 'VCENTER'", "C 150,125 100x50"},
        {"slices, 200, 150, 100, 50, 'middle', 'BASELINE'", "C 200,150 100x50"},  // other words: left, top
        {"slices, 200.9, 150.5, 100.7, 50.2, 'LEFT', 'TOP'", "C 200,150 100x50"},
        {"slices, -0.5, 10, 7, 3, 'HCENTER', 'TOP'", "C -4,10 7x3"},  // floor(-0.5 - 3.5)
    };
    for (const Case& c : cases) {
        // The centre sprite is drawn last, so it is the back of the list. The size is asserted
        // first because back() on an empty vector is undefined.
        const std::vector<std::string> d = box(c.arguments);
        ASSERT_EQ(d.size(), 9u) << c.arguments;
        EXPECT_EQ(d.back(), c.middle) << c.arguments;
    }
}

// The colour table is the eighth argument. Its channels are scaled to 0 to 255 and cut, not
// rounded, then packed as alpha, red, green, blue: 0.5 gives 127.5, so 0x7F, and the third case
// becomes 0x7F7F0000.
TEST_F(BoxTest, AColourFillsTheMiddleInPlaceOfTheCentreSprite) {
    struct Case {
        const char* colour;
        uint32_t argb;
    } cases[] = {
        {"{ red = 1 }", 0xFFFFFFFFu},  // missing channels are full
        {"{ green = 0, blue = 0 }", 0xFFFF0000u},
        {"{ red = 0.5, green = 0, blue = 0, alpha = 0.5 }", 0x7F7F0000u},
        {"{ red = 7, green = -3, blue = 0 / 0, alpha = 1e300 }", 0xFFFF0000u},  // held to 0 to 1, NaN is 0
    };
    for (const Case& c : cases) {
        // A leftover alpha that would show in the record if the fill were made without resetting
        // the state first.
        game->context().getRenderState().alpha = 0.25f;
        const std::vector<std::string> d =
            box(std::string("slices, 10, 20, 30, 40, 'LEFT', 'TOP', ") + c.colour);
        ASSERT_EQ(d.size(), 8u) << c.colour;
        // rfind with position 0 can match at the very start alone, so this is a prefix test for
        // the piece named C. The blank after it keeps longer names out.
        for (const std::string& piece : d) EXPECT_NE(piece.rfind("C ", 0), 0u) << c.colour;
        const std::vector<Record> fills = recordsOf(*game, "fillRect");
        ASSERT_EQ(fills.size(), 1u) << c.colour;
        // The record holds the word as a float: compared as one.
        EXPECT_EQ(fills[0].values[0], float(c.argb)) << c.colour;
        // Value 0 is the colour and values 1 to 4 are the rectangle. It equals the area the centre
        // sprite would have covered, without the borders.
        EXPECT_EQ(std::vector<float>(fills[0].values.begin() + 1, fills[0].values.begin() + 5),
                  (std::vector<float>{10, 20, 30, 40}));
        EXPECT_EQ(fills[0].state.alpha, 1) << "the fill resets the render state";
    }
    // An eighth argument that is no table leaves the centre sprite.
    EXPECT_EQ(box("slices, 10, 20, 30, 40, 'LEFT', 'TOP', 5").back(), "C 10,20 30x40");
    // Checks the other side of the choice: when the centre sprite is drawn, no fill is made as
    // well.
    EXPECT_TRUE(recordsOf(*game, "fillRect").empty());
}

// The cull takes the borders into account and both limits are inclusive. With TOP, y = h + 4 puts
// the upper border at h + 1 and the box is dropped, while h + 3 puts it at h and it is drawn.
// BOTTOM first moves the box up by its height: h + 24 becomes h + 4, and -3 becomes -23, whose
// lower border ends at -23 + 20 + 2 = -1.
TEST_F(BoxTest, ABoxOffTheScreenDrawsNothingNotEvenItsCorners) {
    const int h = game->context().getHeight();
    struct Case {
        float y;
        const char* vertical;
        bool drawn;
    } cases[] = {
        {float(h + 4), "TOP", false},  // its top (y - 3) lies below the last row
        {float(h + 3), "TOP", true},   // its top is the screen's height: still drawn
        {float(h + 24), "BOTTOM", false},
        {-23, "TOP", false},  // its bottom (y + 20 + 2) lies above the screen
        {-22, "TOP", true},
        {-2, "BOTTOM", true},
        {-3, "BOTTOM", false},
    };
    for (const Case& c : cases) {
        char args[128];
        std::snprintf(args, sizeof args, "slices, 10, %g, 20, 20, 'LEFT', '%s', { red = 1 }", double(c.y),
                      c.vertical);
        const std::vector<std::string> d = box(args);
        // A drawn box gives eight sprites and one fill because the red table stands in for the
        // centre. The two counts must change together, as the cull applies to the whole box.
        EXPECT_EQ(d.size(), c.drawn ? 8u : 0u) << args;
        EXPECT_EQ(recordsOf(*game, "fillRect").size(), c.drawn ? 1u : 0u) << args;
    }
}

// An absent slice counts as having no size and is passed over without an error. A corner is placed
// by its own measures, whatever the neighbouring edges are: TL goes to 50 - 4 = 46 and 60 - 3 = 57
// although the left and top edges are missing.
TEST_F(BoxTest, MissingOrUnknownSlicesDrawNothingAndMeasureNothing) {
    // A number and an unknown name are no sprites: no left edge, no top edge.
    EXPECT_EQ(box("{ center = 'C', left = 'nothing', topMiddle = 4, topLeft = 'TL' },"
                  " 50, 60, 10, 10, 'LEFT', 'TOP'"),
              (std::vector<std::string>{"TL 46,57 4x3", "C 50,60 10x10"}));
    // Even the table may be empty: the call succeeds and leaves no records.
    EXPECT_TRUE(box("{}, 50, 60, 10, 10, 'LEFT', 'TOP'").empty());
    // Without the top edge the cull measures the box from its own top.
    EXPECT_EQ(
        box("{ center = 'C' }, 0, " + std::to_string(game->context().getHeight()) + ", 10, 10, 'LEFT', 'TOP'")
            .size(),
        1u);
}

TEST_F(BoxTest, HostileNumbersDrawNothingOrStayInsideTheClipAndBadArgumentsRaise) {
    for (const char* arguments :
         {"slices, 0 / 0, 10, 10, 10, 'LEFT', 'TOP', {}", "slices, 10, 1 / 0, 10, 10, 'LEFT', 'TOP'",
          "slices, 10, 10, -1 / 0, 10, 'RIGHT', 'TOP'", "slices, 10, 10, 10, 0 / 0, 'LEFT', 'TOP'"}) {
        // A position or size that is infinite or not a number drops the whole box. Both kinds of
        // record are checked, since two of the cases would draw the centre and another would fill
        // it.
        EXPECT_TRUE(box(arguments).empty()) << arguments;
        EXPECT_TRUE(recordsOf(*game, "fillRect").empty()) << arguments;
    }
    // A box as wide as a float goes: its fill is held to the clip rectangle.
    box("slices, -1e30, 10, 3e38, 20, 'LEFT', 'TOP', {}");
    const std::vector<Record> fills = recordsOf(*game, "fillRect");
    ASSERT_EQ(fills.size(), 1u);
    // The left edge is held at -32000 and the width at 64000, so the fill reaches from -32000 to
    // 32000. Unlike an infinite width, 3e38 still fits in a float and the box is drawn.
    EXPECT_EQ(fills[0].values[1], -32000);
    EXPECT_EQ(fills[0].values[3], 64000);
    // The stretched top and bottom pieces take the box's width, so their widths must not have
    // overflowed to infinity on the way to the context.
    for (const Record& r : recordsOf(*game, "draw")) EXPECT_TRUE(std::isfinite(r.values[2])) << r.subject;

    struct Bad {
        const char* arguments;
        const char* error;
    } bad[] = {
        {"nil, 1, 2, 3, 4, 'LEFT', 'TOP'", "at stack position 1"},
        {"slices, 'x', 2, 3, 4, 'LEFT', 'TOP'", "at stack position 2"},
        {"slices, 1, 2, 3", "at stack position 5"},
        {"slices, 1, 2, 3, 4, nil, 'TOP'", "at stack position 6"},
    };
    for (const Bad& b : bad) {
        // The stack position in the message is the place of the argument in the script's call,
        // counted from 1: with four arguments given, the height at position 5 is the first one
        // missed.
        const std::string error = game::testing::thrown([&] { box(b.arguments); });
        EXPECT_NE(error.find(b.error), std::string::npos) << b.arguments << ": " << error;
    }
}

// Text elements: lower-case letters 10 wide and 10 high with their baseline
// 8 below their top (ascent 8, descent 2), in two fonts.
class UITextTest : public ::testing::Test {
protected:
    // The platform is a parameter so that a derived fixture can run the same set-up on another
    // one. The fonts are written into the bundle here but not loaded, because one test needs a
    // game without a font.
    explicit UITextTest(gr::Context::PlatformType platform = gr::Context::PLATFORM_GLES2) {
        folders.addStartScripts();
        std::vector<testing_support::ZE3VWriter::Glyph> glyphs;
        // Every letter uses the same corner of the image, so glyphs are told apart by where they
        // land and how many there are, not by what they show.
        for (int c = 'a'; c <= 'z'; ++c) glyphs.push_back({c, 0, 0, 10, 10, 8});
        for (const char* font : {"FONT_BASIC", "big"})
            folders.addBundleFile(std::string("data/fonts/") + font + ".dat",
                                  testing_support::ZE3VWriter().font("glyphs.png", 12, 0, glyphs).bytes());
        game::testing::writePng(folders.bundle() + "/data/fonts/glyphs.png", 8, 8,
                                [](int, int) { return 0xFFFFFFFFu; });
        game = std::make_unique<gametest::Game>(platform);
        // A plain pointer taken from the running game. It must not be used once the game is gone.
        resources = game->lua().getResources();
    }
    void loadFonts() {
        // Paths given to the resources start below the bundle's data folder: this is the file
        // written as data/fonts/FONT_BASIC.dat.
        resources->createBitmapFont("fonts/FONT_BASIC.dat", false);
        resources->createBitmapFont("fonts/big.dat", false);
    }
    void draw(const std::string& chunk) {
        game->context().clearRecords();
        game->run(chunk);
    }
    // Where each glyph's top-left corner lands on the screen (translation 0).
    std::vector<std::pair<float, float>> glyphsAt() {
        // Just the plain "draw" records are read. Glyphs drawn with a colour are recorded as
        // "drawQuad" and do not appear in this list.
        std::vector<std::pair<float, float>> out;
        for (const Record& r : recordsOf(*game, "draw"))
            out.emplace_back(r.values[0] * r.state.scaleX, r.values[1] * r.state.scaleY);
        return out;
    }
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
    game::Resources* resources = nullptr;
};

// The visible key must be the boolean true: 1 and 'true' count as truth in Lua, yet they hide the
// element here. That check comes before the position is read, whereas an element that is no table
// raises at once.
TEST_F(UITextTest, OnlyAVisibleElementIsDrawn) {
    loadFonts();
    for (const char* visible : {"false", "nil", "1", "'true'"}) {
        // Nothing past the element is read: its position may be missing.
        draw(std::string("drawUITextNative({ visible = ") + visible +
             ", text = 'ab', scaleX = 1, scaleY = 1 })");
        EXPECT_TRUE(game->context().records().empty()) << visible;
    }
    draw("drawUITextNative({ visible = true, text = 'ab', scaleX = 1, scaleY = 1 }, 0, 0)");
    EXPECT_EQ(glyphsAt().size(), 2u);
    EXPECT_NE(game::testing::thrown([&] { draw("drawUITextNative(5, 1, 2)"); }).find("at stack position 1"),
              std::string::npos);
}

// After the element and its position come scaleX, scaleY, the angle and the size factor. The
// factor multiplies the element's offset and its scale: 100 + 10 * 2 = 120 and 50 + 5 * 2 = 60.
// The two scales leave the offset alone, so with 2 and 0.5 the text still starts at (110, 55).
TEST_F(UITextTest, TheOffsetsAndTheScaleGrowWithTheSizeFactor) {
    loadFonts();
    game->run("e = { visible = true, text = 'ab', x = 10, y = 5, scaleX = 1, scaleY = 1 }");
    struct Case {
        const char* call;
        float x, y, scaleX, scaleY;
    } cases[] = {
        {"drawUITextNative(e, 100, 50)", 110, 55, 1, 1},
        {"drawUITextNative(e, 100, 50, 3)", 110, 55, 1, 1},  // one scale alone is not read
        {"drawUITextNative(e, 100, 50, 1, 1, 0, 2)", 120, 60, 2, 2},
        {"drawUITextNative(e, 100, 50, 2, 0.5)", 110, 55, 2, 0.5f},
        {"e.scaleX = 3; drawUITextNative(e, 100, 50, 1, 1, 0, 2)", 120, 60, 6, 2},
    };
    // The order of the cases matters: e is a global of the scripts, and the last case leaves its
    // scaleX at 3. There the scale is 3 * 1 * 2 = 6 across and 1 * 1 * 2 = 2 down.
    for (const Case& c : cases) {
        draw(c.call);
        const std::vector<Record> draws = recordsOf(*game, "draw");
        ASSERT_EQ(draws.size(), 2u) << c.call;
        // Recorded positions are in the space before scaling. With a scale of 2 the record holds
        // 60, which lands on 120.
        EXPECT_FLOAT_EQ(draws[0].values[0] * draws[0].state.scaleX, c.x) << c.call;
        EXPECT_FLOAT_EQ(draws[0].values[1] * draws[0].state.scaleY, c.y) << c.call;
        EXPECT_FLOAT_EQ(draws[0].state.scaleX, c.scaleX) << c.call;
        EXPECT_FLOAT_EQ(draws[0].state.scaleY, c.scaleY) << c.call;
        // The second glyph follows 10 of the element's own pixels later.
        EXPECT_FLOAT_EQ((draws[1].values[0] - draws[0].values[0]) * draws[0].state.scaleX, 10 * c.scaleX)
            << c.call;
    }
    // The angle and the pivot go to the render state as they are given.
    draw("e.rotationPivotX = 3; e.rotationPivotY = 4; drawUITextNative(e, 0, 0, 1, 1, 0.5)");
    // Read after the call has returned: the drawing leaves its angle and pivot in the render
    // state, and the matrix terms have to agree with that angle.
    const gr::Context::RenderState& rs = game->context().getRenderState();
    EXPECT_FLOAT_EQ(rs.angle, 0.5f);
    EXPECT_FLOAT_EQ(rs.m01, std::sin(0.5f));
    EXPECT_FLOAT_EQ(rs.m10, -std::sin(0.5f));
    EXPECT_FLOAT_EQ(rs.pivotX, 3);
    // e still has rotationPivotX = 3, but a pivot is taken as a pair. One unusable half sends the
    // other back to 0 too.
    draw("e.rotationPivotY = 'four'; drawUITextNative(e, 0, 0)");
    EXPECT_FLOAT_EQ(game->context().getRenderState().pivotX, 0) << "both pivots must be numbers";
}

TEST_F(UITextTest, AnchorsFontsFloorAndAlpha) {
    loadFonts();
    game->run(
        "e = { visible = true, text = 'ab', scaleX = 2, scaleY = 2, hanchor = 'RIGHT', vanchor = 'BOTTOM' }");
    draw("drawUITextNative(e, 100, 50)");
    // Right edge at 50 of the scaled space, the descent (2) above 25: 'a' at (30, 15).
    ASSERT_EQ(glyphsAt().size(), 2u);
    // 100 and 50 are divided by the scale of 2 before the text is anchored, giving 50 and 25. Two
    // letters are 20 wide, so 'a' starts at 30, and times 2 that is 60 on the screen.
    EXPECT_EQ(glyphsAt()[0], (std::pair<float, float>(60, 30)));
    // An element without a font key is drawn in FONT_BASIC, although big was loaded after it.
    EXPECT_EQ(resources->getFontName(), "FONT_BASIC");
    draw("e.font = 'big'; drawUITextNative(e, 100, 50)");
    EXPECT_EQ(resources->getFontName(), "big");
    draw("e.font = 'no such font'; drawUITextNative(e, 100, 50)");
    EXPECT_EQ(resources->getFontName(), "big") << "an unknown font leaves the current one";

    draw("e = { visible = true, text = 'a', scaleX = 2, scaleY = 2, x = 3, y = 5 }\n"
         "drawUITextNative(e, 0, 0)");
    EXPECT_FLOAT_EQ(recordsOf(*game, "draw")[0].values[0], 1.5f);
    draw("e.floorCoordinates = true; drawUITextNative(e, 0, 0)");
    // Flooring works on the coordinates already divided by the scale: 3 / 2 = 1.5 becomes 1 and 5
    // / 2 = 2.5 becomes 2. On the screen the glyph therefore moves from (3, 5) to (2, 4).
    EXPECT_FLOAT_EQ(recordsOf(*game, "draw")[0].values[0], 1);
    EXPECT_FLOAT_EQ(recordsOf(*game, "draw")[0].values[1], 2);

    // A reference to the live state: it shows what each draw below leaves behind, and writing to
    // it sets what the next draw starts from.
    gr::Context::RenderState& rs = game->context().getRenderState();
    draw("e.alpha = 0.5; drawUITextNative(e, 0, 0)");
    EXPECT_FLOAT_EQ(recordsOf(*game, "draw")[0].state.alpha, 0.5f);
    // The element's alpha held during its own draw, as the record shows, and the former value was
    // put back afterwards.
    EXPECT_FLOAT_EQ(rs.alpha, 1);
    rs.alpha = 0.3f;
    draw("e.alpha = 1; drawUITextNative(e, 0, 0)");
    EXPECT_FLOAT_EQ(recordsOf(*game, "draw")[0].state.alpha, 0.3f);
    EXPECT_FLOAT_EQ(rs.alpha, 0.3f) << "alpha 1 or more leaves the render state's alpha";
}

// With a colour, each glyph becomes a "drawQuad" through a shader in place of a plain "draw". The
// fill mode is decided before the inverted colours, so an element with both is filled.
TEST_F(UITextTest, AColourDrawsTheGlyphsThroughTheChosenEffectAndOnlyForThatElement) {
    loadFonts();
    game->run("plain = { visible = true, text = 'ab', scaleX = 1, scaleY = 1 }");
    struct Case {
        const char* keys;
        const char* effect;
    } cases[] = {
        {"", "2d-sprite-alpha"},
        {"colorMode = 'fill',", "2d-sprite-fill"},
        {"invertedColors = true,", "2d-sprite-modulate-inverted"},
        {"invertedColors = 1,", "2d-sprite-alpha"},  // only the boolean counts
        {"colorMode = 'fill', invertedColors = true,", "2d-sprite-fill"},
    };
    for (const Case& c : cases) {
        draw(std::string("drawUITextNative({ visible = true, text = 'ab', scaleX = 1, scaleY = 1, ") +
             c.keys + " color = { 1, 0.5, 0, 1 } }, 0, 0)");
        const std::vector<Record> quads = recordsOf(*game, "drawQuad");
        ASSERT_EQ(quads.size(), 2u) << c.keys;
        EXPECT_TRUE(recordsOf(*game, "draw").empty()) << c.keys;
        EXPECT_NE(quads[0].shader.find(c.effect), std::string::npos)
            << c.keys << " drew with " << quads[0].shader;
        // The corners' colours follow the four corners: red 255, green 127.5, blue 0, alpha 255.
        ASSERT_EQ(quads[0].values.size(), 12u + 8u + 16u);
        // The first 20 values precede the colours, so 20 and 21 are the first corner's red and
        // green. The channels go from 0 to 1 up to 0 to 255 without rounding: 0.5 * 255 stays
        // 127.5.
        EXPECT_FLOAT_EQ(quads[0].values[20], 255);
        EXPECT_FLOAT_EQ(quads[0].values[21], 127.5f);
        // The next element without a colour is drawn plainly.
        draw("drawUITextNative(plain, 0, 0)");
        EXPECT_EQ(recordsOf(*game, "draw").size(), 2u) << c.keys;
        EXPECT_TRUE(recordsOf(*game, "drawQuad").empty()) << c.keys;
    }
    // A failure after the colour was set leaves no coloured font behind.
    EXPECT_EQ(game::testing::thrown([&] {
                  draw("drawUITextNative({ visible = true, text = 'ab', scaleX = 1, scaleY = 1,"
                       " hanchor = 'SIDEWAYS', color = { 1, 1, 1, 1 } }, 0, 0)");
              }),
              "Invalid anchor: SIDEWAYS");
    // The bad anchor raised in the middle of the drawing, so the colour has to be undone on the
    // way out by exception as well as on a normal return.
    draw("drawUITextNative(plain, 0, 0)");
    EXPECT_EQ(recordsOf(*game, "draw").size(), 2u);
    EXPECT_TRUE(recordsOf(*game, "drawQuad").empty());

    // So does a text drawing that fails: a set without the current language.
    folders.addBundleFile("data/texts.dat",
                          testing_support::ZE3VWriter().text({"en"}, {"greeting"}, {{"hi"}}).bytes());
    // The set holds English alone, so choosing "fr" succeeds here and the failure comes later,
    // when the element looks up its text. The plain element has a text of its own and is not
    // affected by the locale.
    resources->createTextGroupSet("texts.dat", false);
    resources->setLocale("fr");
    // A known starting value, so that the element's 0.5 would be seen below if the failed call had
    // left it in place.
    game->context().getRenderState().alpha = 1;
    EXPECT_NE(game::testing::thrown([&] {
                  draw("drawUITextNative({ visible = true, group = 'texts', text = 'greeting', scaleX = 1,"
                       " scaleY = 1, alpha = 0.5, color = { 1, 1, 1, 1 } }, 0, 0)");
              }).find("Language: \"fr\""),
              std::string::npos);
    EXPECT_FLOAT_EQ(game->context().getRenderState().alpha, 1) << "the alpha is put back too";
    draw("drawUITextNative(plain, 0, 0)");
    EXPECT_EQ(recordsOf(*game, "draw").size(), 2u);
    EXPECT_TRUE(recordsOf(*game, "drawQuad").empty());
}

// The same fonts and helpers on the GL1 platform, where the coloured path is not taken.
class UITextWithoutEffects : public UITextTest {
protected:
    UITextWithoutEffects() : UITextTest(gr::Context::PLATFORM_GL1) {}
};

// The colour key raises no error here: the glyphs come out as plain draws, as if it were absent.
TEST_F(UITextWithoutEffects, AColourIsIgnored) {
    loadFonts();
    draw("drawUITextNative({ visible = true, text = 'ab', scaleX = 1, scaleY = 1,"
         " color = { 1, 0, 0, 1 } }, 0, 0)");
    EXPECT_EQ(recordsOf(*game, "draw").size(), 2u);
    EXPECT_TRUE(recordsOf(*game, "drawQuad").empty());
}

// A line anchored at its top is kept from -10, where its bottom just touches row 0, up to h - 1.
// At -11 it ends above the screen and at h it starts below the last row. Anchored at the bottom, y
// = 0 is the first that is kept, with the glyph's top at 0 - 10 = -10.
TEST_F(UITextTest, AClippedElementDrawsOnlyTheLinesOnTheScreen) {
    loadFonts();
    resources->useFont("FONT_BASIC");  // the first line is measured with the font current before
    const int h = game->context().getHeight();
    // Each line is 10 high (ascent 8 + descent 2) at scale 1.
    game->run("h = " + std::to_string(h) + "\n" +
              "function line(y, v) return { x = 1, y = y, text = 'a', scaleX = 1, scaleY = 1, vanchor = v } end\n"
              "e = { visible = true, clipped = true, x = 4, y = 0, scaleX = 1, scaleY = 1, lines = {\n"
              "  line(-11), line(-10), line(h - 1), line(h),\n"
              "  line(-1, 'BOTTOM'), line(0, 'BOTTOM'), line(-3, 'VCENTER'), line(-2, 'VCENTER'),\n"
              "  line(h + 7, 'VCENTER'), line(h + 8, 'VCENTER') } }");
    draw("drawUITextNative(e, 100, 0)");
    std::vector<float> tops;
    for (const auto& [x, y] : glyphsAt()) {
        // Three offsets add up: 100 from the call, 4 from the element and 1 from the line.
        EXPECT_FLOAT_EQ(x, 105);
        tops.push_back(y);
    }
    // Drawn: y -10 (top), h - 1 (top), 0 (bottom: the glyph sits above), -2 and h + 7 (centred).
    EXPECT_EQ(tops, (std::vector<float>{-10, float(h - 1), -10, -7, float(h + 2)}));

    // An empty list is valid and draws nothing, but the list itself must exist, and an entry that
    // is no table raises an error naming its index.
    draw("e.lines = {}; drawUITextNative(e, 0, 0)");
    EXPECT_TRUE(glyphsAt().empty());
    EXPECT_EQ(game::testing::thrown([&] { draw("e.lines = nil; drawUITextNative(e, 0, 0)"); }),
              "Tried to get a Lua table from index 'lines', but type was NIL");
    EXPECT_EQ(game::testing::thrown([&] { draw("e.lines = { line(0), 7 }; drawUITextNative(e, 0, 0)"); }),
              "Tried to get a Lua table from index '2.000000', but type was NUMBER");
    // A line is drawn as text even when it says it is clipped, and even
    // when its own lines hold the element.
    draw("local l = line(0); l.clipped = true; l.lines = { e }; e.lines = { l }; drawUITextNative(e, 0, 0)");
    // One glyph also proves that the drawing came to an end: e holds l and l holds e, so following
    // a line's own lines would never finish.
    EXPECT_EQ(glyphsAt().size(), 1u);
    // The list ends at its first gap.
    draw("e.lines = { line(0), nil, line(20) }; drawUITextNative(e, 0, 0)");
    EXPECT_EQ(glyphsAt().size(), 1u);
}

// Zero, infinite and undefined scales are skipped without an error, whether they come from the
// call, from the size factor or from a line that has none. One bad axis is enough, as the call
// with scales 0 and 1 shows.
TEST_F(UITextTest, AScaleOfZeroOrOutOfRangeDrawsNothingAndStopsNothing) {
    loadFonts();
    game->run(
        "e = { visible = true, text = 'abc', scaleX = 1, scaleY = 1, x = 5 }\n"
        "c = { visible = true, clipped = true, scaleX = 1, scaleY = 1,\n"
        "      lines = { { text = 'a' }, { text = 'b' } } }");
    for (const char* call : {"drawUITextNative(e, 10, 10, 0, 0)", "drawUITextNative(e, 0, 0, 0, 1)",
                             "drawUITextNative(e, 10, 10, 1 / 0, 1)", "drawUITextNative(e, 10, 10, 0 / 0, 1)",
                             "drawUITextNative(e, 10, 10, 1, 1, 0, 0)", "drawUITextNative(c, 10, 10)"}) {
        draw(call);  // the clipped lines have no scale of their own: 0
        EXPECT_TRUE(glyphsAt().empty()) << call;
        EXPECT_FLOAT_EQ(game->context().getRenderState().alpha, 1) << call;
    }
    // The same element with a usable scale draws its three letters, so the skipped calls left no
    // state behind that would stop it.
    draw("drawUITextNative(e, 10, 10)");
    EXPECT_EQ(glyphsAt().size(), 3u);
}

TEST_F(UITextTest, WithoutAFontTheDrawingFails) {
    EXPECT_EQ(game::testing::thrown([&] {
                  draw("drawUITextNative({ visible = true, text = 'ab', scaleX = 1, scaleY = 1 }, 0, 0)");
              }),
              "No font is set while trying to draw string");
    // With a font loaded, a zero scale quietly draws nothing. The error here shows that the font
    // is looked for before the scale is judged.
    EXPECT_EQ(game::testing::thrown([&] {
                  draw("drawUITextNative({ visible = true, text = 'ab', scaleX = 0, scaleY = 1 }, 0, 0)");
              }),
              "No font is set while trying to draw string");
    // A clipped element measures its first line with the font already current.
    EXPECT_EQ(game::testing::thrown([&] {
                  draw(
                      "drawUITextNative({ visible = true, clipped = true, scaleX = 1, scaleY = 1,"
                      " lines = { { text = 'a', scaleX = 1, scaleY = 1 } } }, 0, 0)");
              }),
              "No font is set while trying to get font max ascending");
}

// The trails of the shots in the game drawing.
class TrailTest : public ::testing::Test {
protected:
    // The trail sprites are 4 by 4 with the pivot in the middle, so a recorded corner lies 2 left
    // of and 2 above its point. The scene's objects share the sprite "block", which separates them
    // from the trails in the drawn list.
    TrailTest() {
        folders.addStartScripts();
        game = std::make_unique<gametest::Game>();
        for (const char* name : {"TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3", "PROJECTILE_SPECIAL"})
            addLabelled(*game, name, 4, 4, 2, 2);
        addLabelled(*game, "block", 8, 8, 4, 4);
    }
    // Makes the box first, since the sprite and the collider type are set on it by name. In the
    // tests types 3 and 4 act as parallax objects and 0 does not, and a lower zOrder is drawn
    // earlier.
    void object(const std::string& name, int colliderType, float zOrder) {
        game->run("createBox('" + name + "', '', 1, 1, 1, 1, 0, 0, 0, true, false, " +
                  std::to_string(zOrder) + ")\nsetSprite('" + name + "', 'block')\nsetColliderType('" + name +
                  "', " + std::to_string(colliderType) + ")");
    }
    std::vector<std::string> drawGame() {
        game->context().clearRecords();
        game->run("drawGameNative()");
        return game->context().subjects("draw");
    }
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

// The trails come after front and before far, and are not repeated before farther. The four dots
// of the first trajectory take sprites 1, 2, 3 and 1 again, followed by its puff, and the second
// trajectory starts anew at sprite 1.
TEST_F(TrailTest, TheDotsCycleThroughThreeSpritesBeforeTheFirstParallaxObjectOnce) {
    object("front", 0, 0);
    object("far", 3, 1);
    object("farther", 4, 2);
    game->run(
        "setRotation('far', 1.5)\nstartNewTrajectory()\n"
        "for i = 1, 4 do addToTrajectory(1, 10 * i, 20) end\n"
        "addToTrajectory(2, 7, 8); addToTrajectory(2, 9, 8)\n"
        "addPuffToTrajectory(1, 30, 40)");
    game->lua().setTopLeft(5, 6);
    EXPECT_EQ(drawGame(), (std::vector<std::string>{"block", "TRAIL_WHITE_1", "TRAIL_WHITE_2",
                                                    "TRAIL_WHITE_3", "TRAIL_WHITE_1", "PROJECTILE_SPECIAL",
                                                    "TRAIL_WHITE_1", "TRAIL_WHITE_2", "block", "block"}));
    const std::vector<Record> draws = recordsOf(*game, "draw");
    // Records 1 to 7 are the trails, four dots, a puff and two dots. Record 0 is the object in
    // front. The angle of 0 matters because far, drawn next, is turned by 1.5, and x is -5 because
    // the view's left edge was set to 5.
    for (size_t i = 1; i <= 7; ++i) {
        EXPECT_EQ(draws[i].state.angle, 0) << "the trails are not turned";
        EXPECT_EQ(draws[i].state.x, -5);
    }
    EXPECT_FLOAT_EQ(draws[1].values[0], 8);  // the pivot (2, 2) on (10, 20)
    EXPECT_FLOAT_EQ(draws[1].values[1], 18);
    EXPECT_FLOAT_EQ(draws[5].values[0], 28);

    // The previous shot stays under the new one until the one after.
    game->run("startNewTrajectory(); addToTrajectory(3, 1, 1)");
    // The new shot's single dot is the first trail entry, and the seven draws of the shot before
    // follow it unchanged.
    EXPECT_EQ(drawGame(),
              (std::vector<std::string>{"block", "TRAIL_WHITE_1", "TRAIL_WHITE_1", "TRAIL_WHITE_2",
                                        "TRAIL_WHITE_3", "TRAIL_WHITE_1", "PROJECTILE_SPECIAL",
                                        "TRAIL_WHITE_1", "TRAIL_WHITE_2", "block", "block"}));
}

// The trails are drawn on reaching the first parallax object, so without one they are left out
// although their points are stored. Adding such an object later brings them up, with no need to
// record them again.
TEST_F(TrailTest, NoParallaxObjectNoTrailsAndShortSpriteListsReadOnlyWhatTheyHold) {
    object("front", 0, 0);
    game->run("startNewTrajectory(); addToTrajectory(1, 1, 1); addPuffToTrajectory(1, 2, 2)");
    EXPECT_EQ(drawGame(), (std::vector<std::string>{"block"}));

    object("far", 3, 1);
    // A reference to the game's own trajectories, so a change to the sprite lists takes effect at
    // the next drawGame().
    Trajectories& trails = game->lua().getTrajectories();
    trails.sprites[1] = {"TRAIL_WHITE_2"};
    game->run("addToTrajectory(1, 3, 3)");
    // Two dots and a puff are stored by now, but with a single name in the list two sprites come
    // out, both of that name.
    EXPECT_EQ(drawGame(), (std::vector<std::string>{"block", "TRAIL_WHITE_2", "TRAIL_WHITE_2", "block"}));
    // With no names at all the points are still stored but nothing is drawn for them, and the list
    // is not read past its end.
    trails.sprites[1].clear();
    EXPECT_EQ(drawGame(), (std::vector<std::string>{"block", "block"}));
}

}  // namespace
