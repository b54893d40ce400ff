#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Breaks a text into lines that fit a width, for the scripts' own text
// layout. Breaks fall at line feeds, spaces, zero-width spaces and after
// hyphens; a word wider than the width is cut to its longest prefix that
// fits, and every line takes at least one character, so a width narrower
// than any character still ends.
class TextClipper {
public:
    // The width in whole pixels of count code points from start.
    using Measure = std::function<int(int start, int count)>;

    struct Result {
        std::vector<std::u32string> lines;
        int widestLine = 0;
    };

    // width must be above 0.
    static Result clip(const std::u32string& text, float width, const Measure& measure);
};
