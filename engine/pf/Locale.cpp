/*
 * Fetches the platform's language codes afresh on each call and maps them one by one, keeping
 * their order and any duplicates.
 */
#include "engine/pf/Locale.h"

#include <algorithm>

#include "engine/lang/String.h"
#include "engine/pf/LocaleSource.h"

namespace pf {

std::string Locale::mapLanguageCode(const std::string& code) {
    if (code.size() == 2) {
        // Case matters here: "PT" misses this line and becomes "pt_PT".
        if (code == "pt") return "pt_BR";
        return lang::toLowerCase(code) + "_" + lang::toUpperCase(code);
    }
    std::string mapped = code;
    std::replace(mapped.begin(), mapped.end(), '-', '_');
    // Only the whole code matches: "zh-Hans-CN" becomes "zh_Hans_CN" and is returned like that.
    if (mapped == "zh_Hans") return "zh_CN";
    if (mapped == "zh_Hant") return "zh_TW";
    return mapped;
}

std::vector<std::string> Locale::LocaleImpl::getPreferedLanguages() {
    std::vector<std::string> result;
    for (const std::string& code : LocaleSource::get()->getPreferredLanguageCodes())
        result.push_back(mapLanguageCode(code));
    return result;
}

Locale::Locale() : impl(new LocaleImpl) {}

Locale::~Locale() = default;

std::vector<std::string> Locale::getPreferedLanguages() {
    return impl->getPreferedLanguages();
}

}  // namespace pf
