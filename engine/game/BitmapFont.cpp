/*
 * Loads fonts from ZE3V data into a map from character code to sprite, then measures and draws
 * text with that map. Loading has two stages: the stream is parsed into plain records and the
 * textures are created, and then the font's members change. Measuring and drawing both cut the
 * text to a clamped range of UTF-32 characters and skip those without a glyph. The ascending and
 * descending maxima gathered while loading place the baseline in getBounds as well as in
 * drawString, so both put the text in the same place.
 */
#include "engine/game/BitmapFont.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/game/SceneLog.h"
#include "engine/game/ZE3VReader.h"
#include "engine/gr/Context.h"
#include "engine/gr/Image.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/PathName.h"
#include "engine/io/Streams.h"
#include "engine/lang/Exception.h"
#include "engine/lang/UTF.h"

namespace game {

namespace {

void readFontChunk(ZE3VReader& in, int32_t size, std::vector<BitmapFont::FontData>& chunks) {
    const int16_t version = in.readShort();
    if (version != 1 && version != 2) {
        // The version's two bytes are already consumed, so a chunk of size 100 has 98 left to pass
        // over.
        in.skip(int64_t(size) - 2);
        return;
    }
    BitmapFont::FontData chunk;
    chunk.texture = in.readUTF();
    chunk.leading = in.readShort();
    chunk.tracking = in.readShort();
    const int count = in.readShort();
    // A record is five shorts (10 bytes) plus the code, which takes 2 bytes in version 1 and 4 in
    // version 2.
    in.requireRecords(count, version == 1 ? 12 : 14);
    for (int i = 0; i < count; ++i) {
        BitmapFont::GlyphData g;
        // The unsigned cast keeps 16-bit codes above 0x7FFF positive: 0x9000 is read as -28672 and
        // becomes 36864, the key getGlyph is asked for.
        g.code = version == 1 ? static_cast<uint16_t>(in.readShort()) : in.readInt();
        g.x = in.readShort();
        g.y = in.readShort();
        g.width = in.readShort();
        g.height = in.readShort();
        g.baseline = in.readShort();
        chunk.glyphs.push_back(g);
    }
    chunks.push_back(std::move(chunk));
}

int32_t clampToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// The render state's origin put back however drawing leaves.
struct OriginGuard {
    // The pointer is used on construction and destruction, so it must not be null. The saved x and
    // y also serve drawString as the offset that the caller had set.
    gr::Context* context;
    float x, y;
    explicit OriginGuard(gr::Context* c)
        : context(c), x(c->getRenderState().pivotX), y(c->getRenderState().pivotY) {}
    ~OriginGuard() {
        context->getRenderState().pivotX = x;
        context->getRenderState().pivotY = y;
    }
};

}  // namespace

BitmapFont::BitmapFont(gr::Context* context, const std::string& path) : m_sheet(new SpriteSheet()) {
    lang::Ptr<io::InputStream> file(new io::BundleInputStream(path));
    const std::vector<unsigned char> bytes = io::readAll(*file);
    lang::Ptr<io::ByteArrayInputStream> copy(
        new io::ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size())));
    read(context, *copy, true, path);
}

// The image is loaded before the glyph data is read. With loadTexture false, read then cuts the
// glyphs of every chunk from this one sheet, whatever texture the chunks name.
BitmapFont::BitmapFont(gr::Context* context, io::InputStream& dataStream, io::InputStream& imageStream) {
    if (!context)
        throw lang::Exception(lang::Format("No graphics context to load the image {0}", imageStream.toString()));
    lang::Ptr<gr::Image> image(context->createImage(imageStream, imageStream.toString()));
    m_sheet = new SpriteSheet(image);
    read(context, dataStream, false, std::string());
}

BitmapFont::~BitmapFont() = default;

std::vector<BitmapFont::FontData> BitmapFont::readFontData(io::InputStream& stream) {
    std::vector<FontData> chunks;
    ZE3VReader in(stream);
    if (in.readMagic() != "ZE3V") {
        GAME_LOG("", lang::log::LEVEL_WARNING, "Not a ZE3V font, no glyphs read: %s", in.getName().c_str());
        return chunks;
    }
    in.readLength();
    // The chunk size is handed on because readFontChunk needs it to step over versions it does not
    // know; such chunks add no entry.
    in.readChunks("FONT", [&](int32_t size) { readFontChunk(in, size, chunks); });
    return chunks;
}

