// `tessel sheet`: builds the game's 2D assets and shows what asset files hold.
//
//   tessel sheet build DESCRIPTION.json OUT.dat   packs PNG files into one
//       texture (written beside OUT.dat) and writes a ZE3V sheet ("SPRT",
//       and "COMP" when the description has composites) or a bitmap font
//       ("FONT") that refers to it
//   tessel sheet print FILE...                    prints the sheets,
//       composites, fonts and text groups of ZE3V, "QULM", JSON and plain
//       text-group files; composites find their sprites in the sheets of all
//       the files named
//   tessel sheet format                           the description's reference
//
// Output is deterministic: the same description and PNG files give the same
// bytes. Files are written whole under a temporary name and renamed over
// their targets, so a failure leaves no half-written file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/game/BitmapFont.h"
#include "engine/game/CompoSprite.h"
#include "engine/game/CompoSpriteSet.h"
#include "engine/game/SheetLoaderDAT.h"
#include "engine/game/SheetLoaderJSON.h"
#include "engine/game/Sprite.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/TextGroupSet.h"
#include "engine/game/ZE3VReader.h"
#include "engine/img/ImageReader.h"
#include "engine/img/ImageWriter.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "engine/io/FileInputStream.h"
#include "engine/io/MemoryAliasInputStream.h"
#include "engine/io/PathName.h"
#include "engine/io/Streams.h"
#include "engine/lang/UTF.h"
#include "engine/util/JSON.h"
#include "testing/ZE3VWriter.h"
#include "tools/cli/Command.h"
#include "tools/cli/FileOutput.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ZE3VWriter;

const char* const USAGE =
    "usage: tessel sheet build DESCRIPTION.json OUT.dat | tessel sheet print FILE... | tessel sheet format\n";

