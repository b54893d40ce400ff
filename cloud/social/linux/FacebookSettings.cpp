/*
 * Lays the usable members of a JSON file over the default settings. Each member is checked by
 * itself, so a bad one keeps its default while the others still apply, and a read that fails
 * yields plain defaults.
 */
#include "cloud/social/linux/FacebookSettings.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "cloud/social/SocialLog.h"
#include "engine/pf/PrivateJSONFile.h"

namespace social {

namespace {

const char* const TAG = "FacebookPackage";

bool isAppId(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

}  // namespace

FacebookSettings FacebookSettings::load() {
    FacebookSettings settings;
    util::JSON file;
    try {
        file = pf::PrivateJSONFile(FILE_NAME, TAG).load();
    } catch (const std::exception& e) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "The Facebook settings could not be read: %s", e.what());
        return settings;
    }
    if (!file.isObject()) return settings;
    if (file.hasString("FacebookAppID")) {
        const std::string& id = file.getString("FacebookAppID");
        if (isAppId(id))
            settings.appId = id;
        else
            SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "FacebookAppID must be letters and digits only; ignored");
    }
    if (file.hasString("graphBase")) {
        std::string base = file.getString("graphBase");
        while (!base.empty() && base.back() == '/') base.pop_back();
        settings.graphBase = base;
    }
    if (file.hasNumber("timeoutMs")) {
        const double ms = file.getDouble("timeoutMs");
        // NaN would pass through the clamp and its conversion to int is undefined, so non-finite
        // values keep the default. Clamping as a double keeps the cast in range: 0 becomes 1 and
        // 1e9 becomes 300000.
        if (std::isfinite(ms)) settings.timeoutMs = static_cast<int>(std::clamp(ms, 1.0, 300000.0));
    }
    return settings;
}

}  // namespace social
