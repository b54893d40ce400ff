/*
 * Answers questions about the device from the platform layer, the build settings and the kernel's
 * routing table. The advertising identifier passes two gates, the player's consent and a check
 * that the platform's answer is a real identifier. Consent is an atomic flag, while the user-agent
 * header line is a string and so has a mutex.
 */
#include "cloud/ads/DeviceQueries.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "cloud/core/PlatformQueries.h"
#include "engine/Settings.h"
#include "engine/pf/DeviceInfo.h"
#include "engine/pf/DevicePlatform.h"

namespace qcs::ads {

namespace {

// Starts false, so no identifier is given out before the game reports consent.
std::atomic<bool> trackingConsent{false};

std::mutex userAgentMutex;
std::string userAgentHeader;

// A platform answer that stands for no identifier.
bool isIdentifier(const std::string& id) {
    return !id.empty() && id != pf::DevicePlatform::UNAVAILABLE;
}

}  // namespace

bool isAdvertisingTrackingEnabled() {
    // Consent is tested first; without it the platform is not asked for the identifier.
    return trackingConsent.load() && isIdentifier(pf::DevicePlatform::get()->getAdvertisingIdentifier());
}

void setAdvertisingTrackingEnabled(bool enabled) {
    trackingConsent.store(enabled);
}

std::string getAdvertisingIdentifier() {
    if (!trackingConsent.load()) return "";
    std::string id = pf::DevicePlatform::get()->getAdvertisingIdentifier();
    return isIdentifier(id) ? id : "";
}

std::string getBundleIdentifier() {
    return settings::kBundleIdentifier;
}

std::string getUserAgent() {
    return std::string("Mozilla/5.0 (X11; Linux) Tessel/") + settings::kVersion;
}

std::string networkTypeFromRoutes(const std::string& routes) {
    // Columns: Iface Destination Gateway Flags ...; the default route has the
    // destination 00000000. Mobile links are named wwan*, ppp* or rmnet*.
    std::istringstream in(routes);
    std::string line;
    // A text without the table's heading line is not a routing table, so the type stays unknown.
    if (!std::getline(in, line) || line.rfind("Iface", 0) != 0) return "";
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination;
        // Blank or one-field lines are skipped.
        if (!(fields >> iface >> destination)) continue;
        if (destination != "00000000") continue;
        for (const char* mobile : {"wwan", "ppp", "rmnet"})
            if (startsWith(iface, mobile)) return "cellular";
        // The first default route decides. "eth0 00000000" gives "wifi" even when a "wwan0
        // 00000000" line follows; in the other order the answer is "cellular".
        return "wifi";
    }
    return "wifi";
}

std::string getNetworkType() {
    std::ifstream in("/proc/net/route");
    if (!in) return "";
    // The table is small; a bound keeps a strange file from filling memory.
    std::vector<char> buffer(64 * 1024);
    // A table shorter than the buffer ends the read early and sets the stream's fail state, which
    // is expected; gcount() below tells how many bytes are real.
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    return networkTypeFromRoutes(std::string(buffer.data(), static_cast<size_t>(in.gcount())));
}

int32_t getScreenWidthPixels() {
    return qcs::getScreenWidthPixels();
}

int32_t getScreenHeightPixels() {
    return qcs::getScreenHeightPixels();
}

int32_t getDPI() {
    return pf::DeviceInfo::getDPI();
}

float getDisplayScale() {
    // 0.00625 is 1/160, so 320 gives 2.0.
    return static_cast<float>(getDPI()) * 0.00625f;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string getUserAgentHeader() {
    std::lock_guard<std::mutex> lock(userAgentMutex);
    return userAgentHeader;
}

void fillUserAgentHeader() {
    std::lock_guard<std::mutex> lock(userAgentMutex);
    // Later calls find the line filled and leave it unchanged.
    if (userAgentHeader.empty()) userAgentHeader = std::string(USER_AGENT_PREFIX) + getUserAgent();
}

}  // namespace qcs::ads
