#include "pemberlock/core/TextClipper.h"

#include <algorithm>

namespace {

constexpr char32_t LINE_FEED = 10;
constexpr char32_t SPACE = 32;
constexpr char32_t HYPHEN = 45;
constexpr char32_t ZERO_WIDTH_SPACE = 8203;

bool isBreak(char32_t c) {
    return c == LINE_FEED || c == SPACE || c == HYPHEN || c == ZERO_WIDTH_SPACE;
}

// One past the word that begins at scan: up to the next break character,
// a hyphen included.
int wordEnd(const std::u32string& text, int scan) {
    const int n = static_cast<int>(text.size());
    for (int i = scan; i < n; ++i)
        if (isBreak(text[i])) return text[i] == HYPHEN ? i + 1 : i;
    return n;
}

}  // namespace

TextClipper::Result TextClipper::clip(const std::u32string& text, float width, const Measure& measure) {
    Result result;
    const int n = static_cast<int>(text.size());
    int pos = 0;
    while (pos < n) {
        const int start = pos;
        int scan = start;
        int previousEnd = -1;  // end of the line's last word that fitted
        int lineEnd = n;
        int next = n;
        for (;;) {
            const int end = wordEnd(text, scan);
            if (static_cast<float>(measure(start, end - start)) >= width) {
                if (previousEnd >= 0) {
                    lineEnd = previousEnd;
                    next = scan;
                } else {
                    // One word too wide: its longest prefix that fits, and at
                    // least one character so that the text moves on.
                    int count = 1;
                    while (count < end - start && static_cast<float>(measure(start, count + 1)) < width) ++count;
                    lineEnd = next = start + count;
                }
                break;
            }
            if (end < n && text[end] == LINE_FEED) {
                lineEnd = next = end;
                break;
            }
            if (end >= n) {
                lineEnd = next = n;
                break;
            }
            int after = end;
            while (after < n && (text[after] == SPACE || text[after] == ZERO_WIDTH_SPACE)) ++after;
            if (after >= n) {
                lineEnd = end;
                next = n;
                break;
            }
            previousEnd = end;
            scan = after;
        }
        result.lines.push_back(text.substr(static_cast<size_t>(start), static_cast<size_t>(lineEnd - start)));
        result.widestLine = std::max(result.widestLine, measure(start, lineEnd - start));
        pos = next;
        if (pos < n && text[pos] == LINE_FEED) ++pos;
    }
    return result;
}
