// `tessel sheet` run as a real process in a temporary folder; what it
// builds is read back with the engine's loaders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "engine/game/BitmapFont.h"
#include "engine/game/CompoSprite.h"
#include "engine/game/CompoSpriteSet.h"
#include "engine/game/SheetLoaderDAT.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/tests/AssetFixtures.h"
#include "testing/Cli.h"
#include "testing/ImageCompare.h"

namespace game {
namespace {

using testing::ZE3VWriter;

// Drives the command-line tool as a separate process and checks what it leaves on disk, what it
// prints and how it exits. Set-up draws three small PNG files into art; each test then writes a
// JSON description or binary files beside them, runs the tool, and reads the result back through
// the engine's loaders or compares raw texels and text. The status carries meaning: 0 for success,
// 1 for input the tool refuses, 2 for a missing argument. Tests share nothing but these fixtures,
// and each test's steps depend on files written earlier in the same body.
class SheetCommand : public testing::AssetTest {
protected:
    // A fatal failure here makes gtest skip the test body, so a missing or non-executable binary
    // gives one clear message instead of a string of failed runs.
    void SetUp() override {
        AssetTest::SetUp();
        ASSERT_EQ(::access(testing_support::tesselCliPath().c_str(), X_OK), 0) << "build the tessel_cli target";
        ::mkdir(dir.file("art").c_str(), 0700);
        ::mkdir(dir.file("out").c_str(), 0700);
        // Colours are given to writePng as 0xAARRGGBB, while the pictures read back below are
        // 0xAABBGGRR. Red is therefore written as 0xFFFF0000 and expected as 0xFF0000FF; green
        // looks the same in both orders.
        testing::writePng(dir.file("art/red.png"), 10, 6, [](int, int) { return 0xFFFF0000u; });
        testing::writePng(dir.file("art/green.png"), 4, 8, [](int, int) { return 0xFF00FF00u; });
        // Left half blue, right half half-transparent white.
        testing::writePng(dir.file("art/two.png"), 6, 3, [](int x, int) { return x < 3 ? 0xFF0000FFu : 0x80FFFFFFu; });
    }
    testing_support::CliRun tessel(const std::vector<std::string>& args) { return testing_support::runTessel(args); }
};

TEST_F(SheetCommand, BuildsASheetTheLoadersReadBack) {
    put("art/menu.json", R"({"texture": "menu.png", "padding": 2, "sprites": [
        {"name": "red", "file": "red.png", "pivot": [5, 3]}, {"name": "green", "file": "green.png"},
        {"name": "two", "file": "two.png"}],
        "composites": [{"name": "pair", "parts": [{"sprite": "red", "x": 0, "y": 0}, {"sprite": "green", "x": 9, "y": 1}]}]})");
    const auto run = tessel({"sheet", "build", dir.file("art/menu.json"), dir.file("out/menu.dat")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole of standard output is compared, so a changed wording or an extra line fails too.
    // The output path is echoed as it was given, the texture by its name alone.
    EXPECT_EQ(run.out, dir.file("out/menu.dat") + ": 3 sprites in menu.png (16 x 16)\n");

    // The command was given the full path, the loader takes the same file relative to the
    // fixture's folder.
    lang::Ptr<SpriteSheet> sheet = SheetLoaderDAT().loadSheet(context.get(), "out/menu.dat");
    ASSERT_EQ(sheet->getSprites().size(), 3u);
    EXPECT_EQ(sheet->findSprite("red")->getPivotX(), 5);
    // Green is 4 x 8 and names no pivot, so its y pivot is 8 / 2 = 4.
    EXPECT_EQ(sheet->findSprite("green")->getPivotY(), 4);  // the centre by default
    // Every sprite's rectangle of the texture holds its own picture.
    const testing_support::Picture texture = testing_support::readPng(dir.file("out/menu.png"));
    EXPECT_EQ(texture.width, 16);
    // Reads a texel by its offset from the sprite's top left corner, so the checks hold wherever
    // the packer put the sprite.
    auto texel = [&](const char* name, int dx, int dy) {
        const Sprite* s = sheet->findSprite(name);
        return texture.at(s->getX() + dx, s->getY() + dy);
    };
    EXPECT_EQ(texel("red", 0, 0), 0xFF0000FFu);
    // Offset 9, 5 is the last texel of the 10 x 6 picture. Checking opposite corners catches a
    // rectangle that is shifted or cut short.
    EXPECT_EQ(texel("red", 9, 5), 0xFF0000FFu);
    EXPECT_EQ(texel("green", 3, 7), 0xFF00FF00u);
    EXPECT_EQ(texel("two", 0, 0), 0xFFFF0000u);
    EXPECT_EQ(texel("two", 5, 2), 0x80FFFFFFu);
    EXPECT_EQ(texel("red", 10, 0), 0u);  // the padding is empty
    // The composite of the same file.
    SheetLoader::SheetMap sheets{{"menu", sheet}};
    // Composites refer to sprites by name, so the sheet has to be loaded first and handed over in
    // the map.
    lang::Ptr<CompoSpriteSet> set = SheetLoaderDAT().loadCompoSpriteSet("out/menu.dat", sheets);
    // Red spans x from 0 - 5 = -5 to 5. Green, with its default pivot of 2, spans 9 - 2 = 7 to 11.
    // Together that is -5 to 11, a width of 16.
    EXPECT_EQ(set->getCompoSprites().at("pair")->getWidth(), 16);

    // Built again: the same bytes.
    const std::string first = testing_support::readFile(dir.file("out/menu.dat"));
    // Both files are read into memory before the second run, because that run writes to the same
    // paths.
    const std::string firstTexture = testing_support::readFile(dir.file("out/menu.png"));
    ASSERT_EQ(tessel({"sheet", "build", dir.file("art/menu.json"), dir.file("out/menu.dat")}).status, 0);
    EXPECT_EQ(testing_support::readFile(dir.file("out/menu.dat")), first);
    EXPECT_EQ(testing_support::readFile(dir.file("out/menu.png")), firstTexture);
}

// A sprite drawn in rows of copies is packed inside a border of its opposite
// columns and its edge rows: linear filtering at its edges then blends with
// what the next copy shows, not with the empty padding (a seam).
TEST_F(SheetCommand, ATiledSpriteIsPackedInsideABorderOfItsOppositeColumns) {
    // Without a "texture" key the picture is named after the output file, which is why tiles.png
    // is read back below.
    put("art/tiles.json", R"({"padding": 2, "sprites": [
        {"name": "two", "file": "two.png", "pivot": [3, 3], "tile": true}, {"name": "red", "file": "red.png"}]})");
    const auto run = tessel({"sheet", "build", dir.file("art/tiles.json"), dir.file("out/tiles.dat")});
    ASSERT_EQ(run.status, 0) << run.err;
    lang::Ptr<SpriteSheet> sheet = SheetLoaderDAT().loadSheet(context.get(), "out/tiles.dat");
    const Sprite* two = sheet->findSprite("two");
    const Sprite* red = sheet->findSprite("red");
    ASSERT_TRUE(two && red);
    // The sprite keeps its own size and pivot; only its place moves inside the border.
    EXPECT_EQ(two->getWidth(), 6);
    EXPECT_EQ(two->getHeight(), 3);
    EXPECT_EQ(two->getPivotX(), 3);
    const testing_support::Picture texture = testing_support::readPng(dir.file("out/tiles.png"));
    const int x = two->getX(), y = two->getY();
    // The border takes one texel on each side, so a tiled sprite can never start in column or row
    // 0. These are fatal checks because the cases below step left of and above the sprite.
    ASSERT_GE(x, 1);
    ASSERT_GE(y, 1);
    struct Case {
        int dx, dy;
        uint32_t texel;
    } cases[] = {
        {0, 0, 0xFFFF0000u},  {5, 2, 0x80FFFFFFu},   // its own picture
        {-1, 1, 0x80FFFFFFu}, {6, 1, 0xFFFF0000u},   // left: its last column, right: its first
        {0, -1, 0xFFFF0000u}, {5, 3, 0x80FFFFFFu},   // above and below: its edge rows
        {-1, -1, 0x80FFFFFFu}, {6, 3, 0xFFFF0000u},  // corners: both at once
        {-2, 1, 0u},          {7, 1, 0u},            // the padding beyond the border stays empty
    };
    // Outside the sprite the column wraps and the row clamps. For the 6 x 3 picture, offset -1, -1
    // shows column 5 of row 0, which is white, and offset 6, 3 shows column 0 of row 2, which is
    // blue.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "texel " << c.dx << ", " << c.dy);
        EXPECT_EQ(texture.at(x + c.dx, y + c.dy), c.texel);
    }
    // An untiled sprite has no border.
    EXPECT_EQ(texture.at(red->getX() + 10, red->getY()), 0u);

    // A string is not accepted in place of a boolean, and the refused build must leave no output
    // file behind.
    put("art/bad.json", R"({"sprites": [{"name": "two", "file": "two.png", "tile": "yes"}]})");
    const auto bad = tessel({"sheet", "build", dir.file("art/bad.json"), dir.file("out/bad.dat")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("\"tile\" must be true or false"), std::string::npos) << bad.err;
    EXPECT_NE(::access(dir.file("out/bad.dat").c_str(), F_OK), 0);
}

