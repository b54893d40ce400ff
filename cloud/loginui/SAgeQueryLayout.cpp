/*
 * Keeps one process-wide set of layout numbers, handed out by const reference, so a reference
 * taken before scaleOnce shows the scaled values afterwards.
 */
#include "cloud/loginui/SAgeQueryLayout.h"

#include "cloud/loginui/Screen.h"

namespace qcs {

namespace {
SAgeQueryLayout g_layout;
bool g_scaled = false;

int scaled(int value) { return static_cast<int>(value * 1.5); }
}  // namespace

std::string SAgeQueryLayout::imagePath(const std::string& name) { return "halverndata/images/agequery/" + name; }

const SAgeQueryLayout& SAgeQueryLayout::current() { return g_layout; }

void SAgeQueryLayout::scaleOnce() {
    if (g_scaled) return;
    // Set before the device check, so a phone's answer is final too and a second call can't scale
    // again (12 to 18 to 27).
    g_scaled = true;
    if (!ui::Screen::current().isTablet()) return;
    SAgeQueryLayout& l = g_layout;
    // pickerVisibleRows is a count, not a length, and stays as it is.
    for (int* v : {&l.genderButtonTitleInset, &l.genderButtonContentInset, &l.fontSize, &l.genderRowHeight,
                   &l.genderRowSpacing, &l.dateButtonTitleInset, &l.doneFontSize, &l.closeButtonSize, &l.titleTop,
                   &l.titleHeight, &l.dateButtonGap, &l.gapBelowDateButtons, &l.gapAboveDone, &l.gapAboveTerms,
                   &l.gapAbovePrivacy, &l.closeButtonMargin, &l.pickerRowHeight})
        *v = scaled(*v);
}

void SAgeQueryLayout::resetForTests() {
    g_layout = SAgeQueryLayout();
    g_scaled = false;
}

}  // namespace qcs
