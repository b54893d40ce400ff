/*
 * Pins down how a Format turns a pattern and its arguments into text, as a string through format()
 * or into a caller's buffer through formatTo(). Expected results come from fixed tables and, for
 * numbers, from snprintf on the same value, which needs the C numeric locale. Buffers are filled
 * with 'z' first, so that a byte written past the given size shows up. Malformed patterns must
 * raise a FormatException that tells the position.
 */
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/lang/Format.h"
#include "engine/lang/FormatException.h"
#include "testing/CommaLocale.h"
#include "testing/TempDir.h"

namespace {

using lang::Format;
using lang::FormatException;
using lang::Formattable;

struct Case {
    const char* pattern;
    Formattable arg;
    const char* expected;
};

TEST(FormatTest, PatternTable) {
    // Zeros before the point give the least width of the whole text, with sign, point and decimals
    // included; the places after it give the precision. So {0,0000.0} with 2.25 acts like %04.1f:
    // the exact tie goes to the even digit, 2.2, and one zero fills it up to the four characters
    // 02.2. The integer formats cut the fraction and clamp: 1e12 becomes 2147483647 with d and
    // ffffffff with x, and -1 becomes 0 with x.
    const std::vector<Case> cases = {
        {"{0}", 3.0, "3"},
        {"{0}", 0.5, "0.5"},
        {"{0}", 1234567.0, "1.23457e+06"},
        {"{0}", "x", "x"},
        {"{0}", -0.0, "-0"},
        {"{0}", 1e-5, "1e-05"},
        {"{0,0.00}", 3.14159, "3.14"},
        {"{0,00}", 5.0, "05"},
        {"{0,000}", -5.0, "-05"},
        {"{0,#}", 2.6, "3"},
        {"{0,.#}", 2.26, "2.3"},
        {"{0,0000.0}", 2.25, "02.2"},
        {"{0,x}", 255.0, "ff"},
        {"{0,X}", 255.0, "FF"},
        {"{0,d}", -3.7, "-3"},
        {"{0,i}", 3.99, "3"},
        {"{0,x}", -1.0, "0"},
        {"{0,x}", 1e12, "ffffffff"},
        {"{0,d}", 1e12, "2147483647"},
        {"{0,d}", -1e12, "-2147483648"},
        {"{0,5}", 1234567.0, "1.23457e+06"},  // other characters are ignored
        {"{0,00x}", 10.0, "a"},               // a letter ends the reading at once
        {"{0,0.00}", "text", "text"},         // texts ignore the format
        {"0x{0,x}", 48879.0, "0xbeef"},
        {"{0}: 0x{0,x}", 16.0, "16: 0x10"},
        {"a{0}b{0}c", "-", "a-b-c"},
        {"{0}", 42, "42"},
        {"{0}", std::string("s"), "s"},
        {"{0}", -2147483647 - 1, "-2.14748e+09"},
        {"\\{0}", 1.0, "{0}"},
        {"\\\\{0}", 1.0, "\\1"},
        {"ab\\", 1.0, "ab"},
        {"\\a\\}", 1.0, "a}"},
        {"ab{", 1.0, "ab{"},
        {"}{0}}", 7.0, "}7}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.pattern, c.arg).format(), c.expected) << "pattern " << c.pattern;
    }
}

TEST(FormatTest, NoArguments) {
    EXPECT_EQ(Format("abc").format(), "abc");
    EXPECT_EQ(Format("").format(), "");
    EXPECT_EQ(Format().format(), "");
    EXPECT_EQ(Format("Failed to open {0} with errno {1} ({2})", "a.txt", 2, "No such file").format(),
              "Failed to open a.txt with errno 2 (No such file)");
    EXPECT_EQ(Format("{3}{2}{1}{0}", 1, 2, 3, 4).format(), "4321");
}

TEST(FormatTest, OnlyOneDigitIsTheIndex) {
    // "{10}" is argument 1 with the format "0": zero padding of width 1.
    EXPECT_EQ(Format("{10}", "a", 7.5).format(), "8");
}

TEST(FormatTest, EmptySlotBelowCountContributesNothing) {
    // A default Formattable still counts as an argument, so {0} is a valid index that merely adds
    // no characters.
    Format f("a{0}b{1}c", Formattable(), 2.0);
    EXPECT_EQ(f.getArgumentCount(), 2);
    EXPECT_EQ(f.format(), "ab2c");
    char buffer[4];
    std::memset(buffer, 'z', sizeof buffer);
    // A result of 0 leaves the buffer untouched, so a caller must not read it as a string
    // afterwards.
    EXPECT_EQ(Formattable().format(buffer, sizeof buffer, "{0}", 2), 0u);
    EXPECT_EQ(buffer[0], 'z');  // not even a terminator
}

struct ErrorCase {
    const char* pattern;
    // Only 0 is told apart: it builds a Format without arguments, another count one with the
    // single argument 1.0.
    int count;
    const char* expected;
};

TEST(FormatTest, MalformedPatternsThrowWithPosition) {
    const std::vector<ErrorCase> cases = {
        {"{}", 0, "Failed to format \"{}\", argument index not found at 1"},
        {"{a}", 0, "Failed to format \"{a}\", digit expected at 1"},
        {"{1}", 1, "Failed to format \"{1}\", invalid argument index at 1"},
        {"ab{0", 1, "Failed to format \"ab{0\", '}' not found after 3"},
        {"x{0}{5}", 1, "Failed to format \"x{0}{5}\", invalid argument index at 5"},
        {"{\xc2\xb2}", 1, "Failed to format \"{\xc2\xb2}\", digit expected at 1"},
        {"{0}", 0, "Failed to format \"{0}\", invalid argument index at 1"},
    };
    for (const ErrorCase& c : cases) {
        // This stands outside the try, so a bad pattern must be accepted here and fail only in
        // format().
        const Format f = c.count == 0 ? Format(c.pattern) : Format(c.pattern, 1.0);
        try {
            f.format();
            ADD_FAILURE() << "no exception for " << c.pattern;
        } catch (const FormatException& e) {
            EXPECT_STREQ(e.what(), c.expected);
            EXPECT_EQ(e.getMessage().getArgumentCount(), 2);
            // The pattern travels as an argument of the error message, so its braces are not
            // parsed again and show up unchanged in the text.
            EXPECT_EQ(e.getMessage().getArgument(0).getText(), c.pattern);
        }
    }
}

TEST(FormatTest, LongTextRegrowsTheBuffer) {
    // A literal text of 600 characters: the first pass stops when 512 are
    // full, the second produces the whole text.
    const std::string text(600, 'q');
    const Format literal(text);
    std::vector<char> buffer(512, 'z');
    // 513 is just the size plus one: literal text stops at the end of the room and tells only that
    // it did not fit. With 1024 bytes the result is exact, 600 characters and the terminator.
    EXPECT_EQ(literal.formatTo(buffer.data(), 512), 513u);
    EXPECT_EQ(buffer[511], '\0');
    EXPECT_EQ(std::string(buffer.data()), text.substr(0, 511));
    buffer.assign(1024, 'z');
    EXPECT_EQ(literal.formatTo(buffer.data(), 1024), 601u);
    EXPECT_EQ(std::string(buffer.data()), text);
    EXPECT_EQ(literal.format(), text);

    // An argument reports its whole length at once.
    const Format argument("{0}", text);
    buffer.assign(512, 'z');
    EXPECT_EQ(argument.formatTo(buffer.data(), 512), 601u);
    EXPECT_EQ(std::string(buffer.data()), text.substr(0, 511));
    EXPECT_EQ(argument.format(), text);

    // Several doublings.
    const std::string longer(5000, 'w');
    // Literal text that does not fit does not report its full length, so 5001 characters take
    // repeated attempts with a growing buffer.
    EXPECT_EQ(Format(longer + "{0}", 1).format(), longer + "1");
}

TEST(FormatTest, FormatToCutsAndTerminates) {
    Format f("abc{0}def", "XYZ");
    // The full text has 9 characters and needs 10 bytes with its terminator. Size 10 is the first
    // that fits; size 9 leaves room for abcXYZde.
    for (std::size_t size = 1; size <= 12; ++size) {
        std::vector<char> buffer(size + 4, 'z');
        const std::size_t needed = f.formatTo(buffer.data(), size);
        const std::string full = "abcXYZdef";
        if (size > full.size()) {
            EXPECT_EQ(needed, full.size() + 1);
            EXPECT_EQ(std::string(buffer.data()), full);
        } else {
            // Only a lower bound is checked, because the count for a cut text may stop short of
            // the full length.
            EXPECT_GT(needed, size) << size;
            EXPECT_EQ(std::string(buffer.data()), full.substr(0, size - 1)) << size;
        }
        for (std::size_t i = size; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 'z') << "size " << size;
    }
    char none = 'z';
    // Size 0 has no room even for a terminator, so nothing may be written, yet the result still
    // asks for space.
    EXPECT_GT(f.formatTo(&none, 0), 0u);
    EXPECT_EQ(none, 'z');
}

TEST(FormatTest, NumbersLongerThanTheScratchArea) {
    const double big[] = {1e300, -1.7976931348623157e308, 123456789012345678901234567890.0};
    for (double v : big) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.2f", v);
        EXPECT_EQ(Format("{0,0.00}", v).format(), expected);
        std::snprintf(expected, sizeof expected, "%040.0f", v);
        // Only the third value, with its 30 digits, is below the width of 40 and gets leading
        // zeros.
        EXPECT_EQ(Format("{0,0000000000000000000000000000000000000000}", v).format(), expected);
    }
    // A cut buffer stays inside its room.
    std::vector<char> buffer(40, 'z');
    // The format starts at offset 3 of the pattern, at the point. 1e300 has 301 digits, which
    // makes 304 characters with the point and two decimals; unlike formatTo(), this count leaves
    // out the terminator.
    const std::size_t n = Formattable(1e300).format(buffer.data(), 20, "{0,.00}", 3);
    EXPECT_EQ(n, 304u);
    EXPECT_EQ(std::strlen(buffer.data()), 19u);
    for (std::size_t i = 20; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 'z');
    // A large precision.
    const std::string pattern = "{0,." + std::string(60, '0') + "}";
    char expected[200];
    std::snprintf(expected, sizeof expected, "%.60f", 0.1);
    EXPECT_EQ(Format(pattern, 0.1).format(), expected);
}

TEST(FormatTest, MatchesPrintfInTheCLocale) {
    // Some values sit on rounding edges: 2.5 is a tie that gives 2 with %.0f, and 999999.5 becomes
    // 1e+06 with the six digits of %g.
    const double values[] = {0.0,      1.0,  -1.5,   0.1, 1e-300, 123456.5,
                             999999.5, 1e15, 3.0e-7, 2.5, 0.125,  1e100};
    const char* formats[][2] = {
        {"{0}", "%g"}, {"{0,.000}", "%.3f"}, {"{0,00000.0}", "%05.1f"}, {"{0,#}", "%.0f"}};
    for (double v : values) {
        for (auto& f : formats) {
            char expected[400];
            std::snprintf(expected, sizeof expected, f[1], v);
            EXPECT_EQ(Format(f[0], v).format(), expected) << f[1] << " " << v;
        }
    }
}

TEST(FormatTest, NonFiniteNumbers) {
    const double inf = 1.0 / 0.0;
    EXPECT_EQ(Format("{0}", inf).format(), "inf");
    EXPECT_EQ(Format("{0}", -inf).format(), "-inf");
    // Infinity is not filled up with zeros; spaces make up the width of 5.
    EXPECT_EQ(Format("{0,00000}", inf).format(), "  inf");
    EXPECT_EQ(Format("{0,x}", inf).format(), "ffffffff");
    // NaN compares false with both limits, so clamping alone would not settle it; the integer
    // format gives 0.
    EXPECT_EQ(Format("{0,d}", 0.0 / 0.0).format(), "0");
}

// Numbers never follow LC_NUMERIC: a decimal comma would break JSON and saved tables.
TEST(FormatTest, IgnoresTheNumericLocale) {
    // The decimal comma must be in force before the numbers are formatted, or the test would pass
    // without proving anything.
    testing_support::CommaLocale comma;
    ASSERT_TRUE(comma.active()) << "localedef did not make the test locale";
    char printed[32];
    std::snprintf(printed, sizeof printed, "%g", 0.5);
    ASSERT_STREQ(printed, "0,5");  // the locale is really in force
    EXPECT_EQ(Format("{0} {1,0.00} {2,00.0}", 0.5, 3.14159, -1.25).format(), "0.5 3.14 -1.2");
}

}  // namespace
