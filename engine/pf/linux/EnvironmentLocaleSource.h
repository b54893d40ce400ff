#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/pf/LocaleSource.h"

namespace pf {

// The user's preferred languages as the environment names them, in the
// order POSIX and gettext read it: the list in LANGUAGE (separated by ":"),
// then the locale of messages, which is the first set of LC_ALL,
// LC_MESSAGES and LANG (an empty variable counts as not set). Each comes as
// "ll" or "ll-RR". The C and POSIX locales name no language and stand for
// no preference; they are left out, and so is anything that is not a
// language tag (encodings and modifiers are cut off).
class EnvironmentLocaleSource : public LocaleSource {
public:
    std::vector<std::string> getPreferredLanguageCodes() override;

    // The codes an environment gives; variable answers a variable's value
    // (null when not set).
    static std::vector<std::string> codesOf(const std::function<const char*(const char* name)>& variable);
};

}  // namespace pf