// The limits told here are enforced separately in build(), list(), readPicture() and pack(), so a
// change to one needs the other. The raw string ends at the first closing parenthesis directly
// followed by a double quote, so the text must not contain that pair.
const char* const FORMAT = R"(A sheet description (tessel sheet build DESCRIPTION.json OUT.dat):

  {
    "texture": "menu.png",     optional: the packed texture's file name, written
                               beside OUT.dat (default: OUT's base name + ".png");
                               a plain name or a path below OUT's folder
    "padding": 1,              optional: empty texels between packed images (0 to 64)
    "sprites": [               the sprites, each from one PNG file
      {"name": "play",         the sprite's name (UTF-8, unique in the sheet)
       "file": "play.png",     the PNG, relative to the description's folder
       "pivot": [16, 8],       optional: the pivot from the top-left corner
                               (default: the centre, width / 2 and height / 2)
       "tile": true}           optional: the sprite is drawn in rows of copies
    ],                         side by side; it is packed with a one-texel
                               border of its opposite columns (left and right)
                               and its own edge rows (above and below), so that
                               filtering at its edges sees the next copy, not
                               the empty padding
    "composites": [            optional: composite sprites of the sheet's sprites
      {"name": "title",
       "parts": [{"sprite": "play", "x": 0, "y": 0}]}   each part's pivot at (x, y),
    ]                                                   drawn in this order
  }

A font description has "glyphs" in place of "sprites" (and no composites):

  {
    "texture": "big.png", "padding": 1,   as above
    "leading": 4,              optional: the line spacing value (default 0)
    "tracking": 1,             optional: extra advance after each glyph (default 0)
    "glyphs": [
      {"char": "A",            the character (one, as UTF-8), or "code": 65
       "file": "A.png",        the glyph's PNG
       "baseline": 12}         optional: from the glyph's top down to the text's
    ]                          baseline (default: the image's height)
  }

Numbers are whole numbers from -32768 to 32767; a sheet holds at most 32767
sprites or glyphs, and at most 32767 composites of at most 32767 parts each;
images are at most 32767 texels on a side; the packed texture is a power of
two on each side, at most 4096.
Images are packed in rows, tallest first (then widest, then by name), so the
same description always gives the same files. Unknown keys are refused.
)";

// A failure to report: the description, the file and what is wrong.
struct Problem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --- writing -----------------------------------------------------------------

void writeAtomically(const std::string& target, const std::string& bytes) {
    // Turns the writer's error into a Problem, so that the command's handler reports it together
    // with the description's path.
    try {
        cli::writeFileAtomically(target, bytes.data(), bytes.size());
    } catch (const std::runtime_error& e) {
        throw Problem(e.what());
    }
}

// --- the description ---------------------------------------------------------

std::string where(const std::string& what, size_t index, const std::string& name) {
    // The index counts from 0 and the message from 1: where("sprite", 0, "play") gives sprite 1
    // ("play").
    return what + " " + std::to_string(index + 1) + (name.empty() ? "" : " (\"" + name + "\")");
}

// Refusing unknown keys keeps a misspelt optional key from being ignored and its default used
// unnoticed. It also checks that the value is an object, so build() calls it on each entry before
// reading the entry's keys.
void allowKeys(const util::JSON& value, const std::string& at, std::initializer_list<const char*> keys) {
    if (!value.isObject()) throw Problem(at + ": must be an object");
    for (const auto& member : value.getObject()) {
        bool known = false;
        for (const char* k : keys) known = known || member.first == k;
        if (known) continue;
        std::string list;
        for (const char* k : keys) list += std::string(list.empty() ? "" : ", ") + "\"" + k + "\"";
        throw Problem(at + ": unknown key \"" + member.first + "\" (known: " + list + ")");
    }
}

// The range is tested before the cast, because converting a double that int cannot hold is
// undefined. 3.0 passes and 2.5 fails against its floor; a NaN fails too, since it is unequal to
// itself, and an infinity fails the range.
int wholeNumber(const util::JSON& value, const std::string& at, int low = -32768, int high = 32767) {
    if (!value.isNumber() || value.getDouble() != std::floor(value.getDouble()) || value.getDouble() < low ||
        value.getDouble() > high)
        throw Problem(at + ": must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return int(value.getDouble());
}

// Only a value that is present is checked; the fallback is returned as it is, so callers must pass
// one that is in range.
int numberOr(const util::JSON& object, const char* key, int fallback, const std::string& at, int low = -32768,
             int high = 32767) {
    return object.hasKey(key) ? wholeNumber(object.get(key), at + ": \"" + key + "\"", low, high) : fallback;
}

// The result refers into the JSON object, so the document has to outlive it.
const std::string& text(const util::JSON& object, const char* key, const std::string& at) {
    if (!object.hasKey(key)) throw Problem(at + ": \"" + key + "\" is missing");
    if (!object.get(key).isString()) throw Problem(at + ": \"" + key + "\" must be a string");
    return object.getString(key);
}

// The files count every list in a signed 16-bit number.
const util::JSON::ArrayType& list(const util::JSON& object, const char* key, const std::string& at) {
    // An empty array passes here; build() refuses it for sprites and glyphs, but not for
    // composites or their parts.
    if (!object.get(key).isArray()) throw Problem(at + ": \"" + key + "\" must be an array");
    const util::JSON::ArrayType& entries = object.getArray(key);
    if (entries.size() > 32767)
        throw Problem(at + ": \"" + key + "\" holds " + std::to_string(entries.size()) +
                      " entries: at most 32767 fit a file");
    return entries;
}

// A name the readers take back: UTF-8 of at most 65535 bytes.
const std::string& checkedName(const std::string& name, const std::string& at) {
    // Hands its argument back so that it can wrap text() in one expression. The length is counted
    // in bytes, not characters, so a name in a non-Latin script reaches the limit with fewer
    // letters.
    if (name.empty()) throw Problem(at + ": the name is empty");
    if (name.size() > 65535) throw Problem(at + ": the name is longer than 65535 bytes");
    if (!game::ZE3VReader::isValidUTF8(name)) throw Problem(at + ": the name is not UTF-8");
    return name;
}

// Rows follow each other without gaps, so the texel at (x, y) starts at byte (y * width + x) * 4.
// withTileBorder() and texturePng() both copy on that basis.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // A8B8G8R8, top row first
};

// Every failure leaves as a Problem that starts with the entry's place in the description, so the
// user can tell which sprite or glyph is meant.
Picture readPicture(const fs::path& file, const std::string& at) {
    try {
        lang::Ptr<io::InputStream> in(new io::FileInputStream(file.string()));
        const int format = io::detectFileFormat(*in);
        if (format != io::FileFormat::PNG) throw Problem(file.string() + " is not a PNG file");
        lang::Ptr<img::ImageReader> reader(new img::ImageReader(in, format));
        Picture p;
        p.width = reader->getWidth(), p.height = reader->getHeight();
        // Checked before the buffer is sized from these numbers. The product below is taken in
        // size_t because the largest picture, 32767 by 32767, needs 4294705156 bytes, more than an
        // int holds.
        if (p.width < 1 || p.height < 1 || p.width > 32767 || p.height > 32767)
            throw Problem(file.string() + " is " + std::to_string(p.width) + " by " + std::to_string(p.height) +
                          " texels: sides of 1 to 32767 fit a sheet");
        p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
        reader->readSurface(p.rgba.data(), p.width * 4, p.width, p.height, img::SurfaceFormat::A8B8G8R8);
        return p;
    } catch (const Problem& e) {
        // This handler must stay before the general one: a Problem is a std::exception too, and
        // would otherwise gain a second "cannot read" in front of its own message.
        throw Problem(at + ": " + e.what());
    } catch (const std::exception& e) {
        throw Problem(at + ": cannot read " + file.string() + ": " + e.what());
    }
}

// One image on its way through packing. The picture includes the border, and x and y are the
// top-left corner of that whole picture in the texture, set by pack(); build() takes the border
// off again when it records a sprite's rectangle.
struct Packed {
    std::string name;
    Picture picture;
    int x = 0, y = 0;
    int border = 0;  // texels around the sprite's own picture (tiled sprites)
};

// The picture inside a one-texel border: the opposite columns to the left and
// right (as the neighbouring copies of a row of tiles show them), the edge
// rows repeated above and below.
Picture withTileBorder(const Picture& p) {
    // The source column wraps round while the source row is clamped. A picture 4 texels wide
    // becomes 6 wide from columns 3, 0, 1, 2, 3, 0; one 4 high becomes 6 high from rows 0, 0, 1,
    // 2, 3, 3.
    Picture out;
    out.width = p.width + 2;
    out.height = p.height + 2;
    out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
    for (int y = 0; y < out.height; ++y) {
        const int sy = std::clamp(y - 1, 0, p.height - 1);
        for (int x = 0; x < out.width; ++x) {
            // Adding the width first keeps the left side of % from going negative: at x = 0 the
            // sum is width - 1, the last column, where -1 % width would give -1.
            const int sx = (x - 1 + p.width) % p.width;
            std::memcpy(&out.rgba[(size_t(y) * size_t(out.width) + size_t(x)) * 4],
                        &p.rgba[(size_t(sy) * size_t(p.width) + size_t(sx)) * 4], 4);
        }
    }
    return out;
}

// 4096 stays 4096 and 4097 gives 8192; anything up to 1 gives 1. The bound of 1 << 30 stops the
// shift before it would overflow an int, so a larger n gets a result below n.
int powerOfTwoAtLeast(int64_t n) {
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

// Rows from the top, tallest images first; the width is the smallest power
// of two at which the rows are no taller than wide.
void pack(std::vector<Packed>& items, int padding, int& textureWidth, int& textureHeight) {
    // The name settles ties. Names are unique by the time build() calls this, so no two items
    // compare equal and the result does not depend on how std::sort treats equals.
    std::sort(items.begin(), items.end(), [](const Packed& a, const Packed& b) {
        if (a.picture.height != b.picture.height) return a.picture.height > b.picture.height;
        if (a.picture.width != b.picture.width) return a.picture.width > b.picture.width;
        return a.name < b.name;
    });
    // The area counts padding for every image, but the widest image is taken without it: padding
    // after the last image of a row may run past the texture's edge.
    int64_t area = 0;
    int widest = 1;
    for (const Packed& p : items) {
        area += int64_t(p.picture.width + padding) * (p.picture.height + padding);
        widest = std::max(widest, p.picture.width);
    }
    constexpr int LIMIT = 4096;
    // Starts at the first width that holds the widest image and roughly the whole area, then
    // doubles. Three 30 by 30 images with padding 1 have an area of 3 * 31 * 31 = 2883, whose root
    // is cut to 53, so the first try is 64. Two fit the first row (31 + 30 = 61), the third starts
    // a row at y = 31, and 61 rows are used: 64 by 64.
    for (int width = std::max(powerOfTwoAtLeast(widest), powerOfTwoAtLeast(int64_t(std::sqrt(double(area)))));
         width <= LIMIT; width *= 2) {
        int x = 0, y = 0, row = 0;
        for (Packed& p : items) {
            // The test on x keeps the first image of a row from wrapping; it fits anyway, since
            // the width is never below the widest image.
            if (x > 0 && x + p.picture.width > width) {
                x = 0;
                y += row + padding;
                row = 0;
            }
            // Each try places every item again, so the positions left by a narrower width are
            // overwritten.
            p.x = x, p.y = y;
            x += p.picture.width + padding;
            row = std::max(row, p.picture.height);
        }
        // Rows below the last one need no padding, so only the last row's own height is added.
        const int used = y + row;
        if (used <= width || width == LIMIT) {
            textureWidth = width;
            // The height is rounded up on its own and may be less than the width: a single 40 by
            // 20 image gives 64 by 32.
            textureHeight = powerOfTwoAtLeast(used);
            if (textureHeight > LIMIT) break;
            return;
        }
    }
    throw Problem("the images do not fit a 4096 by 4096 texture");
}

// Expects positions set by pack() for this same width and height, as the copies are not checked
// against the texture's edges. The texels start at zero, so the padding and unused space stay
// transparent black.
std::string texturePng(const std::vector<Packed>& items, int width, int height) {
    std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4, 0);
    for (const Packed& p : items)
        for (int row = 0; row < p.picture.height; ++row)
            std::memcpy(&texels[(size_t(p.y + row) * size_t(width) + size_t(p.x)) * 4],
                        &p.picture.rgba[size_t(row) * size_t(p.picture.width) * 4], size_t(p.picture.width) * 4);
    // The PNG is encoded in memory, so an encoding error comes before the target file is touched.
    lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
    img::ImageWriter::writePNG(*out, texels.data(), width, height, img::SurfaceFormat::A8B8G8R8);
    return std::string(out->getBuffer()->begin(), out->getBuffer()->end());
}

// The texture's name as the sheet records it: relative to OUT's folder and
// inside it.
std::string textureName(const util::JSON& doc, const fs::path& out) {
    // The default takes the output's base name: menu.dat gives menu.png.
    if (!doc.hasKey("texture")) return out.stem().string() + ".png";
    const std::string name = text(doc, "texture", "the description");
    const fs::path p(name);
    // "icons/menu.png" passes; an absolute path, "icons/" without a file name and any path with a
    // ".." part fail. That includes "a/../menu.png", although it would end up inside the folder.
    bool inside = !name.empty() && p.is_relative() && p.has_filename();
    for (const auto& part : p) inside = inside && part != "..";
    // On POSIX systems a backslash is an ordinary character in a name, so the loop over the parts
    // would not notice "..\menu.png", which climbs out of the folder where backslashes separate.
    if (!inside || name.find('\\') != std::string::npos)
        throw Problem("the description: \"texture\" must be a file name below the output's folder, not \"" + name + "\"");
    // The comparison is case-sensitive: "menu.PNG" is refused.
    if (p.extension() != ".png") throw Problem("the description: \"texture\" must end in .png");
    checkedName(name, "the description: \"texture\"");
    return name;
}

// Checks the whole description, reads all pictures, packs them and builds the sheet's bytes in
// memory; only then are the two files written. An error in the description or a picture therefore
// leaves earlier output as it was.
int build(const std::string& descriptionPath, const std::string& outPath) {
    const fs::path out = fs::absolute(outPath);
    if (out.extension() != ".dat") throw Problem(outPath + ": the output must end in .dat");
    util::JSON doc;
    {
        lang::Ptr<io::InputStream> in(new io::FileInputStream(fs::absolute(descriptionPath).string()));
        try {
            doc.parse(io::readAllText(*in));
        } catch (const util::JSON::ParseError& e) {
            throw Problem(std::string("not JSON: ") + e.what());
        }
    }
    // The "glyphs" key alone decides for a font, so a description with both lists is refused for
    // its unknown key "sprites". A document that is not an object counts as a sheet here and is
    // then refused by allowKeys().
    const bool isFont = doc.isObject() && doc.hasKey("glyphs");
    if (isFont)
        allowKeys(doc, "the description", {"texture", "padding", "leading", "tracking", "glyphs"});
    else
        allowKeys(doc, "the description", {"texture", "padding", "sprites", "composites"});
    if (!isFont && !doc.hasKey("sprites")) throw Problem("the description: \"sprites\" or \"glyphs\" is missing");
    // Pictures are found relative to the description, wherever the command is run from. Joining an
    // absolute path to the folder gives that path itself.
    const fs::path folder = fs::absolute(descriptionPath).parent_path();
    const std::string texture = textureName(doc, out);
    const int padding = numberOr(doc, "padding", 1, "the description", 0, 64);

    std::vector<Packed> items;
    std::map<std::string, std::pair<int, int>> pivots;  // sprites: by name
    // Ordered by number, while the items are later sorted by name as text, where "10" comes before
    // "9"; the font is written in this map's order.
    std::map<int, int> baselines;                       // glyphs: by code
    std::set<std::string> names;
    const util::JSON::ArrayType& entries = list(doc, isFont ? "glyphs" : "sprites", "the description");
    if (entries.empty()) throw Problem(std::string("the description: \"") + (isFont ? "glyphs" : "sprites") + "\" is empty");
    for (size_t i = 0; i < entries.size(); ++i) {
        const util::JSON& e = entries[i];
        Packed item;
        std::string at;
        if (isFont) {
            at = where("glyph", i, "");
            allowKeys(e, at, {"char", "code", "file", "baseline"});
            int code;
            // Equal answers mean both keys or neither, and each of those is refused.
            if (e.hasKey("char") == e.hasKey("code")) throw Problem(at + ": give \"char\" or \"code\", one of them");
            if (e.hasKey("char")) {
                const std::string& c = text(e, "char", at);
                const std::u32string one = lang::toUTF32(c);
                // One character means one code point: a letter followed by a separate combining
                // accent counts as two and is refused.
                if (one.size() != 1 || !game::ZE3VReader::isValidUTF8(c)) throw Problem(at + ": \"char\" must be one character");
                code = int(one[0]);
            } else {
                const util::JSON& v = e.get("code");
                // A code may use the full 32-bit range, not just the 16 bits that wholeNumber()
                // allows by default. Both bounds are exact as doubles, so the cast below stays in
                // range.
                if (!v.isNumber() || v.getDouble() != std::floor(v.getDouble()) || v.getDouble() < -2147483648.0 ||
                    v.getDouble() > 2147483647.0)
                    throw Problem(at + ": \"code\" must be a whole number");
                code = int(v.getDouble());
            }
            // The code in decimal serves as the name, so "char": "A" and "code": 65 both become
            // "65" and the second is refused as a duplicate.
            item.name = std::to_string(code);
            at = where("glyph", i, item.name);
            item.picture = readPicture(folder / text(e, "file", at), at);
            baselines[code] = numberOr(e, "baseline", item.picture.height, at);
        } else {
            // Runs before allowKeys() has checked the entry, hence the tests for an object and a
            // string; a bad entry is then reported by its number alone.
            at = where("sprite", i, e.isObject() && e.hasString("name") ? e.getString("name") : "");
            allowKeys(e, at, {"name", "file", "pivot", "tile"});
            item.name = checkedName(text(e, "name", at), at);
            item.picture = readPicture(folder / text(e, "file", at), at);
            // Taken before a tile border is added, so the pivot counts from the sprite's own
            // corner. Odd sizes round down: a 33 by 9 picture gets 16, 4.
            std::pair<int, int> pivot(item.picture.width / 2, item.picture.height / 2);
            if (e.hasKey("pivot")) {
                const util::JSON& p = e.get("pivot");
                if (!p.isArray() || p.getArray().size() != 2) throw Problem(at + ": \"pivot\" must be [x, y]");
                pivot = {wholeNumber(p[0u], at + ": \"pivot\" x"), wholeNumber(p[1u], at + ": \"pivot\" y")};
            }
            pivots[item.name] = pivot;
            if (e.hasKey("tile")) {
                if (!e.get("tile").isBool()) throw Problem(at + ": \"tile\" must be true or false");
                if (e.get("tile").getBool()) {
                    // From here on the item has the bordered size, so pack() reserves room for the
                    // border, with the padding outside it.
                    item.picture = withTileBorder(item.picture);
                    item.border = 1;
                }
            }
        }
        // Later steps look items up by name and rely on there being one of each, as does the sort
        // in pack().
        if (!names.insert(item.name).second) throw Problem(at + ": a second " + (isFont ? "glyph" : "sprite") + " of that name");
        items.push_back(std::move(item));
    }
    int width = 0, height = 0;
    pack(items, padding, width, height);
    // pack() left the items ordered by size. Sorting by name makes the sheet's order independent
    // of both the packing and the description; the positions travel with the items.
    std::sort(items.begin(), items.end(), [](const Packed& a, const Packed& b) { return a.name < b.name; });

    ZE3VWriter w;
    if (isFont) {
        std::vector<ZE3VWriter::Glyph> glyphs;
        bool wide = false;
        for (const auto& [code, baseline] : baselines) {
            // The search cannot fail: each code in the map has one item, named with the same
            // number. The capture copies code by name because C++17 does not let a lambda capture
            // a structured binding directly.
            const Packed& p = *std::find_if(items.begin(), items.end(),
                                            [&, code = code](const Packed& q) { return q.name == std::to_string(code); });
            glyphs.push_back({code, p.x, p.y, p.picture.width, p.picture.height, baseline});
            // One code outside 0 to 65535 is enough to pass 2 in place of 1 for the whole font:
            // 128512 does so, 65 does not.
            wide = wide || code < 0 || code > 0xFFFF;
        }
        w.font(texture, numberOr(doc, "leading", 0, "the description"), numberOr(doc, "tracking", 0, "the description"),
               glyphs, wide ? 2 : 1);
    } else {
        std::vector<ZE3VWriter::Sprite> sprites;
        // The border is taken off again: a 16 by 8 tile packed at 0, 0 fills 18 by 10 texels but
        // is recorded at 1, 1 with its own 16 by 8, so the border is only reached by filtering.
        for (const Packed& p : items)
            sprites.push_back({p.name, p.x + p.border, p.y + p.border, p.picture.width - 2 * p.border,
                               p.picture.height - 2 * p.border, pivots[p.name].first, pivots[p.name].second});
        w.sprt(texture, sprites);
        if (doc.hasKey("composites")) {
            std::vector<ZE3VWriter::Compo> compos;
            // Kept apart from the sprite names, so a composite may share its name with a sprite.
            std::set<std::string> compoNames;
            const util::JSON::ArrayType& all = list(doc, "composites", "the description");
            for (size_t i = 0; i < all.size(); ++i) {
                const util::JSON& c = all[i];
                std::string at = where("composite", i, c.isObject() && c.hasString("name") ? c.getString("name") : "");
                allowKeys(c, at, {"name", "parts"});
                ZE3VWriter::Compo compo(checkedName(text(c, "name", at), at), {});
                if (!compoNames.insert(compo.name).second) throw Problem(at + ": a second composite of that name");
                const util::JSON::ArrayType& parts = list(c, "parts", at);
                for (size_t j = 0; j < parts.size(); ++j) {
                    const std::string pat = at + ": " + where("part", j, "");
                    allowKeys(parts[j], pat, {"sprite", "x", "y"});
                    const std::string& sprite = text(parts[j], "sprite", pat);
                    // Only sprites of this description count, so a part cannot name another
                    // composite or a sprite of another sheet.
                    if (!names.count(sprite)) throw Problem(pat + ": no sprite \"" + sprite + "\" in the sheet");
                    // Parts keep the description's order, which is the drawing order, and the same
                    // sprite may appear more than once.
                    compo.parts.emplace_back(sprite, numberOr(parts[j], "x", 0, pat), numberOr(parts[j], "y", 0, pat));
                }
                compos.push_back(std::move(compo));
            }
            w.comp(compos);
        }
    }
    const fs::path textureFile = out.parent_path() / texture;
    if (textureFile == out) throw Problem("the texture and the sheet would be one file");
    // The texture goes first, so the sheet is not replaced unless the texture it names has been
    // written.
    writeAtomically(textureFile.string(), texturePng(items, width, height));
    writeAtomically(out.string(), w.bytes());
    std::printf("%s: %zu %s in %s (%d x %d)\n", outPath.c_str(), items.size(), isFont ? "glyphs" : "sprites",
                texture.c_str(), width, height);
    return 0;
}

// --- printing ----------------------------------------------------------------

struct FileBytes {
    std::string path;
    std::string bytes;
    // Each call gives a new stream at the first byte, so print() can go through one file several
    // times: for chunk ids, composites, fonts and texts. The stream is handed a pointer into
    // bytes, so this object must stay in place and unchanged while one is in use.
    lang::Ptr<io::InputStream> stream() const {
        return new io::MemoryAliasInputStream(bytes.data(), int(bytes.size()), path);
    }
};

// Looks at the first character that is not blank. An empty file, a top-level array or a file that
// opens with a byte order mark is not taken for JSON.
bool isJSON(const std::string& bytes) {
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string::npos && bytes[first] == '{';
}

void printSheet(const game::SheetLoader::SheetData& sheet) {
    std::printf("  sheet %s: %zu sprites\n", sheet.texture.empty() ? "(no texture named)" : sheet.texture.c_str(),
                sheet.sprites.size());
    // The casts show the numbers as signed 16-bit values, so a stored 65535 prints as -1.
    for (const auto& s : sheet.sprites)
        std::printf("    %s  x %d y %d  w %d h %d  pivot %d %d%s\n", s.name.c_str(), int16_t(s.x), int16_t(s.y),
                    int16_t(s.width), int16_t(s.height), int16_t(s.pivotX), int16_t(s.pivotY),
                    s.orientation == 1 ? "  rotated" : "");
}

void printCompos(const game::CompoSpriteSet& set) {
    std::printf("  composites: %zu\n", set.getCompoSprites().size());
    for (const auto& [name, compo] : set.getCompoSprites()) {
        std::printf("    %s: %d entries, %d x %d, pivot %d %d\n", name.c_str(), compo->getEntryCount(),
                    compo->getWidth(), compo->getHeight(), compo->getPivotX(), compo->getPivotY());
        for (int i = 0; i < compo->getEntryCount(); ++i) {
            const game::CompoSprite::Entry* e = compo->getEntry(i);
            // The factor is 180 / pi: angles are held in radians and printed in degrees, so pi / 2
            // prints as 90.
            std::printf("      %s at %g %g  scale %g %g  flip %g %g  angle %g\n", e->name.c_str(), e->x, e->y,
                        e->scaleX, e->scaleY, e->flipX, e->flipY, e->angle * 57.29578f);
        }
    }
}

// A font's code can be any 32-bit number, so codes that are no character (negative, surrogates,
// above 0x10FFFF) and control characters give an empty string and the number is printed alone: 65
// adds 'A', 10 adds nothing.
std::string characterOf(int code) {
    if (code < 32 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return "";
    return " '" + lang::toUTF8(std::u32string(1, char32_t(code))) + "'";
}

void printFont(const game::BitmapFont::FontData& font) {
    int ascending = 0, descending = 0;
    // The font's extent is worked out from its glyphs: a glyph 12 high with its baseline at 9
    // reaches 9 up and 3 down. Both start at 0, so a baseline below the image, such as 15 for 12
    // rows, does not make the descent negative.
    for (const auto& g : font.glyphs)
        ascending = std::max(ascending, g.baseline), descending = std::max(descending, g.height - g.baseline);
    std::printf("  font %s: leading %d, tracking %d, ascending %d, descending %d, %zu glyphs\n", font.texture.c_str(),
                font.leading, font.tracking, ascending, descending, font.glyphs.size());
    for (const auto& g : font.glyphs)
        std::printf("    %d%s  x %d y %d  w %d h %d  baseline %d\n", g.code, characterOf(g.code).c_str(), g.x, g.y,
                    g.width, g.height, g.baseline);
}

void printTexts(const FileBytes& file) {
    // The set asks for files through this function, which ignores the name and answers with the
    // bytes already read, so nothing is opened again.
    lang::Ptr<game::TextGroupSet> set(
        new game::TextGroupSet(file.path, [&](const std::string&) { return file.stream(); }));
    set->readLanguages();
    std::string languages;
    for (const std::string& l : set->getLanguages()) languages += " " + l;
    std::printf("  texts: %zu languages:%s\n", set->getLanguages().size(), languages.c_str());
    for (const std::string& language : set->getLanguages()) {
        lang::Ptr<game::TextGroup> group = set->loadLanguage(language);
        // A listed language without a group is reported and the rest are still printed.
        if (!group) {
            std::printf("    %s: no texts in the file\n", language.c_str());
            continue;
        }
        for (const auto& [id, value] : group->getTexts())
            std::printf("    %s %s = \"%s\"\n", language.c_str(), id.c_str(), value.c_str());
    }
}

// The chunk ids of a container file, in order.
std::vector<std::string> chunkIds(const FileBytes& file, const char* malformed) {
    // Only the headers are read; each body is skipped by its size to reach the next header. The
    // magic is read but not compared here, as print() has already chosen the format by it.
    lang::Ptr<io::InputStream> in = file.stream();
    game::ZE3VReader reader(*in);
    reader.readMagic();
    reader.readLength(malformed);
    std::vector<std::string> ids;
    while (reader.hasMore()) {
        std::string id;
        int32_t size;
        reader.readChunkHeader(id, size);
        ids.push_back(id);
        // "TEXT" sub-chunks run on to the end of the file.
        if (id == "TEXT") break;
        reader.skip(size);
    }
    return ids;
}

// Works in three passes: read all files, collect the sheets, then print. The order of the files on
// the command line therefore does not matter to composites, and since the file list no longer
// grows after the first pass, the streams' pointers into it stay valid.
int print(const std::vector<std::string>& paths) {
    std::vector<FileBytes> files;
    for (const std::string& p : paths) {
        lang::Ptr<io::InputStream> in(new io::FileInputStream(fs::absolute(p).string()));
        files.push_back({p, io::readAllText(*in)});
    }
    // The sheets of every file first, so composites find their sprites.
    game::SheetLoader::SheetMap sheets;
    std::map<std::string, std::vector<game::SheetLoader::SheetData>> sheetData;
    for (const FileBytes& f : files) {
        // Looking the path up creates an empty list even for a file without sheets. The reference
        // stays valid while other paths are added, as std::map does not move its entries.
        std::vector<game::SheetLoader::SheetData>& parts = sheetData[f.path];
        // On a file shorter than four bytes this compares what there is and finds it unequal, so
        // an empty file is no special case.
        if (f.bytes.compare(0, 4, "ZE3V") == 0) {
            lang::Ptr<io::InputStream> in = f.stream();
            parts = game::SheetLoaderDAT::readSheetData(*in);
        } else if (isJSON(f.bytes)) {
            const util::JSON doc = util::JSON().parse(f.bytes);
            // A document holds either a list of sheets or, with "frames" at its top, a single one;
            // JSON with neither key adds no sheet and is still looked at for composites below.
            if (doc.hasKey("spriteSheets")) {
                for (const util::JSON& one : doc.getArray("spriteSheets"))
                    parts.push_back(game::SheetLoaderJSON::readSheetData(one, true));
            } else if (doc.hasKey("frames")) {
                parts.push_back(game::SheetLoaderJSON::readSheetData(doc, true));
            }
        }
        if (parts.empty()) continue;
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet());
        // All sheets of one file are filled into a single SpriteSheet, entered under the path as
        // typed. This map is what both composite loaders receive in the second loop.
        game::SheetLoader::fill(nullptr, *sheet, parts, std::string());
        sheets[f.path] = sheet;
    }
    for (const FileBytes& f : files) {
        const std::string magic = f.bytes.substr(0, 4);
        if (magic == "ZE3V") {
            const std::vector<std::string> ids = chunkIds(f, "Malformed ZE3V file: {0}");
            std::string list;
            for (const std::string& id : ids) list += " " + id;
            std::printf("%s: ZE3V, chunks:%s\n", f.path.c_str(), list.c_str());
            for (const auto& part : sheetData[f.path]) printSheet(part);
            // The chunk ids decide which readers run, and each gets its own stream because it
            // reads the file from the start.
            if (std::count(ids.begin(), ids.end(), "COMP")) {
                lang::Ptr<io::InputStream> in = f.stream();
                printCompos(*game::SheetLoaderDAT().loadCompoSpriteSetFromStream(*in, sheets));
            }
            if (std::count(ids.begin(), ids.end(), "FONT")) {
                lang::Ptr<io::InputStream> in = f.stream();
                for (const auto& font : game::BitmapFont::readFontData(*in)) printFont(font);
            }
            if (std::count(ids.begin(), ids.end(), "TEXT")) printTexts(f);
        } else if (magic == "QULM") {
            // The ids are not used. The walk comes before the heading, so an exception from a
            // malformed file is raised before anything is printed for it.
            chunkIds(f, "Malformed Composprite file: {0}");
            std::printf("%s: QULM composites\n", f.path.c_str());
            lang::Ptr<io::InputStream> in = f.stream();
            printCompos(*game::SheetLoaderDAT().loadCompoSpriteSetFromStream(*in, sheets));
        } else if (isJSON(f.bytes)) {
            std::printf("%s: JSON\n", f.path.c_str());
            for (const auto& part : sheetData[f.path]) printSheet(part);
            const util::JSON doc = util::JSON().parse(f.bytes);
            if (doc.hasKey("compo")) {
                lang::Ptr<io::InputStream> in = f.stream();
                lang::Ptr<game::CompoSpriteSet> set = game::SheetLoaderJSON().loadCompositeSet(*in, sheets);
                // The loader's result is tested, so a document without a usable set prints just
                // its sheets.
                if (set) printCompos(*set);
            }
        } else {
            // Whatever matched no other format ends here, an empty file included.
            std::printf("%s: plain text groups\n", f.path.c_str());
            printTexts(f);
        }
    }
    return 0;
}

}  // namespace

