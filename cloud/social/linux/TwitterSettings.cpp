/*
 * Reads the service addresses and the time-out from an app-data JSON file, taking each member on
 * its own, so one of the wrong kind keeps its default while the others still count.
 */
#include "cloud/social/linux/TwitterSettings.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "cloud/social/SocialLog.h"
#include "engine/pf/PrivateJSONFile.h"

namespace social {

namespace {

const char* const TAG = "TwitterService";

std::string base(const util::JSON& file, const char* key) {
    if (!file.hasString(key)) return std::string();
    std::string text = file.getString(key);
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

TwitterSettings TwitterSettings::load() {
    TwitterSettings settings;
    util::JSON file;
    try {
        file = pf::PrivateJSONFile(FILE_NAME, TAG).load();
    } catch (const std::exception& e) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "The Twitter settings could not be read: %s", e.what());
        return settings;
    }
    if (!file.isObject()) return settings;
    settings.twitterBase = base(file, "twitterBase");
    settings.weiboBase = base(file, "weiboBase");
    if (file.hasNumber("timeoutMs")) {
        const double ms = file.getDouble("timeoutMs");
        // Clamped before the cast, since converting a double beyond int's range is undefined: 0.5
        // gives 1 and 1e9 gives 300000. NaN and infinities keep the default.
        if (std::isfinite(ms)) settings.timeoutMs = static_cast<int>(std::clamp(ms, 1.0, 300000.0));
    }
    return settings;
}

}  // namespace social
