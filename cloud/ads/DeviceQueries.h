#pragma once

#include <cstdint>
#include <string>

namespace qcs::ads {

// The platform facts the ads describe the device with. Each call asks the
// platform again; only the user-agent header line is kept (see below).

// Whether the player allows advertising tracking: the platform must have an
// advertising identifier and the player must have said yes
// (setAdvertisingTrackingEnabled). False on a machine without an identifier,
// which is every Linux machine.
bool isAdvertisingTrackingEnabled();
// The player's consent to advertising tracking; off until the game says
// otherwise. Any thread.
void setAdvertisingTrackingEnabled(bool enabled);
// The platform's advertising identifier, and only while tracking is
// enabled: "" otherwise, so that no identifier leaves the device against the
// player's choice.
std::string getAdvertisingIdentifier();
// The game's bundle identifier (a setting of the build).
std::string getBundleIdentifier();
// The user agent the game's web pages would present; fixed for the build.
std::string getUserAgent();
// "cellular" when the default route leaves through a mobile interface,
// "wifi" when it does not (also with no default route), "" when the routes
// cannot be read.
std::string getNetworkType();
// The network type a /proc/net/route text describes (as getNetworkType).
std::string networkTypeFromRoutes(const std::string& routes);
// The main screen in pixels: width the longer side in landscape.
int32_t getScreenWidthPixels();
int32_t getScreenHeightPixels();
// 160 times the screen scale.
int32_t getDPI();
// getDPI() / 160.
float getDisplayScale();
// Whether text begins with the bytes of prefix.
bool startsWith(const std::string& text, const std::string& prefix);

// The fixed start of the user-agent header line.
inline constexpr const char* USER_AGENT_PREFIX = "User-Agent: ";
// The process's user-agent header line: "" until the first ad requester
// fills it with USER_AGENT_PREFIX and getUserAgent(), once. Any thread.
std::string getUserAgentHeader();
// Fills the header line when it is still empty (the ad requester's
// constructor calls it).
void fillUserAgentHeader();

}  // namespace qcs::ads
