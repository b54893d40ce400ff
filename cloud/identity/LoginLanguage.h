#pragma once

#include <functional>
#include <string>

namespace qcs {

// The language the account providers send as "locale": the login
// interface's language as a locale code ("pt_BR", "zh_CN" ...). The login
// interface installs its source; until it does, the device's first
// preferred language (pf::Locale), "" when the device names none.
std::string loginLanguage();
// Replaces the source; an empty function restores the device's. Any thread.
void setLoginLanguageSource(std::function<std::string()> source);

}  // namespace qcs
