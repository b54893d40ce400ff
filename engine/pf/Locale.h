#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// The user's preferred languages as locale codes "ll_RR" (pt_BR, zh_CN ...),
// in the platform's order of preference.
class Locale : public lang::Object {
public:
    class LocaleImpl : public lang::Object {
    public:
        std::vector<std::string> getPreferedLanguages();
    };

    Locale();
    ~Locale() override;

    std::vector<std::string> getPreferedLanguages();

    // One platform code as a locale code: "pt" becomes "pt_BR", another
    // two-character code "xx" becomes "xx_XX"; longer (and shorter) codes
    // get "_" for "-", then "zh_Hans" becomes "zh_CN" and "zh_Hant" "zh_TW".
    static std::string mapLanguageCode(const std::string& code);

private:
    lang::Ptr<LocaleImpl> impl;
};

}  // namespace pf
