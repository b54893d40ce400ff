#pragma once

#include <string>
#include <vector>

#include "engine/game/IFont.h"
#include "engine/game/LabelPool.h"
#include "engine/game/TextRasteriser.h"
#include "engine/gr/Color.h"
#include "engine/lang/Ptr.h"

namespace gr {
class Context;
}

namespace game {

// Text in a font of the platform (through the TextRasteriser). Each text is
// rendered once into a label image, kept in the LabelPool and drawn from
// there afterwards. Drawing ranges count bytes of the UTF-8 text (and are
// aligned by the width of those bytes); measuring ranges count characters.
class SystemFont : public IFont {
public:
    // The largest label drawn: sides and pixels.
    static constexpr int MAX_LABEL_SIDE = 16384;
    static constexpr double MAX_LABEL_PIXELS = 16.0 * 1024 * 1024;
    // The largest size: a line of a larger font could never be drawn, and
    // far larger sizes overflow inside the text library.
    static constexpr int MAX_FONT_SIZE = MAX_LABEL_SIDE;

    class Impl : public lang::Object {
    public:
        // Throws lang::Exception "Font size {0} is outside 1 to {1}." for a
        // size beyond MAX_FONT_SIZE or below 1, "Font {0} is not available."
        // for a name the platform lacks, then "Style {0} is not available for
        // font {1}." for any style but 0 ("Normal"; 1 "Bold", 2 "Italic",
        // else "Unknown").
        Impl(gr::Context* context, const std::string& name, int size, const gr::Color& color, int strokeWidth,
             const gr::Color& strokeColor, int style);
        // The last one gone empties the label pool.
        ~Impl() override;

        void drawString(gr::Context* context, const std::string& text, int start, int length, float x, float y,
                        Anchor anchor);
        int getStringWidth(const std::string& text, int start, int length);
        int getStringHeight(const std::string& text, int start, int length);
        gr::Rect getBounds(const std::string& text, Anchor anchor, int start, int length);

        std::string name;
        int size;
        gr::Color color;
        int strokeWidth;
        gr::Color strokeColor;
        int style;
        int ascender = 0;
        int descender = 0;
        int leading = 0;
        lang::Ptr<TextRasteriser::Face> font;

        // Live Impl objects in the process.
        static int getLiveCount();

    private:
        // The characters [start, start + length) of text, clamped, as UTF-8.
        static std::string characterRange(const std::string& text, int start, int length);
        void measure(const std::string& text, int start, int length, float& width, float& height);
    };

    SystemFont(gr::Context* context, const std::string& name, int size, const gr::Color& color, int style,
               int strokeWidth, const gr::Color& strokeColor);
    ~SystemFont() override;

    // Every font name of the platform, family by family (listed once).
    static const std::vector<std::string>& getAvailableFontNames();
    // "Normal", "Bold", "Italic" or "Unknown".
    static const char* getStyleName(int style);

    using IFont::drawString;
    void drawString(gr::Context* context, const std::string& text, int start, int length, float x, float y,
                    Anchor anchor) override;
    std::string filterString(const std::string& text) override { return text; }
    bool hasCharacter(int) override { return true; }
    int getStringWidth(const std::string& text, int start, int length) override;
    int getStringHeight(const std::string& text, int start, int length) override;
    int getHeight() override { return impl->ascender + impl->descender; }
    int getMaxAscending() override { return impl->ascender; }
    int getMaxDescending() override { return impl->descender; }
    int getLeading() override { return impl->leading; }
    int getTracking() override { return 0; }
    gr::Rect getBounds(const std::string& text, Anchor anchor, int start, int length) override;

    Impl* getImpl() const { return impl.get(); }

private:
    lang::Ptr<Impl> impl;
};

}  // namespace game
