#pragma once

#include <string>

#include "cloud/loginui/UIRect.h"

namespace social {

// The sharing dialog's numbers, in points: the phone's, doubled on a tablet
// (ui::Screen's idiom), read afresh at every call.
class SharingViewLayout {
public:
    // 2 on a tablet, 1 otherwise.
    static float multiplier();
    static qcs::ui::Rect imageViewFrame();
    static float titleInsetTop();
    static float titleHeight();
    static float rightPanelInsetLeft();
    static float rightPanelInsetBottom();
    static float textViewInsetTop();
    static float textViewHeight();
    // 12, or 22 on a tablet.
    static int textViewFontSize();
    static float pencilInset();
    static float shareToLabelHeight();
    static float serviceButtonHeight();
    static float serviceButtonInsetTop();
    static float serviceButtonInsetRight();
    static float shareToOtherFontSize();
    static float shareToOtherInsetTop();
    static float errorViewHeight();

    // The dialog's texts' font: the game's own text font when it is
    // installed, else the desktop's standard sans face.
    static std::string fontName();
};

}  // namespace social
