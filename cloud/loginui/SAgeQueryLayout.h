#pragma once

#include <string>

namespace qcs {

// The age gate's layout numbers, in points for phones. The first age gate
// made in the process scales every one of them by 1.5 (truncated) on a
// tablet; they stay so for the process. Main thread only.
struct SAgeQueryLayout {
    int genderButtonTitleInset = 8;
    int genderButtonContentInset = 10;
    int fontSize = 12;
    int genderRowHeight = 22;
    int genderRowSpacing = 10;
    int dateButtonTitleInset = 20;
    int doneFontSize = 18;
    int closeButtonSize = 30;
    int titleTop = 114;
    int titleHeight = 34;
    int dateButtonGap = 6;
    int gapBelowDateButtons = 8;
    int gapAboveDone = 10;
    int gapAboveTerms = 10;
    int gapAbovePrivacy = 6;
    int closeButtonMargin = 6;
    // The wheels' row height and number of rows shown (the platform's
    // wheels have their own; these fit the font).
    int pickerRowHeight = 28;
    int pickerVisibleRows = 5;

    // "halverndata/images/agequery/" + name: where the gate's images are.
    static std::string imagePath(const std::string& name);

    // The numbers in use (phone values until scaleOnce has run).
    static const SAgeQueryLayout& current();
    // Scales for the device of ui::Screen::current(), the first time only.
    static void scaleOnce();
    // Back to the phone values, unscaled (tests).
    static void resetForTests();
};

}  // namespace qcs
