// What the writer writes, the parser reads back as the same value: numbers
// with both of their fields, strings as UTF-8, nesting up to the limit.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <sys/stat.h>

#include "engine/io/AppFolders.h"
#include "engine/util/JSON.h"
#include "engine/util/JSONWriter.h"
#include "engine/util/RegistryAccessor.h"
#include "testing/TempDir.h"

using util::JSON;

namespace {

uint64_t bitsOf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

JSON integer(int64_t i) {
    JSON v;
    v = i;
    return v;
}

JSON real(double d) {
    JSON v;
    v = d;
    return v;
}

JSON element(const std::string& text) {
    JSON v;
    v.parse("[" + text + "]");
    return v[0u];
}

struct NumberCase {
    const char* name;
    JSON value;
    const char* text;  // as the writer writes it
};

TEST(JSONRoundTripTest, NumbersSurviveAWriteAndARead) {
    JSON uint64Max;
    uint64Max = std::numeric_limits<uint64_t>::max();
    const NumberCase cases[] = {
        {"2^53 + 1", integer(9007199254740993LL), "9007199254740993"},
        {"INT64_MAX", integer(INT64_MAX), "9223372036854775807"},
        {"INT64_MIN", integer(INT64_MIN), "-9223372036854775808"},
        {"UINT64_MAX", uint64Max, "18446744073709551615"},
        {"0.1 + 0.2", real(0.1 + 0.2), "0.30000000000000004"},
        {"0.1", real(0.1), "0.1"},
        {"1e300", real(1e300), "1e+300"},
        {"5e-324", real(5e-324), "5e-324"},
        {"2^63 as a double", real(9223372036854775808.0), "9.223372036854776e+18"},
        {"-2^63 as a double", real(-9223372036854775808.0), "-9223372036854775808"},
        {"1e15 as a double", real(1e15), "1000000000000000"},
        {"-0.0", real(-0.0), "-0"},
        {"-3.9", real(-3.9), "-3.9"},
        {"2^53 + 1 token", element("9007199254740993"), "9007199254740993"},
        {"2^63 token", element("9223372036854775808"), "9223372036854775808"},
        {"2^64 token", element("18446744073709551616"), "1.8446744073709552e+19"},
        {"below INT64_MIN", element("-9223372036854775809"), "-9223372036854775808"},
        {"beyond 64 bits", element("123456789012345678901234567890"), "1.2345678901234568e+29"},
        {"-0 token", element("-0"), "-0"},
        {"real token", element("-2.50e1"), "-25"},
        {"0.1 + 0.2 token", element("0.30000000000000004"), "0.30000000000000004"},
        {"1e300 token", element("1e300"), "1e+300"},
        {"5e-324 token", element("5e-324"), "5e-324"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        JSON array;
        array[0] = c.value;
        const std::string text = array.toString(0);
        EXPECT_EQ(text, std::string("[") + c.text + "]");
        JSON back;
        back.parse(text);
        EXPECT_EQ(bitsOf(back[0u].getDouble()), bitsOf(c.value.getDouble())) << back[0u].getDouble();
        EXPECT_EQ(back[0u].getInt64(), c.value.getInt64());
    }
}

TEST(JSONRoundTripTest, IntegerTokensAtTheEdgesOfTheirRange) {
    EXPECT_EQ(element("9223372036854775807").getInt64(), INT64_MAX);
    EXPECT_EQ(element("-9223372036854775808").getInt64(), INT64_MIN);
    EXPECT_EQ(element("-9223372036854775808").getDouble(), -9223372036854775808.0);
    EXPECT_EQ(element("18446744073709551615").getUInt64(), UINT64_MAX);
    EXPECT_EQ(element("18446744073709551615").getDouble(), 18446744073709551615.0);
    // Beyond 64 bits: a double, its integer form out of range.
    JSON beyond = element("18446744073709551616");
    EXPECT_EQ(beyond.getDouble(), 18446744073709551616.0);
    EXPECT_EQ(beyond.getInt64(), 0);
    EXPECT_EQ(element("-18446744073709551615").getDouble(), -18446744073709551615.0);
    EXPECT_EQ(element("00000000000000000000000042").getInt64(), 42);
    // Too large for a double is an infinity, which the writer writes as null.
    JSON huge = element("1e400");
    EXPECT_TRUE(std::isinf(huge.getDouble()));
    JSON array;
    array[0] = huge;
    EXPECT_EQ(array.toString(0), "[null]");
}

struct BadNumber {
    const char* token;
    const char* reason;
};

TEST(JSONRoundTripTest, RealTokensNeedTheShapeOfAJSONNumber) {
    const BadNumber cases[] = {
        {"0x1.8p1", "Bad float number"}, {"-0x1e", "Bad float number"},  {"0x1e", "Bad float number"},
        {"-nan(e)", "Bad float number"}, {"1.", "Bad float number"},     {"-.5", "Bad float number"},
        {"1.e5", "Bad float number"},    {"1e", "Bad float number"},     {"1e+", "Bad float number"},
        {"1e5.5", "Bad float number"},   {"1.5.5", "Bad float number"},  {"1.5e", "Bad float number"},
        {"-e5", "Bad float number"},     {"-inf", "Bad integer number"}, {"-nan", "Bad integer number"},
        {"0x10", "Bad integer number"},  {"1+2", "Bad integer number"},
    };
    for (const BadNumber& c : cases) {
        JSON v;
        v = "unchanged";
        try {
            v.parse(std::string("[") + c.token + "]");
            ADD_FAILURE() << "parsed " << c.token;
        } catch (const JSON::ParseError& e) {
            EXPECT_EQ(e.reason, c.reason) << c.token;
            EXPECT_EQ(e.input, std::string(c.token) + "]") << c.token;
        }
        EXPECT_EQ(v.getString(), "unchanged");
    }
    // Shapes a JSON number may have, with the integer part as lenient as in integers.
    EXPECT_EQ(element("1E+2").getDouble(), 100.0);
    EXPECT_EQ(element("1e-2").getDouble(), 0.01);
    EXPECT_EQ(element("-0.5E05").getDouble(), -50000.0);
    EXPECT_EQ(element("007.5").getDouble(), 7.5);
}

TEST(JSONRoundTripTest, TheParserRefusesOverlongFormsAndSurrogates) {
    const std::string refused[] = {
        "\xC0\xAE\xC0\xAE/",         // an overlong "../"
        "a\xC1\xBF",                 // an overlong DEL
        "\xE0\x80\xAF",              // a three-byte slash
        "\xE0\x9F\xBF",              // the largest three-byte overlong
        "\xF0\x80\x80\xAF",          // a four-byte slash
        "\xF0\x8F\xBF\xBF",          // the largest four-byte overlong
        "\xED\xA0\x80",              // a high surrogate
        "\xED\xBF\xBF",              // a low surrogate
        "\xED\xA0\xBD\xED\xB8\x80",  // a pair written as two surrogates
        "x\\n\xC0\xAE",              // after an escape
    };
    for (const std::string& s : refused) {
        for (const std::string& text : {"[\"" + s + "\"]", "{\"" + s + "\":1}"}) {
            JSON v;
            v = "unchanged";
            try {
                v.parse(text);
                ADD_FAILURE() << "parsed " << text;
            } catch (const JSON::ParseError& e) {
                EXPECT_EQ(e.reason, "Overlong UTF-8 forms and surrogates not allowed in strings") << text;
                EXPECT_EQ(e.input, text.substr(2)) << text;  // from the string's first character
            }
            EXPECT_EQ(v.getString(), "unchanged");
        }
    }
    // The shortest forms and other bytes pass as they are.
    const std::string accepted[] = {
        "\xC2\x80",         "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xF0\x90\x80\x80",
        "\xF4\x8F\xBF\xBF", "\xFF",     "\x80",         "\xC0",         "\xE0",         "\xC3\xA9\\n\xC3\xA9",
    };
    for (const std::string& s : accepted) {
        JSON v;
        EXPECT_NO_THROW(v.parse("[\"" + s + "\"]")) << s;
    }
}

struct WrittenString {
    std::string value;
    const char* text;
};

TEST(JSONRoundTripTest, TheWriterTurnsWhatIsNotUTF8IntoReplacementCharacters) {
    const WrittenString cases[] = {
        {"a\xFF"
         "b",
         "a\\uFFFDb"},
        {"\x80", "\\uFFFD"},
        {"\xC0\xAE\xC0\xAE/", "\\uFFFD\\uFFFD\\uFFFD\\uFFFD\\/"},  // never "../"
        {"\xE0\x80\xAF", "\\uFFFD\\uFFFD\\uFFFD"},
        {"\xE2\x82", "\\uFFFD"},    // a character cut short is one replacement
        {"\xE2\x82x", "\\uFFFDx"},  // and the byte after it survives
        {"\xF0\x9F\x98", "\\uFFFD"},
        {"\xF4\x90\x80\x80", "\\uFFFD\\uFFFD\\uFFFD\\uFFFD"},  // above U+10FFFF
        {"\xF5\x80", "\\uFFFD\\uFFFD"},
        {"\xC3\xA9\xC3", "\\u00E9\\uFFFD"},
        // A lone surrogate, as the parser makes from a lone escape, keeps its unit.
        {"\xED\xA0\xBD!", "\\uD83D!"},
        {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},
    };
    for (const WrittenString& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = JSON(c.value).toString(0);
        EXPECT_EQ(text, std::string("\"") + c.text + "\"");
        // Keys the same way.
        JSON object;
        object[c.value] = 1;
        EXPECT_EQ(object.toString(0), std::string("{\"") + c.text + "\":1}");
        // The text reads back, and what it reads back to writes the same text.
        JSON back;
        back.parse("[" + text + "]");
        EXPECT_EQ(back[0u].toString(0), text);
    }
}

TEST(JSONRoundTripTest, LoneSurrogateEscapesSurvive) {
    JSON v;
    v.parse("[\"\\uD83D!\",\"\\uDE00\",\"\\uDE00\\uD83D\",\"\\uD83D\\uDE00\"]");
    const std::string text = v.toString(0);
    EXPECT_EQ(text, "[\"\\uD83D!\",\"\\uDE00\",\"\\uDE00\\uD83D\",\"\\uD83D\\uDE00\"]");
    JSON back;
    back.parse(text);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(back[i].getString(), v[i].getString());
}

JSON nestedArrays(int depth) {
    JSON v;
    JSON* p = &v;
    for (int i = 1; i < depth; ++i) p = &(*p)[0];
    *p = JSON::ArrayType();
    return v;
}

JSON nestedObjects(int depth) {
    JSON v;
    JSON* p = &v;
    for (int i = 1; i < depth; ++i) p = &(*p)["k"];
    *p = JSON::ObjectType();
    return v;
}

TEST(JSONRoundTripTest, DepthBoundaryBothWays) {
    for (auto make : {nestedArrays, nestedObjects}) {
        // At the limit: written, and read back.
        const std::string text = make(JSON::MAX_DEPTH).toString(0);
        JSON back;
        EXPECT_NO_THROW(back.parse(text));
        EXPECT_EQ(back.toString(0), text);
        EXPECT_NO_THROW(make(JSON::MAX_DEPTH).toString(1));
        // One deeper: the writer refuses it, as the parser refuses its text.
        for (int pretty = 0; pretty < 2; ++pretty) {
            try {
                make(JSON::MAX_DEPTH + 1).toString(pretty);
                ADD_FAILURE() << "wrote a value deeper than the limit";
            } catch (const JSON::JSONException& e) {
                EXPECT_STREQ(e.what(), "Nesting deeper than 512 levels");
            }
        }
    }
    std::string deeper = std::string(JSON::MAX_DEPTH + 1, '[') + std::string(JSON::MAX_DEPTH + 1, ']');
    EXPECT_THROW(JSON().parse(deeper), JSON::ParseError);
    // A walk into a writer stops at the limit as well.
    util::JSONWriter w(0);
    EXPECT_THROW(nestedArrays(JSON::MAX_DEPTH + 1).accept("", w), JSON::JSONException);
}

TEST(JSONRoundTripTest, ATooDeepRegistryIsNotSavedOverTheFile) {
    testing_support::TempDir dir;
    const std::string saved = io::getAppDataRoot();
    io::setAppDataRoot(dir.path() + "/");
    {
        util::RegistryAccessor a;
        a.getRoot()["kept"] = 1;
    }
    struct stat before {};
    ASSERT_EQ(::stat(dir.file(util::RegistryAccessor::FILE_NAME).c_str(), &before), 0);
    {
        util::RegistryAccessor a;
        a.getRoot()["deep"] = nestedArrays(JSON::MAX_DEPTH);  // 513 levels with the root
    }
    {
        // The file written before is still there and loads.
        util::RegistryAccessor a;
        EXPECT_EQ(a.getRoot().getInt("kept"), 1);
        EXPECT_FALSE(a.getRoot().hasKey("deep"));
        a.getRoot()["deep"] = nestedArrays(JSON::MAX_DEPTH - 1);
    }
    {
        util::RegistryAccessor a;
        EXPECT_TRUE(a.getRoot().hasArray("deep"));
    }
    io::setAppDataRoot(saved);
}

}  // namespace