TEST_F(SheetCommand, BuildsABitmapFont) {
    put("art/font.json", R"({"leading": 3, "tracking": 1, "glyphs": [
        {"char": "A", "file": "red.png", "baseline": 5}, {"char": "\u00e9", "file": "green.png"}]})");
    const auto run = tessel({"sheet", "build", dir.file("art/font.json"), dir.file("out/big.dat")});
    ASSERT_EQ(run.status, 0) << run.err;
    lang::Ptr<BitmapFont> font(new BitmapFont(context.get(), "out/big.dat"));
    EXPECT_EQ(font->getTextureName(), "big.png");  // OUT's base name by default
    EXPECT_EQ(font->getLeading(), 3);
    EXPECT_EQ(font->getTracking(), 1);
    // Tracking is added between glyphs and not after the last: 10 for A, 1 between, 4 for the
    // accented letter, 15 in all.
    EXPECT_EQ(font->getStringWidth("A\xC3\xA9", 0, IFont::WHOLE_TEXT), 10 + 1 + 4);
    // The green glyph gives no baseline and counts its full height of 8 as ascent, more than the 5
    // of the red one.
    EXPECT_EQ(font->getMaxAscending(), 8);
    // Red is 6 high with its baseline at 5, which leaves 6 - 5 = 1 below the line.
    EXPECT_EQ(font->getMaxDescending(), 1);
}

