/*
 * Reads the binary chunk files that hold sprite sheets and composite sets. A ZE3VReader is taken
 * through a fixed order: magic, length, then the chunks of one tag, each passed to a reader
 * function. Sheet files become a list of SheetData that the base class's fill copies into a
 * SpriteSheet, while composite files are built straight into a new CompoSpriteSet whose sprites
 * must already be in the given sheets. The path, stream and sprites-only entry points all end in
 * these same two routes.
 */
#include "engine/game/SheetLoaderDAT.h"

#include "engine/game/CompoSprite.h"
#include "engine/game/CompoSpriteSet.h"
#include "engine/game/SceneLog.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/ZE3VReader.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/IOException.h"
#include "engine/io/Streams.h"
#include "engine/lang/Exception.h"
#include "engine/util/JSON.h"

namespace game {

namespace {

// Degrees to radians as the files have always been read.
constexpr float DEGREES = 0.017453292f;

// Parses one chunk into one part. The part joins parts only after its last record is read, so an
// exception midway leaves no half-filled part behind.
void readSheetChunk(ZE3VReader& in, int32_t size, std::vector<SheetLoader::SheetData>& parts) {
    const int16_t version = in.readShort();
    if (version != 1) {
        // The size counts the two version bytes already consumed: a chunk of size 40 has 38 bytes
        // left to skip. Skipping exactly these puts the reader at the end of the chunk.
        in.skip(int64_t(size) - 2);
        return;
    }
    SheetLoader::SheetData part;
    part.texture = in.readUTF();
    const int count = in.readShort();
    // A record is a name (at least its length) and six numbers.
    in.requireRecords(count, 2 + 12);
    // Field order is the file's record order and must not change. The orientation is not in the
    // record, so it keeps its default of 0.
    for (int i = 0; i < count; ++i) {
        SheetLoader::SpriteData s;
        s.name = in.readUTF();
        s.x = in.readShort();
        s.y = in.readShort();
        s.width = in.readShort();
        s.height = in.readShort();
        s.pivotX = in.readShort();
        s.pivotY = in.readShort();
        part.sprites.push_back(std::move(s));
    }
    parts.push_back(std::move(part));
}

// Turns a failed lookup into an exception naming the sprite and the file, so a composite never
// receives a null sprite. The sheets a set draws on must therefore be loaded before the set.
Sprite* requireSprite(const SheetLoader::SheetMap& sheets, const std::string& name, const ZE3VReader& in) {
    Sprite* sprite = SheetLoader::findSprite(sheets, name);
    if (!sprite) throw lang::Exception(lang::Format("Sprite \"{0}\" not loaded while loading {1}", name, in.getName()));
    return sprite;
}

// Reads the composites of one chunk in either of two layouts, chosen by qulm, which comes from the
// file's magic. Each composite is filled completely before it is added to the set.
void readCompositeChunk(ZE3VReader& in, int32_t size, bool qulm, const SheetLoader::SheetMap& sheets,
                        CompoSpriteSet& set) {
    const int16_t version = in.readShort();
    // The QULM layout accepts version 1 and anything above it, the other layout only 1 and 2.
    // Other versions are skipped whole.
    if (qulm ? version < 1 : (version != 1 && version != 2)) {
        in.skip(int64_t(size) - 2);
        return;
    }
    const int count = in.readShort();
    for (int i = 0; i < count; ++i) {
        lang::Ptr<CompoSprite> compo(new CompoSprite());
        const std::string name = in.readUTF();
        const int entries = in.readShort();
        for (int e = 0; e < entries; ++e) {
            const std::string spriteName = in.readUTF();
            // Both layouts start an entry with the sprite name. QULM then adds an id, scale, angle
            // and flips around the position; the plain layout has the position alone.
            if (qulm) {
                const std::string id = in.readUTF();
                const float x = in.readShort();
                const float y = in.readShort();
                const float scaleX = in.readFloat();
                const float scaleY = in.readFloat();
                const float angle = in.readFloat();
                const bool flipX = in.readBoolean();
                const bool flipY = in.readBoolean();
                // Flips are passed as a second scale of signs: flipX true with flipY false gives
                // (-1, 1). The angle is stored in degrees and passed in radians, so 90 becomes
                // about 1.5708.
                compo->addEntry(spriteName, id, requireSprite(sheets, spriteName, in), math::float2(x, y),
                                math::float2(scaleX, scaleY), math::float2(flipX ? -1.0f : 1.0f, flipY ? -1.0f : 1.0f),
                                angle * DEGREES);
            } else {
                const float x = in.readShort();
                const float y = in.readShort();
                compo->addEntry(spriteName, x, y, requireSprite(sheets, spriteName, in));
            }
        }
        // Version 2 of the plain layout ends each composite with a list of points. Their values
        // are dropped, but they must be read so that the next composite's name starts at the right
        // byte.
        if (!qulm && version == 2) {
            const int points = in.readShort();
            for (int p = 0; p < points; ++p) {
                in.readUTF();
                in.readShort();
                in.readShort();
            }
        }
        set.addCompoSprite(name, compo);
    }
}

}  // namespace

SheetLoaderDAT::SheetLoaderDAT() = default;

SheetLoaderDAT::SheetLoaderDAT(const Key& key, bool archived) : SheetLoader(key, archived) {}

SheetLoaderDAT::~SheetLoaderDAT() = default;

// A stream with another magic only logs a warning and gives an empty list, so the sheet it was
// meant for gains neither image nor sprites.
std::vector<SheetLoader::SheetData> SheetLoaderDAT::readSheetData(io::InputStream& stream) {
    std::vector<SheetData> parts;
    ZE3VReader in(stream);
    if (in.readMagic() != "ZE3V") {
        GAME_LOG("", lang::log::LEVEL_WARNING, "Not a ZE3V sheet, no sprites read: %s", in.getName().c_str());
        return parts;
    }
    // The length follows the magic and has to be consumed before the chunks can be walked.
    in.readLength();
    in.readChunks("SPRT", [&](int32_t size) { readSheetChunk(in, size, parts); });
    return parts;
}

void SheetLoaderDAT::readSheet(gr::Context* context, io::InputStream& stream, SpriteSheet& sheet,
                               const std::string& basePath) {
    // readSheetData runs to its end before fill is entered, so a file that fails to parse throws
    // while the sheet is still untouched.
    fill(context, sheet, readSheetData(stream), basePath);
}

lang::Ptr<SpriteSheet> SheetLoaderDAT::loadSheet(gr::Context* context, const std::string& path) {
    lang::Ptr<io::InputStream> in(new io::BundleInputStream(path));
    lang::Ptr<SpriteSheet> sheet(new SpriteSheet());
    readSheet(context, *in, *sheet, path);
    return sheet;
}

lang::Ptr<SpriteSheet> SheetLoaderDAT::loadSheetFromStream(gr::Context* context, io::InputStream& dataStream,
                                                           io::InputStream& imageStream) {
    lang::Ptr<SpriteSheet> sheet(new SpriteSheet());
    // The image goes in first because sprites compute their texture coordinates from it when
    // added. The empty base path then keeps fill from loading the texture the data names.
    sheet->loadImage(context, imageStream);
    readSheet(context, dataStream, *sheet, std::string());
    return sheet;
}

std::vector<lang::Ptr<SpriteSheet>> SheetLoaderDAT::loadSheets(gr::Context* context, const std::string& path) {
    // One file gives one sheet here, even when it holds several SPRT chunks, since all parts go
    // into the same sheet.
    return {loadSheet(context, path)};
}

void SheetLoaderDAT::loadSprites(const std::string& path, SpriteSheet* sheet) {
    if (!sheet) return;
    lang::Ptr<io::InputStream> in(new io::BundleInputStream(path));
    // The null context is never used: fill touches it only when the base path is not empty.
    readSheet(nullptr, *in, *sheet, std::string());
}

lang::Ptr<CompoSpriteSet> SheetLoaderDAT::loadCompoSpriteSet(const std::string& path, const SheetMap& sheets) {
    lang::Ptr<io::InputStream> in(new io::BundleInputStream(path));
    return loadCompoSpriteSetFromStream(*in, sheets);
}

lang::Ptr<CompoSpriteSet> SheetLoaderDAT::loadCompoSpriteSetFromStream(io::InputStream& stream,
                                                                       const SheetMap& sheets) {
    const std::vector<unsigned char> bytes = io::readAll(stream);
    lang::Ptr<io::ByteArrayInputStream> copy(
        new io::ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size())));
    ZE3VReader in(*copy);
    const std::string magic = in.readMagic();
    const bool qulm = magic == "QULM";
    // Stricter than the sheet route: an unknown magic throws here instead of yielding an empty
    // result.
    if (magic != "ZE3V" && !qulm)
        throw io::IOException(lang::Format("Malformed Composite Sprite file: {0}", in.getName()));
    lang::Ptr<CompoSpriteSet> set(new CompoSpriteSet());
    in.readLength(qulm ? "Malformed Composprite file: {0}" : "Malformed ZE3V file: {0}");
    // The set is still local while chunks are read, so a missing sprite or a read error discards
    // it and the caller gets the exception, not a partial set.
    in.readChunks("COMP", [&](int32_t size) { readCompositeChunk(in, size, qulm, sheets, *set); });
    return set;
}

lang::Ptr<util::JSON> SheetLoaderDAT::loadCompoSpriteData(const std::string&) {
    return nullptr;
}

}  // namespace game
