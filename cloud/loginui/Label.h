#pragma once

#include <string>
#include <vector>

#include "cloud/loginui/View.h"

namespace qcs::ui {

// Text in one font: alignment, a colour, a number of lines (0: as many as
// needed) and word wrapping; measured and drawn with the engine's system
// fonts. The text block is centred vertically in the text rectangle, as the
// platform's labels do.
class Label : public View {
public:
    enum Alignment { AlignLeft, AlignCenter, AlignRight };
    enum LineBreak { WordWrap, Clip };

    Label();
    explicit Label(const Rect& frame);

    const std::string& text() const { return m_text; }
    void setText(const std::string& text) { m_text = text; }
    const std::string& fontName() const { return m_font; }
    int fontSize() const { return m_size; }
    void setFont(const std::string& name, int size);
    uint32_t textColor() const { return m_color; }
    void setTextColor(uint32_t argb) { m_color = argb; }
    Alignment alignment() const { return m_alignment; }
    void setAlignment(Alignment alignment) { m_alignment = alignment; }
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines) { m_lines = lines < 0 ? 0 : lines; }
    LineBreak lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(LineBreak mode) { m_lineBreak = mode; }

    // The lines the text takes within width (word wrap breaks at spaces, a
    // word wider than the width stands alone; "\n" always breaks), at most
    // numberOfLines of them.
    std::vector<std::string> wrap(float width) const;
    // The size of the text within limit: the widest line and the lines'
    // height, neither beyond the limit.
    Size textSize(Size limit) const;
    float lineHeight() const;
    // One line's width in the label's font.
    float textWidth(const std::string& line) const;
    // Frame size made the text's own (one line's width for one line).
    void sizeToFit();

    void drawRect(Painter& painter, Point origin) override;
    // Draws the text into rect (window coordinates).
    virtual void drawTextInRect(Painter& painter, const Rect& rect);

private:
    std::string m_text;
    std::string m_font = "OpenSans";
    int m_size = 17;
    uint32_t m_color = 0xFF000000u;
    Alignment m_alignment = AlignLeft;
    int m_lines = 1;
    LineBreak m_lineBreak = WordWrap;
};

}  // namespace qcs::ui
