/*
 * Measures a label's text against its frame and lowers the font size one point at a time until it
 * fits, so text, font and frame must be set first.
 */
#include "cloud/loginui/SFit.h"

#include "cloud/loginui/Label.h"

namespace qcs {

bool SFit::fits(const ui::Label& label) {
    const ui::Rect f = label.frame();
    // For a single line the height is not looked at.
    if (label.numberOfLines() == 1) return label.textWidth(label.text()) <= f.width;
    // Wrapped without a limit of lines: the text must not be cut.
    ui::Label probe;
    probe.setText(label.text());
    probe.setFont(label.fontName(), label.fontSize());
    probe.setNumberOfLines(0);
    const auto lines = probe.wrap(f.width);
    if (label.numberOfLines() > 0 && int(lines.size()) > label.numberOfLines()) return false;
    for (const auto& line : lines)
        if (probe.textWidth(line) > f.width) return false;
    return float(lines.size()) * probe.lineHeight() <= f.height;
}

void SFit::shrinkToFit(ui::Label& label) {
    // A label that reaches MINIMUM_SIZE may still not fit; one already at or below it is left
    // alone.
    int size = label.fontSize();
    while (size > MINIMUM_SIZE && !fits(label)) label.setFont(label.fontName(), --size);
}

}  // namespace qcs
