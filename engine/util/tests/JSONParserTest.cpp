/*
 * Checks what JSON::parse makes of a text: the value for accepted input, including lenient forms
 * that strict JSON forbids, and the reason, line and excerpt for refused input. Most tests hand a
 * literal to parsed() and look at the result through getters or toString(), while tests of failure
 * catch JSON::ParseError. Expected results come from tables, from strtod for the bits of real
 * numbers, and from the separate route through tokenizeJSON and fromParseTree, which has to agree
 * with the direct parse. Several tests also require a value to be untouched after a failed parse.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/ByteArrayInputStream.h"
#include "engine/util/JSON.h"
#include "engine/util/JSONBlockAllocator.h"
#include "engine/util/JSONTokenizer.h"
#include "testing/CommaLocale.h"

using util::JSON;

namespace {

// Parses into a fresh value and lets ParseError through to the caller. The result is a temporary
// when used as parsed(...)[0u], so a reference into it must not be kept beyond the statement; copy
// the element instead.
JSON parsed(const std::string& text) {
    JSON v;
    v.parse(text);
    return v;
}

TEST(JSONParserTest, EmptyContainersAndEmptyText) {
    // Empty text is no error and leaves the value null.
    EXPECT_TRUE(parsed("").isNull());
    EXPECT_TRUE(parsed("{}").isObject());
    EXPECT_TRUE(parsed("{}").getObject().empty());
    EXPECT_TRUE(parsed("[]").isArray());
    // Whitespace is accepted after the root but not before it: the error table below has " {}" as
    // a failure.
    EXPECT_TRUE(parsed("{}  \n\t\r ").isObject());
}

// Commas and colons may be missing, doubled or trailing. "[1 2,,3,]" has three elements, as an
// extra comma adds no null.
TEST(JSONParserTest, LenientSeparators) {
    JSON a = parsed("[1 2,,3,]");
    ASSERT_EQ(a.getArray().size(), 3u);
    EXPECT_EQ(a[2u].getInt(), 3);
    EXPECT_EQ(parsed("{\"a\" \"b\"}").getString("a"), "b");
    // A key whose object closes before any value comes adds no member.
    EXPECT_TRUE(parsed("{\"a\":}").getObject().empty());
    EXPECT_EQ(parsed("{\"a\":1,\"a\":2}").getInt("a"), 2);
    // The second value replaces the first instead of adding another member.
    EXPECT_EQ(parsed("{\"a\":1,\"a\":2}").getObject().size(), 1u);
}

TEST(JSONParserTest, Numbers) {
    // A minus sign without digits counts as zero.
    EXPECT_EQ(parsed("[-]")[0u].getInt64(), 0);
    // Leading zeros are skipped and the rest is read as decimal, not octal.
    EXPECT_EQ(parsed("[007]")[0u].getInt64(), 7);
    JSON e = parsed("[1e2]");
    EXPECT_EQ(e[0u].getDouble(), 100.0);
    // A number written with an exponent still fills the integer field.
    EXPECT_EQ(e[0u].getInt64(), 100);
    JSON r = parsed("[-2.5]");
    // The integer field is cut toward zero: -2.5 gives -2, not -3.
    EXPECT_EQ(r[0u].getInt64(), -2);
    EXPECT_EQ(r[0u].getDouble(), -2.5);
    // Beyond 64 bits an integer token is read as a double instead of wrapping.
    EXPECT_EQ(parsed("[18446744073709551617]")[0u].getDouble(), 18446744073709551616.0);
    // 2^63 does not fit in int64_t. The integer field wraps to INT64_MIN while the double keeps
    // the real value.
    EXPECT_EQ(parsed("[9223372036854775808]")[0u].getInt64(), INT64_MIN);
    EXPECT_EQ(parsed("[9223372036854775808]")[0u].getDouble(), 9223372036854775808.0);
    EXPECT_EQ(parsed("[-9223372036854775807]")[0u].getInt64(), -9223372036854775807LL);
    // The largest uint64_t is read back whole through the unsigned getter, although the signed one
    // would show it wrapped.
    EXPECT_EQ(parsed("[18446744073709551615]")[0u].getUInt64(), 18446744073709551615ULL);
    JSON big = parsed("[5000000000]");
    // getInt() keeps the low 32 bits: 5000000000 - 4294967296 = 705032704.
    EXPECT_EQ(big[0u].getInt(), 705032704);
    EXPECT_EQ(big[0u].getDouble(), 5e9);
}

TEST(JSONParserTest, RealsIgnoreTheLocale) {
    // Has to stay in scope while the numbers are read and written below.
    testing_support::CommaLocale comma;
    ASSERT_TRUE(comma.active()) << "localedef did not make the test locale";
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5);  // the locale is really in force
    JSON v = parsed("[1.5,-2.25e2]");
    EXPECT_EQ(v[0u].getDouble(), 1.5);
    EXPECT_EQ(v[1u].getDouble(), -225.0);
    // The writer must ignore the locale too: a decimal comma would turn 1.5 into two elements.
    EXPECT_EQ(v.toString(0), "[1.5,-225]");
}

// Integer tokens on either side of 19 digits and of -2^63, where the
// one-pass read hands over to the full one: both fields, the double's bits.
TEST(JSONParserTest, IntegersToTheBit) {
    struct Case {
        const char* token;
        int64_t integer;
        double number;
    };
    // 9999999999999999999 is the largest number of 19 digits; it fits in uint64_t but not in
    // int64_t, so its integer field is the wrapped value. The token with many leading zeros is
    // longer than 19 characters yet worth only 42. 9007199254740993 is 2^53 + 1: the integer keeps
    // it, the double rounds to 2^53.
    const Case cases[] = {
        {"0", 0, 0.0},
        {"-0", 0, -0.0},
        {"-", 0, -0.0},
        {"9999999999999999999", static_cast<int64_t>(9999999999999999999ULL), 9999999999999999999.0},
        {"10000000000000000000", static_cast<int64_t>(10000000000000000000ULL), 1e19},
        {"0000000000000000000042", 42, 42.0},
        {"-9223372036854775808", INT64_MIN, -9223372036854775808.0},
        {"-9223372036854775809", INT64_MIN, -9223372036854775809.0},
        {"-99999999999999999999", 0, -99999999999999999999.0},
        {"9007199254740993", 9007199254740993LL, 9007199254740992.0},
    };
    for (const Case& c : cases) {
        JSON v = parsed(std::string("[") + c.token + "]")[0u];
        const double number = v.getDouble();
        EXPECT_EQ(v.getInt64(), c.integer) << c.token;
        // The bytes are compared because -0.0 == 0.0 holds, and "-0" would pass even if its sign
        // were lost.
        EXPECT_EQ(std::memcmp(&number, &c.number, sizeof number), 0) << c.token << " gave " << number;
    }
}

// A real read in one rounding (mantissa and power of ten both exact) must
// give the very bits strtod gives; the cases sit on and beyond the limits of
// that shortcut, where the parser has to fall back.
TEST(JSONParserTest, RealsToTheBit) {
    // strtod follows the locale in force, so this check needs one whose decimal sign is a point.
    auto same = [](const std::string& token) {
        const double expected = std::strtod(token.c_str(), nullptr);
        const double got = parsed("[" + token + "]")[0u].getDouble();
        return std::memcmp(&expected, &got, sizeof got) == 0;
    };
    // 2^53 = 9007199254740992 is where whole numbers stop being exact in a double, and 1e22 is the
    // largest power of ten that is exact, hence the pairs on both sides of each. 1.8e308 overflows
    // to infinity and 2e-324 rounds to zero, and both have to match strtod as well.
    const char* const cases[] = {
        "0.1", "-0.0", "0.0e5", "0e400", "-0e-400", "00012.50", "0.000001", "1.5e-7", "1e22", "1e23",
        "-1e-22", "1e-23", "9007199254740992.0", "9007199254740993.0", "9007199254740992e22",
        "9007199254740993e-22", "1234567890123456789.0", "12345678901234567890.0", "0.12345678901234567890",
        "1.7976931348623157e308", "1.8e308", "4.9e-324", "2e-324", "123.456e+2", "1E5", "1e0000000000000000001",
        "0.00000000000000000000000000000001e30", "100000000000000000000000e-1", "3.14159265358979323846"};
    for (const char* token : cases) EXPECT_TRUE(same(token)) << token;
    // Mantissas about 2^53 and scales about +-22, where the shortcut ends.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Shifting by 0 to 11 leaves at most 64 down to 53 bits, so mantissas fall on both sides
        // of 2^53.
        const uint64_t mantissa = random() >> (random() % 12);
        const int scale = static_cast<int>(random() % 51) - 25;
        std::string digits = std::to_string(mantissa);
        // The point may fall anywhere, even at either end. It shifts the power of ten that counts:
        // digits 12345 with point 2 and scale 3 read 12.345e3, which is 12345 times 10^0.
        const int point = static_cast<int>(random() % (digits.size() + 1));
        std::string token = digits.substr(0, point) + "." + digits.substr(point) + "e" + std::to_string(scale);
        // The parser refuses a number without a digit on each side of the point, so one is
        // supplied: .12e3 becomes 0.12e3 and 12.e3 becomes 12.0e3.
        if (point == 0) token = "0" + token;
        if (point == static_cast<int>(digits.size())) token.insert(token.find('e'), "0");
        // The sign goes on last; earlier, the added zero would have landed in front of it.
        if (i % 2) token = "-" + token;
        ASSERT_TRUE(same(token)) << token;
    }
}

// Strings with escapes are decoded into a buffer that grows as it goes:
// long ones, ones that grow it halfway, and keys decoded between values.
TEST(JSONParserTest, LongEscapedStrings) {
    std::string text = "{";
    std::vector<std::pair<std::string, std::string>> members;
    // The lengths count pieces, not bytes. The short string at the end follows one of 5000 pieces,
    // so anything left in the buffer from the long one would show.
    for (int n : {1, 63, 64, 65, 1000, 5000, 3}) {
        std::string raw, value;
        for (int i = 0; i < n; ++i) {
            // Four pieces take 25 characters of text and decode to 12 bytes, so 5000 pieces give a
            // string of 15000 bytes.
            switch (i % 4) {
                case 0:
                    raw += "\\n";
                    value += '\n';
                    break;
                case 1:
                    raw += "plain";
                    value += "plain";
                    break;
                case 2:
                    raw += "\\uD83D\\uDE00";
                    value += "\xF0\x9F\x98\x80";
                    break;
                default:
                    raw += "\\u00e9";
                    value += "\xC3\xA9";
                    break;
            }
        }
        // The key is written with the escape \t, while the expected member name below holds a real
        // tab. Keys are thus decoded in between the long values.
        const std::string key = "k\\t" + std::to_string(n);
        if (text.size() > 1) text += ",";
        text += "\"" + key + "\":\"" + raw + "\"";
        members.emplace_back("k\t" + std::to_string(n), value);
    }
    text += "}";
    JSON v = parsed(text);
    ASSERT_EQ(v.getObject().size(), members.size());
    for (const auto& [key, value] : members) EXPECT_EQ(v.getString(key), value) << key;
}

TEST(JSONParserTest, Strings) {
    EXPECT_EQ(parsed("[\"a\\u00e9\"]")[0u].getString(), "a\xC3\xA9");
    // The expected literal is split so that the hex escape \xA9 does not take the letter A as
    // another digit.
    EXPECT_EQ(parsed("[\"\\u00E9\\u0041\\u20AC\"]")[0u].getString(),
              "\xC3\xA9"
              "A\xE2\x82\xAC");
    // A surrogate pair is one character in UTF-8.
    EXPECT_EQ(parsed("[\"\\uD83D\\uDE00\"]")[0u].getString(), "\xF0\x9F\x98\x80");
    // Lone halves keep their own three-byte form.
    EXPECT_EQ(parsed("[\"\\uD83D!\"]")[0u].getString(), "\xED\xA0\xBD!");
    // A low half followed by a high half is not a pair, so each is encoded by itself.
    EXPECT_EQ(parsed("[\"\\uDE00\\uD83D\"]")[0u].getString(), "\xED\xB8\x80\xED\xA0\xBD");
    // An escaped zero byte is a byte of the string like any other.
    EXPECT_EQ(parsed("[\"a\\u0000b\"]")[0u].getString(), std::string("a\0b", 3));
    // The expected strings are built with a length, because a plain literal would end at the zero
    // byte. The first check has one in a key, the second in a value.
    EXPECT_EQ(parsed("{\"k\\u0000x\":\"\\u0000\"}").getString(std::string("k\0x", 3)), std::string(1, '\0'));
    EXPECT_EQ(parsed("[\"a\\u0000b\"]").toString(0), "[\"a\\u0000b\"]");
    EXPECT_EQ(parsed("[\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"]")[0u].getString(), "\"/\\\b\f\n\r\t");
    EXPECT_EQ(parsed("[\"\xC3\xA9\"]")[0u].getString(), "\xC3\xA9");
    JSON keys = parsed("{\"k\\u0041\":\"v\"}");
    EXPECT_EQ(keys.getString("kA"), "v");
}

// Members come out in unsigned byte order of their keys, a repeated key with
// the last of its values, whether the text had them in order or not.
TEST(JSONParserTest, MembersInKeyOrderAndTheLastOfARepeatedKey) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"b":1,"a":2,"b":3})", R"({"a":2,"b":3})"},
        {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        {R"({"a":1,"a":2})", R"({"a":2})"},
        {R"({"a":1,"b":2,"b":3})", R"({"a":1,"b":3})"},
        {R"({"c":1,"b":2,"a":3,"a":4,"b":5})", R"({"a":4,"b":5,"c":1})"},
        {R"({"ab":1,"a":2,"abc":3,"":4})", R"({"":4,"a":2,"ab":1,"abc":3})"},
        {"{\"\\u00e9\":1,\"z\":2,\"Z\":3}", "{\"Z\":3,\"z\":2,\"\\u00E9\":1}"},
        {R"({"s":"a string longer than the short form","r":"x","s":"another long one, the last"})",
         R"({"r":"x","s":"another long one, the last"})"},
        {R"({"x":{"b":[1,{"d":2,"c":3}],"a":"s"},"a":{},"x2":[]})",
         R"({"a":{},"x":{"a":"s","b":[1,{"c":3,"d":2}]},"x2":[]})"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parsed(text).toString(0), expected) << text;

    // More members than the small sort takes, each key twice, backwards.
    std::string text = "{", expected = "{";
    // The first round gives the values 0 to 19, the second 100 to 119, so any value below 100 in
    // the output means that an earlier duplicate won. With three-digit numbers in the keys, byte
    // order is also numeric order.
    for (int round = 0; round < 2; ++round)
        for (int i = 19; i >= 0; --i) {
            if (text.size() > 1) text += ",";
            text += "\"k" + std::to_string(100 + i) + "\":" + std::to_string(round * 100 + i);
        }
    for (int i = 0; i < 20; ++i)
        expected += (i ? ",\"k" : "\"k") + std::to_string(100 + i) + "\":" + std::to_string(100 + i);
    EXPECT_EQ(parsed(text + "}").toString(0), expected + "}");
}

// The bytes a string stops at, at every position of a run of plain ones
// (strings are searched many bytes at a time), and with the text ending
// right after: what each gives must not depend on where it falls.
TEST(JSONParserTest, StringStopsAtAnyPosition) {
    // The bytes include the closing quote where there is one. A null reason means that the string
    // itself is fine; whether the whole text parses then depends on the tail.
    struct Case {
        std::string bytes;  // put in the string after the plain run
        std::string value;  // what follows the run in the value; empty for an error
        const char* reason;
    };
    // The raw zero byte counts as the end of the text, so it gives the same error as a string that
    // just stops, not the one for control characters.
    const Case cases[] = {
        {"\"", "", nullptr},
        {"\\n\"", "\n", nullptr},
        {"\xC3\xA9\"", "\xC3\xA9", nullptr},
        {"\xF0\x9F\x98\x80\"", "\xF0\x9F\x98\x80", nullptr},
        {"\x01\"", "", "Control characters not allowed in strings"},
        {"\x1F\"", "", "Control characters not allowed in strings"},
        {"\xC0\xAE\"", "", "Overlong UTF-8 forms and surrogates not allowed in strings"},
        {"\xED\xA0\x80\"", "", "Overlong UTF-8 forms and surrogates not allowed in strings"},
        {std::string("\0\"", 2), "", "Not all objects/arrays have been properly closed"},
        {"", "", "Not all objects/arrays have been properly closed"},
    };
    // Runs of 0 to 40 move the stop through every offset of a 16 or 32 byte block and on into the
    // next.
    for (size_t run = 0; run <= 40; ++run) {
        const std::string plain(run, 'p');
        for (const Case& c : cases) {
            // The tails close the array right away, end the text at once, or leave many more bytes
            // behind the stop.
            for (const char* tail : {"]", "", "]                                "}) {
                const std::string text = "[\"" + plain + c.bytes + tail;
                // An error of the bytes themselves comes first. Otherwise an empty tail leaves the
                // array open, which is an error of its own, and only a sound string with a
                // non-empty tail is expected to parse.
                const char* reason = c.reason ? c.reason : *tail ? nullptr : "Not all objects/arrays have been properly closed";
                JSON v;
                try {
                    v.parse(text);
                } catch (const JSON::ParseError& e) {
                    EXPECT_STREQ(e.reason.c_str(), reason ? reason : "(none)") << run << " " << c.bytes;
                    continue;
                }
                // Getting here means that nothing was thrown, which is right only if no reason was
                // expected.
                ASSERT_EQ(reason, nullptr) << "parsed: " << run << " " << c.bytes << " " << tail;
                EXPECT_EQ(v[0u].getString(), plain + c.value) << run << " " << c.bytes;
            }
        }
    }
}

TEST(JSONParserTest, DanglingKeyAttachesToTheNextValue) {
    // The key "a" has no value inside the inner object, so it names the next value.
    JSON v = parsed("{\"o\":{\"a\":}, 1}");
    // The key outlives the brace of the inner object, so 1 becomes member "a" of the outer one and
    // "o" stays empty.
    EXPECT_EQ(v.getInt("a"), 1);
    EXPECT_TRUE(v.getObject("o").empty());
}

TEST(JSONParserTest, KeylessMember) {
    try {
        parsed("{\"a\":1, 2}");
        FAIL();
    } catch (const JSON::ParseError& e) {
        // This error carries its text in what() only: line, reason and input stay at 0 and empty.
        // The root has no key, so its name is printed as "".
        EXPECT_STREQ(e.what(), "Parsing JSON failed!\nReason: Object \"\" contains value without key");
        EXPECT_EQ(e.line, 0);
        EXPECT_EQ(e.reason, "");
        EXPECT_EQ(e.input, "");
    }
    try {
        // A nested object is named by the key it is stored under.
        parsed("{\"o\":{\"a\":1, 2}}");
        FAIL();
    } catch (const JSON::ParseError& e) {
        EXPECT_STREQ(e.what(), "Parsing JSON failed!\nReason: Object \"o\" contains value without key");
    }
    // The first such value names its object, wherever the object is.
    try {
        // The key "x" is left over from the first element and names the second, so the 2 in there
        // is reported for object "x". The {3} after it is at fault too but comes later.
        parsed("[{\"x\":}, {\"a\\n\":1, 2}, {3}]");
        FAIL();
    } catch (const JSON::ParseError& e) {
        EXPECT_STREQ(e.what(), "Parsing JSON failed!\nReason: Object \"x\" contains value without key");
    }
    // A tokenizer error later in the text takes precedence.
    try {
        // The value without a key is reported only if the rest of the text can be read, so the @
        // behind it wins.
        parsed("{\"a\":1, 2, @}");
        FAIL();
    } catch (const JSON::ParseError& e) {
        EXPECT_EQ(e.reason, "Unexpected character");
    }
}

TEST(JSONParserTest, AFailedParseLeavesTheValueAsItWas) {
    // The texts fail at different stages: some hold a value without a key, which shows only after
    // members were read, others are left open or closed once too often. In none of them may a part
    // of the new value reach v.
    for (const char* text : {"{\"a\":1, 2}", "{\"a\":{\"b\":[1,2,3]}, \"c\":[[]], 5}", "[{\"a\":1},{1}]",
                             "{\"a\":[1,2", "[1,2,3]]"}) {
        JSON v;
        v["kept"][0] = "x";
        const std::string before = v.toString();
        EXPECT_THROW(v.parse(text), JSON::ParseError) << text;
        EXPECT_EQ(v.toString(), before) << text;
    }
}

TEST(JSONParserTest, ParsingTheValuesOwnText) {
    // The constructor stores the text as a string and does not parse it. parse() then reads from
    // the very string it is about to replace, so the old value has to live until reading is done.
    JSON v("[1,{\"a\":\"b\"}]");
    v.parse(v.getString());
    EXPECT_EQ(v.toString(), "[1,{\"a\":\"b\"}]");
}

// One refused text with the fields its ParseError must hold. The text is a C string, so cases with
// a zero byte need a test of their own. Lines count from 1, and the excerpt runs from the place of
// the error to the end of its line.
struct ErrorCase {
    const char* text;
    const char* reason;
    int line;
    const char* excerpt;
};

class JSONParserErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(JSONParserErrorTest, ReasonLineAndExcerpt) {
    const ErrorCase& c = GetParam();
    JSON v;
    // Gives v a known value, so that the last check can tell whether the failed parse touched it.
    v = "unchanged";
    try {
        v.parse(c.text);
        FAIL() << "parsed: " << c.text;
    } catch (const JSON::ParseError& e) {
        EXPECT_EQ(e.reason, c.reason) << c.text;
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_EQ(e.input, c.excerpt) << c.text;
        // what() is assembled from the same three fields, so a change to its wording has to be
        // made here too.
        std::string message = std::string("Parsing JSON failed!\nReason: ") + c.reason +
                              "\nLine: " + std::to_string(c.line) + "\nInput: \"" + c.excerpt + "\"";
        EXPECT_EQ(e.what(), message);
    }
    // A tokenizer error leaves the value as it was.
    EXPECT_EQ(v.getString(), "unchanged");
}

// Where the excerpt starts depends on the error: a bad number is shown from its first character, a
// bad escape from the start of its string, a bad code point from its backslash. In "[truex]" the
// word true is accepted and the x is what fails. Only real line breaks count as lines, not an
// escaped \n, and the excerpt stops before the newline but keeps a carriage return, as in the last
// case.
INSTANTIATE_TEST_SUITE_P(
    Table, JSONParserErrorTest,
    ::testing::Values(ErrorCase{" {}", "Unexpected character", 1, " {}"},
                      ErrorCase{"5", "Unexpected character", 1, "5"},
                      ErrorCase{"\"x\"", "Unexpected character", 1, "\"x\""},
                      ErrorCase{"true", "Unexpected character", 1, "true"},
                      ErrorCase{"{}{}", "Second root. Only one root allowed", 1, "}"},
                      ErrorCase{"{}x", "Unexpected character", 1, "x"},
                      ErrorCase{"{}}", "Mismatch closing brace/bracket", 1, "}"},
                      ErrorCase{"[}", "Mismatch closing brace/bracket", 1, "}"},
                      ErrorCase{"{]", "Mismatch closing brace/bracket", 1, "]"},
                      ErrorCase{"{}\n,", "Unexpected character", 2, ","},
                      ErrorCase{"[1 :2]", "Unexpected character", 1, ":2]"},
                      ErrorCase{"[1:2]", "Bad integer number", 1, "1:2]"},
                      ErrorCase{"[12a]", "Bad integer number", 1, "12a]"},
                      ErrorCase{"[1-2]", "Bad integer number", 1, "1-2]"},
                      ErrorCase{"[1.5x]", "Bad float number", 1, "1.5x]"},
                      ErrorCase{"[1e]", "Bad float number", 1, "1e]"},
                      ErrorCase{"[1.5.3]", "Bad float number", 1, "1.5.3]"},
                      ErrorCase{"[1e5x]", "Bad float number", 1, "1e5x]"},
                      ErrorCase{"[1.e5]", "Bad float number", 1, "1.e5]"},
                      ErrorCase{"[-.5]", "Bad float number", 1, "-.5]"},
                      ErrorCase{"[1.2e+]", "Bad float number", 1, "1.2e+]"},
                      ErrorCase{"[12345678901234567890x]", "Bad integer number", 1, "12345678901234567890x]"},
                      ErrorCase{"[nul]", "Unknown identifier", 1, "nul]"},
                      ErrorCase{"[tru]", "Unknown identifier", 1, "tru]"},
                      ErrorCase{"[truex]", "Unexpected character", 1, "x]"},
                      ErrorCase{"[1", "Not all objects/arrays have been properly closed", 1, ""},
                      ErrorCase{"[1,{\"a\":1}", "Not all objects/arrays have been properly closed", 1, ""},
                      ErrorCase{"[\"abc", "Not all objects/arrays have been properly closed", 1, ""},
                      ErrorCase{"[\"a\tb\"]", "Control characters not allowed in strings", 1, "a\tb\"]"},
                      ErrorCase{"[\"x\\q\"]", "Unrecognized escape sequence", 1, "x\\q\"]"},
                      ErrorCase{"[\"x\\u12G4\"]", "Bad unicode codepoint", 1, "\\u12G4\"]"},
                      ErrorCase{"[\"\\u12\"]", "Bad unicode codepoint", 1, "\\u12\"]"},
                      ErrorCase{"[\n1,\n@]", "Unexpected character", 3, "@]"},
                      ErrorCase{"[\"a\\nb\",\n\"c\\n\", x\nmore]", "Unexpected character", 2, "x"},
                      ErrorCase{"[1,\r\n2 ]]\r\nnext", "Mismatch closing brace/bracket", 2, "]\r"}));

TEST(JSONParserTest, ExcerptHoldsAtMost80Characters) {
    std::string text = "[" + std::string(100, 'x') + "]";
    try {
        parsed(text);
        FAIL();
    } catch (const JSON::ParseError& e) {
        // The rest of the line is 101 characters long, the hundred x and the bracket, and is cut
        // to 80.
        EXPECT_EQ(e.input, std::string(80, 'x'));
    }
}

TEST(JSONParserTest, ZeroByteFirstIsAnError) {
    // The length is given so that the string really holds the zero byte. Unlike empty text, which
    // gives null, this has to throw.
    EXPECT_THROW(parsed(std::string("\0{}", 3)), JSON::ParseError);
}

// Arrays inside one another with the innermost empty; depth counts the outermost too, so 1 gives
// "[]".
std::string nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JSONParserTest, NestingUpToTheLimit) {
    JSON v = parsed(nested(JSON::MAX_DEPTH));
    const JSON* p = &v;
    // Starts at 1 for the root. The walk ends at the empty innermost array, and the count then has
    // to equal the limit itself.
    int depth = 1;
    while (!p->getArray().empty()) {
        p = &p->getArray()[0];
        ++depth;
    }
    EXPECT_EQ(depth, JSON::MAX_DEPTH);
    // Writing has to manage the same depth as reading.
    EXPECT_EQ(v.toString(), nested(JSON::MAX_DEPTH));
    try {
        parsed(nested(JSON::MAX_DEPTH + 1));
        FAIL();
    } catch (const JSON::ParseError& e) {
        // The number is spelled out in the message, so this line must change along with MAX_DEPTH.
        EXPECT_EQ(e.reason, "Nesting deeper than 512 levels");
        EXPECT_EQ(e.line, 1);
    }
    // Far deeper input fails the same way instead of exhausting the stack.
    EXPECT_THROW(parsed(std::string(1000000, '[')), JSON::ParseError);
    EXPECT_THROW(parsed(std::string(1000000, '{') + "\"a\""), JSON::ParseError);
}

TEST(JSONParserTest, DocumentsSpanningManyBlocks) {
    std::string text = "[";
    // Each element ends in a comma, the last one too, which relies on the lenient separators.
    for (int i = 0; i < 20000; ++i) text += "{\"k" + std::to_string(i) + "\":" + std::to_string(i) + "},";
    text += "]";
    JSON v = parsed(text);
    ASSERT_EQ(v.getArray().size(), 20000u);
    EXPECT_EQ(v[19999u].getInt("k19999"), 19999);
}

TEST(JSONParserTest, BlockAllocatorServesLargeRequests) {
    util::JSONBlockAllocator allocator(256);
    // Two small requests come from one block with nothing between them, so b starts exactly 16
    // bytes after a.
    char* a = static_cast<char*>(allocator.allocate(16));
    char* b = static_cast<char*>(allocator.allocate(16));
    EXPECT_EQ(b, a + 16);
    // Larger than the block size of 256, yet it must be served in full. Writing the last byte
    // checks that the whole range is usable.
    char* big = static_cast<char*>(allocator.allocate(10000));
    big[9999] = 1;
    char* after = static_cast<char*>(allocator.allocate(16));
    after[0] = 1;
    // After the large request the next small one does not continue right behind b.
    EXPECT_NE(after, b + 16);
}

// The parse tree of util::tokenizeJSON, converted by fromParseTree, gives the
// value JSON::parse builds straight from the tokens, and the same errors.
TEST(JSONParserTest, TheParseTreeGivesTheSameValue) {
    // A mix of lenient forms, numbers at the limits, escapes, raw bytes and refused texts, so that
    // both routes are compared on values as well as on errors.
    const std::string texts[] = {
        "{}",
        "[]",
        "[1 2,,3,]",
        "{\"a\" \"b\"}",
        "{\"o\":{\"a\":}, 1}",
        "{\"a\":1,\"a\":{\"b\":2},\"a\":[3]}",
        "[-,-0,007,1e2,-2.5,18446744073709551615,9223372036854775808,18446744073709551617,-"
        "9223372036854775809]",
        "[\"a\\u00e9\",\"\\uD83D\\uDE00\",\"\\uD83D!\",\"a\\u0000b\",\"\\\"\\/"
        "\\\\\\b\\f\\n\\r\\t\",\"\xC3\xA9\xFF\"]",
        "{\"k\\u0041\":{\"\":[null,true,false]},\"B\":1,\"10\":2,\"9\":3}",
        "{\"a\":1, 2}",
        "[1",
        "[\"x\\q\"]",
        "[0x1.8p1]",
        "[\"\xC0\xAE\"]",
        std::string("\0{}", 3),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Each route ends up as one string, either the written value or "error: " and the message,
        // so a single comparison covers both.
        std::string direct, tree;
        try {
            direct = parsed(text).toString();
        } catch (const JSON::ParseError& e) {
            direct = std::string("error: ") + e.what();
        }
        std::string copy = text;
        // The nodes of the tree come from this allocator, so it has to live until fromParseTree is
        // done with them.
        util::JSONBlockAllocator allocator(0x20000);
        char* errorPosition = nullptr;
        const char* reason = nullptr;
        int32_t line = 0;
        // The tokenizer does not throw. It reports failure by a null root and the output
        // arguments, so the three branches below tell apart a tree, a named error and neither.
        util::JSONParseNode* root = util::tokenizeJSON(copy.data(), errorPosition, reason, line, allocator);
        EXPECT_EQ(copy, text);  // the text is read, not written
        if (root) {
            JSON v;
            v = "unchanged";
            try {
                v.fromParseTree(*root);
                tree = v.toString();
            } catch (const JSON::ParseError& e) {
                tree = std::string("error: ") + e.what();
                // A tree can still fail here, for a value without a key, and the target must then
                // be as it was.
                EXPECT_EQ(v.getString(), "unchanged");
            }
        } else if (reason) {
            tree = std::string("error: ") + reason;
            // Only the bare reason is known here, while the message of the direct parse also holds
            // line and input, so it is searched for and not compared whole.
            EXPECT_NE(direct.find(reason), std::string::npos);
            continue;
        } else {
            tree = "no root";
            // With neither tree nor reason there is no message to match, but the direct parse must
            // still have failed. rfind at position 0 tests for the prefix.
            EXPECT_EQ(direct.rfind("error: ", 0), 0u);
            continue;
        }
        EXPECT_EQ(direct, tree);
    }
}

TEST(JSONParserTest, FromStream) {
    std::string text = "{\"a\":[1,2]}";
    io::ByteArrayInputStream in(text.data(), static_cast<int>(text.size()));
    // Constructing from a stream parses its content, while constructing from a string, as in
    // ParsingTheValuesOwnText, only stores it.
    JSON v(in);
    EXPECT_EQ(v.getArray("a").size(), 2u);
}

}  // namespace
