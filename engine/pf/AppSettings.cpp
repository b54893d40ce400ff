/*
 * Reads single settings from the user defaults and converts them to the type asked for. Each query
 * goes through read, which synchronizes first, so two calls in a row may see different values.
 */
#include "engine/pf/AppSettings.h"

#include <cctype>
#include <cstdio>

#include "engine/pf/UserDefaults.h"

namespace pf {

namespace {

std::optional<util::JSON> read(const std::string& key) {
    lang::Ptr<UserDefaults> defaults = UserDefaults::get();
    defaults->synchronize();
    return defaults->value(key);
}

// Skips blanks, one sign and leading zeros, then judges the next character alone. " +007" stops at
// 7 and is true; "0.5" stops at the point and is false, although the number 0.5 reads as true.
bool textAsBool(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace

AppSettings::AppSettings() : impl(new AppSettingsImpl) {
    UserDefaults::get()->synchronize();
}

AppSettings::~AppSettings() = default;

bool AppSettings::hasKey(const std::string& key) {
    std::optional<util::JSON> v = read(key);
    // A stored JSON null counts as no value.
    return v && !v->isNull();
}

bool AppSettings::hasString(const std::string& key) {
    std::optional<util::JSON> v = read(key);
    return v && v->isString();
}

bool AppSettings::getBool(const std::string& key) {
    std::optional<util::JSON> v = read(key);
    if (!v) return false;
    if (v->isBool()) return v->getBool();
    if (v->isNumber()) return v->getDouble() != 0.0;
    if (v->isString()) return textAsBool(v->getString());
    return false;
}

std::string AppSettings::getString(const std::string& key) {
    std::optional<util::JSON> v = read(key);
    if (!v) return "";
    if (v->isString()) return v->getString();
    if (v->isBool()) return v->getBool() ? "1" : "0";
    if (v->isNumber()) {
        char text[32];
        // Fifteen significant digits keep 0.1 as "0.1", where seventeen would expose the binary
        // rounding. The longest result, with sign, point and exponent, fits the buffer.
        std::snprintf(text, sizeof text, "%.15g", v->getDouble());
        return text;
    }
    return "";
}

}  // namespace pf