TESSEL_COMMAND("sheet", "build DESCRIPTION.json OUT.dat | print FILE... | format",
               "pack PNG files into a ZE3V sheet or bitmap font (the description: tessel sheet format); print sheets, composites, fonts and text groups",
               [](const std::vector<std::string>& args) {
                   try {
                       // A wrong word or number of arguments matches none of these tests and falls
                       // through to the usage text and status 2; failures while working give 1.
                       if (args.size() == 3 && args[0] == "build") return build(args[1], args[2]);
                       if (args.size() >= 2 && args[0] == "print")
                           return print(std::vector<std::string>(args.begin() + 1, args.end()));
                       if (args.size() == 1 && args[0] == "format") {
                           // fputs() writes the text as it stands, so a percent sign added to the
                           // reference would need no escaping.
                           std::fputs(FORMAT, stdout);
                           return 0;
                       }
                   } catch (const Problem& e) {
                       // args[1] exists here because only build() throws a Problem, and it is
                       // called with exactly three arguments. This handler has to precede the one
                       // for std::exception, which would catch a Problem too and leave out the
                       // description's path.
                       std::fprintf(stderr, "tessel sheet: %s: %s\n", args[1].c_str(), e.what());
                       return 1;
                   } catch (const std::exception& e) {
                       std::fprintf(stderr, "tessel sheet: %s\n", e.what());
                       return 1;
                   }
                   std::fputs(USAGE, stderr);
                   return 2;
               });
