#pragma once

#include <string>

namespace lang {

// Conversions between UTF-8 byte strings and 16-bit (UTF-16 in the
// processor's byte order) and 32-bit (one code point per unit) strings.
// A malformed or unencodable unit is skipped, never replaced.

// Lone high surrogates are dropped.
std::string toUTF8(const std::u16string& text);
// Code points above 0x1FFFFF are left out.
std::string toUTF8(const std::u32string& text);
// Undecodable bytes are skipped one by one; code points above 0x10FFFF are left out.
std::u16string toUTF16(const std::string& text);
// Undecodable bytes are skipped one by one.
std::u32string toUTF32(const std::string& text);

}  // namespace lang
