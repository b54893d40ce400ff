#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Builds the big-endian chunk files of the 2D assets (sprite sheets,
// composites, bitmap fonts, text groups), well-formed or broken on purpose,
// for reader tests, fuzz seeds and the `tessel sheet` tool. It shares no
// code with the engine's readers, so a fault in one is not copied into the
// other.
//
//   ZE3VWriter w;                         // magic "ZE3V"
//   w.sprt("menu.png", {{"play", 0, 0, 32, 16, 16, 8}});
//   std::string file = w.bytes();
//
// Numbers are big-endian; a string is an unsigned 16-bit byte count and the
// bytes as given (no UTF-8 check: broken text can be written).
class ZE3VWriter {
public:
    struct Sprite {
        std::string name;
        int x, y, width, height, pivotX, pivotY;
    };
    struct Glyph {
        int code;
        int x, y, width, height, baseline;
    };
    // A composite entry. ZE3V "COMP" chunks write sprite, x and y; "QULM"
    // ones every field.
    struct Part {
        Part(std::string sprite, int x, int y) : sprite(std::move(sprite)), x(x), y(y) {}
        Part(std::string sprite, int x, int y, std::string id, float scaleX, float scaleY, float angle, bool flipX,
             bool flipY)
            : sprite(std::move(sprite)), x(x), y(y), id(std::move(id)), scaleX(scaleX), scaleY(scaleY),
              angle(angle), flipX(flipX), flipY(flipY) {}
        std::string sprite;
        int x = 0, y = 0;
        std::string id;
        float scaleX = 1, scaleY = 1, angle = 0;  // degrees
        bool flipX = false, flipY = false;
    };
    struct Point {
        std::string name;
        int x, y;
    };
    struct Compo {
        Compo(std::string name, std::vector<Part> parts, std::vector<Point> points = {})
            : name(std::move(name)), parts(std::move(parts)), points(std::move(points)) {}
        std::string name;
        std::vector<Part> parts;
        std::vector<Point> points;  // written by version 2 "COMP" chunks only
    };

    explicit ZE3VWriter(const std::string& magic = "ZE3V");

    // Opens a chunk; its size is filled in when it is closed. Chunks nest
    // (the sub-chunks of "TEXT").
    ZE3VWriter& begin(const std::string& id);
    ZE3VWriter& end();
    // A chunk header with a size of the caller's choosing (negative, too
    // large), and nothing else.
    ZE3VWriter& header(const std::string& id, int32_t size);
    // A whole chunk around payload.
    ZE3VWriter& chunk(const std::string& id, const std::string& payload);

    ZE3VWriter& i8(int v);
    ZE3VWriter& i16(int v);
    ZE3VWriter& i32(int32_t v);
    ZE3VWriter& f32(float v);
    ZE3VWriter& boolean(bool v);
    ZE3VWriter& utf(const std::string& text);
    ZE3VWriter& raw(const std::string& bytes);

    // A "SPRT" chunk.
    ZE3VWriter& sprt(const std::string& texture, const std::vector<Sprite>& sprites, int version = 1);
    // A "COMP" chunk: version 1 or 2 in a "ZE3V" file, any in a "QULM" file
    // (the entry layout follows the magic).
    ZE3VWriter& comp(const std::vector<Compo>& compos, int version = 1);
    // A "FONT" chunk; version 1 writes 16-bit codes, 2 32-bit ones.
    ZE3VWriter& font(const std::string& texture, int leading, int tracking, const std::vector<Glyph>& glyphs,
                     int version = 1);
    // A "TEXT" chunk (version 1): "LDAT", "LIDS", then one "TXGP" per
    // language of texts (texts[n] holds one text per id).
    ZE3VWriter& text(const std::vector<std::string>& languages, const std::vector<std::string>& ids,
                     const std::vector<std::vector<std::string>>& texts);

    // The file: magic, the length of what follows plus lengthDelta, the chunks.
    // Open chunks are closed first.
    std::string bytes(int lengthDelta = 0);
    // bytes() written to path (created or replaced); throws on failure.
    void save(const std::string& path, int lengthDelta = 0);

    static std::string be16(int v);
    static std::string be32(uint32_t v);

private:
    std::string m_magic;
    std::string m_body;
    std::vector<size_t> m_open;  // where each open chunk's size goes
};

// A text-group file in the plain layout: a head byte, the language list's
// size (the count byte included), the count and the languages, the ids, one
// offset per language (from the end of its own entry to its texts), then
// the texts language by language.
std::string plainTextGroup(const std::vector<std::string>& languages, const std::vector<std::string>& ids,
                           const std::vector<std::vector<std::string>>& texts);

}  // namespace testing_support
