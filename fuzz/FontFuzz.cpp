// Bitmap font files from outside: any bytes are read as a font over a
// recording context, then measured and drawn. Only lang::Exception (and
// what derives from it) may come out of reading; measuring and drawing a
// font that was read never fail.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/game/BitmapFont.h"
#include "engine/gr/recording/RecordingContext.h"
#include "engine/img/ImageWriter.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/lang/Exception.h"
#include "engine/lang/UTF.h"

namespace {

// A 4 by 4 PNG for the font's texture.
const std::vector<unsigned char>& texture() {
    static const std::vector<unsigned char> png = [] {
        const uint32_t pixels[16] = {};
        lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
        img::ImageWriter::writePNG(*out, pixels, 4, 4, img::SurfaceFormat::A8R8G8B8);
        return *out->getBuffer();
    }();
    return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static lang::Ptr<gr::RecordingContext> context(new gr::RecordingContext());
    context->clearRecords();
    lang::Ptr<game::BitmapFont> font;
    try {
        lang::Ptr<io::InputStream> in(new io::ByteArrayInputStream(data, static_cast<int>(size)));
        lang::Ptr<io::InputStream> image(new io::ByteArrayInputStream(texture().data(), int(texture().size())));
        font = new game::BitmapFont(context.get(), *in, *image);
    } catch (const lang::Exception&) {
        return 0;
    }
    // The first bytes as text, invalid UTF-8 included, and every glyph's
    // character.
    const std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    std::u32string all;
    for (const auto& glyph : font->getGlyphs())
        if (glyph.first > 0 && glyph.first < 0x110000 && (glyph.first < 0xD800 || glyph.first > 0xDFFF))
            all.push_back(static_cast<char32_t>(glyph.first));
    for (const std::string& t : {text, lang::toUTF8(all), std::string("Hello"), std::string()}) {
        for (int start : {0, 2, -1}) {
            font->getStringWidth(t, start, game::IFont::WHOLE_TEXT);
            font->getStringHeight(t, start, 3);
            for (int v = 0; v <= 4; ++v)
                for (int h = 0; h <= 3; ++h) font->getBounds(t, game::Anchor{v, h}, start, 5);
        }
        font->filterString(t);
        font->drawString(context.get(), t, 1.5f, 2.5f, game::Anchor{1, 1});
    }
    font->getHeight();
    return 0;
}
