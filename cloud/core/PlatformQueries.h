#pragma once

#include <string>

namespace qcs {

// One-line questions to the platform.

// Whether the system is the phone system the web cache was made for, in a
// version below 6.0 (its version text read as a number, as "5.1.1" reads
// 5.1). Always false on Linux, so nothing switches the web cache on.
bool isIOSVersionBelow6();

// The main screen (the host's screen) in pixels: its sides in points times
// the screen's scale, rounded; width the longer side in the landscape
// orientations (3 and 4), the shorter one otherwise. 0 without a host.
int getScreenWidthPixels();
int getScreenHeightPixels();

// Whether the game was launched by a remote notification: on Linux, started
// with --remote-payload FILE naming a usable payload.
bool hasRemoteNotificationOption();
// That notification's payload (a JSON object of at most 16 KiB, as the file
// holds it); "" when the game was not launched so or the file is not usable.
std::string remoteNotificationPayload();

}  // namespace qcs