// Reading adds to the font: earlier glyphs stay unless a code repeats, and the maxima never
// shrink, so the line height can only grow with a second read.
void BitmapFont::read(gr::Context* context, io::InputStream& stream, bool loadTexture, const std::string& path) {
    // Everything is read before anything changes, so a bad file leaves the
    // font as it was.
    const std::vector<FontData> chunks = readFontData(stream);
    std::vector<lang::Ptr<SpriteSheet>> sheets;
    if (loadTexture) {
        // A stream without chunks needs no texture, so a null context is accepted for it.
        if (!context && !chunks.empty())
            throw lang::Exception(lang::Format("No graphics context to load the texture of {0}", path));
        // One sheet is pushed per chunk, so sheets[c] belongs to chunks[c] in the loop further
        // down.
        for (const FontData& chunk : chunks) {
            const std::string texture =
                io::PathName(io::PathName(path).getParent(), io::PathName(chunk.texture)).toString();
            lang::Ptr<gr::Image> image(context->createImage(texture));
            sheets.push_back(new SpriteSheet(image));
        }
    }
    if (!m_sheet) m_sheet = new SpriteSheet();
    // Glyphs of all chunks gather in one map, while the texture name, leading, tracking and
    // current sheet are those of the last chunk.
    for (size_t c = 0; c < chunks.size(); ++c) {
        const FontData& chunk = chunks[c];
        m_textureName = chunk.texture;
        if (loadTexture) m_sheet = sheets[c];
        m_leading = chunk.leading;
        m_tracking = chunk.tracking;
        for (const GlyphData& g : chunk.glyphs) {
            // A glyph 14 high with its baseline at 10 asks for 10 above and 4 below. Both maxima
            // start at 0, so a glyph that ends above the baseline cannot make the descent
            // negative.
            m_maxAscending = std::max(m_maxAscending, g.baseline);
            m_maxDescending = std::max(m_maxDescending, g.height - g.baseline);
            m_glyphs[g.code] =
                m_sheet->addSprite(std::to_string(g.code), g.x, g.y, g.width, g.height, 0, g.baseline, 0);
        }
    }
}

// Uses find, as indexing the map would insert an empty entry for each missing character. The font
// keeps ownership of the sprite.
Sprite* BitmapFont::getGlyph(int code) const {
    auto it = m_glyphs.find(code);
    return it == m_glyphs.end() ? nullptr : it->second.get();
}

// Start and length count characters, not bytes. For "hello", start 3 and length 10 give "lo"; a
// negative start becomes 0 without shortening the length, and a negative length gives nothing.
// Clamping first to n keeps substr from throwing.
std::u32string BitmapFont::range(const std::string& text, int start, int length) {
    std::u32string all = lang::toUTF32(text);
    const int64_t n = static_cast<int64_t>(all.size());
    const int64_t first = std::clamp<int64_t>(start, 0, n);
    const int64_t count = std::clamp<int64_t>(length, 0, n - first);
    return all.substr(static_cast<size_t>(first), static_cast<size_t>(count));
}

// As drawn: glyphs and the tracking between them; a character the font
// lacks is skipped, taking no tracking step.
int BitmapFont::widthOf(const std::u32string& characters) const {
    int64_t width = 0, glyphs = 0;
    for (char32_t c : characters) {
        if (Sprite* g = getGlyph(static_cast<int>(c))) {
            width += g->getWidth();
            ++glyphs;
        }
    }
    // Tracking lies only between glyphs: widths 5, 6 and 7 with tracking 1 give 18 + 2 = 20.
    if (glyphs > 1) width += int64_t(m_tracking) * (glyphs - 1);
    return clampToInt(width);
}

// The tallest single glyph decides; baselines play no part, and text without known glyphs gives 0.
int BitmapFont::heightOf(const std::u32string& characters) const {
    int height = 0;
    for (char32_t c : characters)
        if (Sprite* g = getGlyph(static_cast<int>(c))) height = std::max(height, g->getHeight());
    return height;
}

int BitmapFont::getStringWidth(const std::string& text, int start, int length) {
    return widthOf(range(text, start, length));
}

