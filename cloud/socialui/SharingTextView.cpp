/*
 * Draws a multi-line text field as a rounded box and decides which wrapped lines fit in it.
 * drawRect paints the frame, the fill and then the lines that shownLines returns, each on the
 * selection colour when all is selected. The label m_measure holds the font and text colour that
 * both use, so these should be set through setTextFont and setTextColour, which keep the field and
 * the label equal.
 */
#include "cloud/socialui/SharingTextView.h"

#include <algorithm>
#include <cmath>

#include "cloud/loginui/Painter.h"

namespace social {

namespace {

// rect with its corners rounded to radius, as rows of whole units: each of
// the r rows at the top and at the bottom is inset where the corner's
// circle crosses the row's middle.
void fillRounded(qcs::ui::Painter& painter, uint32_t argb, const qcs::ui::Rect& rect, float radius) {
    // The radius is limited to half the shorter side, so opposite corners cannot overlap: a 20 by
    // 6 box with radius 5 gets 3.
    const float r = std::max(0.0f, std::min({radius, rect.width / 2, rect.height / 2}));
    const int rows = int(std::floor(r));
    for (int i = 0; i < rows; ++i) {
        // dy is the distance from the circle's centre to the row's middle. For r = 5 the first row
        // has dy = 4.5 and inset round(5 - 2.18) = 3; the five rows are inset by 3, 1, 1, 0 and 0.
        const float dy = r - (float(i) + 0.5f);
        const float inset = std::round(r - std::sqrt(std::max(0.0f, r * r - dy * dy)));
        const float w = rect.width - 2 * inset;
        painter.fillRect(argb, {rect.x + inset, rect.y + float(i), w, 1});
        painter.fillRect(argb, {rect.x + inset, rect.y + rect.height - float(i) - 1, w, 1});
    }
    painter.fillRect(argb, {rect.x, rect.y + float(rows), rect.width, rect.height - 2 * float(rows)});
}

}  // namespace

SharingTextView::SharingTextView(const qcs::ui::Rect& frame) : qcs::ui::TextField(frame) {
    m_measure.setNumberOfLines(0);
    setMultiline(true);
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
    // Wrapping needs the text set, which this const method cannot do on m_measure, so it copies
    // the font to a local label.
    qcs::ui::Label measure;
    measure.setFont(m_measure.fontName(), m_measure.fontSize());
    measure.setNumberOfLines(0);
    measure.setText(displayText());
    std::vector<std::string> lines = measure.wrap(frame().width - 2 * (BORDER + PADDING));
    const float lineHeight = measure.lineHeight();
    const float room = frame().height - 2 * (BORDER + PADDING);
    // Only whole lines count: a box 60 high leaves 60 - 12 = 48, which holds two lines of 20. A
    // line height of zero must not be divided by.
    size_t fit = lineHeight > 0 ? size_t(std::max(0.0f, room) / lineHeight) : 0;
    // A box too low for one line still shows the first.
    if (fit == 0 && !lines.empty()) fit = 1;
    if (lines.size() > fit) lines.resize(fit);
    return lines;
}

void SharingTextView::drawRect(qcs::ui::Painter& painter, qcs::ui::Point origin) {
    const float w = frame().width, h = frame().height;
    // The fill's corners follow the border's inner edge.
    fillRounded(painter, m_border, {origin.x, origin.y, w, h}, CORNER_RADIUS);
    // This covers all but the outer 2 points of the shape just painted, and what stays visible is
    // the border.
    fillRounded(painter, m_fill, {origin.x + BORDER, origin.y + BORDER, w - 2 * BORDER, h - 2 * BORDER},
                CORNER_RADIUS - BORDER);
    float y = origin.y + BORDER + PADDING;
    const float lineHeight = m_measure.lineHeight();
    const bool selected = isAllSelected();
    for (const std::string& line : shownLines()) {
        if (selected) {
            // At least a sliver for an empty line between two.
            const float width = std::max(m_measure.textWidth(line), 3.0f);
            painter.fillRect(SELECTION_COLOR, {origin.x + BORDER + PADDING, y, width, lineHeight});
        }
        painter.drawText(m_measure.fontName(), m_measure.fontSize(), m_measure.textColor(), line,
                         origin.x + BORDER + PADDING, y);
        y += lineHeight;
    }
}

}  // namespace social
