#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// The platform's list of preferred language codes ("en", "en-GB",
// "zh-Hans" ...), most preferred first.
class LocaleSource : public lang::Object {
public:
    virtual std::vector<std::string> getPreferredLanguageCodes() = 0;

    // The source in use; null restores the desktop one.
    static lang::Ptr<LocaleSource> get();
    static void set(lang::Ptr<LocaleSource> source);
};

}  // namespace pf
