#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/game/IFont.h"
#include "engine/game/Sprite.h"
#include "engine/game/SpriteSheet.h"
#include "engine/lang/Ptr.h"

namespace io {
class InputStream;
}

namespace game {

// A font of glyph sprites cut out of one texture, read from the "FONT" chunk
// of a ZE3V file (version 1: 16-bit character codes, 2: 32-bit). A glyph's
// pivot is (0, its baseline offset from the top of its rectangle). Glyphs
// are held counted, so each keeps the sheet it was cut from alive.
class BitmapFont : public IFont {
public:
    // Draws one glyph in place of the sprite's own drawing.
    using DrawCallback = std::function<void(gr::Context*, Sprite*, float x, float y)>;

    // One glyph as a file describes it: its character, its rectangle in the
    // texture and the distance from its top down to the baseline.
    struct GlyphData {
        int code;
        int x, y, width, height, baseline;
    };
    // A "FONT" chunk.
    struct FontData {
        std::string texture;  // relative to the font file's folder
        int leading = 0, tracking = 0;
        std::vector<GlyphData> glyphs;
    };

    // Reads the bundle file (copied into memory first: messages name the
    // copy, "ByteArrayInputStream") and loads its texture from the folder of
    // the file.
    BitmapFont(gr::Context* context, const std::string& path);
    // The texture from imageStream, the glyphs from dataStream.
    BitmapFont(gr::Context* context, io::InputStream& dataStream, io::InputStream& imageStream);
    ~BitmapFont() override;

    // Reads stream; with loadTexture the texture named by each "FONT" chunk
    // is created from the bundle (parent folder of path joined with it) and
    // a new sheet made on it. A stream that is not ZE3V adds nothing (a
    // warning is logged).
    void read(gr::Context* context, io::InputStream& stream, bool loadTexture, const std::string& path);
    // What read takes from the stream: its "FONT" chunks of version 1 or 2
    // in file order (none for a stream that is not ZE3V, with a warning).
    static std::vector<FontData> readFontData(io::InputStream& stream);

    void setDrawCallback(DrawCallback callback) { m_drawCallback = std::move(callback); }

    using IFont::drawString;
    void drawString(gr::Context* context, const std::string& text, int start, int length, float x, float y,
                    Anchor anchor) override;
    std::string filterString(const std::string& text) override;
    bool hasCharacter(int code) override;
    int getStringWidth(const std::string& text, int start, int length) override;
    int getStringHeight(const std::string& text, int start, int length) override;
    int getHeight() override { return m_maxAscending + m_maxDescending; }
    int getMaxAscending() override { return m_maxAscending; }
    int getMaxDescending() override { return m_maxDescending; }
    int getLeading() override { return m_leading; }
    int getTracking() override { return m_tracking; }
    gr::Rect getBounds(const std::string& text, Anchor anchor, int start, int length) override;

    const std::string& getTextureName() const { return m_textureName; }
    SpriteSheet* getSheet() const { return m_sheet.get(); }
    const std::map<int, lang::Ptr<Sprite>>& getGlyphs() const { return m_glyphs; }
    // The glyph of a character, or null.
    Sprite* getGlyph(int code) const;

private:
    // The characters of text in [start, start + length), clamped to it.
    static std::u32string range(const std::string& text, int start, int length);
    int widthOf(const std::u32string& characters) const;
    int heightOf(const std::u32string& characters) const;

    std::string m_textureName;
    std::map<int, lang::Ptr<Sprite>> m_glyphs;
    lang::Ptr<SpriteSheet> m_sheet;
    int m_tracking = 0;
    int m_maxAscending = 0;
    int m_maxDescending = 0;
    int m_leading = 0;
    DrawCallback m_drawCallback;
};

}  // namespace game
