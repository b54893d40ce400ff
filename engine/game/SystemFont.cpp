/*
 * Measures text with a face opened from the TextRasteriser and draws it as cached label images.
 * SystemFont forwards to its Impl, which holds the face and the style values. A draw works out the
 * position from the anchor, then looks for the label in the shared LabelPool; on a miss it
 * measures, renders into a pixel buffer, uploads that to a new image, offers it to the pool and
 * draws it. The pool is shared by all fonts and emptied when the count of live Impl objects falls
 * to zero.
 */
#include "engine/game/SystemFont.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/gr/Context.h"
#include "engine/gr/Image.h"
#include "engine/img/SurfaceFormat.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/UTF.h"

namespace game {

namespace {

int liveImpls = 0;

// The name list together with the rasteriser that filled it. The address is only compared, so that
// a different rasteriser causes a new listing; an empty list is asked for again on the next call.
struct FontNames {
    std::vector<std::string> names;
    const TextRasteriser* from = nullptr;
};

FontNames& fontNames() {
    static FontNames list;
    return list;
}

}  // namespace

const char* SystemFont::getStyleName(int style) {
    switch (style) {
    case 0:
        return "Normal";
    case 1:
        return "Bold";
    case 2:
        return "Italic";
    default:
        return "Unknown";
    }
}

const std::vector<std::string>& SystemFont::getAvailableFontNames() {
    FontNames& list = fontNames();
    TextRasteriser& rasteriser = TextRasteriser::get();
    // Filled once per text engine (tests may install their own).
    if (list.names.empty() || list.from != &rasteriser) {
        list.names = rasteriser.listFontNames();
        list.from = &rasteriser;
    }
    return list.names;
}

SystemFont::Impl::Impl(gr::Context*, const std::string& name_, int size_, const gr::Color& color_, int strokeWidth_,
                       const gr::Color& strokeColor_, int style_)
    : name(name_), size(size_), color(color_), strokeWidth(strokeWidth_), strokeColor(strokeColor_), style(style_) {
    if (size < 1 || size > MAX_FONT_SIZE)
        throw lang::Exception(lang::Format("Font size {0} is outside 1 to {1}.", std::to_string(size),
                                           std::to_string(MAX_FONT_SIZE)));
    font = TextRasteriser::get().open(name, size);
    if (!font) throw lang::Exception(lang::Format("Font {0} is not available.", name));
    if (style != 0)
        throw lang::Exception(lang::Format("Style {0} is not available for font {1}.", getStyleName(style), name));
    // The fractions are cut off, so an ascender of 11.7 counts as 11 in all later placing.
    ascender = static_cast<int>(font->getAscender());
    descender = static_cast<int>(font->getDescender());
    leading = static_cast<int>(font->getLeading());
    // Counted last: a constructor that throws above never runs the destructor, so counting earlier
    // would leave the total too high and the pool would not be emptied.
    ++liveImpls;
}

SystemFont::Impl::~Impl() {
    if (--liveImpls == 0) LabelPool::getInstance().clear();
}

int SystemFont::Impl::getLiveCount() {
    return liveImpls;
}

// Works on UTF-32 so that start and length count code points and no multi-byte sequence is split.
// For the five characters of "héllo", start 1 and length 10 give from 1 and count 4, hence "éllo".
std::string SystemFont::Impl::characterRange(const std::string& text, int start, int length) {
    const std::u32string characters = lang::toUTF32(text);
    const int n = static_cast<int>(characters.size());
    const int from = std::clamp(start, 0, n);
    const int count = std::clamp(length, 0, n - from);
    return lang::toUTF8(characters.substr(static_cast<size_t>(from), static_cast<size_t>(count)));
}

void SystemFont::Impl::measure(const std::string& text, int start, int length, float& width, float& height) {
    // Zeroed first, so empty text gives 0 by 0 without asking the face.
    width = height = 0;
    if (text.empty()) return;
    font->measure(characterRange(text, start, length), width, height);
}

int SystemFont::Impl::getStringWidth(const std::string& text, int start, int length) {
    float w, h;
    measure(text, start, length, w, h);
    return static_cast<int>(w);
}

int SystemFont::Impl::getStringHeight(const std::string& text, int start, int length) {
    float w, h;
    measure(text, start, length, w, h);
    return static_cast<int>(h);
}

void SystemFont::Impl::drawString(gr::Context* context, const std::string& text, int start, int length, float x,
                                  float y, Anchor anchor) {
    if (text.empty() || !context) return;
    // Capped at the largest int, since the range arithmetic below is done in int.
    const int bytes = static_cast<int>(std::min<size_t>(text.size(), 2147483647));
    const int from = std::clamp(start, 0, bytes);
    const int count = std::clamp(length, 0, bytes - from);
    const std::string drawn = text.substr(static_cast<size_t>(from), static_cast<size_t>(count));

    // The label is larger than the text by one stroke width on each side, so its corner moves out
    // by that much and the text itself stays where the anchor puts it.
    x -= static_cast<float>(strokeWidth);
    y -= static_cast<float>(strokeWidth);
    // y becomes the top of the text. With ascender 12 and descender 4, BASELINE moves it up by 12,
    // BOTTOM by 16 and VCENTER by 8; any other value takes y as the top already.
    switch (anchor.vertical) {
    case Anchor::BASELINE:
        y -= static_cast<float>(ascender);
        break;
    case Anchor::BOTTOM:
        y -= static_cast<float>(ascender + descender);
        break;
    case Anchor::VCENTER:
        y -= static_cast<float>((ascender + descender) / 2);
        break;
    default:
        break;
    }
    // Placed by the bytes drawn, not the characters a measuring range of the
    // same numbers would take.
    if (anchor.horizontal == Anchor::RIGHT || anchor.horizontal == Anchor::HCENTER) {
        float drawnWidth = 0, drawnHeight = 0;
        font->measure(drawn, drawnWidth, drawnHeight);
        // Whole pixels only: a width of 25.8 becomes 25, and HCENTER then moves x by 12.
        const int w = static_cast<int>(drawnWidth);
        x -= static_cast<float>(anchor.horizontal == Anchor::RIGHT ? w : w >> 1);
    }

    LabelPool& pool = LabelPool::getInstance();
    // The key holds what changes the pixels, not the position, so the same text drawn elsewhere
    // finds the same label. A new property that affects rendering must go into the key too, or
    // stale labels would be drawn.
    const LabelPool::Key key =
        LabelPool::makeKey(name, drawn, size, color.toARGB(), strokeWidth, strokeColor.toARGB(), style);
    // Draws at the label's own size, without scaling. The position is cut towards zero to whole
    // pixels, so 10.7 becomes 10.
    auto draw = [&](const LabelPool::Label& label) {
        if (!label.image) return;
        label.image->drawRegion(context, static_cast<float>(static_cast<int>(x)), static_cast<float>(static_cast<int>(y)),
                                0, 0, label.width, label.height, static_cast<float>(label.width),
                                static_cast<float>(label.height));
    };
    if (LabelPool::Label* held = pool.findLabel(key)) {
        draw(*held);
        return;
    }

    float width = 0, height = 0;
    if (!font->measure(drawn, width, height)) return;
    const int stroke = std::max(strokeWidth, 0);
    // Computed in double, because twice a very large stroke would overflow an int. The limits
    // below are inclusive: 16384 by 1024 is exactly MAX_LABEL_PIXELS and is drawn, 16384 by 1025
    // is not.
    const double w = static_cast<double>(width) + 2.0 * stroke, h = static_cast<double>(height) + 2.0 * stroke;
    // A label no texture could hold, or one whose pixels alone would take
    // more than 64 MiB, is not drawn at all.
    if (w < 1 || h < 1 || w > MAX_LABEL_SIDE || h > MAX_LABEL_SIDE || w * h > MAX_LABEL_PIXELS) return;
    const int W = static_cast<int>(w), H = static_cast<int>(h);
    const img::SurfaceFormat format(img::SurfaceFormat::A8B8G8R8);
    lang::Ptr<gr::Image> image = context->createImage(W, H, 0, format, 0);
    if (!image) return;
    // Zeroed, so pixels that the text and stroke leave untouched have alpha 0.
    std::vector<uint32_t> pixels(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
    font->render(drawn, W, H, color.toARGB(), strokeWidth, strokeColor.toARGB(), pixels.data());
    // A row is W * 4 bytes, one 32-bit pixel per column with no padding.
    image->setSurfaceData(0, 0, pixels.data(), W * 4, 0, image->getWidth(), image->getHeight(), image->getFormat());
    lang::Ptr<LabelPool::Label> label = new LabelPool::Label(image, W, H);
    // An oversize label is drawn this once without being kept.
    pool.addLabel(key, label);
    draw(*label);
}

// The box is relative to the drawing position, with the stroke added on every side. For width 40,
// height 16, ascender 12 and stroke 2, RIGHT with BASELINE gives left -40 and top -12, so the
// edges passed on are -42, -14, 2 and 6. The range counts characters here, unlike in drawString.
gr::Rect SystemFont::Impl::getBounds(const std::string& text, Anchor anchor, int start, int length) {
    float w, h;
    measure(text, start, length, w, h);
    float left = 0, top = 0;
    if (anchor.horizontal == Anchor::RIGHT) left = -w;
    else if (anchor.horizontal == Anchor::HCENTER) left = -0.5f * w;
    if (anchor.vertical == Anchor::BASELINE) top = static_cast<float>(-ascender);
    else if (anchor.vertical == Anchor::BOTTOM) top = static_cast<float>(-(ascender + descender));
    else if (anchor.vertical == Anchor::VCENTER) top = static_cast<float>(-((ascender + descender) / 2));
    const float s = static_cast<float>(strokeWidth);
    return gr::Rect(static_cast<int32_t>(left - s), static_cast<int32_t>(top - s), static_cast<int32_t>(left + w + s),
                    static_cast<int32_t>(top + h + s));
}

// Impl takes the style last, after the stroke values, so the arguments change order here. What its
// constructor throws reaches the caller.
SystemFont::SystemFont(gr::Context* context, const std::string& name, int size, const gr::Color& color, int style,
                       int strokeWidth, const gr::Color& strokeColor)
    : impl(new Impl(context, name, size, color, strokeWidth, strokeColor, style)) {}

SystemFont::~SystemFont() = default;

void SystemFont::drawString(gr::Context* context, const std::string& text, int start, int length, float x, float y,
                            Anchor anchor) {
    impl->drawString(context, text, start, length, x, y, anchor);
}

int SystemFont::getStringWidth(const std::string& text, int start, int length) {
    return impl->getStringWidth(text, start, length);
}

int SystemFont::getStringHeight(const std::string& text, int start, int length) {
    return impl->getStringHeight(text, start, length);
}

gr::Rect SystemFont::getBounds(const std::string& text, Anchor anchor, int start, int length) {
    return impl->getBounds(text, anchor, start, length);
}

}  // namespace game