int BitmapFont::getStringHeight(const std::string& text, int start, int length) {
    return heightOf(range(text, start, length));
}

bool BitmapFont::hasCharacter(int code) {
    return m_glyphs.count(code) != 0;
}

std::string BitmapFont::filterString(const std::string& text) {
    std::u32string kept;
    for (char32_t c : lang::toUTF32(text))
        if (hasCharacter(static_cast<int>(c))) kept.push_back(c);
    return lang::toUTF8(kept);
}

// The box is relative to the point the text is anchored at. With TOP, a font ascent of 10, and
// text whose largest ascent is 8 and height 9, it runs from 10 - 8 = 2 down to 10 + 9 - 8 = 11.
gr::Rect BitmapFont::getBounds(const std::string& text, Anchor anchor, int start, int length) {
    const std::u32string characters = range(text, start, length);
    const int w = widthOf(characters);
    const int h = heightOf(characters);
    int left = 0;
    if (anchor.horizontal == Anchor::RIGHT) left = -w;
    if (anchor.horizontal == Anchor::HCENTER) left = -(w >> 1);
    int base = 0;
    if (anchor.vertical == Anchor::BOTTOM) base = -m_maxDescending;
    // With ascent 10 and descent 4 the baseline lies 10 - 7 = 3 below the point, so the line
    // reaches 7 to either side.
    if (anchor.vertical == Anchor::VCENTER) base = m_maxAscending - ((m_maxAscending + m_maxDescending) >> 1);
    if (anchor.vertical == Anchor::TOP) base = m_maxAscending;
    // The ascent of this text alone sets the box's top, while the font's maxima set the baseline,
    // which therefore does not move from one string to another.
    int a = 0;
    for (char32_t c : characters)
        if (Sprite* g = getGlyph(static_cast<int>(c))) a = std::max(a, g->getPivotY());
    return gr::Rect(left, base - a, clampToInt(int64_t(left) + w), clampToInt(int64_t(base) + h - a));
}

void BitmapFont::drawString(gr::Context* context, const std::string& text, int start, int length, float x, float y,
                            Anchor anchor) {
    // This test has to precede OriginGuard, which dereferences the context.
    if (!context || text.empty()) return;
    const std::u32string characters = range(text, start, length);
    OriginGuard origin(context);
    float baseline = y;
    if (anchor.vertical == Anchor::BOTTOM) baseline = y - static_cast<float>(m_maxDescending);
    if (anchor.vertical == Anchor::VCENTER)
        baseline = y + static_cast<float>(m_maxAscending - ((m_maxAscending + m_maxDescending) >> 1));
    if (anchor.vertical == Anchor::TOP) baseline = y + static_cast<float>(m_maxAscending);
    const int w = widthOf(characters);
    float pen = x;
    if (anchor.horizontal == Anchor::RIGHT) pen = x - static_cast<float>(w);
    if (anchor.horizontal == Anchor::HCENTER) pen = x - static_cast<float>(w >> 1);
    // The pen and baseline already include the text's anchor, so each glyph is placed by its own
    // pivot.
    const Anchor pivot{Anchor::VPIVOT, Anchor::HPIVOT};
    for (char32_t c : characters) {
        Sprite* g = getGlyph(static_cast<int>(c));
        if (!g) continue;
        // Every glyph turns and scales about the text's own point.
        gr::Context::RenderState& state = context->getRenderState();
        // The pivot is relative to the glyph, so it moves back as the pen advances: with x at 100
        // and the other terms 0, a glyph at pen 100 gets 0 and one at pen 108 gets -8.
        state.pivotX = x + origin.x + static_cast<float>(g->getPivotX()) - pen;
        state.pivotY = y + origin.y + static_cast<float>(g->getPivotY()) - baseline;
        // The callback runs with the pivot already set in the render state, just as the sprite's
        // own drawing does.
        if (m_drawCallback)
            m_drawCallback(context, g, pen, baseline);
        else
            g->draw(context, pen, baseline, pivot);
        // The same step as in widthOf; the tracking added after the last glyph has no effect
        // because nothing follows it.
        pen += static_cast<float>(g->getWidth() + m_tracking);
    }
}

}  // namespace game
