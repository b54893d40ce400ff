/*
 * Turns SDL's locale list into language codes in the same order, skipping entries that name no
 * language; the list is freed once the codes are copied out.
 */
#include "engine/pf/linux/SDLLocaleSource.h"

#include <cctype>

#include "engine/lang/String.h"

namespace pf {

namespace {

// The part before any encoding (".UTF-8") or modifier ("@euro").
std::string cut(const char* text) {
    std::string s = text ? text : "";
    size_t end = s.find_first_of(".@");
    return end == std::string::npos ? s : s.substr(0, end);
}

// Letters and digits only, 1 to 8 of them.
bool isSubtag(const std::string& s) {
    if (s.empty() || s.size() > 8) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

std::vector<std::string> SDLLocaleSource::codesOf(const SDL_Locale* locales) {
    std::vector<std::string> codes;
    for (const SDL_Locale* l = locales; l && l->language; ++l) {
        std::string language = cut(l->language);
        std::string upper = lang::toUpperCase(language);
        if (upper == "C" || upper == "POSIX" || !isSubtag(language)) continue;
        std::string code = language;
        std::string country = cut(l->country);
        // A missing or malformed country leaves the bare language: "pt" with "BR.UTF-8" gives
        // "pt-BR", with a null country just "pt".
        if (isSubtag(country)) code += "-" + country;
        codes.push_back(code);
    }
    return codes;
}

std::vector<std::string> SDLLocaleSource::getPreferredLanguageCodes() {
    SDL_Locale* locales = SDL_GetPreferredLocales();
    // When SDL returns null the loop does not run and the result is empty; SDL_free accepts null
    // too.
    std::vector<std::string> codes = codesOf(locales);
    SDL_free(locales);
    return codes;
}

}  // namespace pf
