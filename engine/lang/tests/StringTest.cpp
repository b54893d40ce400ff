/*
 * Checks the helpers that turn numbers into text, change letter case, trim blanks and split at a
 * separator. Each test compares results with literal values and shares no state with the others.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/lang/Exception.h"
#include "engine/lang/String.h"

namespace {

using Parts = std::vector<std::string>;

TEST(StringTest, NumbersToText) {
    EXPECT_EQ(lang::toString(-5), "-5");
    EXPECT_EQ(lang::toString(0), "0");
    EXPECT_EQ(lang::toString(INT32_MIN), "-2147483648");
    EXPECT_EQ(lang::toString(0.1f), "0.100000");
    EXPECT_EQ(lang::toString(-2.5f), "-2.500000");
    // A float has 24 significant bits, so 2^24 + 1 cannot be held: the literal is already 16777216
    // before toString sees it.
    EXPECT_EQ(lang::toString(16777217.0f), "16777216.000000");
    EXPECT_EQ(lang::toString(3.4028235e38f), "340282346638528859811704183484516925440.000000");
}

TEST(StringTest, CaseChangesOnlyAsciiLetters) {
    // The literal is broken after \x9f because a hex escape swallows all hex digits that follow,
    // and the next letter is an e.
    EXPECT_EQ(lang::toUpperCase("stra\xc3\x9f"
                                "e 1-z"),
              "STRA\xc3\x9f"
              "E 1-Z");
    // The signs @ [ ` { stand right beside the letter ranges in ASCII and must stay as they are.
    EXPECT_EQ(lang::toLowerCase("\xc3\x84"
                                "Bc@[`{Z"),
              "\xc3\x84"
              "bc@[`{z");
    EXPECT_EQ(lang::toLowerCase(""), "");
    const std::string allBytes = [] {
        std::string s;
        for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
        return s;
    }();
    const std::string lower = lang::toLowerCase(allBytes);
    const std::string upper = lang::toUpperCase(allBytes);
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        // Upper and lower case are 32 apart in ASCII. Bytes from 128 up match neither range,
        // whether char is signed or not.
        EXPECT_EQ(lower[i], (c >= 'A' && c <= 'Z') ? c + 32 : c) << i;
        EXPECT_EQ(upper[i], (c >= 'a' && c <= 'z') ? c - 32 : c) << i;
    }
}

TEST(StringTest, Trim) {
    // The last case gives its length of 3, since a plain literal would end at the zero byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" \ta b\r\n", "a b"},
        {"\n\n", ""},
        {"", ""},
        {"x", "x"},
        {"  x  y  ", "x  y"},
        {"\vx\f", "\vx\f"},  // only blank, line feed, tab and carriage return
        {std::string("\0x\0", 3), std::string("\0x\0", 3)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(lang::trim(in), out) << '"' << in << '"';
}

TEST(StringTest, Split) {
    struct Case {
        std::string text;
        std::string separator;
        Parts parts;
    };
    // A text with n separators gives n + 1 parts, empty ones included: "::::" holds two and gives
    // three.
    const std::vector<Case> cases = {
        {"a::b", "::", {"a", "b"}},
        {"abc", "::", {"abc"}},
        {"", ",", {""}},
        {"a,", ",", {"a", ""}},
        {",a", ",", {"", "a"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",", ",", {"", ""}},
        {"a:::b", "::", {"a", ":b"}},  // occurrences do not overlap
        {"::::", "::", {"", "", ""}},
        {"x--y--z", "--", {"x", "y", "z"}},
    };
    for (const Case& c : cases) EXPECT_EQ(lang::split(c.text, c.separator), c.parts) << c.text;
}

TEST(StringTest, SplitWithEmptySeparatorThrows) {
    EXPECT_THROW(lang::split("abc", ""), lang::Exception);
}

}  // namespace
