#pragma once

#include <string>
#include <vector>

namespace qcs {

namespace ui {
class View;
}

// Class operations shared by the login views.
class SUtils {
public:
    // The application supports a portrait orientation (either way up).
    static bool isPortraitOrientation();
    // Centres the view on the screen: portrait on a phone moves only y,
    // portrait on a tablet both, landscape on a phone only x, landscape on a
    // tablet nothing; the frame is then rounded to whole points.
    static void centerFrameInView(ui::View& view);
    static std::string pathToImage();
    // The twelve short month names in the login interface's language.
    static std::vector<std::string> monthArray();
    // The layout file of a login view class: "<class>_portrait" for a
    // portrait application on a phone, the class name otherwise.
    static std::string interfaceFileName(const std::string& className);
};

}  // namespace qcs
