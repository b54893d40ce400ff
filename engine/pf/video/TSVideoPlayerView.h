#pragma once

#include <string>

namespace pf {

// The model of the movie player's views, in points: the dark underlay with
// its spinner and close button, and the movie's own view inside it. Touches
// that reach the underlay go no further. Nothing draws it yet; tests read
// it, and a drawing layer would.
struct TSVideoPlayerView {
    struct Frame {
        float x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Frame&) const = default;
    };
    struct Color {
        float red = 0, green = 0.1f, blue = 0, alpha = 1;
    };

    Frame frame;
    Color background;
    float alpha = 1;
    bool inWindow = false;      // in the root view of the window
    int frontCount = 0;         // times brought to the front
    bool wantsFullScreenLayout = false;

    bool spinnerAnimating = false;
    float spinnerCenterX = 0, spinnerCenterY = 0;

    Frame closeButtonFrame;
    std::string closeButtonTitle;  // "x" without images
    float closeButtonFontSize = 0;
    std::string closeButtonImage;
    std::string closeButtonPressedImage;

    bool movieViewInUnderlay = false;  // the movie's view lies above spinner and button
    Frame movieViewFrame;

    bool statusBarHidden = false;
    int statusBarStyle = 0;
};

}  // namespace pf
