/*
 * Breaks a label's text into lines, measures them and draws them. Everything rests on wrap, which
 * textSize and drawTextInRect both call, so a size measured for some width fits what is drawn at
 * that width. Widths and heights come from Fonts under the label's current font and size. Nothing
 * is cached, so a change of text or font shows at the next call, but the frame follows only when
 * sizeToFit is called again.
 */
#include "cloud/loginui/Label.h"

#include <algorithm>
#include <sstream>

#include "cloud/loginui/Fonts.h"
#include "cloud/loginui/Painter.h"

namespace qcs::ui {

Label::Label() = default;
Label::Label(const Rect& frame) : View(frame) {}

void Label::setFont(const std::string& name, int size) {
    m_font = name;
    m_size = size;
}

float Label::textWidth(const std::string& line) const { return Fonts::measure(m_font, m_size, line).width; }

// The larger of the font's line height and its ascender plus descender, so stacked lines do not
// overlap: 12 + 4 with a line height of 14 gives 16.
float Label::lineHeight() const {
    const Fonts::Metrics m = Fonts::metrics(m_font, m_size);
    const float own = m.ascender + m.descender;
    return m.lineHeight > own ? m.lineHeight : own;
}

std::vector<std::string> Label::wrap(float width) const {
    std::vector<std::string> lines;
    std::istringstream paragraphs(m_text);
    std::string paragraph;
    // A limit of 0 lines never counts as full.
    auto full = [&] { return m_lines > 0 && int(lines.size()) >= m_lines; };
    while (!full() && std::getline(paragraphs, paragraph)) {
        if (m_lineBreak == Clip || width <= 0) {
            lines.push_back(paragraph);
            continue;
        }
        // A paragraph's leading spaces stay on its first line: texts laid
        // side by side (" and", " Register now!") keep the space between them.
        const size_t start = paragraph.find_first_not_of(" \t");
        std::string indent = paragraph.substr(0, start == std::string::npos ? paragraph.size() : start);
        std::istringstream words(paragraph);
        std::string word, line;
        while (words >> word) {
            const std::string longer = line.empty() ? indent + word : line + " " + word;
            // The first word of a line is taken without measuring, so a word wider than width
            // still makes progress and gets its own line.
            if (line.empty() || textWidth(longer) <= width) {
                line = longer;
                continue;
            }
            lines.push_back(line);
            if (full()) return lines;
            line = word;
            // The indent belongs to the paragraph's first line only; wrapped lines start at their
            // word.
            indent.clear();
        }
        lines.push_back(line);
    }
    return lines;
}

Size Label::textSize(Size limit) const {
    if (m_text.empty()) return {};
    const std::vector<std::string> lines = wrap(limit.width);
    float widest = 0;
    for (const auto& line : lines) widest = std::max(widest, textWidth(line));
    const float height = lineHeight() * float(lines.size());
    return {std::min(widest, limit.width), std::min(height, limit.height)};
}

void Label::sizeToFit() {
    // The limit is too large to wrap ordinary text, so only "\n" breaks lines here.
    const Size size = textSize({1e6f, 1e6f});
    Rect f = frame();
    f.width = size.width;
    f.height = size.height;
    setFrame(f);
}

void Label::drawRect(Painter& painter, Point origin) {
    drawTextInRect(painter, {origin.x, origin.y, frame().width, frame().height});
}

void Label::drawTextInRect(Painter& painter, const Rect& rect) {
    if (m_text.empty()) return;
    const std::vector<std::string> lines = wrap(rect.width);
    const float step = lineHeight();
    // Centres the block: two lines of 15 in a height of 40 start 5 below the top. A block taller
    // than rect starts above it.
    float y = rect.y + (rect.height - step * float(lines.size())) / 2;
    for (const auto& line : lines) {
        const float w = textWidth(line);
        float x = rect.x;
        if (m_alignment == AlignCenter) x += (rect.width - w) / 2;
        if (m_alignment == AlignRight) x += rect.width - w;
        painter.drawText(m_font, m_size, m_color, line, x, y);
        y += step;
    }
}

}  // namespace qcs::ui
