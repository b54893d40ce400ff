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

void SErrorPopup::anchorToRect(const ui::Rect& rect) {
    const Metrics& m = metrics();
    const ui::Size natural = naturalSize();
    const float width = std::max(natural.width, m.minimumWidth);
    const float x = std::max(0.0f, std::trunc(rect.right() - width + m.overhang));
    const float y = std::max(0.0f, std::trunc(rect.bottom() - 2));
    setFrame(ui::Rect{x, y, width, natural.height}.integral());
}

void SErrorPopup::layoutSubviews() { m_label->setFrame(bounds()); }

}  // namespace qcs
