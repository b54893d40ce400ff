#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace qcs::ads {

// A whole base-10 integer of an ad description: leading blanks and one sign
// allowed, nothing after the digits. Anything else (an empty text, "3x", a
// value outside 32 bits) gives 0.
int32_t toInt(const std::string& text);
// toInt of description[key]; fallback when the key is missing.
int32_t toInt(const std::map<std::string, std::string>& description, const std::string& key, int32_t fallback = 0);
// description[key], "" when the key is missing.
std::string textOf(const std::map<std::string, std::string>& description, const std::string& key);

}  // namespace qcs::ads
