#include "cloud/loginui/Painter.h"

#include <cmath>

#include "cloud/loginui/PixelImage.h"
#include "engine/gr/Color.h"
#include "engine/gr/Context.h"
#include "engine/gr/Image.h"
#include "engine/gr/Texture.h"
#include "engine/lang/Log.h"
#include "engine/lang/Exception.h"

namespace qcs::ui {
namespace {

uint32_t withAlpha(uint32_t argb, float alpha) {
    const float a = float(argb >> 24) * alpha;
    const uint32_t byte = uint32_t(std::lround(a < 0 ? 0 : a > 255 ? 255 : a));
    return (byte << 24) | (argb & 0xFFFFFFu);
}

}  // namespace

Painter::Painter(gr::Context* context) : m_context(context) {}
Painter::~Painter() = default;

void Painter::fillRect(uint32_t argb, const Rect& rect) {
    const uint32_t colour = withAlpha(argb, m_alpha);
    if ((colour >> 24) == 0 || rect.width <= 0 || rect.height <= 0) return;
    const Rect r = rect.integral();
    m_context->fillRect(colour, int(r.x), int(r.y), int(r.width), int(r.height), 0);
}

gr::Image* Painter::image(const std::string& name) {
    auto it = m_images.find(name);
    if (it != m_images.end()) return it->second.get();
    lang::Ptr<gr::Image> loaded;
    const bool plain = name.find('.', name.rfind('/') + 1) == std::string::npos;
    const std::string file = plain ? name + ".png" : name;
    try {
        loaded = m_context->createImage(file);
    } catch (const std::exception& e) {
        // A missing image leaves the view's image empty.
        PixelImage::logMissing(file, file, e.what());
    }
    if (loaded && (loaded->getWidth() <= 0 || loaded->getHeight() <= 0)) loaded = nullptr;
    return m_images.emplace(name, loaded).first->second.get();
}

bool Painter::hasImage(const std::string& name) { return !name.empty() && image(name) != nullptr; }

bool Painter::drawImage(const std::string& name, const Rect& rect, int capLeft, int capTop) {
    gr::Image* img = name.empty() ? nullptr : image(name);
    if (!img) return false;
    if (rect.width <= 0 || rect.height <= 0 || m_alpha <= 0) return true;
    gr::Context::RenderState& state = m_context->getRenderState();
    const float savedAlpha = state.alpha;
    state.alpha = savedAlpha * m_alpha;
    const int w = img->getWidth(), h = img->getHeight();
    // Columns and rows of the source and the destination: fixed caps, one
    // stretched middle line, fixed far caps; no caps: one stretched piece.
    auto split = [](int size, int cap, float target, int src[4], float dst[4]) {
        if (cap <= 0 || cap >= size - 1) {
            src[0] = 0, src[1] = 0, src[2] = size, src[3] = size;
            dst[0] = 0, dst[1] = 0, dst[2] = target, dst[3] = target;
            return;
        }
        const int far = size - cap - 1;
        float fixed = float(cap + far);
        const float scale = target < fixed ? target / fixed : 1;  // caps shrink only when they must
        src[0] = 0, src[1] = cap, src[2] = cap + 1, src[3] = size;
        dst[0] = 0, dst[1] = float(cap) * scale, dst[2] = target - float(far) * scale, dst[3] = target;
    };
    int sx[4], sy[4];
    float dx[4], dy[4];
    split(w, capLeft, rect.width, sx, dx);
    split(h, capTop, rect.height, sy, dy);
    // Texture coordinates count the texture's size, which may be padded.
    const gr::Texture* texture = img->getTexture();
    const float tw = float(texture ? texture->getWidth() : w), th = float(texture ? texture->getHeight() : h);
    // A stretched middle line samples its texel's centre only, so that the
    // filter does not blend the caps' texels into it.
    auto span = [](const int src[4], int i, bool stretched, float size, float& a, float& b) {
        if (stretched) {
            a = b = (float(src[i]) + 0.5f) / size;
        } else {
            a = float(src[i]) / size;
            b = float(src[i + 1]) / size;
        }
    };
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const int sw = sx[i + 1] - sx[i], sh = sy[j + 1] - sy[j];
            const float dw = dx[i + 1] - dx[i], dh = dy[j + 1] - dy[j];
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
            float u0, u1, v0, v1;
            span(sx, i, i == 1 && sw == 1 && sx[2] != sx[3], tw, u0, u1);
            span(sy, j, j == 1 && sh == 1 && sy[2] != sy[3], th, v0, v1);
            const math::float2 coords[4] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
            img->draw(m_context, rect.x + dx[i], rect.y + dy[j], dw, dh, coords);
        }
    state.alpha = savedAlpha;
    return true;
}

void Painter::drawText(const std::string& font, int size, uint32_t argb, const std::string& utf8, float x,
                       float y) {
    if (utf8.empty() || (argb >> 24) == 0 || m_alpha <= 0) return;
    // One font a colour: the tree's alpha goes through the render state, so
    // that fading text does not make a font (and its labels) a frame.
    const uint32_t colour = argb;
    auto key = std::make_tuple(font, size, colour);
    auto it = m_fonts.find(key);
    if (it == m_fonts.end()) {
        lang::Ptr<game::SystemFont> made;
        try {
            made = new game::SystemFont(m_context, font, size, gr::Color(colour), 0, 0, gr::Color(0, 0, 0, 1));
        } catch (const lang::Exception&) {
            // A font the platform lacks draws nothing, as it measures nothing.
        }
        it = m_fonts.emplace(key, made).first;
    }
    if (!it->second) return;
    gr::Context::RenderState& state = m_context->getRenderState();
    const float savedAlpha = state.alpha;
    state.alpha = savedAlpha * m_alpha;
    it->second->drawString(m_context, utf8, 0, game::IFont::WHOLE_TEXT, std::round(x), std::round(y),
                           game::Anchor{game::Anchor::TOP, game::Anchor::LEFT});
    state.alpha = savedAlpha;
}

}  // namespace qcs::ui
