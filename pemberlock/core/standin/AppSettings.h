#pragma once

#include <map>
#include <string>

namespace standin {

// The user's settings of the game ("notifications", "gamenotifications",
// "notificationsSound", "locale") until the platform's settings service is
// built: one process-wide set of values, empty at start, that tests fill.
class AppSettings {
public:
    bool hasKey(const std::string& key) const;
    bool hasString(const std::string& key) const;
    // False for a missing key or a text that is not "true", "yes" or "1".
    bool getBool(const std::string& key) const;
    std::string getString(const std::string& key) const;

    static void setValue(const std::string& key, const std::string& value);
    static void setBool(const std::string& key, bool value) { setValue(key, value ? "true" : "false"); }
    static void clearAll();

private:
    static std::map<std::string, std::string>& values();
};

}  // namespace standin
