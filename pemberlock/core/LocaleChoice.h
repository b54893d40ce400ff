#pragma once

#include <string>
#include <vector>

// The choice of the game's text language.
class LocaleChoice {
public:
    // The user's setting "locale" when it holds a text other than "auto",
    // else the platform's preferred languages as locale codes, in order.
    static std::vector<std::string> candidates();
    // The first candidate that is available, where a candidate starting with
    // "ja" stands for "ja_JP"; "en_EN" when none is.
    static std::string choose(const std::vector<std::string>& candidates, const std::vector<std::string>& available);

    static constexpr const char* FALLBACK = "en_EN";
};
