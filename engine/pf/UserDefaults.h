#pragma once

#include <optional>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/util/JSON.h"

namespace pf {

// The platform's user defaults: the values the user set, over the defaults
// registered from the settings bundle. Main thread.
class UserDefaults : public lang::Object {
public:
    // Takes in what changed outside the process since the last look.
    virtual void synchronize() = 0;
    // The user's value of key, else its registered default.
    virtual std::optional<util::JSON> value(const std::string& key) = 0;
    // Stores the user's value; throws io::IOException when it cannot be kept.
    virtual void setValue(const std::string& key, const util::JSON& value) = 0;
    // Defaults under the user's values (not stored); replaces earlier ones
    // of the same keys.
    virtual void registerDefaults(const util::JSON::ObjectType& defaults) = 0;

    // The defaults in use; null restores the desktop ones.
    static lang::Ptr<UserDefaults> get();
    static void set(lang::Ptr<UserDefaults> defaults);

    // The settings bundle's defaults: every entry of "PreferenceSpecifiers"
    // in the bundle's "Settings.bundle/Notifications.json" that has a "Key"
    // (text) and a "DefaultValue", by key. A missing file gives none; a bad
    // one is logged and gives none.
    static util::JSON::ObjectType readSettingsBundleDefaults();
    static constexpr const char* SETTINGS_BUNDLE_FILE = "Settings.bundle/Notifications.json";
};

}  // namespace pf
