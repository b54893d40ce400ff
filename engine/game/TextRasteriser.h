#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace game {

// What the system font needs of the platform's text engine: fonts by name
// and size, their metrics, one-line measuring and drawing into a pixel
// buffer. The process has one (TtfTextRasteriser unless a test installs its
// own). Main thread only.
class TextRasteriser : public lang::Object {
public:
    // One font at one size.
    class Face : public lang::Object {
    public:
        ~Face() override;
        virtual float getAscender() = 0;
        // Below the baseline, as a positive number.
        virtual float getDescender() = 0;
        virtual float getLeading() = 0;
        // The size of one line of text; false (and 0 by 0) for a text the
        // engine cannot take, invalid UTF-8 included.
        virtual bool measure(const std::string& utf8, float& width, float& height) = 0;
        // Draws the text into pixels (width by height, rows of width × 4
        // bytes, A8B8G8R8 premultiplied: red in the lowest byte), its top-left
        // at (strokeWidth, strokeWidth). With strokeWidth of 1 or more an
        // outline of strokeWidth pixels around the glyphs (round joins) in
        // strokeColour goes under the fill in colour. Colours are 0xAARRGGBB.
        virtual void render(const std::string& utf8, int width, int height, uint32_t colour, int strokeWidth,
                            uint32_t strokeColour, uint32_t* pixels) = 0;
    };

    ~TextRasteriser() override;

    // The font of that name at size points, or null when there is none.
    virtual lang::Ptr<Face> open(const std::string& name, int size) = 0;
    // Every font name, family by family.
    virtual std::vector<std::string> listFontNames() = 0;

    // The process's rasteriser (made on first use).
    static TextRasteriser& get();
    // Replaces it (null restores the default); for tests.
    static void set(lang::Ptr<TextRasteriser> rasteriser);
};

}  // namespace game
