/*
 * Builds small binary asset files in memory with ZE3VWriter, reads them back through the sheet,
 * composite, font and text readers, and compares the resulting objects or the exact exception
 * text. Input reaches a reader either as a stream over the bytes or as a file put into the
 * fixture's bundle folder, and the error messages then name the stream class or the file. The
 * well-formed cases check values, chunk versions and name lookup. The table of broken files checks
 * that a failed read leaves nothing behind, and the last tests check chunk boundaries and path
 * limits.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "engine/game/BitmapFont.h"
#include "engine/game/CompoSprite.h"
#include "engine/game/CompoSpriteSet.h"
#include "engine/game/SheetLoaderDAT.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/TextGroupSet.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/game/tests/SceneRecording.h"
#include "engine/gr/Image.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/util/JSON.h"

namespace game {
namespace {

using testing::describe;
using testing::spritesOf;
using testing::streamOf;
using testing::thrown;
using testing::ZE3VWriter;

// The payload of the one chunk of a writer's file.
std::string payloadOf(ZE3VWriter& w) {
    // Skips 16 bytes: the file's magic and length, then the id and size of the chunk. This holds
    // only for a writer with a single chunk, since a second one would be returned as part of the
    // payload.
    return w.bytes().substr(16);
}

// A chunk that declares three bytes fewer than its payload, then a second
// chunk: the reader must stop at the declared end, not read on into it.
std::string shortChunk(const char* id, ZE3VWriter&& inner, const std::string& next) {
    // A named rvalue reference is an lvalue, so it can be passed to payloadOf here. Callers need
    // std::move because the writer's chained calls return an lvalue reference.
    const std::string payload = payloadOf(inner);
    // Only the declared size is lowered, while every payload byte is still written. The last three
    // bytes therefore lie where the next chunk header is expected, and a reader that trusts its
    // record counts would run past the declared end without running out of data.
    return ZE3VWriter().header(id, static_cast<int32_t>(payload.size()) - 3).raw(payload).raw(next).bytes();
}

// The bundle folder, graphics context and the png and put helpers come from the base fixture.
// Googletest builds a new fixture object for each test, so files and sheets made by one test are
// not seen through the members of another.
class SheetsDAT : public testing::AssetTest {
protected:
    // Sheets "a" (box, star) and "b" (star, ring) for composites to use.
    SheetLoader::SheetMap loadedSheets() {
        // Both sheets have a "star", which makes the lookup order visible. "b" is inserted first
        // although "a" has to win, so a search in insertion order would pick the wrong sprite and
        // fail the pointer comparison in the composite test.
        SheetLoader::SheetMap sheets;
        sheets["b"] = new SpriteSheet(testing::labelledImage(*context, "b", 64, 64));
        sheets["b"]->addSprite("star", 0, 0, 8, 8, 4, 4);
        sheets["b"]->addSprite("ring", 0, 0, 6, 6, 3, 3);
        sheets["a"] = new SpriteSheet(testing::labelledImage(*context, "a", 64, 64));
        sheets["a"]->addSprite("box", 0, 0, 10, 6, 5, 3);
        sheets["a"]->addSprite("star", 8, 0, 8, 8, 4, 4);
        return sheets;
    }
    SheetLoaderDAT loader;
};

// Takes one file through each way of loading sprites: from a path, from two streams, and into an
// existing sheet without a texture.
TEST_F(SheetsDAT, ASheetFileLoadsItsSpritesAndTexture) {
    ::mkdir(dir.file("sheets").c_str(), 0700);
    png("sheets/menu.png", 64, 32);
    png("sheets/more.png", 32, 32);
    ZE3VWriter w;
    // The pivot y of 40000 does not fit a signed 16-bit number, so it comes back as 40000 - 65536
    // = -25536. The -1 beside it fits and is unchanged.
    w.sprt("menu.png", {{"play", 0, 0, 32, 16, 16, 8}, {"stop", 32, 16, 32, 16, -1, 40000}});
    w.chunk("JUNK", "whatever is in here");
    // The test writes no picture of this name, so a reader that took this chunk for a sprite chunk
    // would go looking for a texture that is not there.
    w.sprt("nothing.png", {{"v2", 0, 0, 1, 1, 0, 0}}, 2);  // another version: skipped whole
    w.sprt("more.png", {{"extra", 16, 16, 16, 16, 0, 0}});
    put("sheets/menu.dat", w);

    lang::Ptr<SpriteSheet> sheet = loader.loadSheet(context.get(), "sheets/menu.dat");
    // The list comes back in name order, not file order: "extra" is the last sprite written but
    // the first one listed.
    EXPECT_EQ(spritesOf(*sheet), (std::vector<std::string>{"extra 16,16 16x16 pivot 0,0", "play 0,0 32x16 pivot 16,8",
                                                           "stop 32,16 32x16 pivot -1,-25536"}));
    // Each chunk's texture is loaded before its sprites; the last one stays.
    EXPECT_EQ(sheet->getImage()->getTexture()->getName(), dir.file("sheets/more.png"));
    // Corner 3 is the far one: (32 + 32) / 64 = 1 and (16 + 16) / 32 = 1. Had the coordinates been
    // worked out against the last texture, which is 32 wide, x would be 2. Corner 0 of "extra" is
    // 16 / 32 = 0.5.
    EXPECT_FLOAT_EQ(sheet->findSprite("stop")->getTexCoords()[3].x, 1.0f);   // of the 64 by 32 texture
    EXPECT_FLOAT_EQ(sheet->findSprite("stop")->getTexCoords()[3].y, 1.0f);
    EXPECT_FLOAT_EQ(sheet->findSprite("extra")->getTexCoords()[0].x, 0.5f);  // of the 32 by 32 one

    // The same data from streams: the image stream's texture, no files read.
    const std::string image = testing_support::readFile(dir.file("sheets/menu.png"));
    // Sprites and pixels need a stream each. The texture names inside the data are not used on
    // this path, so both sprite chunks share the picture from the second stream.
    auto data = streamOf(w.bytes()), pixels = streamOf(image);
    lang::Ptr<SpriteSheet> fromStreams = loader.loadSheetFromStream(context.get(), *data, *pixels);
    EXPECT_EQ(spritesOf(*fromStreams), spritesOf(*sheet));
    EXPECT_EQ(fromStreams->getImage()->getTexture()->getName(), "ByteArrayInputStream");

    // Sprites only, into a sheet of one's own.
    lang::Ptr<SpriteSheet> own(new SpriteSheet());
    own->addSprite("mine", 0, 0, 1, 1, 0, 0);
    loader.loadSprites("sheets/menu.dat", own.get());
    // Three sprites from the two readable chunks join the one already there. Loading adds to the
    // sheet and does not clear it first.
    EXPECT_EQ(own->getSprites().size(), 4u);
    EXPECT_EQ(own->getImage(), nullptr);
    // Two sprite chunks in one file still make one sheet, and a file without composites gives a
    // null description, not an empty one.
    EXPECT_EQ(loader.loadSheets(context.get(), "sheets/menu.dat").size(), 1u);
    EXPECT_EQ(loader.loadCompoSpriteData("sheets/menu.dat"), nullptr);
}

// Reads three composite layouts with the same loader and sheets. A missing sprite makes this
// reader throw, so the chunk that must be skipped names a sprite found on no sheet.
TEST_F(SheetsDAT, CompositeFilesOfEveryKind) {
    const SheetLoader::SheetMap sheets = loadedSheets();
    ZE3VWriter v1;
    v1.comp({{"pair", {{"box", 0, 0}, {"star", 12, -3}}}});
    ZE3VWriter v2;
    v2.chunk("JUNK", "");
    // Version 2 has a second list of named points after the parts of each composite. "empty"
    // follows "ringed" in the chunk, so it can only be read correctly if those two points were
    // consumed.
    v2.comp({{"ringed", {{"ring", 5, 5}}, {{"hook", 1, 2}, {"eye", 3, 4}}}, {"empty", {}, {}}}, 2);
    v2.comp({{"never", {{"not there", 0, 0}}}}, 3);  // not a version of ZE3V composites: skipped
    ZE3VWriter qulm("QULM");
    // The arguments after the position are an id, the two scales, an angle in degrees and the two
    // flips. The checks below show how each is stored: the id is joined to the name with "#", a
    // flip becomes -1 or 1, and the angle becomes radians.
    ZE3VWriter::Part turned("star", 10, 20, "left", 2.0f, 0.5f, 90.0f, true, false);
    // The version number is judged together with the magic: 3 is skipped in a ZE3V file, while 7
    // is read in a QULM one.
    qulm.comp({{"fancy", {turned, {"box", 0, 0}}}}, 7);

    // The stream ends with the lambda, so a returned set must hold all it needs by then. The
    // sheets are captured by reference and outlive the sets.
    auto read = [&](ZE3VWriter& w) {
        auto in = streamOf(w.bytes());
        return loader.loadCompoSpriteSetFromStream(*in, sheets);
    };
    lang::Ptr<CompoSpriteSet> one = read(v1);
    CompoSprite* pair = one->getCompoSprites().at("pair").get();
    ASSERT_EQ(pair->getEntryCount(), 2);
    // This compares pointers, so the entry has to refer to the sheet's own sprite and not to an
    // equal copy.
    EXPECT_EQ(pair->getEntry(1)->getSprite(), sheets.at("a")->findSprite("star"));  // "a" sorts first
    EXPECT_EQ(pair->getEntry(1)->x, 12);
    EXPECT_EQ(pair->getEntry(1)->y, -3);

    lang::Ptr<CompoSpriteSet> two = read(v2);
    EXPECT_EQ(two->getCompoSprites().size(), 2u);
    EXPECT_EQ(two->getCompoSprites().at("ringed")->getEntry(0)->name, "ring");
    EXPECT_EQ(two->getCompoSprites().at("empty")->getEntryCount(), 0);

    lang::Ptr<CompoSpriteSet> three = read(qulm);
    CompoSprite* fancy = three->getCompoSprites().at("fancy").get();
    const CompoSprite::Entry* e = fancy->getEntry(0);
    EXPECT_EQ(e->name, "star#left");
    EXPECT_EQ(e->flipX, -1);
    EXPECT_EQ(e->flipY, 1);
    // 90 degrees times pi / 180 is 1.5707964 as a float.
    EXPECT_FLOAT_EQ(e->angle, 1.5707964f);
    EXPECT_EQ(e->scaleX, 2.0f);
    EXPECT_EQ(e->scaleY, 0.5f);
    EXPECT_EQ(fancy->getEntry(1)->name, "box");

    // From the bundle.
    put("compos.dat", v1);
    EXPECT_EQ(loader.loadCompoSpriteSet("compos.dat", sheets)->getCompoSprites().count("pair"), 1u);
}

// Broken files, one per row: what reading them gives.
TEST_F(SheetsDAT, MalformedFiles) {
    // Runs every row through the reader it names and compares the whole message, so rewording an
    // error in a reader means changing the rows here too.
    const SheetLoader::SheetMap sheets = loadedSheets();
    enum Reader { SHEET, COMPOSITES, FONT, TEXTS };
    struct Case {
        // This text does more than label failures: sheet rows containing "bad magic" get an
        // additional check below, so rewording a row can switch that check on or off.
        const char* what;
        Reader reader;
        // A function, so that the bytes are built when the row's turn comes and several statements
        // can be used to damage a file.
        std::function<std::string()> file;
        std::string message;  // "" for no error
    };
    const std::string utf8Error = "Invalid UTF-8 data in ByteArrayInputStream.";
    // The argument of bytes() shifts the declared file length: -1 leaves a spare byte and is
    // accepted, +1 claims a byte that is not there and is refused. Chunk sizes are tried the same
    // way, with 9 declared over 8 bytes. Counts and string lengths that outrun the data give the
    // end of file message instead, since they are found out only while reading.
    const Case cases[] = {
        {"sheet with a bad magic: nothing read", SHEET, [] { return ZE3VWriter("ZE3X").sprt("t", {{"a", 0, 0, 1, 1, 0, 0}}).bytes(); }, ""},
        {"a length smaller than the rest is accepted", SHEET, [] { return ZE3VWriter().sprt("t", {}).bytes(-1); }, ""},
        {"sheet length one too long", SHEET, [] { return ZE3VWriter().sprt("t", {}).bytes(1); },
         "Malformed ZE3V file: ByteArrayInputStream"},
        {"negative chunk size", SHEET, [] { return ZE3VWriter().header("JUNK", -8).raw("12345678").bytes(); },
         "Malformed ZE3V file: ByteArrayInputStream"},
        {"chunk size past the end", SHEET, [] { return ZE3VWriter().header("JUNK", 9).raw("12345678").bytes(); },
         "Malformed ZE3V file: ByteArrayInputStream"},
        {"skipped version with a size below its version", SHEET,
         [] { return ZE3VWriter().header("SPRT", 1).i16(2).bytes(); }, "Malformed ZE3V file: ByteArrayInputStream"},
        {"invalid UTF-8 in a sprite name", SHEET,
         [] { return ZE3VWriter().sprt("t", {{"bad\xC3(", 0, 0, 1, 1, 0, 0}}).bytes(); }, utf8Error},
        {"an overlong encoding", SHEET, [] { return ZE3VWriter().sprt("\xC0\xAF", {}).bytes(); }, utf8Error},
        {"a string past the end", SHEET, [] { return ZE3VWriter().begin("SPRT").i16(1).i16(60000).raw("abc").bytes(); },
         "Unexpected end of file in ByteArrayInputStream."},
        {"a sprite count past the end", SHEET,
         [] { return ZE3VWriter().begin("SPRT").i16(1).utf("t").i16(30000).bytes(); },
         "Unexpected end of file in ByteArrayInputStream."},
        {"a record cut short", SHEET,
         [] { return ZE3VWriter().begin("SPRT").i16(1).utf("t").i16(1).utf("a").i16(1).bytes(); },
         "Unexpected end of file in ByteArrayInputStream."},
        {"composites with a bad magic", COMPOSITES, [] { return ZE3VWriter("ZE3X").bytes(); },
         "Malformed Composite Sprite file: ByteArrayInputStream"},
        {"composite length one too long", COMPOSITES, [] { return ZE3VWriter().comp({}).bytes(1); },
         "Malformed ZE3V file: ByteArrayInputStream"},
        {"QULM length one too long", COMPOSITES, [] { return ZE3VWriter("QULM").comp({}).bytes(1); },
         "Malformed Composprite file: ByteArrayInputStream"},
        {"a sprite missing from a composite", COMPOSITES,
         [] { return ZE3VWriter().comp({{"c", {{"box", 0, 0}, {"ghost", 0, 0}}}}).bytes(); },
         "Sprite \"ghost\" not loaded while loading ByteArrayInputStream"},
        {"font with a bad magic: an empty font", FONT, [] { return ZE3VWriter("ZE3X").bytes(); }, ""},
        {"font length one too long", FONT, [] { return ZE3VWriter().font("t", 0, 0, {}).bytes(1); },
         "Malformed ZE3V file: ByteArrayInputStream"},
        {"invalid UTF-8 in the font texture", FONT, [] { return ZE3VWriter().font("\xFF", 0, 0, {}).bytes(); }, utf8Error},
        {"TXGP before LIDS", TEXTS,
         [] {
             // The one language is declared properly, so the only thing wrong is the order: texts
             // carry no ids of their own and cannot be matched to keys before the id list is
             // known.
             return ZE3VWriter().begin("TEXT").i16(1).chunk("LDAT", ZE3VWriter::be16(1) + ZE3VWriter::be16(2) + "en")
                 .chunk("TXGP", ZE3VWriter::be16(2) + "hi").bytes();
         },
         "Missing LIDS chunk before TXGP chunk in file texts.dat"},
        {"a negative LIDS count", TEXTS,
         [] {
             // The count is signed. Its bytes FF FF are taken as -1 and refused at once, not read
             // as 65535 ids.
             return ZE3VWriter().begin("TEXT").i16(1).chunk("LDAT", ZE3VWriter::be16(1) + ZE3VWriter::be16(2) + "en")
                 .chunk("LIDS", ZE3VWriter::be16(-1)).bytes();
         },
         "Malformed ZE3V file: texts.dat"},
        {"a LIDS count past the end", TEXTS,
         [] {
             // The largest positive count passes the sign check and fails later, when the ids run
             // out. That is why this message differs from the one in the row above.
             return ZE3VWriter().begin("TEXT").i16(1).chunk("LDAT", ZE3VWriter::be16(1) + ZE3VWriter::be16(2) + "en")
                 .chunk("LIDS", ZE3VWriter::be16(32767)).bytes();
         },
         "Unexpected end of file in texts.dat."},
        {"a negative offset in the plain layout", TEXTS,
         [] {
             std::string f = testing_support::plainTextGroup({"en"}, {"a"}, {{"x"}});
             // The text takes 3 bytes, a two-byte length and "x", and the offset before it takes
             // 4, so the offset starts 7 bytes from the end. Changing the text in the line above
             // moves it.
             const size_t table = f.size() - 4 - 3;  // the one offset, then the text
             // As a signed 32-bit number this is -16, which would point to before the start of the
             // data.
             f.replace(table, 4, ZE3VWriter::be32(0xFFFFFFF0u));
             return f;
         },
         "Malformed ZE3V file: texts.dat"},
        // A chunk cut short of its records: its reader would read into the
        // next chunk.
        {"a sprite chunk shorter than its sprite", SHEET,
         [] { return shortChunk("SPRT", std::move(ZE3VWriter().sprt("t", {{"a", 0, 0, 1, 1, 0, 0}})), "JUNK"); },
         "Malformed ZE3V file: ByteArrayInputStream"},
        {"a composite chunk shorter than its entry", COMPOSITES,
         [] { return shortChunk("COMP", std::move(ZE3VWriter().comp({{"c", {{"box", 0, 0}}}})), "JUNK"); },
         "Malformed ZE3V file: ByteArrayInputStream"},
        {"a font chunk shorter than its glyph", FONT,
         [] { return shortChunk("FONT", std::move(ZE3VWriter().font("t", 0, 0, {{65, 0, 0, 1, 1, 1}})), "JUNK"); },
         "Malformed ZE3V file: ByteArrayInputStream"},
        {"a LIDS sub-chunk shorter than its ids", TEXTS,
         [] {
             // The payload is 7 bytes, two for the count, two for the length and three for "key",
             // but 4 are declared. The text chunk after it supplies bytes for an overrun to read,
             // so the size check has to catch this, not the end of the file.
             return ZE3VWriter().begin("TEXT").i16(1).chunk("LDAT", ZE3VWriter::be16(1) + ZE3VWriter::be16(2) + "en")
                 .header("LIDS", 4).i16(1).utf("key").chunk("TXGP", ZE3VWriter::be16(1) + "v").bytes();
         },
         "Malformed ZE3V file: texts.dat"},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.file();
        std::string message;
        switch (c.reader) {
        case SHEET: {
            lang::Ptr<SpriteSheet> sheet(new SpriteSheet());
            // One sprite is put in beforehand so that a failed read can be told from both a
            // cleared sheet and a partly filled one: the count must stay exactly 1.
            sheet->addSprite("before", 0, 0, 1, 1, 0, 0);
            auto in = streamOf(bytes);
            // With a null context no texture is loaded, so the texture names in the rows need not
            // exist as files.
            message = thrown([&] { SheetLoaderDAT::readSheet(nullptr, *in, *sheet, ""); });
            // Nothing of a bad file reaches the sheet.
            EXPECT_EQ(sheet->getSprites().size(), message.empty() ? sheet->getSprites().size() : 1u) << c.what;
            // A wrong magic is not an error for sheets, so the message cannot show that the sprite
            // in the file was ignored. The count does.
            if (std::string(c.what).find("bad magic") != std::string::npos) {
                EXPECT_EQ(sheet->getSprites().size(), 1u) << c.what;
            }
            break;
        }
        case COMPOSITES: {
            auto in = streamOf(bytes);
            lang::Ptr<CompoSpriteSet> set;
            message = thrown([&] { set = loader.loadCompoSpriteSetFromStream(*in, sheets); });
            if (!message.empty()) {
                EXPECT_EQ(set, nullptr) << c.what;
            }
            break;
        }
        case FONT: {
            // Each font row overwrites the same file. Although the font is opened by path, the
            // expected messages name the in-memory stream, unlike the text rows, which name their
            // file.
            put("font.dat", bytes);
            lang::Ptr<BitmapFont> font;
            message = thrown([&] { font = new BitmapFont(context.get(), "font.dat"); });
            if (message.empty()) {
                // Height 0 is what an empty font reports. The bad magic row is the one font row
                // that gets here without a message.
                EXPECT_EQ(font->getHeight(), 0) << c.what;
            }
            break;
        }
        case TEXTS: {
            put("texts.dat", bytes);
            lang::Ptr<TextGroupSet> set(new TextGroupSet("texts.dat"));
            // Either call may throw, depending on the row, so both are inside. The languages have
            // to be read before one of them can be loaded.
            message = thrown([&] {
                set->readLanguages();
                set->loadLanguage("en");
            });
            // This is checked without a condition because every text row expects an error. A row
            // that loads successfully would need its own branch.
            EXPECT_TRUE(set->getTextGroups().empty()) << c.what;
            break;
        }
        }
        EXPECT_EQ(message, c.message) << c.what;
    }
}

// Each payload ends where its size says: bytes its reader does not take
// (padding, fields of a later writer) are skipped, and the next chunk is
// read from its own start.
TEST_F(SheetsDAT, PayloadsAreReadWithinTheirDeclaredSizes) {
    // The explicit length is needed because the literal starts with a zero byte, and without it
    // the string would be empty. The bytes spell a size of 16 and a chunk id, so a reader that
    // fails to skip them would follow a false chunk.
    const std::string padding("\0\0\0\x10SPRT", 8);  // what a header would look like
    ZE3VWriter sheetFile;
    sheetFile.chunk("SPRT", payloadOf(ZE3VWriter().sprt("t", {{"a", 1, 2, 3, 4, 5, 6}})) + padding);
    sheetFile.sprt("u", {{"b", 0, 0, 1, 1, 0, 0}});
    auto sheetIn = streamOf(sheetFile.bytes());
    // This gives one part per chunk in file order, where loading a sheet merges them. That makes
    // it possible to see which chunk each value came from.
    const std::vector<SheetLoader::SheetData> parts = SheetLoaderDAT::readSheetData(*sheetIn);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].sprites.at(0).name, "a");
    EXPECT_EQ(parts[0].sprites.at(0).pivotY, 6);
    EXPECT_EQ(parts[1].texture, "u");

    ZE3VWriter compoFile;
    compoFile.chunk("COMP", payloadOf(ZE3VWriter().comp({{"pair", {{"box", 0, 0}, {"star", 1, 1}}}})) + padding);
    compoFile.comp({{"one", {{"ring", 0, 0}}}});
    auto compoIn = streamOf(compoFile.bytes());
    lang::Ptr<CompoSpriteSet> set = loader.loadCompoSpriteSetFromStream(*compoIn, loadedSheets());
    EXPECT_EQ(set->getCompoSprites().size(), 2u);
    EXPECT_EQ(set->getCompoSprites().at("pair")->getEntryCount(), 2);

    ZE3VWriter fontFile;
    // The first number after the texture name is the leading, and the first number of a glyph is
    // its character code.
    fontFile.chunk("FONT", payloadOf(ZE3VWriter().font("t", 3, 1, {{65, 0, 0, 4, 6, 5}})) + padding);
    fontFile.font("u", 4, 2, {{66, 4, 0, 4, 6, 5}});
    auto fontIn = streamOf(fontFile.bytes());
    const std::vector<BitmapFont::FontData> fonts = BitmapFont::readFontData(*fontIn);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].glyphs.at(0).code, 65);
    EXPECT_EQ(fonts[1].leading, 4);

    // The sub-chunks of "TEXT".
    put("texts.dat", ZE3VWriter().begin("TEXT").i16(1)
                         .chunk("LDAT", ZE3VWriter::be16(2) + ZE3VWriter::be16(2) + "en" + ZE3VWriter::be16(2) + "de" + padding)
                         .chunk("LIDS", ZE3VWriter::be16(1) + ZE3VWriter::be16(1) + "k" + padding)
                         .chunk("TXGP", ZE3VWriter::be16(3) + "one" + padding)
                         .chunk("TXGP", ZE3VWriter::be16(4) + "eins" + padding)
                         .bytes());
    // Text chunks belong to languages by position: the second chunk goes with the second language,
    // "de", and the ids are shared by both. If the padding after the first were not skipped,
    // "eins" would not be found.
    lang::Ptr<TextGroupSet> texts(new TextGroupSet("texts.dat"));
    texts->readLanguages();
    EXPECT_EQ(texts->getLanguages(), (std::vector<std::string>{"en", "de"}));
    lang::Ptr<TextGroup> german = texts->loadLanguage("de");
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->getText("k"), "eins");
}

TEST_F(SheetsDAT, AFileStreamedFromTheBundleNamesItselfInMessages) {
    // Read from a path, the same fault that names the stream class in the table above names the
    // full path on disk.
    put("broken.dat", ZE3VWriter().sprt("t", {}).bytes(1));
    EXPECT_EQ(thrown([&] { loader.loadSheet(context.get(), "broken.dat"); }),
              "Malformed ZE3V file: " + dir.file("broken.dat"));
    put("plain.dat", "not a sheet at all");
    // The log is created before the load so that it catches the message. A file with the wrong
    // magic is reported there and gives an empty sheet, while a damaged file with the right magic
    // throws.
    testing::AssetLog log;
    EXPECT_TRUE(loader.loadSheet(context.get(), "plain.dat")->getSprites().empty());
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Not a ZE3V sheet, no sprites read: " + dir.file("plain.dat")});
    EXPECT_NE(thrown([&] { loader.loadSheet(context.get(), "../outside.dat"); }), "");
}

// A texture name from a file cannot reach outside the bundle.
TEST_F(SheetsDAT, TextureNamesStayInsideTheBundle) {
    ::mkdir(dir.file("in").c_str(), 0700);
    png("in/ok.png", 4, 4);
    // Names are resolved from the sheet's folder "in", so one "../" still stays in the bundle and
    // two leave it. In the third name "a/.." cancels out and the remaining "../.." leaves as well,
    // which a check of the first characters alone would miss.
    for (const char* name : {"../../outside.png", "../../../etc/hostname", "a/../../../x.png"}) {
        put("in/s.dat", ZE3VWriter().sprt(name, {{"a", 0, 0, 1, 1, 0, 0}}).bytes());
        const std::string error = thrown([&] { loader.loadSheet(context.get(), "in/s.dat"); });
        // Looking for this word tells a refusal from the ordinary error for a file that does not
        // exist.
        EXPECT_NE(error.find("Refusing"), std::string::npos) << name << ": " << error;
    }
    // An absolute name is taken below the sheet's folder.
    put("in/s.dat", ZE3VWriter().sprt("/ok.png", {{"a", 0, 0, 1, 1, 0, 0}}).bytes());
    EXPECT_EQ(loader.loadSheet(context.get(), "in/s.dat")->getImage()->getWidth(), 4);
}

}  // namespace
}  // namespace game
