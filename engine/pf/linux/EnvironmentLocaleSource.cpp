/*
 * Turns locale names from environment variables into language codes in order of preference.
 * getPreferredLanguageCodes hands the process environment to codesOf, which gathers the names and
 * passes each through codeOf. Names that yield no code drop out, so the result can be empty.
 */
#include "engine/pf/linux/EnvironmentLocaleSource.h"

#include <cctype>
#include <cstdlib>

#include "engine/lang/String.h"

namespace pf {

namespace {

// Letters and digits only, 1 to 8 of them.
bool isSubtag(const std::string& s) {
    if (s.empty() || s.size() > 8) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// "ll" or "ll-RR" of a locale name such as "pt_BR.UTF-8" or "sr@latin";
// "" for C, POSIX and what is not a language.
std::string codeOf(const std::string& name) {
    // With "pt_BR.UTF-8" the cut at "." leaves "pt_BR", which becomes "pt-BR". In "zh_Hans_CN" the
    // part after the first "_" is "Hans_CN", which fails isSubtag, so "zh" alone remains.
    std::string s = name.substr(0, name.find_first_of(".@"));
    std::string upper = lang::toUpperCase(s);
    if (upper == "C" || upper == "POSIX") return "";
    const size_t cut = s.find_first_of("_-");
    std::string language = s.substr(0, cut);
    if (!isSubtag(language)) return "";
    if (cut == std::string::npos) return language;
    std::string country = s.substr(cut + 1);
    return isSubtag(country) ? language + "-" + country : language;
}

}  // namespace

std::vector<std::string> EnvironmentLocaleSource::codesOf(
    const std::function<const char*(const char* name)>& variable) {
    auto value = [&](const char* name) {
        const char* v = variable(name);
        return std::string(v ? v : "");
    };
    std::vector<std::string> names = lang::split(value("LANGUAGE"), ":");
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string v = value(name);
        if (v.empty()) continue;
        names.push_back(v);
        break;
    }
    // Nothing is merged: LANGUAGE "de:en" with only LANG set to "de_DE.UTF-8" gives de, en, de-DE.
    std::vector<std::string> codes;
    for (const std::string& name : names) {
        std::string code = codeOf(name);
        if (!code.empty()) codes.push_back(code);
    }
    return codes;
}

std::vector<std::string> EnvironmentLocaleSource::getPreferredLanguageCodes() {
    return codesOf([](const char* name) { return std::getenv(name); });
}

}  // namespace pf
