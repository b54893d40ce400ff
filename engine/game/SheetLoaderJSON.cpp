/*
 * Turns exporter JSON into sprite sheets and composite sets. The "app" text picks one of two sheet
 * layouts, whose frames become plain sprite records that the inherited fill then puts into a
 * sheet. Composites are accepted from the pivot layout alone and find their sprites by name in the
 * sheets passed in, so those sheets have to be loaded first. Some entry points read through the
 * inherited readJSON, the others parse the file directly.
 */
#include "engine/game/SheetLoaderJSON.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <climits>

#include "engine/game/CompoSprite.h"
#include "engine/game/CompoSpriteSet.h"
#include "engine/game/SceneLog.h"
#include "engine/game/SpriteSheet.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/PathName.h"
#include "engine/lang/Exception.h"
#include "engine/util/JSON.h"
#include "engine/Settings.h"

namespace game {

// What the exporter writes into "meta"/"app": a build setting.
const char* const SheetLoaderJSON::TEXTURE_PACKER_APP = settings::kArraySheetApp;

namespace {

// Radians per degree: an "angle" of 90 becomes about 1.5708.
constexpr float DEGREES = 0.017453292f;

bool isTexturePacker(const std::string& app) {
    return app == SheetLoaderJSON::TEXTURE_PACKER_APP;
}

// A case-sensitive search anywhere in the text, so a version or platform suffix in "app" does no
// harm.
bool isPivotLayout(const std::string& app) {
    return app.find("Adobe") != std::string::npos || app.find("Sheetwright") != std::string::npos;
}

// floor(v + 0.5) as an int; defined for any float (NaN gives 0).
int roundPivot(float v) {
    // Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
    const float r = std::floor(v + 0.5f);
    if (!(r == r)) return 0;
    // The limits are tested before the cast because converting an out-of-range float to int is
    // undefined. As a float this constant is 2147483648, hence >= and not >.
    if (r >= 2147483647.0f) return INT_MAX;
    if (r <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(r);
}

std::string numberText(double v) {
    // Whole numbers print without a fraction, 40000 as "40000". The 1e15 bound keeps the cast
    // within int64_t and sends infinities to "%g"; NaN gets there by failing the equality.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A sprite keeps its rectangle and pivot in 16 bits: a value outside them is
// refused, not wrapped.
void require16Bits(double v, const std::string& sprite, const char* field) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(v >= -32768.0 && v <= 32767.0))
        throw lang::Exception(lang::Format("Sprite \"{0}\": \"{1}\" {2} is outside -32768 to 32767", sprite, field,
                                           numberText(v)));
}

// The frame's rectangle, each member checked before it is read as before.
void readFrame(const util::JSON& rect, SheetLoader::SpriteData& s) {
    // Needs s.name set already, since the error names the sprite. Checking the double first means
    // a width of 40000 is reported here instead of turning negative in the sprite's int16_t.
    for (const char* key : {"x", "y", "w", "h"}) require16Bits(rect.getDouble(key), s.name, key);
    s.x = rect.getInt("x"), s.y = rect.getInt("y");
    s.width = rect.getInt("w"), s.height = rect.getInt("h");
}

// Has no access to a loader's key or archive option, so its callers read the file as plain JSON
// whatever the constructor was given.
util::JSON parseFile(const std::string& path) {
    lang::Ptr<io::InputStream> in(new io::BundleInputStream(path));
    return util::JSON(*in);
}

// The texture packer's array layout is refused here as well, unless its "app" text also contains
// one of the two pivot layout names.
void checkCompoApp(const util::JSON& document) {
    if (!isPivotLayout(document.get("meta").getString("app")))
        throw lang::Exception("Unsupported JSON composprite format");
}

}  // namespace

SheetLoaderJSON::SheetLoaderJSON() = default;

SheetLoaderJSON::SheetLoaderJSON(const Key& key, bool archived) : SheetLoader(key, archived) {}

SheetLoaderJSON::~SheetLoaderJSON() = default;

// Touches no sheet: it either returns complete data or throws, which lets readSheet finish parsing
// before it changes anything.
SheetLoader::SheetData SheetLoaderJSON::readSheetData(const util::JSON& document, bool withTexture) {
    SheetData data;
    const util::JSON& meta = document.get("meta");
    if (withTexture) data.texture = meta.getString("image");
    const std::string& app = meta.getString("app");
    if (isTexturePacker(app)) {
        // "frames" must be an array; an object keyed by file name is the exporter's other form and
        // is refused with a hint.
        if (!document.hasArray("frames"))
            throw lang::Exception("Unsupported TexturePacker JSON sheet format (use JSON Array format instead)");
        for (const util::JSON& frame : document.getArray("frames")) {
            const util::JSON& rect = frame.get("frame");
            SpriteData s;
            // This layout names a sprite by the base name of its file, the pivot layout by the
            // text as written; composites must use the resulting name.
            s.name = io::PathName(frame.getString("filename")).getBaseName();
            readFrame(rect, s);
            // Integer halves, so a width of 33 puts the pivot at 16.
            s.pivotX = s.width / 2, s.pivotY = s.height / 2;
            // Orientation 1 makes Sprite swap the sides of the texture region; a missing "rotated"
            // counts as upright.
            s.orientation = frame.hasBool("rotated") && frame.getBool("rotated") ? 1 : 0;
            data.sprites.push_back(std::move(s));
        }
    } else if (isPivotLayout(app)) {
        for (const util::JSON& frame : document.getArray("frames")) {
            const util::JSON& rect = frame.get("frame");
            SpriteData s;
            s.name = frame.getString("filename");
            readFrame(rect, s);
            // The pivot is in the same units as the frame's size and is rounded to whole ones:
            // 12.5 becomes 13. Without one the centre is used, as in the array layout.
            if (frame.hasKey("pivot")) {
                const util::JSON& pivot = frame.get("pivot");
                // Checked as rounded.
                require16Bits(std::floor(pivot.getDouble("x") + 0.5), s.name, "pivot x");
                require16Bits(std::floor(pivot.getDouble("y") + 0.5), s.name, "pivot y");
                s.pivotX = roundPivot(pivot.getFloat("x"));
                s.pivotY = roundPivot(pivot.getFloat("y"));
            } else {
                s.pivotX = s.width / 2, s.pivotY = s.height / 2;
            }
            data.sprites.push_back(std::move(s));
        }
    } else {
        throw lang::Exception("Unsupported JSON sheet format");
    }
    return data;
}

void SheetLoaderJSON::readSheet(gr::Context* context, const util::JSON& document, SpriteSheet& sheet,
                                const std::string& basePath) {
    // The data is built before fill is called, so a bad document throws with the sheet still as it
    // was. An empty basePath also means that "image" is not read.
    fill(context, sheet, {readSheetData(document, !basePath.empty())}, basePath);
}

lang::Ptr<SpriteSheet> SheetLoaderJSON::loadSheet(gr::Context* context, const std::string& path) {
    lang::Ptr<io::InputStream> in(new io::BundleInputStream(path));
    const util::JSON document = readJSON(*in);
    lang::Ptr<SpriteSheet> sheet(new SpriteSheet());
    readSheet(context, document, *sheet, path);
    return sheet;
}

lang::Ptr<SpriteSheet> SheetLoaderJSON::loadSheetFromStream(gr::Context* context, io::InputStream& dataStream,
                                                            io::InputStream& imageStream) {
    lang::Ptr<SpriteSheet> sheet(new SpriteSheet());
    // The image goes in before the sprites: a Sprite computes its texture coordinates once, when
    // made, and they stay zero if there is no texture yet.
    sheet->loadImage(context, imageStream);
    // The empty base path keeps the document's "image" out of play, as the image has come from its
    // own stream.
    readSheet(context, readJSON(dataStream), *sheet, std::string());
    return sheet;
}

std::vector<lang::Ptr<SpriteSheet>> SheetLoaderJSON::loadSheets(gr::Context* context, const std::string& path) {
    const util::JSON document = parseFile(path);
    std::vector<lang::Ptr<SpriteSheet>> sheets;
    if (document.hasKey("spriteSheets")) {
        // Each element is a whole sheet document with its own "meta", so layouts may differ within
        // one file. One bad element throws and the sheets before it are not returned.
        for (const util::JSON& element : document.getArray("spriteSheets")) {
            lang::Ptr<SpriteSheet> sheet(new SpriteSheet());
            readSheet(context, element, *sheet, path);
            sheets.push_back(sheet);
        }
    } else {
        lang::Ptr<SpriteSheet> sheet(new SpriteSheet());
        readSheet(context, document, *sheet, path);
        sheets.push_back(sheet);
    }
    return sheets;
}

void SheetLoaderJSON::loadSprites(const std::string& path, SpriteSheet* sheet) {
    // Returns before the file is opened, so a null sheet hides even a missing file.
    if (!sheet) return;
    // With no context and no base path only sprites are added; the sheet keeps the image it has.
    readSheet(nullptr, parseFile(path), *sheet, std::string());
}

lang::Ptr<CompoSpriteSet> SheetLoaderJSON::loadCompoSpriteSet(const std::string& path, const SheetMap& sheets) {
    lang::Ptr<io::InputStream> in(new io::BundleInputStream(path));
    return loadCompoSpriteSetFromStream(*in, sheets);
}

lang::Ptr<CompoSpriteSet> SheetLoaderJSON::loadCompoSpriteSetFromStream(io::InputStream& stream,
                                                                        const SheetMap& sheets) {
    return loadCompositeSet(stream, sheets);
}

lang::Ptr<CompoSpriteSet> SheetLoaderJSON::loadCompositeSet(io::InputStream& stream, const SheetMap& sheets) {
    const util::JSON document = readJSON(stream);
    checkCompoApp(document);
    // Null means the document has no "compo" at all; an empty "compo" array gives an empty set
    // instead.
    if (!document.hasKey("compo")) return nullptr;
    lang::Ptr<CompoSpriteSet> set(new CompoSpriteSet());
    for (const util::JSON& element : document.getArray("compo")) {
        lang::Ptr<CompoSprite> compo(new CompoSprite());
        const util::JSON::ArrayType& parts = element.getArray("sprites");
        // The last part is drawn first.
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            const util::JSON& part = *it;
            const std::string& name = part.getString("name");
            const math::float2 position(part.getFloat("x"), part.getFloat("y"));
            // The id is optional and stays empty when absent.
            const std::string id = part.hasKey("id") ? part.getString("id") : std::string();
            math::float2 scale(1, 1), flip(1, 1);
            if (part.hasKey("scale")) {
                const util::JSON& s = part.get("scale");
                // A pair scales each axis by itself, a single number both: 2 gives (2, 2). Unlike
                // this, "flip" is read only as a pair.
                if (s.isArray())
                    scale = math::float2(s[0u].getFloat(), s[1u].getFloat());
                else
                    scale = math::float2(s.getFloat(), s.getFloat());
            }
            if (part.hasKey("flip")) {
                const util::JSON& f = part.get("flip");
                flip = math::float2(f[0u].getFloat(), f[1u].getFloat());
            }
            const float angle = part.hasKey("angle") ? part.getFloat("angle") * DEGREES : 0.0f;
            Sprite* sprite = findSprite(sheets, name);
            // One missing sprite costs only its own part; the composite is still added below, even
            // if no part is left.
            if (!sprite) {
                GAME_LOG("", lang::log::LEVEL_ERROR, "Could not find sprite %s", name.c_str());
                continue;
            }
            compo->addEntry(name, id, sprite, position, scale, flip, angle);
        }
        set->addCompoSprite(element.getString("name"), compo);
    }
    return set;
}

// Gives an object keyed by composite name, each member holding "sprites" and "sheet". The parts
// keep their file order here, whereas loadCompositeSet reverses them, and no sprite is looked up.
lang::Ptr<util::JSON> SheetLoaderJSON::loadCompoSpriteData(const std::string& path) {
    const util::JSON document = parseFile(path);
    checkCompoApp(document);
    const util::JSON& meta = document.get("meta");
    meta.getString("image");
    // One sheet name for the document, copied into every composite's description.
    const std::string sheet = meta.getString("sheet");
    if (!document.hasKey("compo")) return nullptr;
    lang::Ptr<util::JSON> data(new util::JSON());
    util::JSON::ObjectType members;
    for (const util::JSON& element : document.getArray("compo")) {
        util::JSON::ObjectType description;
        description["sprites"] = util::JSON(element.getArray("sprites"));
        description["sheet"] = util::JSON(sheet);
        // A later composite of the same name replaces the earlier one.
        members[element.getString("name")] = util::JSON(description);
    }
    *data = members;
    return data;
}

}  // namespace game