// Each case pairs a faulty description with a piece of the message it must produce. Entries are
// counted from 1 in messages, so the first sprite is reported as sprite 1.
TEST_F(SheetCommand, ClearErrorsAndNothingHalfWritten) {
    struct Case {
        const char* description;
        const char* error;
    } cases[] = {
        {"[1, 2", "not JSON"},
        {R"({"sprites": [], "colour": 1})", R"(unknown key "colour")"},
        {R"({"sprites": []})", R"("sprites" is empty)"},
        {R"({"sprites": [{"name": "a", "file": "none.png"}]})", R"(sprite 1 ("a"): cannot read)"},
        {R"({"sprites": [{"name": "a", "file": "menu.json"}]})", "is not a PNG file"},
        {R"({"sprites": [{"name": "a", "file": "red.png"}, {"name": "a", "file": "green.png"}]})",
         "a second sprite of that name"},
        {R"({"sprites": [{"name": "a", "file": "red.png", "pivot": [1.5, 0]}]})", "must be a whole number"},
        {R"({"sprites": [{"name": "a", "file": "red.png", "pivot": [40000, 0]}]})", "from -32768 to 32767"},
        {R"({"texture": "../up.png", "sprites": [{"name": "a", "file": "red.png"}]})", "below the output's folder"},
        {R"({"texture": "/etc/t.png", "sprites": [{"name": "a", "file": "red.png"}]})", "below the output's folder"},
        {R"({"sprites": [{"name": "a", "file": "red.png"}], "composites": [{"name": "c", "parts": [{"sprite": "b"}]}]})",
         R"(no sprite "b" in the sheet)"},
        {R"({"glyphs": [{"char": "ab", "file": "red.png"}]})", R"("char" must be one character)"},
        {R"({"glyphs": [{"char": "a", "code": 97, "file": "red.png"}]})", R"(give "char" or "code")"},
    };
    // This file has to exist for the case that names it as a picture: it is readable but no PNG,
    // so it gets a different message from the absent none.png.
    put("art/menu.json", "{}");
    for (const Case& c : cases) {
        put("art/bad.json", c.description);
        const auto run = tessel({"sheet", "build", dir.file("art/bad.json"), dir.file("out/bad.dat")});
        EXPECT_EQ(run.status, 1) << c.description;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.description << "\n" << run.err;
        // Checked after every case, since all of them aim at the same output path and a file left
        // by one would show up here.
        EXPECT_EQ(::access(dir.file("out/bad.dat").c_str(), F_OK), -1) << c.description;
    }
    // Leaving out the output path is a usage error and exits with 2, unlike a description that is
    // refused.
    EXPECT_EQ(tessel({"sheet", "build", dir.file("art/bad.json")}).status, 2);
    EXPECT_EQ(tessel({"sheet", "build", dir.file("art/bad.json"), dir.file("out/bad.txt")}).status, 1);
    const auto help = tessel({"sheet", "format"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("\"pivot\""), std::string::npos);
}

// The files count sprites, glyphs, composites and parts in signed 16 bits:
// one more than 32767 would make a file its own readers refuse.
TEST_F(SheetCommand, CountsBeyondSixteenBitsAreRefused) {
    // A JSON list of n entries, entry i made by one(i).
    auto list = [](int n, const std::function<std::string(const std::string&)>& one) {
        // The comma goes before every entry but the first, as JSON allows none at the end. For n =
        // 2 the result has the form [one("0"),one("1")].
        std::string out;
        for (int i = 0; i < n; ++i) out += (i ? "," : "") + one(std::to_string(i));
        return "[" + out + "]";
    };
    // The index goes into the name because a repeated sprite name is refused with an error of its
    // own, which would hide the count error. Glyphs and composites are numbered likewise; parts
    // may repeat, so theirs ignores the index.
    auto sprite = [](const std::string& i) { return R"({"name": "s)" + i + R"(", "file": "red.png"})"; };
    auto glyph = [](const std::string& i) { return R"({"code": )" + i + R"(, "file": "red.png"})"; };
    auto compo = [](const std::string& i) { return R"({"name": "c)" + i + R"(", "parts": [{"sprite": "a"}]})"; };
    auto part = [](const std::string&) { return std::string(R"({"sprite": "a"})"); };
    // Deliberately an unfinished object: the user of this prefix appends the composites list and
    // the closing brace.
    const std::string one = R"({"sprites": [{"name": "a", "file": "red.png"}], "composites": )";
    struct Case {
        std::string description;
        const char* error;
    } cases[] = {
        {R"({"padding": 0, "sprites": )" + list(32768, sprite) + "}",
         R"("sprites" holds 32768 entries: at most 32767 fit a file)"},
        {R"({"padding": 0, "glyphs": )" + list(32768, glyph) + "}",
         R"("glyphs" holds 32768 entries: at most 32767 fit a file)"},
        {one + list(32768, compo) + "}", R"("composites" holds 32768 entries: at most 32767 fit a file)"},
        {one + R"([{"name": "c", "parts": )" + list(32768, part) + "}]}",
         R"(composite 1 ("c"): "parts" holds 32768 entries: at most 32767 fit a file)"},
    };
    for (const Case& c : cases) {
        put("art/many.json", c.description);
        const auto run = tessel({"sheet", "build", dir.file("art/many.json"), dir.file("out/many.dat")});
        EXPECT_EQ(run.status, 1) << c.error;
        // The message is cut to 400 characters so that a failure stays readable even if the error
        // quotes the huge input.
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.error << "\n" << run.err.substr(0, 400);
        EXPECT_EQ(::access(dir.file("out/many.dat").c_str(), F_OK), -1) << c.error;
    }
    // The largest count is written and read back.
    put("art/many.json", one + list(32767, compo) + "}");
    const auto run = tessel({"sheet", "build", dir.file("art/many.json"), dir.file("out/many.dat")});
    // 32767 is 2^15 - 1, the largest signed 16-bit value, so this run pins the limit from the
    // accepted side.
    ASSERT_EQ(run.status, 0) << run.err;
    lang::Ptr<SpriteSheet> sheet = SheetLoaderDAT().loadSheet(context.get(), "out/many.dat");
    SheetLoader::SheetMap sheets{{"many", sheet}};
    // The composites are keyed by name, so the full count also shows that c0 to c32766 all stayed
    // distinct.
    EXPECT_EQ(SheetLoaderDAT().loadCompoSpriteSet("out/many.dat", sheets)->getCompoSprites().size(), 32767u);
}

TEST_F(SheetCommand, APlantedLinkAtTheOutputIsReplacedNotFollowed) {
    put("victim.txt", "keep me");
    // The output path starts out as a link to another file. Writing through it would overwrite
    // that file's text, so its content is compared after the build.
    ASSERT_EQ(::symlink(dir.file("victim.txt").c_str(), dir.file("out/menu.dat").c_str()), 0);
    put("art/menu.json", R"({"sprites": [{"name": "a", "file": "red.png"}]})");
    ASSERT_EQ(tessel({"sheet", "build", dir.file("art/menu.json"), dir.file("out/menu.dat")}).status, 0);
    EXPECT_EQ(testing_support::readFile(dir.file("victim.txt")), "keep me");
    struct stat st;
    // lstat describes the entry itself; stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(::lstat(dir.file("out/menu.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(SheetCommand, PrintsWhatFilesHold) {
    ZE3VWriter sheet;
    sheet.sprt("s.png", {{"star", 1, 2, 3, 4, 1, 2}});
    sheet.comp({{"sky", {{"star", 5, 6}}}});
    put("s.dat", sheet);
    put("f.dat", ZE3VWriter().font("f.png", 2, 1, {{'A', 0, 0, 5, 7, 6}}).bytes());
    put("t.dat", ZE3VWriter().text({"en", "fi"}, {"hi"}, {{"Hello"}}).bytes());
    put("p.dat", testing_support::plainTextGroup({"de"}, {"hi"}, {{"Hallo"}}));
    // This file holds composites but no sheet, so its star has to come from s.dat, printed in the
    // same run. The quarter turn swaps the sprite's 3 x 4 into the 4 x 3 expected below.
    put("q.dat", ZE3VWriter("QULM").comp({{"turn", {ZE3VWriter::Part("star", 0, 0, "x", 1, 1, 90, true, false)}}}).bytes());
    auto printed = [&](std::vector<std::string> files) {
        std::vector<std::string> args{"sheet", "print"};
        for (const std::string& f : files) args.push_back(dir.file(f));
        return tessel(args);
    };
    auto run = printed({"s.dat", "f.dat", "t.dat", "p.dat", "q.dat"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The sky composite places star at 5, 6 with pivot 1, 2, so its top left is 4, 4. Its pivot,
    // counted from that corner, is therefore -4 -4, and its size stays 3 x 4. In the font, a glyph
    // 7 high with baseline 6 gives ascending 6 and descending 1.
    const std::string expected = dir.file("s.dat") + ": ZE3V, chunks: SPRT COMP\n"
                                 "  sheet s.png: 1 sprites\n"
                                 "    star  x 1 y 2  w 3 h 4  pivot 1 2\n"
                                 "  composites: 1\n"
                                 "    sky: 1 entries, 3 x 4, pivot -4 -4\n"
                                 "      star at 5 6  scale 1 1  flip 1 1  angle 0\n" +
                                 dir.file("f.dat") + ": ZE3V, chunks: FONT\n"
                                 "  font f.png: leading 2, tracking 1, ascending 6, descending 1, 1 glyphs\n"
                                 "    65 'A'  x 0 y 0  w 5 h 7  baseline 6\n" +
                                 dir.file("t.dat") + ": ZE3V, chunks: TEXT\n"
                                 "  texts: 2 languages: en fi\n"
                                 "    en hi = \"Hello\"\n"
                                 "    fi: no texts in the file\n" +
                                 dir.file("p.dat") + ": plain text groups\n"
                                 "  texts: 1 languages: de\n"
                                 "    de hi = \"Hallo\"\n" +
                                 dir.file("q.dat") + ": QULM composites\n"
                                 "  composites: 1\n"
                                 "    turn: 1 entries, 4 x 3, pivot 2 2\n"
                                 "      star#x at 0 0  scale 1 1  flip -1 1  angle 90\n";
    EXPECT_EQ(run.out, expected);
    // A composite whose sheet is not named, and a broken file.
    run = printed({"q.dat"});
    // The same file printed without s.dat fails, and the error names the sprite that could not be
    // found.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Sprite \"star\" not loaded while loading"), std::string::npos) << run.err;
    put("broken.dat", ZE3VWriter().sprt("s.png", {}).bytes(1));
    run = printed({"broken.dat"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Malformed ZE3V file"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace game
