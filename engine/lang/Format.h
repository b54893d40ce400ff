#pragma once

#include <cstddef>
#include <string>

#include "engine/lang/Formattable.h"

namespace lang {

// A message pattern with numbered placeholders ("{0}", "{1,x}", "{0,0.00}")
// and up to ten argument values. The text is made on demand by format(), so
// an exception keeps both its pattern and its values.
class Format {
public:
    static constexpr int MAX_ARGUMENTS = 10;

    Format() = default;
    Format(std::string pattern) : m_pattern(std::move(pattern)) {}
    Format(const char* pattern) : m_pattern(pattern ? pattern : "") {}
    Format(std::string pattern, Formattable a0);
    Format(std::string pattern, Formattable a0, Formattable a1);
    Format(std::string pattern, Formattable a0, Formattable a1, Formattable a2);
    Format(std::string pattern, Formattable a0, Formattable a1, Formattable a2, Formattable a3);

    const std::string& getPattern() const { return m_pattern; }
    int getArgumentCount() const { return m_count; }
    // Slot index (0 to 9); slots at or above the count are empty.
    const Formattable& getArgument(int index) const { return m_args[index]; }

    // The formatted text. Throws lang::FormatException for a malformed pattern.
    std::string format() const;

    // Writes as much of the text as fits in size characters, always
    // terminated when size is at least 1. Returns the number of characters
    // needed including the terminator; a result above size means the text
    // did not fit (the count then covers at least size + 1, not
    // necessarily the whole text). Throws lang::FormatException.
    std::size_t formatTo(char* buffer, std::size_t size) const;

private:
    std::string m_pattern;
    int m_count = 0;
    Formattable m_args[MAX_ARGUMENTS];
};

}  // namespace lang
