/*
 * Shifts a label's text down by an inset: on a phone, y 0 and height 40 become y 10 and height 30.
 */
#include "cloud/loginui/SLabel.h"

#include "cloud/loginui/Screen.h"

namespace qcs {

float SLabel::topInset() { return ui::Screen::current().isTablet() ? 15.0f : 10.0f; }

ui::Rect SLabel::textRect(const ui::Rect& rect) {
    const float inset = topInset();
    return {rect.x, rect.y + inset, rect.width, rect.height - inset};
}

void SLabel::drawTextInRect(ui::Painter& painter, const ui::Rect& rect) {
    ui::Label::drawTextInRect(painter, textRect(rect));
}

}  // namespace qcs
