/*
 * Stores settings as text; the static setters fill the map that instances read, and booleans are
 * interpreted when read.
 */
#include "pemberlock/core/standin/AppSettings.h"

namespace standin {

std::map<std::string, std::string>& AppSettings::values() {
    static std::map<std::string, std::string> all;
    return all;
}

bool AppSettings::hasKey(const std::string& key) const {
    return values().count(key) != 0;
}

// Values are all text, so any key that is present counts as a string.
bool AppSettings::hasString(const std::string& key) const {
    return hasKey(key);
}

bool AppSettings::getBool(const std::string& key) const {
    auto it = values().find(key);
    if (it == values().end()) return false;
    // The match is exact: "True" reads as false.
    return it->second == "true" || it->second == "yes" || it->second == "1";
}

std::string AppSettings::getString(const std::string& key) const {
    auto it = values().find(key);
    return it == values().end() ? std::string() : it->second;
}

void AppSettings::setValue(const std::string& key, const std::string& value) {
    values()[key] = value;
}

void AppSettings::clearAll() {
    values().clear();
}

}  // namespace standin
