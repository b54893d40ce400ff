/*
 * Tests the two BaseN codecs, upper-case Hex and URL-safe Base64, through fixed vectors, round
 * trips and a comparison with openssl. The decoder's two kinds of error are checked by their full
 * messages: a bad character is reported by its code, an incomplete group by its offset. The last
 * test goes below encode and decode to the unit functions that handle one group at a time.
 */
#include <gtest/gtest.h>

#include "engine/lang/Exception.h"
#include "engine/util/BaseN.h"
#include "engine/util/tests/CryptoTestSupport.h"

using util::BaseN;

namespace {

// code is the character's value as an unsigned byte, in decimal; 0xC3 must be reported as 195 and
// not as a negative number.
template <class Codec>
void expectBadCharacter(const std::string& text, int code) {
    try {
        Codec::decode(text);
        ADD_FAILURE() << "no exception for " << text;
    } catch (const lang::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "BaseN::decode: Bad character in input: " + std::to_string(code));
    }
}

}  // namespace

TEST(BaseNTest, HexVectors) {
    using Hex = util::Hex;
    // The explicit length is needed because the bytes begin with a zero, where a plain literal
    // would end.
    EXPECT_EQ(Hex::encode(std::string("\x00\x1f\xff", 3)), "001FFF");
    EXPECT_EQ(Hex::decode("001FFF"), std::string("\x00\x1f\xff", 3));
    EXPECT_EQ(Hex::encode(""), "");
    // Lower-case digits are refused: "f" is character 102.
    expectBadCharacter<Hex>("1f", 102);
    expectBadCharacter<Hex>("G0", 71);
}

TEST(BaseNTest, Base64UrlSafeVectors) {
    using B64 = util::Base64;
    struct Case {
        std::string bytes, text;
    };
    // 0xfb is 11111011: the first six bits are 62, "-", and the last two, filled up with zeros,
    // are 48, "w".
    const Case cases[] = {
        {"\xfb", "-w=="},      {"\xfb\xff", "-_8="},   {"\xfb\xff\xbf", "-_-_"}, {"", ""},
        {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},          {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(B64::encode(c.bytes), c.text);
        EXPECT_EQ(B64::decode(c.text), c.bytes);
    }
}

TEST(BaseNTest, Base64DecodingIsTolerantOfPaddingAndLineBreaks) {
    using B64 = util::Base64;
    // Padding may be missing, and spaces, CR and LF are skipped. A tab is not, nor are the "+" and
    // "/" of the standard alphabet accepted.
    for (const char* text : {"-w==", "-w", "-w\n==", " -\r\nw =="})
        EXPECT_EQ(B64::decode(text), "\xfb") << text;
    EXPECT_EQ(B64::decode("Zm9v\nYmFy\n"), "foobar");
    EXPECT_EQ(B64::decode(""), "");
    EXPECT_EQ(B64::decode("  \n \n"), "");
    expectBadCharacter<B64>("+w==", 43);
    expectBadCharacter<B64>("ab/c", 47);
    expectBadCharacter<B64>("ab\tc", 9);
    expectBadCharacter<B64>("ab\xc3\xa9", 195);
}

// A group too short to hold a byte is damage, not padding: it was once
// dropped without a word, so "ABC" decoded as one byte.
TEST(BaseNTest, DanglingDigitsAreErrors) {
    struct Case {
        bool hex;
        const char* text;
        size_t offset;
    };
    // The offset is where the decoder gave up: the end of the input, line breaks included, or just
    // past the first "=". So "Zm9vY===Zm9v" gives 6.
    const Case cases[] = {
        {true, "ABC", 3},      {true, "A", 1},        {true, "0 1 2", 5},  {true, "AB\nC\n", 5},
        {false, "Zm9vY", 5},   {false, "-", 1},       {false, "-===", 2},  {false, "Zm9vY===Zm9v", 6},
        {false, "Zm9v\nY\n", 7},
    };
    for (const Case& c : cases) {
        try {
            if (c.hex)
                util::Hex::decode(c.text);
            else
                util::Base64::decode(c.text);
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const lang::Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "BaseN::decode: Incomplete group in input at offset " + std::to_string(c.offset))
                << c.text;
        }
    }
    // Groups of two and three characters carry one and two bytes; their
    // spare low bits are padding.
    EXPECT_EQ(util::Base64::decode("Zm9vYg"), "foob");
    EXPECT_EQ(util::Base64::decode("Zm9vYmE"), "fooba");
    EXPECT_EQ(util::Hex::decode("0 1"), "\x01");
}

TEST(BaseNTest, RoundTripsEveryByteValueAndLength) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(char(i));
    for (size_t n = 0; n <= all.size(); n += 17) {
        // The extra n % 5 bytes vary what is left over after whole groups: n = 34 gives 38 bytes,
        // two more than twelve groups of three.
        const std::string s = all.substr(0, n) + all.substr(0, n % 5);
        EXPECT_EQ((util::Base64::decode(util::Base64::encode(s))), s);
        EXPECT_EQ((util::Hex::decode(util::Hex::encode(s))), s);
    }
}

TEST(BaseNTest, Base64MatchesOpensslWithTheUrlAlphabet) {
    const auto data = crypto_test::pattern(1000, 3);
    const std::string bytes(data.begin(), data.end());
    // The data travels as hex because raw bytes, zeros above all, cannot go through a shell
    // argument. -A keeps the output on one line.
    std::string expected = crypto_test::runCommand("printf '%s' " + crypto_test::toHex(data) +
                                                   " | xxd -r -p | openssl base64 -A");
    for (char& c : expected) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    EXPECT_EQ(util::Base64::encode(bytes), expected);
}

TEST(BaseNTest, UnitsEncodeAndReadGroupByGroup) {
    std::string out;
    util::Base64::encodeUnit({8, 0xfb}, out);
    EXPECT_EQ(out, "-w==");
    const std::string text = "-_-_-w==";
    const char* pos = text.data();
    auto u = util::Base64::getEncodedUnit(pos, text.data() + text.size());
    EXPECT_EQ(u.bits, 24);
    EXPECT_EQ(u.value, 0xfbffbfu);
    u = util::Base64::getEncodedUnit(pos, text.data() + text.size());
    // Two digits give 12 bits, of which only the upper 8 are data. pos is advanced by the call:
    // four digits, two digits and one "=" make 7.
    EXPECT_EQ(u.bits, 12);
    EXPECT_EQ(pos - text.data(), 7);  // the first "=" is consumed
    EXPECT_EQ((util::Base64::sm_encodedBlockSize), 6);
    EXPECT_EQ((util::Hex::sm_encodedBlockSize), 4);
}
