#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lang {

// Number to text, always with a decimal point whatever LC_NUMERIC says.
// "%d" of the integer.
std::string toString(std::int32_t value);
// "%f" of the float: six decimals, no exponent.
std::string toString(float value);

// Copies in which only the ASCII letters change case; every other byte
// (UTF-8 sequences included) stays.
std::string toLowerCase(const std::string& text);
std::string toUpperCase(const std::string& text);

// A copy without leading and trailing blanks, line feeds, tabs and carriage
// returns.
std::string trim(const std::string& text);

// The parts between non-overlapping occurrences of separator, searched from
// the left; always one part more than there are occurrences (an empty text
// gives one empty part). Throws lang::Exception for an empty separator.
std::vector<std::string> split(const std::string& text, const std::string& separator);

}  // namespace lang
