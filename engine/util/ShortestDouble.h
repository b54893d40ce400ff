#pragma once

namespace util {

// Room that writeShortestDouble needs at most.
constexpr int SHORTEST_DOUBLE_CHARS = 32;

// Writes the shortest text that reads back as value, exactly as
// std::to_chars(first, last, value, std::chars_format::general) writes it
// (fixed notation for decimal exponents -4 to 5, scientific otherwise), and
// returns the end. Most values met in practice have a decimal form of up to
// 15 digits; those are found with one multiplication and checked with one
// division, both exact in double arithmetic, which is several times faster
// than the library's general algorithm (the fallback for the rest).
// out must have SHORTEST_DOUBLE_CHARS bytes.
char* writeShortestDouble(char* out, double value);

}  // namespace util
