/*
 * Feeds JSON documents to the sheet and composite loader and compares the sprites, composites or
 * exact error text that come out. The app text in a document's "meta" selects between two sheet
 * layouts, which differ in how they treat names and pivots, so the helpers build the same document
 * with different app texts. Most tests parse in memory without a texture, and others go through
 * files in the fixture's bundle folder. The closing tests compare the result with the binary
 * loader's and read encrypted and archived input.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "engine/game/CompoSprite.h"
#include "engine/game/CompoSpriteSet.h"
#include "engine/game/SheetLoaderDAT.h"
#include "engine/game/SheetLoaderJSON.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/game/tests/SceneRecording.h"
#include "engine/gr/Image.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/util/AES.h"
#include "engine/util/JSON.h"

namespace game {
namespace {

using testing::describe;
using testing::spritesOf;
using testing::streamOf;
using testing::thrown;
using testing::ZE3VWriter;

// Taken from the loader itself so that the tests follow the setting. The loader compares the whole
// text: one more "/" at the end already makes the format unsupported.
const std::string PACKER = SheetLoaderJSON::TEXTURE_PACKER_APP;

// The frames are pasted in as raw JSON, so a test can pass an array, an object or a broken frame.
// The app text is not escaped and must not contain quotes.
std::string packerSheet(const std::string& frames, const std::string& app = PACKER) {
    return R"({"meta": {"app": ")" + app + R"(", "image": "sheet.png"}, "frames": )" + frames + "}";
}

// Only the app text differs from the document above, and that alone selects the other layout. The
// tests use it bare, followed by more words, and in the middle of a phrase.
std::string pivotSheet(const std::string& frames, const std::string& app = "Sheetwright 2") {
    return R"({"meta": {"app": ")" + app + R"(", "image": "sheet.png"}, "frames": )" + frames + "}";
}

class SheetsJSON : public testing::AssetTest {
protected:
    // A null context means no texture is loaded, so "sheet.png" need not exist. If reading throws,
    // the new sheet is lost, so tests that look at a sheet after a failure have to create their
    // own.
    lang::Ptr<SpriteSheet> read(const std::string& document) {
        lang::Ptr<SpriteSheet> sheet(new SpriteSheet());
        SheetLoaderJSON::readSheet(nullptr, util::JSON().parse(document), *sheet, "");
        return sheet;
    }
    // Gives an empty string when nothing is thrown, so a document that is wrongly accepted shows
    // up as a mismatch.
    std::string readError(const std::string& document) {
        return thrown([&] { read(document); });
    }
    // Composites go through a stream and the loader object, so its key and archive settings apply
    // here, unlike in read(), which calls a static method on parsed JSON.
    lang::Ptr<CompoSpriteSet> compos(const std::string& document, const SheetLoader::SheetMap& sheets) {
        auto in = streamOf(document);
        return loader.loadCompositeSet(*in, sheets);
    }
    // Built with the defaults, which means plain text with neither a key nor an archive.
    SheetLoaderJSON loader;
};

// In this layout folders and extension are cut from the name, so "ui/buttons/play.png" becomes
// "play". The pivot is the centre in whole numbers, 7 / 2 = 3 and 9 / 2 = 4, and the pivot of 0,0
// given for "plain" is ignored in favour of 2,2. A rotated frame keeps its width and height as
// written.
TEST_F(SheetsJSON, ThePackersArrayLayout) {
    lang::Ptr<SpriteSheet> sheet = read(packerSheet(R"([
        {"filename": "ui/buttons/play.png", "frame": {"x": 1, "y": 2, "w": 7, "h": 9}, "rotated": false},
        {"filename": "turned.png", "frame": {"x": 0, "y": 0, "w": 10, "h": 20}, "rotated": true},
        {"filename": "plain", "frame": {"x": 0, "y": 0, "w": 4, "h": 4}, "pivot": {"x": 0, "y": 0}}])"));
    EXPECT_EQ(spritesOf(*sheet), (std::vector<std::string>{"plain 0,0 4x4 pivot 2,2", "play 1,2 7x9 pivot 3,4",
                                                           "turned 0,0 10x20 pivot 5,10"}));
    // The hash layout, and an address that is not exactly the setting.
    EXPECT_EQ(readError(packerSheet(R"({"a.png": {"frame": {"x": 0, "y": 0, "w": 1, "h": 1}}})")),
              "Unsupported TexturePacker JSON sheet format (use JSON Array format instead)");
    // The empty array would be valid, so only the app text can be the cause. The next line shows
    // that "meta" is required before anything else is looked at.
    EXPECT_EQ(readError(packerSheet("[]", PACKER + "/")), "Unsupported JSON sheet format");
    EXPECT_EQ(readError(R"({"frames": []})"), "Key \"meta\" not found");
}

// Here names are kept whole, a given pivot is used, and the centre is taken only when there is
// none. Pivots are rounded with halves going up: 2.5 gives 3 and -0.5 gives 0, while 2.4999 gives
// 2 and -0.5001 gives -1. Plain truncation would turn the last into 0.
TEST_F(SheetsJSON, ThePivotLayout) {
    lang::Ptr<SpriteSheet> sheet = read(pivotSheet(R"([
        {"filename": "a/b.png", "frame": {"x": 0, "y": 0, "w": 7, "h": 8}},
        {"filename": "up", "frame": {"x": 0, "y": 0, "w": 8, "h": 8}, "pivot": {"x": 2.5, "y": -0.5}},
        {"filename": "down", "frame": {"x": 0, "y": 0, "w": 8, "h": 8}, "pivot": {"x": 2.4999, "y": -0.5001}},
        {"filename": "r", "frame": {"x": 0, "y": 0, "w": 10, "h": 20}, "rotated": true}])",
                                                    "Exported by Adobe Animate"));
    EXPECT_EQ(spritesOf(*sheet),
              (std::vector<std::string>{"a/b.png 0,0 7x8 pivot 3,4", "down 0,0 8x8 pivot 2,-1",
                                        "r 0,0 10x20 pivot 5,10", "up 0,0 8x8 pivot 3,0"}));
    EXPECT_EQ(sheet->findSprite("r")->getTexCoords()[0].x, 0.0f);  // no rotation here (and no texture)
    EXPECT_EQ(readError(pivotSheet(R"([{"filename": "x"}])")), "Key \"frame\" not found");
    EXPECT_EQ(readError(pivotSheet(R"({})")), "Expected type: Object, got: Array");
}

// Sprites hold their rectangle and pivot in 16 bits: a value beyond them is
// refused with the sprite and the field, never wrapped.
TEST_F(SheetsJSON, ValuesBeyondSixteenBitsAreRefused) {
    // A good sprite comes before the bad one, so a loader that added sprites while still checking
    // would leave "ok" in the sheet.
    auto frame = [](const std::string& rect, const std::string& more = "") {
        return R"([{"filename": "ok", "frame": {"x": 0, "y": 0, "w": 1, "h": 1}},
                   {"filename": "big.png", "frame": )" + rect + more + "}]";
    };
    struct Case {
        // Names in the errors follow the layout: "big" where the extension is cut, "big.png" where
        // it is kept. The value 1e30 fits no integer type, so it must be compared as a
        // floating-point number before any conversion, and the message still prints it in full
        // size.
        std::string document;
        std::string error;
    } cases[] = {
        {packerSheet(frame(R"({"x": 70000, "y": 0, "w": 8, "h": 8})")),
         R"(Sprite "big": "x" 70000 is outside -32768 to 32767)"},
        {packerSheet(frame(R"({"x": 0, "y": -32769, "w": 8, "h": 8})")),
         R"(Sprite "big": "y" -32769 is outside -32768 to 32767)"},
        {pivotSheet(frame(R"({"x": 0, "y": 0, "w": 32768, "h": 8})")),
         R"(Sprite "big.png": "w" 32768 is outside -32768 to 32767)"},
        {pivotSheet(frame(R"({"x": 0, "y": 0, "w": 8, "h": 1e30})")),
         R"(Sprite "big.png": "h" 1e+30 is outside -32768 to 32767)"},
        {pivotSheet(frame(R"({"x": 0, "y": 0, "w": 8, "h": 8})", R"(, "pivot": {"x": 40000, "y": 0})")),
         R"(Sprite "big.png": "pivot x" 40000 is outside -32768 to 32767)"},
        {pivotSheet(frame(R"({"x": 0, "y": 0, "w": 8, "h": 8})", R"(, "pivot": {"x": 0, "y": -1e30})")),
         R"(Sprite "big.png": "pivot y" -1e+30 is outside -32768 to 32767)"},
    };
    for (const Case& c : cases) {
        // The sheet is created outside the call because it has to be examined after the exception.
        lang::Ptr<SpriteSheet> sheet(new SpriteSheet());
        const std::string error =
            thrown([&] { SheetLoaderJSON::readSheet(nullptr, util::JSON().parse(c.document), *sheet, ""); });
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(sheet->getSprites().empty()) << c.error << ": nothing of the document is kept";
    }
    // The ends of the range are kept as they are.
    lang::Ptr<SpriteSheet> edges = read(pivotSheet(
        R"([{"filename": "e", "frame": {"x": -32768, "y": 32767, "w": 32767, "h": 0}, "pivot": {"x": -32768, "y": 32767}}])"));
    // Both limits are included in the range. A height of 0 and a pivot far outside the rectangle
    // are accepted too, since each field is checked only for fitting into 16 bits.
    EXPECT_EQ(spritesOf(*edges), std::vector<std::string>{"e -32768,32767 32767x0 pivot -32768,32767"});
}

TEST_F(SheetsJSON, TexturesAndSeveralSheetsFromTheBundle) {
    ::mkdir(dir.file("s").c_str(), 0700);
    png("s/sheet.png", 16, 16);
    png("s/other.png", 32, 32);
    // The x of 8 is the same in both documents, so the texture coordinate shows which picture was
    // used: 8 / 16 = 0.5 for this one and 8 / 32 = 0.25 for the other.
    const std::string one = packerSheet(R"([{"filename": "a.png", "frame": {"x": 8, "y": 0, "w": 8, "h": 8}}])");
    const std::string two = R"({"meta": {"app": "Sheetwright", "image": "other.png"},
                               "frames": [{"filename": "b", "frame": {"x": 8, "y": 0, "w": 8, "h": 8}}]})";
    put("s/one.json", one);
    // The layout is chosen for each sheet separately, so one file can mix the two. The sheets come
    // back in the order of the array.
    put("s/two.json", R"({"spriteSheets": [)" + one + "," + two + "]}");

    lang::Ptr<SpriteSheet> sheet = loader.loadSheet(context.get(), "s/one.json");
    // The image name is resolved from the folder of the JSON file, not from the root of the
    // bundle.
    EXPECT_EQ(sheet->getImage()->getTexture()->getName(), dir.file("s/sheet.png"));
    EXPECT_FLOAT_EQ(sheet->findSprite("a")->getTexCoords()[0].x, 0.5f);
    const auto sheets = loader.loadSheets(context.get(), "s/two.json");
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_NE(sheets[0]->findSprite("a"), nullptr);
    EXPECT_FLOAT_EQ(sheets[1]->findSprite("b")->getTexCoords()[0].x, 0.25f);
    // A document without the "spriteSheets" list counts as a list of one.
    EXPECT_EQ(loader.loadSheets(context.get(), "s/one.json").size(), 1u);
    // Sprites only: no image, and "image" need not be there.
    lang::Ptr<SpriteSheet> own(new SpriteSheet());
    put("s/bare.json", R"({"meta": {"app": "Adobe"}, "frames": [{"filename": "c", "frame": {"x": 0, "y": 0, "w": 2, "h": 2}}]})");
    loader.loadSprites("s/bare.json", own.get());
    EXPECT_EQ(spritesOf(*own), std::vector<std::string>{"c 0,0 2x2 pivot 1,1"});
    // A bad frame in the middle leaves the sheet as it was.
    put("s/bad.json", R"({"meta": {"app": "Adobe"}, "frames": [{"filename": "d", "frame": {"x": 0, "y": 0, "w": 2, "h": 2}},
                                                              {"filename": "e", "frame": {"x": "no"}}]})");
    // "d" is valid and comes first, so the count of 1 below shows that frames are added only once
    // the whole document has been read. The exact message is left open.
    EXPECT_NE(thrown([&] { loader.loadSprites("s/bad.json", own.get()); }), "");
    EXPECT_EQ(own->getSprites().size(), 1u);
}

// A part whose sprite is on no sheet is logged and left out here, where the binary reader throws.
// The first document shows that and what repeated names do; the second repeats "abc" without its
// later namesake, so that its parts can be examined.
TEST_F(SheetsJSON, CompositesAndTheirOrder) {
    SheetLoader::SheetMap sheets;
    sheets["z"] = new SpriteSheet();
    for (const char* name : {"a", "b", "c"}) sheets["z"]->addSprite(name, 0, 0, 4, 4, 2, 2);
    sheets["y"] = new SpriteSheet();
    sheets["y"]->addSprite("c", 0, 0, 6, 6, 3, 3);  // "y" sorts first: its c wins
    testing::AssetLog log;
    lang::Ptr<CompoSpriteSet> set = compos(R"({"meta": {"app": "Adobe Animate"}, "compo": [
        {"name": "abc", "sprites": [{"name": "a", "x": 1, "y": 2}, {"name": "b", "x": 3, "y": 4, "id": "two"},
                                    {"name": "c", "x": 5.5, "y": 6, "scale": 2, "flip": [-1, 1], "angle": 90}]},
        {"name": "other", "sprites": [{"name": "ghost", "x": 0, "y": 0}, {"name": "a", "x": 0, "y": 0, "scale": [2, 3]}]},
        {"name": "abc", "sprites": []}, {"name": "kept", "sprites": [{"name": "b", "x": 0, "y": 0}]}]})",
                                           sheets);
    ASSERT_NE(set, nullptr);
    // A later composite of one name replaces the earlier.
    EXPECT_EQ(set->getCompoSprites().at("abc")->getEntryCount(), 0);
    // Four composites are listed, two of them under one name, which leaves three.
    EXPECT_EQ(set->getCompoSprites().size(), 3u);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Could not find sprite ghost"});
    const CompoSprite* other = set->getCompoSprites().at("other").get();
    // "ghost" is gone and "a" has moved up to index 0, so an index in the result need not match
    // the one in the document.
    ASSERT_EQ(other->getEntryCount(), 1);
    EXPECT_EQ(other->getEntry(0)->scaleX, 2);
    EXPECT_EQ(other->getEntry(0)->scaleY, 3);

    lang::Ptr<CompoSpriteSet> first = compos(R"({"meta": {"app": "Sheetwright"}, "compo": [
        {"name": "abc", "sprites": [{"name": "a", "x": 1, "y": 2}, {"name": "b", "x": 3, "y": 4, "id": "two"},
                                    {"name": "c", "x": 5.5, "y": 6, "scale": 2, "flip": [-1, 1], "angle": 90}]}]})",
                                             sheets);
    const CompoSprite* abc = first->getCompoSprites().at("abc").get();
    ASSERT_EQ(abc->getEntryCount(), 3);
    EXPECT_EQ(abc->getEntry(0)->name, "c");  // the last part is drawn first
    // An id is joined to the sprite name with "#". Parts are stored in reverse, so "b" stays in
    // the middle while "a" and "c" change places.
    EXPECT_EQ(abc->getEntry(1)->name, "b#two");
    EXPECT_EQ(abc->getEntry(2)->name, "a");
    const CompoSprite::Entry* c = abc->getEntry(0);
    EXPECT_EQ(c->getSprite(), sheets["y"]->findSprite("c"));
    // The position keeps its fraction here, while the frame values of sprites are stored as whole
    // numbers.
    EXPECT_EQ(c->x, 5.5f);
    EXPECT_EQ(c->scaleX, 2);
    // A single number for "scale" sets both directions, while a list gives them separately, as in
    // "other" above.
    EXPECT_EQ(c->scaleY, 2);
    EXPECT_EQ(c->flipX, -1);
    EXPECT_FLOAT_EQ(c->angle, 1.5707964f);

    // Without a "compo" key the result is null, not an empty set, so callers have to check for it.
    EXPECT_EQ(compos(R"({"meta": {"app": "Sheetwright"}})", sheets), nullptr);
    EXPECT_EQ(thrown([&] { compos(packerSheet("[]"), sheets); }), "Unsupported JSON composprite format");
    // A list for "scale" needs two numbers. With one, reading index 1 fails and the error of the
    // JSON array comes through unchanged.
    EXPECT_EQ(thrown([&] {
                  compos(R"({"meta": {"app": "Adobe"}, "compo": [{"name": "s", "sprites": [{"name": "a", "x": 0, "y": 0, "scale": [2]}]}]})",
                         sheets);
              }),
              "Index 1 out of bounds, size: 1");
}

// Descriptions are rearranged JSON and no sprites are looked up, so the parts need not be on a
// sheet. Each composite moves under its name as the key and receives the sheet name from "meta",
// and a repeated name keeps the last one.
TEST_F(SheetsJSON, CompositeDescriptions) {
    put("c.json", R"({"meta": {"app": "Sheetwright", "image": "c.png", "sheet": "parts"}, "compo": [
        {"name": "one", "sprites": [{"name": "a", "x": 1, "y": 2}]},
        {"name": "two", "sprites": []}, {"name": "one", "sprites": [{"name": "b", "x": 0, "y": 0}]}]})");
    lang::Ptr<util::JSON> data = loader.loadCompoSpriteData("c.json");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->toString(),
              R"({"one":{"sheet":"parts","sprites":[{"name":"b","x":0,"y":0}]},"two":{"sheet":"parts","sprites":[]}})");
    put("none.json", R"({"meta": {"app": "Sheetwright", "image": "c.png", "sheet": "parts"}})");
    EXPECT_EQ(loader.loadCompoSpriteData("none.json"), nullptr);
    put("noimage.json", R"({"meta": {"app": "Sheetwright", "sheet": "parts"}, "compo": []})");
    // "image" is required even though the description does not contain it and the picture itself
    // does not exist.
    EXPECT_EQ(thrown([&] { loader.loadCompoSpriteData("noimage.json"); }), "Key \"image\" not found");
}

// The same sprites written as JSON and as ZE3V load into equal sheets.
TEST_F(SheetsJSON, OneSpriteSetInBothFormatsLoadsEqual) {
    png("set.png", 128, 64);
    std::vector<ZE3VWriter::Sprite> sprites;
    std::string frames;
    for (int i = 0; i < 40; ++i) {
        // For i = 10 this gives x 70, y 30, size 6 by 4 and pivot 2,2. The largest possible right
        // and bottom edges, 99 + 13 and 49 + 8, stay inside the 128 by 64 picture. The names are
        // all different, which the count of 40 below relies on.
        const ZE3VWriter::Sprite s{"sprite" + std::to_string(i), (i * 7) % 100, (i * 3) % 50, 5 + i % 9, 4 + i % 5,
                                   i % 4, 3 - i % 3};
        sprites.push_back(s);
        // The comma goes before every frame but the first, because JSON does not allow one at the
        // end. The pivot is always written out, since the default centre would differ from the
        // binary data.
        frames += std::string(frames.empty() ? "" : ",") + R"({"filename": ")" + s.name + R"(", "frame": {"x": )" +
                  std::to_string(s.x) + R"(, "y": )" + std::to_string(s.y) + R"(, "w": )" + std::to_string(s.width) +
                  R"(, "h": )" + std::to_string(s.height) + R"(}, "pivot": {"x": )" + std::to_string(s.pivotX) +
                  R"(, "y": )" + std::to_string(s.pivotY) + "}}";
    }
    put("set.dat", ZE3VWriter().sprt("set.png", sprites).bytes());
    put("set.json", R"({"meta": {"app": "Sheetwright", "image": "set.png"}, "frames": [)" + frames + "]}");
    lang::Ptr<SpriteSheet> binary = SheetLoaderDAT().loadSheet(context.get(), "set.dat");
    lang::Ptr<SpriteSheet> text = loader.loadSheet(context.get(), "set.json");
    ASSERT_EQ(binary->getSprites().size(), 40u);
    EXPECT_EQ(spritesOf(*binary), spritesOf(*text));
    for (const auto& entry : binary->getSprites()) {
        // The lookup relies on the comparison above: if the names differed, there might be no
        // sprite to read from here.
        const Sprite* other = text->findSprite(entry.first);
        for (int i = 0; i < 4; ++i) {
            // Exact equality is intended: both loaders divide the same whole numbers by powers of
            // two, so there is no rounding to allow for.
            EXPECT_EQ(entry.second->getTexCoords()[i].x, other->getTexCoords()[i].x) << entry.first;
            EXPECT_EQ(entry.second->getTexCoords()[i].y, other->getTexCoords()[i].y) << entry.first;
        }
    }
}

// A loader with a key reads encrypted documents, with the archive flag the
// first entry of the 7z archive inside; the defaults read plain text.
TEST_F(SheetsJSON, KeyedAndArchivedDocuments) {
    const std::string document =
        R"({"meta": {"app": "Sheetwright"}, "frames": [{"filename": "k", "frame": {"x": 0, "y": 0, "w": 2, "h": 2}}]})";
    // 32 bytes make a 256-bit key.
    const std::vector<uint8_t> key(32, 0x5A);
    // Must use the same cipher settings as the loader. PKCS7 padding lets the text have any
    // length, since it fills up the last 16-byte block.
    auto encrypt = [&](const std::string& plain) {
        std::vector<uint8_t> out;
        util::AES(key, util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_PKCS7)
            .encrypt(std::vector<uint8_t>(plain.begin(), plain.end()), out);
        return std::string(out.begin(), out.end());
    };
    put("doc.json", document);
    // This needs the 7zz program on the path. Its output is discarded, so the exit status checked
    // below is the only sign that it is missing. Changing the folder first stores the entry as
    // "doc.json" without a path, and that file has to be written before.
    const std::string cmd = "cd '" + dir.path() + "' && 7zz a -t7z doc.7z doc.json > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string archive = testing_support::readFile(dir.file("doc.7z"));
    lang::Ptr<SpriteSheet> image(new SpriteSheet());
    png("k.png", 4, 4);
    const std::string pixels = testing_support::readFile(dir.file("k.png"));

    struct Case {
        const char* what;
        // Each row has its own loader because the key and archive flag are set in the constructor.
        // In the last row the archive is encrypted as a whole, so decryption has to come before
        // unpacking.
        SheetLoaderJSON loader;
        std::string bytes;
    } cases[] = {
        {"defaults", SheetLoaderJSON(), document},
        {"keyed", SheetLoaderJSON(key, false), encrypt(document)},
        {"archived", SheetLoaderJSON(lang::nullopt, true), archive},
        {"keyed and archived", SheetLoaderJSON(key, true), encrypt(archive)},
    };
    for (Case& c : cases) {
        // Reading uses a stream up, so each row gets new ones over the same picture.
        auto data = streamOf(c.bytes), texture = streamOf(pixels);
        lang::Ptr<SpriteSheet> sheet;
        const std::string error = thrown([&] { sheet = c.loader.loadSheetFromStream(context.get(), *data, *texture); });
        // Must stop the test on failure, because the sheet is still null after an exception and
        // the next lines read from it.
        ASSERT_EQ(error, "") << c.what;
        EXPECT_EQ(spritesOf(*sheet), std::vector<std::string>{"k 0,0 2x2 pivot 1,1"}) << c.what;
        // The sprite is 2 wide on a picture 4 wide, so its far corner lies at 0.5. This shows that
        // the texture stream was used, not just the document.
        EXPECT_FLOAT_EQ(sheet->findSprite("k")->getTexCoords()[3].x, 0.5f) << c.what;
    }
    // The wrong key is an error, not garbage.
    auto data = streamOf(encrypt(document)), texture = streamOf(pixels);
    // The other key has the right length, so it is accepted by the cipher and the failure comes
    // from decrypting.
    EXPECT_EQ(thrown([&] { SheetLoaderJSON(std::vector<uint8_t>(32, 1), false).loadSheetFromStream(context.get(), *data, *texture); }),
              "Failed to decrypt input data");
}

}  // namespace
}  // namespace game
