#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/pf/LocaleSource.h"

namespace pf {

// The user's preferred locales as SDL reads them from the environment
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), each as "ll" or "ll-RR". The C and
// POSIX locales name no language and are left out, and so is anything that
// is not a language tag (encodings and modifiers are cut off).
class SDLLocaleSource : public LocaleSource {
public:
    std::vector<std::string> getPreferredLanguageCodes() override;

    // The codes of SDL's list (terminated by a null language).
    static std::vector<std::string> codesOf(const SDL_Locale* locales);
};

}  // namespace pf
