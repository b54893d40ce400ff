/*
 * Defines the slot for the defaults in use, FileUserDefaults being the desktop one, and reads the
 * settings bundle's defaults into a map by key. Reading registers nothing itself; the map takes
 * effect only once passed to registerDefaults.
 */
#include "engine/pf/UserDefaults.h"

#include "engine/io/BundleInputStream.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Streams.h"
#include "engine/lang/Log.h"
#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/FileUserDefaults.h"

namespace pf {

PF_DEFINE_SERVICE_SLOT(UserDefaults, FileUserDefaults)

util::JSON::ObjectType UserDefaults::readSettingsBundleDefaults() {
    util::JSON::ObjectType defaults;
    if (!io::bundleExists(SETTINGS_BUNDLE_FILE)) return defaults;
    util::JSON document;
    try {
        io::BundleInputStream in(SETTINGS_BUNDLE_FILE);
        std::string text = io::readAllText(in);
        document.parse(text);
    } catch (const std::exception& e) {
        // A parse error is logged in fixed words, other errors with their own text.
        lang::log::write("UserDefaults", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "The settings bundle's defaults could not be read: %s",
                         dynamic_cast<const util::JSON::ParseError*>(&e) ? "not JSON" : e.what());
        return defaults;
    }
    if (!document.hasArray("PreferenceSpecifiers")) return defaults;
    for (const util::JSON& entry : document.getArray("PreferenceSpecifiers")) {
        // An unusable entry is skipped alone, so the others still count.
        if (!entry.hasString("Key") || !entry.hasKey("DefaultValue")) continue;
        const std::string& key = entry.getString("Key");
        // When a key repeats, the last entry's value wins.
        defaults[key] = entry.get("DefaultValue");
        lang::log::write("UserDefaults", __FILE__, __func__, __LINE__, lang::log::LEVEL_DEBUG,
                         "registerDefaultsFromSettingsBundle: %s", key.c_str());
    }
    return defaults;
}

}  // namespace pf
