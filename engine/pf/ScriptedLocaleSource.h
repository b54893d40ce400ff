#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/pf/LocaleSource.h"

namespace pf {

// Answers the list a test gave.
class ScriptedLocaleSource : public LocaleSource {
public:
    explicit ScriptedLocaleSource(std::vector<std::string> codes) : codes(std::move(codes)) {}
    std::vector<std::string> getPreferredLanguageCodes() override { return codes; }
    std::vector<std::string> codes;
};

}  // namespace pf
