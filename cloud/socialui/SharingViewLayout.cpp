/*
 * Turns the phone's base measures into the current device's by one shared factor, so the card's
 * parts keep their proportions on a tablet. The text view's font size has its own tablet value,
 * and the font's name depends on what is installed.
 */
#include "cloud/socialui/SharingViewLayout.h"

#include "cloud/loginui/Fonts.h"
#include "cloud/loginui/Screen.h"

namespace social {

float SharingViewLayout::multiplier() { return qcs::ui::Screen::current().isTablet() ? 2 : 1; }

// The position scales with the size: a phone gets 90 by 152 at (50, 40), a tablet 180 by 304 at
// (100, 80).
qcs::ui::Rect SharingViewLayout::imageViewFrame() {
    const float m = multiplier();
    return {50 * m, 40 * m, 90 * m, 152 * m};
}

float SharingViewLayout::titleInsetTop() { return 18 * multiplier(); }
float SharingViewLayout::titleHeight() { return 16 * multiplier(); }
float SharingViewLayout::rightPanelInsetLeft() { return 20 * multiplier(); }
float SharingViewLayout::rightPanelInsetBottom() { return 10 * multiplier(); }
float SharingViewLayout::textViewInsetTop() { return 4 * multiplier(); }
float SharingViewLayout::textViewHeight() { return 50 * multiplier(); }
// Not a product of multiplier(), which would make it 24 on a tablet.
int SharingViewLayout::textViewFontSize() { return qcs::ui::Screen::current().isTablet() ? 22 : 12; }
float SharingViewLayout::pencilInset() { return 3 * multiplier(); }
float SharingViewLayout::shareToLabelHeight() { return 12 * multiplier(); }
float SharingViewLayout::serviceButtonHeight() { return 37 * multiplier(); }
float SharingViewLayout::serviceButtonInsetTop() { return 8 * multiplier(); }
float SharingViewLayout::serviceButtonInsetRight() { return 20 * multiplier(); }
float SharingViewLayout::shareToOtherFontSize() { return 12 * multiplier(); }
float SharingViewLayout::shareToOtherInsetTop() { return 6 * multiplier(); }
float SharingViewLayout::errorViewHeight() { return 30 * multiplier(); }

// Availability is asked at size 12 only, whatever size the caller will draw at.
std::string SharingViewLayout::fontName() {
    static const char* const OWN = "PemberlockText";
    return qcs::ui::Fonts::available(OWN, 12) ? OWN : "DejaVuSans";
}

}  // namespace social
