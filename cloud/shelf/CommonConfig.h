#pragma once

#include <cstdint>
#include <string>

#include "engine/gr/Color.h"

namespace quilmshelf {

// The catalog's "common" block: the look and the motion of the panel.
struct CommonConfig {
    int32_t iconsPerRow = 0;
    float rowSpacing = 0;
    int32_t iconsPerColumn = 0;
    float transitionExpandTime = 0;    // seconds
    float transitionCollapseTime = 0;  // seconds
    gr::Color backgroundDimmingColor = gr::Color(1, 1, 1, 1);
    float backgroundHeightFactor = 0;          // panel height / screen height
    float backgroundTopBottomMarginRatio = 0;  // free space above / below
    std::string background;
    std::string decorationBase;
    std::string handle;
    std::string overlayNotificationBubble;
    std::string overlayDownloadIcon;
    std::string overlayUpdateIcon;
    std::string overlayNotificationFont;
    std::string pageDot;
    std::string pageDotSelected;
    float pageDotSpacing = 0;      // in page-dot widths
    float pageSpringStrength = 0;  // per second
    float firstLastPageDrag = 0;   // factor beyond the first and last page
};

}  // namespace quilmshelf
