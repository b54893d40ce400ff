/*
 * Answers questions about the device by asking the platform layer at each call; nothing is kept
 * here between calls. The two size functions share screenPixels, which takes the host's size in
 * points, puts the longer side first in landscape and scales the result.
 */
#include "cloud/core/PlatformQueries.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/framework/linux/Host.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/MotionSource.h"
#include "engine/pf/RemoteNotifications.h"

namespace qcs {

namespace {

// The leading number of a version text, as the platform reads a text as a
// float: blanks, a sign, digits and one fraction; 0 when there is none.
float leadingNumber(const std::string& text) {
    // from_chars skips no blanks and takes a minus sign but no plus, so both are stepped over
    // here.
    size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos) return 0.0f;
    if (text[start] == '+') ++start;
    float value = 0.0f;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0f;
}

struct Pixels {
    int width = 0;
    int height = 0;
};

Pixels screenPixels() {
    Pixels points;
    if (framework::Host* host = framework::Host::getCurrent()) host->getPortraitScreenSize(points.width, points.height);
    const int orientation = pf::MotionSource::get()->interfaceOrientation();
    if (orientation == 3 || orientation == 4) {
        // Taken before either side changes, as the next line overwrites the height: 320 by 480
        // becomes 480 by 320. In other orientations the host's sizes stay as they are.
        const int longer = std::max(points.width, points.height);
        points.height = std::min(points.width, points.height);
        points.width = longer;
    }
    const double scale = pf::DevicePlatform::get()->getScreenScale();
    // Adding 0.5 before the floor rounds to the nearest pixel: 333 points at scale 1.5 are 499.5,
    // which gives 500.
    return {int(std::floor(scale * points.width + 0.5)), int(std::floor(scale * points.height + 0.5))};
}

}  // namespace

bool isIOSVersionBelow6() {
    lang::Ptr<pf::DevicePlatform> platform = pf::DevicePlatform::get();
    if (platform->getOSName() != "iOS") return false;
    return leadingNumber(platform->getOSVersion()) < 6.0f;
}

int getScreenWidthPixels() {
    return screenPixels().width;
}

int getScreenHeightPixels() {
    return screenPixels().height;
}

std::string remoteNotificationPayload() {
    return pf::RemoteNotifications::launchPayload();
}

bool hasRemoteNotificationOption() {
    return !remoteNotificationPayload().empty();
}

}  // namespace qcs
