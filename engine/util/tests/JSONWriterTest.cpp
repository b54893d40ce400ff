/*
 * Pins down the exact text that JSON values are written as. Most tests build a value, write it
 * with toString and compare the whole string, and some parse the text back to show that nothing
 * was lost. The same compact text can be reached by toString(0), by JSONWriter::compact into a
 * caller's buffer and by a JSONWriter walked over the value with accept, so several tests hold
 * these routes against each other, including at the nesting limit where they must throw.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "engine/util/JSON.h"
#include "engine/util/JSONWriter.h"

using util::JSON;
using util::JSONWriter;

namespace {

std::string compact(const JSON& v) {
    return v.toString(0);
}

JSON number(double d) {
    JSON v;
    v = d;
    return v;
}

TEST(JSONWriterTest, ScalarsAtTheTopLevel) {
    EXPECT_EQ(compact(JSON()), "null");
    JSON t;
    t = true;
    EXPECT_EQ(compact(t), "true");
    EXPECT_EQ(compact(JSON(std::string("s"))), "\"s\"");
    EXPECT_EQ(compact(JSON(JSON::ObjectType{})), "{}");
    EXPECT_EQ(compact(JSON(JSON::ArrayType{})), "[]");
}

TEST(JSONWriterTest, CompactLayoutAndKeyOrder) {
    JSON v;
    v["b"][0] = true;
    // Naming an index without assigning to it leaves a null element there, which the expected text
    // shows between true and "x".
    v["b"][1];
    v["b"][2] = "x";
    v["a"] = 1;
    EXPECT_EQ(compact(v), "{\"a\":1,\"b\":[true,null,\"x\"]}");
    JSON order;
    order["b"] = 1;
    order["B"] = 2;
    order["a"] = 3;
    // Keys come out in byte order, not in the order of insertion and not ignoring case: B is 0x42,
    // a is 0x61 and b is 0x62.
    EXPECT_EQ(compact(order), "{\"B\":2,\"a\":3,\"b\":1}");
}

TEST(JSONWriterTest, IndentedLayout) {
    JSON v;
    v["a"] = 1;
    v["b"][0] = true;
    v["b"][1];
    v["b"][2] = "x";
    EXPECT_EQ(v.toString(1), "{\n\t\"a\": 1,\n\t\"b\": [\n\t\ttrue,\n\t\tnull,\n\t\t\"x\"\n\t]\n}");
    JSON pair;
    pair[0] = 1;
    pair[1] = 2;
    EXPECT_EQ(pair.toString(1), "[\n\t1,\n\t2\n]");
    // An empty object still gets its line breaks and one tab when indented, unlike the compact {}.
    EXPECT_EQ(JSON(JSON::ObjectType{}).toString(1), "{\n\t\n}");
}

TEST(JSONWriterTest, Numbers) {
    struct Case {
        JSON value;
        const char* text;
    };
    // The integers must not pass through a double. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold and would turn into 9007199254740992; 5000000000 does not fit in 32 bits.
    JSON i5e9;
    i5e9 = 5000000000LL;
    JSON big;
    big = 12345678901234567LL;
    JSON p53;
    p53 = 9007199254740993LL;
    const Case cases[] = {
        {number(0.1), "0.1"},        {number(1e21), "1e+21"},
        {number(-0.0), "-0"},        {i5e9, "5000000000"},
        {big, "12345678901234567"},  {p53, "9007199254740993"},
        {number(1.5e-7), "1.5e-07"}, {number(123456.789), "123456.789"},
    };
    for (const Case& c : cases) {
        // Each number is written as an array element, so the expected text has brackets around it.
        JSON a;
        a[0] = c.value;
        EXPECT_EQ(compact(a), std::string("[") + c.text + "]");
    }
}

TEST(JSONWriterTest, NaNAndInfinitiesAreNull) {
    JSON v;
    v["nan"] = std::numeric_limits<double>::quiet_NaN();
    v["inf"] = std::numeric_limits<double>::infinity();
    v["ninf"] = -std::numeric_limits<double>::infinity();
    std::string text = compact(v);
    // JSON has no spelling for NaN or the infinities. Writing null keeps the text parsable, at the
    // price that the three can no longer be told apart.
    EXPECT_EQ(text, "{\"inf\":null,\"nan\":null,\"ninf\":null}");
    JSON back;
    EXPECT_NO_THROW(back.parse(text));
}

TEST(JSONWriterTest, StringEscapes) {
    struct Case {
        std::string in;
        const char* out;
    };
    // Characters beyond U+FFFF need a surrogate pair. F0 9F 98 80 is U+1F600; less 0x10000 that
    // leaves 0xF600, whose upper ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
    const Case cases[] = {
        {"\xC3\xA9", "\"\\u00E9\""},
        {"\xF0\x9F\x98\x80", "\"\\uD83D\\uDE00\""},
        {"a/b", "\"a\\/b\""},
        {"\x7F\x0B", "\"\\u007F\\u000B\""},
        {"\"\\\b\f\n\r\t", "\"\\\"\\\\\\b\\f\\n\\r\\t\""},
        {std::string("\x01\x1F", 2), "\"\\u0001\\u001F\""},
        {"plain text 123", "\"plain text 123\""},
        {"x\xE2\x82\xACy", "\"x\\u20ACy\""},
    };
    for (const Case& c : cases) EXPECT_EQ(compact(JSON(c.in)), c.out) << c.in;
}

// Plain text is scanned several bytes at a time: every byte that needs an
// escape, at every place in and around such a stretch, is still escaped.
TEST(JSONWriterTest, EscapesAtEveryPlaceOfALongString) {
    struct Special {
        std::string byte;
        const char* written;
    };
    // Space and ~ are the first and last printable ASCII characters and must stay as they are. The
    // zero byte needs the counted constructor, since a literal would end before it. A lone 0xFF is
    // not UTF-8 and becomes U+FFFD.
    const Special specials[] = {{"\"", "\\\""}, {"\\", "\\\\"}, {"/", "\\/"},     {"\n", "\\n"},
                                {"\x01", "\\u0001"}, {"\x1F", "\\u001F"}, {"\x7F", "\\u007F"}, {"\xC3\xA9", "\\u00E9"},
                                {std::string(1, '\0'), "\\u0000"}, {"\xFF", "\\uFFFD"}, {" ", " "}, {"~", "~"}};
    for (const Special& special : specials)
        for (size_t length = 0; length < 20; ++length)
            for (size_t at = 0; at <= length; ++at) {
                // The special byte slides through the filler: length 10 and at 3 give aaa, the
                // byte, then zzzzzzz. Lengths up to 19 put it at the start, in the middle and at
                // the end of the text.
                const std::string before(at, 'a'), after(length - at, 'z');
                EXPECT_EQ(compact(JSON(before + special.byte + after)),
                          "\"" + before + special.written + after + "\"")
                    << special.written << " at " << at << " of " << length;
            }
}

TEST(JSONWriterTest, KeysAreEscapedLikeStrings) {
    JSON v;
    v["a\"b"] = 1;
    v["\xC3\xA9/"] = 2;
    std::string text = compact(v);
    EXPECT_EQ(text, "{\"a\\\"b\":1,\"\\u00E9\\/\":2}");
    JSON back;
    back.parse(text);
    EXPECT_EQ(back.getInt("a\"b"), 1);
    EXPECT_EQ(back.getInt("\xC3\xA9/"), 2);
}

// toString(0) writes straight from the value; the visitor's walk must give
// the same text for every kind of value, parsed or changed after.
std::string walked(const JSON& v) {
    // The 0 asks for the compact layout, as in toString(0), so the two texts can be compared byte
    // for byte.
    util::JSONWriter w(0);
    v.accept(std::string(), w);
    return std::move(w).getString();
}

TEST(JSONWriterTest, CompactTextIsTheWalksText) {
    const char* const texts[] = {
        "[]",
        "{}",
        "[null,true,false,0,-0,1.5,-2.25e-300,1e308,9223372036854775807,-9223372036854775808,"
        "18446744073709551615,123456789012345678901234567890]",
        "{\"b\":[{},[],{\"\":1}],\"a\":{\"y\":\"\\u00e9\\ud83d\\ude00\\n\\/\",\"x\":[[[\"deep\"]]]}}",
        "[\"\\u0000cut\",\"tab\\there\",\"\\\"q\\\\\",\"\\u007f\"]",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        JSON v;
        v.parse(text);
        EXPECT_EQ(v.toString(0), walked(v));
        // Only the object roots are changed after parsing; the arrays are simply compared a second
        // time.
        if (v.isObject()) v["added"] = 1;
        EXPECT_EQ(v.toString(0), walked(v));
    }
    JSON special;
    // These members cannot come from parsed text or need special care when written: a NaN, bytes
    // that are not UTF-8 and a key with a quote in it.
    special["nan"] = std::numeric_limits<double>::quiet_NaN();
    special["bytes"] = std::string("\xFF\xC3", 2);  // not UTF-8
    special["a\"key"] = 1;
    EXPECT_EQ(special.toString(0), walked(special));

    // The depth limit is the same: 512 nested containers are written, 513 are not.
    for (int depth : {512, 513}) {
        JSON nested;
        for (int i = 0; i < depth; ++i) {
            JSON outer;
            // Each pass wraps the value so far in one more array, so depth passes give depth
            // arrays around a null. Moving avoids copying the whole nest every time.
            outer[0] = std::move(nested);
            nested = std::move(outer);
        }
        if (depth == 512) {
            EXPECT_EQ(nested.toString(0), walked(nested));
        } else {
            EXPECT_THROW(nested.toString(0), JSON::JSONException);
            EXPECT_THROW(walked(nested), JSON::JSONException);
        }
    }
}

TEST(JSONWriterTest, CallsAfterTheTopLevelValueContinueAsAList) {
    util::JSONWriter w(0);
    w.visit(std::string(), 1.0, 1);
    w.visit(std::string(), true);
    w.beginObject("k");
    w.endObject();
    // Values after the first are joined with commas but get no brackets around them, so the result
    // is not a JSON document by itself.
    EXPECT_EQ(w.getString(), "1,true,\"k\":{}");
}

TEST(JSONWriterTest, CompactIntoABufferReplacesWhatItHeld) {
    // One buffer written again and again, as a caller saving a file would:
    // growing, shrinking and starting empty, each text alone and whole.
    JSON big;
    for (int i = 0; i < 2000; ++i) big["key" + std::to_string(i)] = std::string(40, 'v');
    JSON small;
    small["a"] = 1;
    // The order makes the buffer grow, shrink, grow again and then take the same large text twice,
    // so leftovers or an append instead of a replacement would show.
    const JSON* const values[] = {&small, &big, &small, &big, &big};
    std::string buffer = "left over";
    for (const JSON* value : values) {
        JSONWriter::compact(*value, buffer);
        EXPECT_EQ(buffer, value->toString(0));
    }
    std::string fresh;
    JSONWriter::compact(JSON(JSON::ArrayType{}), fresh);
    EXPECT_EQ(fresh, "[]");

    // A value that cannot be written throws; what the buffer holds then is
    // only what was written of it.
    JSON nested;
    for (int i = 0; i < 513; ++i) {
        JSON outer;
        outer[0] = std::move(nested);
        nested = std::move(outer);
    }
    EXPECT_THROW(JSONWriter::compact(nested, buffer), JSON::JSONException);
    // The 512 allowed arrays had each written their opening bracket before the 513th was refused.
    // Nothing of the large text from the loop above remains.
    EXPECT_EQ(buffer, std::string(512, '['));
}

}  // namespace
