#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// Reads the user defaults (UserDefaults): the values of the app's settings
// such as "notifications", "gamenotifications", "notificationsSound" and
// "locale". Every read first takes in what changed since. Main thread.
class AppSettings : public lang::Object {
public:
    class AppSettingsImpl : public lang::Object {};

    AppSettings();
    ~AppSettings() override;

    // A value of any kind is stored under key.
    bool hasKey(const std::string& key);
    bool hasString(const std::string& key);
    // The boolean reading: true, a non-zero number, or a text starting
    // (after blanks) with Y, y, T, t or a non-zero digit; false when absent.
    bool getBool(const std::string& key);
    // The stored text; a number as its text ("1", "0.5"), a boolean as "1"
    // or "0", anything else "".
    std::string getString(const std::string& key);

private:
    lang::Ptr<AppSettingsImpl> impl;
};

}  // namespace pf
