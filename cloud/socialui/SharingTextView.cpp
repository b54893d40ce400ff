#include "cloud/socialui/SharingTextView.h"

#include <algorithm>

#include "cloud/loginui/Painter.h"

namespace social {

SharingTextView::SharingTextView(const qcs::ui::Rect& frame) : qcs::ui::TextField(frame) {
    m_measure.setNumberOfLines(0);
}

void SharingTextView::setTextFont(const std::string& name, int size) {
    setFont(name, size);
    m_measure.setFont(name, size);
}

void SharingTextView::setTextColour(uint32_t argb) {
    setTextColor(argb);
    m_measure.setTextColor(argb);
}

std::vector<std::string> SharingTextView::shownLines() const {
    qcs::ui::Label measure;
    measure.setFont(m_measure.fontName(), m_measure.fontSize());
    measure.setNumberOfLines(0);
    measure.setText(displayText());
    std::vector<std::string> lines = measure.wrap(frame().width - 2 * (BORDER + PADDING));
    const float lineHeight = measure.lineHeight();
    const float room = frame().height - 2 * (BORDER + PADDING);
    size_t fit = lineHeight > 0 ? size_t(std::max(0.0f, room) / lineHeight) : 0;
    if (fit == 0 && !lines.empty()) fit = 1;
    if (lines.size() > fit) lines.resize(fit);
    return lines;
}

void SharingTextView::drawRect(qcs::ui::Painter& painter, qcs::ui::Point origin) {
    const float w = frame().width, h = frame().height;
    painter.fillRect(m_border, {origin.x, origin.y, w, h});
    painter.fillRect(m_fill, {origin.x + BORDER, origin.y + BORDER, w - 2 * BORDER, h - 2 * BORDER});
    float y = origin.y + BORDER + PADDING;
    const float lineHeight = m_measure.lineHeight();
    for (const std::string& line : shownLines()) {
        painter.drawText(m_measure.fontName(), m_measure.fontSize(), m_measure.textColor(), line,
                         origin.x + BORDER + PADDING, y);
        y += lineHeight;
    }
}

}  // namespace social
