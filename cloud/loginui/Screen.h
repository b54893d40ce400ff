#pragma once

#include <string>
#include <vector>

namespace qcs::ui {

// What the views know of the device: its class, the screen's size in points
// and the orientations the application supports (the names of the
// platform's list, "UIInterfaceOrientationPortrait" ...). One for the
// process, set by the host (or a test) before views are made.
struct Screen {
    enum Idiom { Phone, Tablet };

    Idiom idiom = Phone;
    float width = 480;   // the screen's bounds as the platform reports them
    float height = 320;
    std::vector<std::string> supportedOrientations{"UIInterfaceOrientationLandscapeLeft",
                                                   "UIInterfaceOrientationLandscapeRight"};

    bool isTablet() const { return idiom == Tablet; }
    float longerSide() const { return width > height ? width : height; }
    float shorterSide() const { return width > height ? height : width; }

    static const Screen& current();
    static void set(const Screen& screen);
};

}  // namespace qcs::ui
