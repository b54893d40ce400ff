#include "cloud/loginui/SErrorPopup.h"

#include <algorithm>
#include <cmath>

#include "cloud/loginui/SUtils.h"
#include "cloud/loginui/Screen.h"

namespace qcs {

const SErrorPopup::Metrics& SErrorPopup::metrics() {
    static const Metrics PHONE{12, 40, 20, 220, 90, 20, 211, 8};
    static const Metrics TABLET{18, 60, 30, 330, 135, 30, 312, 12};
    return ui::Screen::current().isTablet() ? TABLET : PHONE;
}

std::string SErrorPopup::bubbleImage() { return SUtils::pathToImage() + "error_popup_one_row"; }

SErrorPopup::SErrorPopup() : m_label(std::make_shared<SLabel>()) {
    m_label->setAlignment(ui::Label::AlignCenter);
    m_label->setLineBreakMode(ui::Label::WordWrap);
    m_label->setNumberOfLines(2);
    m_label->setBackgroundColor(0);
    m_label->setTextColor(0xFFFFFFFFu);
    m_label->setFont("OpenSans", metrics().fontSize);
    setImageName(bubbleImage());
    setCaps(metrics().capLeft, metrics().capTop);
    // Drawn in the bubble's colour while the image is not among the resources.
    setFallbackColor(0xE0B01818u);
    addSubview(m_label);
}

ui::Size SErrorPopup::naturalSize() const {
    const Metrics& m = metrics();
    const ui::Size text = m_label->textSize({m.textWidth, m.textHeight});
    return {text.width + m.padding, text.height + m.padding};
}

std::string SErrorPopup::sideBubbleImage() { return SUtils::pathToImage() + "error_popup_side"; }

void SErrorPopup::anchorToRect(const ui::Rect& rect) {
    const Metrics& m = metrics();
    const ui::Size natural = naturalSize();
    // Beside the icon, pointing at it, when the window has the room: below
    // it the bubble would cover the next field or the button under it.
    // The window's width and where the superview lies in it:
    float left = 0, windowWidth = 0;
    for (const ui::View* v = superview(); v; v = v->superview()) {
        if (v->superview()) left += v->frame().x;
        else windowWidth = v->frame().width;
    }
    // Beside, the text may take the room up to the window's edge (twice the
    // text area at most): in one line it stays within its field's height.
    const float sideX = std::trunc(rect.right() + 1);
    const float room = std::min(windowWidth - left - sideX - SIDE_TIP_WIDTH - m.padding, 2 * m.textWidth);
    const ui::Size sideText = m_label->textSize({std::max(room, m.textWidth), m.textHeight});
    const float sideWidth = sideText.width + m.padding + SIDE_TIP_WIDTH;
    if (windowWidth > 0 && left + sideX + sideWidth <= windowWidth) {
        m_beside = true;
        setImageName(sideBubbleImage());
        const float y = std::max(0.0f, std::trunc(rect.y + rect.height / 2 - SIDE_TIP_Y));
        setFrame(ui::Rect{sideX, y, sideWidth, sideText.height + m.padding}.integral());
        return;
    }
    m_beside = false;
    setImageName(bubbleImage());
    const float width = std::max(natural.width, m.minimumWidth);
    const float x = std::max(0.0f, std::trunc(rect.right() - width + m.overhang));
    const float y = std::max(0.0f, std::trunc(rect.bottom() - 2));
    setFrame(ui::Rect{x, y, width, natural.height}.integral());
}

void SErrorPopup::layoutSubviews() {
    ui::Rect text = bounds();
    if (m_beside) {
        text.x += SIDE_TIP_WIDTH;
        text.width -= SIDE_TIP_WIDTH;
    }
    m_label->setFrame(text);
}

}  // namespace qcs
