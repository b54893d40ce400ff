/*
 * Shows columns of text rows and turns a finished touch into a change of one column's selection.
 * The start of a touch fixes the column and the starting point; its end works out a number of
 * steps, which selectRow clamps. Nothing moves while the finger is still dragging. m_selected runs
 * parallel to m_rows, with one index per column.
 */
#include "cloud/loginui/Picker.h"

#include <cmath>

#include "cloud/loginui/Fonts.h"
#include "cloud/loginui/Painter.h"
#include "cloud/loginui/TapRecognizer.h"

namespace qcs::ui {

Picker::Picker() = default;
Picker::Picker(const Rect& frame) : View(frame) {}

void Picker::setComponents(std::vector<std::vector<std::string>> components) {
    m_rows = std::move(components);
    // Each column starts again at its first row, and the two lists keep the same length, which the
    // indexing elsewhere relies on.
    m_selected.assign(m_rows.size(), 0);
}

int Picker::selectedRow(size_t component) const {
    if (component >= m_rows.size() || m_rows[component].empty()) return -1;
    return m_selected[component];
}

void Picker::selectRow(size_t component, int row) {
    if (component >= m_rows.size() || m_rows[component].empty()) return;
    const int last = int(m_rows[component].size()) - 1;
    m_selected[component] = row < 0 ? 0 : row > last ? last : row;
}

void Picker::setFont(const std::string& name, int size) {
    m_font = name;
    m_size = size;
}

int Picker::componentAt(float x) const {
    if (m_rows.empty() || x < 0 || x > frame().width || frame().width <= 0) return -1;
    const int i = int(x / (frame().width / float(m_rows.size())));
    // The right edge itself counts as inside but divides to one past the end: at width 300 with
    // three columns, x 300 gives 3 and is folded back to 2.
    return i >= int(m_rows.size()) ? int(m_rows.size()) - 1 : i;
}

void Picker::touchesBegan(const Touch& touch) {
    m_dragStart = fromWindow(touch.location);
    // The column stays the one first touched, even if the finger drifts sideways over another.
    m_dragComponent = componentAt(m_dragStart.x);
}

void Picker::touchesEnded(const Touch& touch) {
    const int component = m_dragComponent;
    m_dragComponent = -1;
    if (component < 0 || m_rows[size_t(component)].empty()) return;
    const Point end = fromWindow(touch.location);
    int steps;
    const float dy = end.y - m_dragStart.y;
    if (std::fabs(dy) > TapRecognizer::SLOP) {
        // Dragging up brings later rows to the middle.
        // Never more than the rows: a far drag must not overflow the sum.
        const double rows = double(m_rows[size_t(component)].size());
        // With rows 32 high, a drag of 70 upwards gives 2.19 and so 2 steps. One of under half a
        // row rounds to none. The limit is applied before the cast to int.
        double moved = std::round(-double(dy) / double(m_rowHeight));
        moved = moved < -rows ? -rows : moved > rows ? rows : moved;
        steps = int(moved);
    } else {
        const float middle = frame().height / 2;
        // In a picker 160 high with rows of 32, a tap above 64 steps back, one below 96 steps
        // forward, and one between does nothing.
        steps = end.y < middle - m_rowHeight / 2 ? -1 : end.y > middle + m_rowHeight / 2 ? 1 : 0;
    }
    const int before = m_selected[size_t(component)];
    selectRow(size_t(component), before + steps);
    // Compared after clamping, so stepping back from the first row reports nothing.
    if (m_selected[size_t(component)] != before && onSelect) onSelect(*this, size_t(component), m_selected[size_t(component)]);
}

void Picker::touchesCancelled(const Touch&) { m_dragComponent = -1; }

void Picker::drawRect(Painter& painter, Point origin) {
    if (m_rows.empty()) return;
    const float columnWidth = frame().width / float(m_rows.size());
    const float middle = frame().height / 2;
    const Fonts::Metrics m = Fonts::metrics(m_font, m_size);
    const float textHeight = m.ascender + m.descender;
    const float outer = painter.alpha();
    for (size_t c = 0; c < m_rows.size(); ++c) {
        const auto& rows = m_rows[c];
        for (int offset = -2; offset <= 2; ++offset) {
            const int row = m_selected[c] + offset;
            if (row < 0 || row >= int(rows.size())) continue;
            const float y = middle + float(offset) * m_rowHeight - textHeight / 2;
            // A row whose text would not fit wholly inside the height is left out, not cut.
            if (y < 0 || y + textHeight > frame().height) continue;
            const float w = Fonts::measure(m_font, m_size, rows[size_t(row)]).width;
            // Rows beside the selected one are dimmed, on top of the tree's own alpha.
            painter.setAlpha(outer * (offset == 0 ? 1.0f : 0.45f));
            painter.drawText(m_font, m_size, m_textColor, rows[size_t(row)],
                             origin.x + float(c) * columnWidth + (columnWidth - w) / 2, origin.y + y);
        }
    }
    painter.setAlpha(outer);
}

}  // namespace qcs::ui
