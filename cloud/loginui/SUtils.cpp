/*
 * Layout and naming helpers that the login views share. The choices rest on the current Screen, so
 * it must be set before a view is named or centred.
 */
#include "cloud/loginui/SUtils.h"

#include <algorithm>

#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/Screen.h"
#include "cloud/loginui/View.h"

namespace qcs {

bool SUtils::isPortraitOrientation() {
    // Asks what the application supports, not how the device is held: one portrait entry is
    // enough, even beside landscape ones.
    const auto& list = ui::Screen::current().supportedOrientations;
    for (const auto& o : list)
        if (o == "UIInterfaceOrientationPortrait" || o == "UIInterfaceOrientationPortraitUpsideDown") return true;
    return false;
}

void SUtils::centerFrameInView(ui::View& view) {
    const ui::Screen& screen = ui::Screen::current();
    // Sides by length, so that it does not matter which way round width and height are reported.
    const float L = screen.longerSide(), S = screen.shorterSide();
    ui::Rect f = view.frame();
    if (isPortraitOrientation()) {
        if (screen.isTablet()) f.x = (S - f.width) / 2;
        f.y = (L - f.height) / 2;
    } else if (!screen.isTablet()) {
        // With a longer side of 480 and a view 300 wide, x becomes 90.
        f.x = (L - f.width) / 2;
    }
    view.setFrame(f.integral());
}

std::string SUtils::pathToImage() { return "halverndata/images/identity/"; }

std::vector<std::string> SUtils::monthArray() {
    static const char* const MONTHS[][2] = {
        {"quilm_id_month_jan", "Jan"}, {"quilm_id_month_feb", "Feb"}, {"quilm_id_month_mar", "Mar"},
        {"quilm_id_month_apr", "Apr"}, {"quilm_id_month_may", "May"}, {"quilm_id_month_jun", "Jun"},
        {"quilm_id_month_jul", "Jul"}, {"quilm_id_month_aug", "Aug"}, {"quilm_id_month_sep", "Sep"},
        {"quilm_id_month_oct", "Oct"}, {"quilm_id_month_nov", "Nov"}, {"quilm_id_month_dec", "Dec"},
    };
    std::vector<std::string> names;
    for (const auto& m : MONTHS) names.push_back(localizedString(m[0], m[1]));
    return names;
}

std::string SUtils::interfaceFileName(const std::string& className) {
    // Tablets use the plain class name in either orientation.
    const bool phone = !ui::Screen::current().isTablet();
    return isPortraitOrientation() && phone ? className + "_portrait" : className;
}

}  // namespace qcs
