#include "cloud/loginui/Painter.h"

#include <cmath>

#include "engine/gr/Color.h"
#include "engine/gr/Context.h"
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

void Painter::drawText(const std::string& font, int size, uint32_t argb, const std::string& utf8, float x,
                       float y) {
    const uint32_t colour = withAlpha(argb, m_alpha);
    if (utf8.empty() || (colour >> 24) == 0) return;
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
    it->second->drawString(m_context, utf8, 0, game::IFont::WHOLE_TEXT, std::round(x), std::round(y),
                           game::Anchor{game::Anchor::TOP, game::Anchor::LEFT});
}

}  // namespace qcs::ui
