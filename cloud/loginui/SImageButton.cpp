/*
 * Stores an image name and its fallback colour under the same state index and chooses the pair
 * when drawing.
 */
#include "cloud/loginui/SImageButton.h"

#include "cloud/loginui/Painter.h"

namespace qcs {

void SImageButton::setImage(State state, const std::string& name, uint32_t fallback) {
    m_images[state] = name;
    m_fallbacks[state] = fallback;
}

const std::string& SImageButton::image(State state) const {
    return m_images[state].empty() ? m_images[Normal] : m_images[state];
}

void SImageButton::drawRect(ui::Painter& painter, ui::Point origin) {
    ui::Button::drawRect(painter, origin);
    // Settled once, so that image and colour come from the same entry; a fallback of 0 draws
    // nothing.
    const State s = m_images[state()].empty() ? Normal : state();
    if (m_images[s].empty()) return;
    const ui::Rect target{origin.x, origin.y, frame().width, frame().height};
    if (!painter.drawImage(m_images[s], target) && m_fallbacks[s]) painter.fillRect(m_fallbacks[s], target);
}

}  // namespace qcs
