/*
 * Checks how percent-encoded text is decoded and how a query or form body is split into name and
 * value pairs. The splitter alone leaves escapes as they are; decodePairs also decodes names and
 * values, with a flag that turns "+" into a space for forms.
 */
#include <gtest/gtest.h>

#include "testing/cloud/PercentDecoder.h"

using localcloud::PercentDecoder;
using Pairs = PercentDecoder::Pairs;

TEST(PercentDecoder, DecodesEscapesAndKeepsWhatIsNoEscape) {
    struct Case {
        const char* in;
        bool form;
        // A std::string and not a C string, because the "%00x" case yields a NUL byte followed by
        // "x", two bytes that a C string would cut to none.
        std::string out;
    } cases[] = {
        {"a%20b", false, "a b"},
        {"%e2%82%AC", false, "\xe2\x82\xac"},  // either case of hex digits
        {"1+2", false, "1+2"},                  // a query's "+" stays
        {"1+2", true, "1 2"},                   // a form's is a space
        {"%2B", true, "+"},
        {"%", false, "%"},                      // too short: kept
        {"%4", false, "%4"},
        {"%4g", false, "%4g"},                  // not hex: kept
        {"100%", false, "100%"},
        {"%%41", false, "%A"},
        {"%00x", false, std::string("\0x", 2)},
        {"", false, ""},
    };
    // In "%%41" the first "%" is followed by "%4", which is not hex, so it is kept and decoding
    // resumes at the next character, giving "%A".
    for (const Case& c : cases) EXPECT_EQ(PercentDecoder::decode(c.in, c.form), c.out) << c.in;
}

TEST(PercentDecoder, SplitsPairsInOrderRawOrDecoded) {
    // Repeated names stay separate and in order, empty pieces between "&" are dropped, and the
    // first "=" divides, so "k=a=b" gives the value "a=b". A piece with just a value, "=v", is
    // kept under an empty name.
    EXPECT_EQ(PercentDecoder::split("b=2&a=1&b=%33&x&&y=&=v&k=a=b&"),
              (Pairs{{"b", "2"}, {"a", "1"}, {"b", "%33"}, {"x", ""}, {"y", ""}, {"", "v"}, {"k", "a=b"}}));
    EXPECT_EQ(PercentDecoder::decodePairs("n%20m=v+w&n%20m=%26", true), (Pairs{{"n m", "v w"}, {"n m", "&"}}));
    EXPECT_EQ(PercentDecoder::decodePairs("n%20m=v+w", false), (Pairs{{"n m", "v+w"}}));
    EXPECT_TRUE(PercentDecoder::split("").empty());
    EXPECT_TRUE(PercentDecoder::split("&&").empty());
}
