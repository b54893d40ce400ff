/*
 * Checks the conversions between UTF-8, UTF-16 and UTF-32 strings, then the UTFConverter class
 * that handles one code point at a time in raw byte buffers. The string tests first show that good
 * text survives a round trip, then fix what happens to malformed bytes, lone surrogates and values
 * too large for an encoding: the bad part is left out and the rest is kept. The converter tests
 * run tables of cases through decode and encode, comparing the return value, the byte count and
 * the data. Each test stands alone and shares no state with the others.
 */
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/lang/UTF.h"
#include "engine/lang/UTFConverter.h"

namespace {

using lang::UTFConverter;

// Takes ints so that values such as 0xF0 can be listed without a narrowing error where char is
// signed. Zero bytes are kept, since each value is pushed separately.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

TEST(UTFTest, AstralCharacterRoundTrip) {
    const std::string smile = bytes({0xF0, 0x9F, 0x98, 0x80});
    // 0x1F600 - 0x10000 = 0xF600; its upper ten bits are 0x3D and its lower ten 0x200, giving
    // 0xD800 + 0x3D and 0xDC00 + 0x200.
    EXPECT_EQ(lang::toUTF16(smile), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(lang::toUTF8(std::u16string{0xD83D, 0xDE00}), smile);
    EXPECT_EQ(lang::toUTF32(smile), std::u32string{0x1F600});
    EXPECT_EQ(lang::toUTF8(std::u32string{0x1F600}), smile);
}

TEST(UTFTest, ValidTextRoundTrips) {
    const std::string text = "A\xc3\xa9\xe2\x82\xac\xf4\x8f\xbf\xbf\x7f z";  // A é € U+10FFFF
    const std::u32string points = {0x41, 0xE9, 0x20AC, 0x10FFFF, 0x7F, 0x20, 0x7A};
    EXPECT_EQ(lang::toUTF32(text), points);
    EXPECT_EQ(lang::toUTF8(points), text);
    EXPECT_EQ(lang::toUTF8(lang::toUTF16(text)), text);
    // Six code points take one unit each and 0x10FFFF takes two, so 6 + 2 = 8.
    EXPECT_EQ(lang::toUTF16(text).size(), 8u);
    EXPECT_EQ(lang::toUTF16(""), u"");
    EXPECT_EQ(lang::toUTF8(std::u16string()), "");
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after the a.
    EXPECT_EQ(lang::toUTF32(std::string("a\0b", 3)), (std::u32string{'a', 0, 'b'}));
}

TEST(UTFTest, EveryCodePointRoundTripsThroughUTF16) {
    std::u32string all;
    // Takes every value below 0x3000, then one in 97. The stride is odd, so the low six bits,
    // which fill the last UTF-8 byte, still run through all 64 values.
    for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x3000 ? 1 : 97)) {
        if (c < 0xD800 || c > 0xDFFF) all.push_back(c);  // surrogate values pair up in UTF-16
    }
    // Puts the highest code point in the text whatever stride the loop uses.
    all.push_back(0x10FFFF);
    const std::string utf8 = lang::toUTF8(all);
    // Compared whole, without printing a megabyte on failure.
    EXPECT_TRUE(lang::toUTF32(utf8) == all);
    EXPECT_TRUE(lang::toUTF8(lang::toUTF16(utf8)) == utf8);
}

// A sequence that fails costs only its first byte, and decoding resumes at the next one. In C3 C3
// A9 the first C3 is dropped because no continuation byte follows, then C3 A9 gives (0x03 << 6) |
// 0x29 = 0xE9.
TEST(UTFTest, MalformedUTF8IsSkippedByteByByte) {
    struct Case {
        std::string in;
        std::u32string out;
    };
    const std::vector<Case> cases = {
        {bytes({0x41, 0x80, 0x42}), {0x41, 0x42}},              // stray continuation byte
        {bytes({0x41, 0xE2, 0x82}), {0x41}},                    // cut by the end
        {bytes({0xE2, 0x82, 0x41}), {0x41}},                    // cut by an ASCII byte, which survives
        {bytes({0xC3, 0xC3, 0xA9}), {0xE9}},                    // a lead byte cut by another lead
        {bytes({0xF8, 0x88, 0x80, 0x80, 0x80, 0x5A}), {0x5A}},  // five-byte forms are refused
        {bytes({0xFF, 0xFE, 0x41}), {0x41}},
        {bytes({0xF0, 0x9F, 0x98}), {}},
        {bytes({0xC0, 0x80}), {0x00}},                  // overlong forms are read as they come
        {bytes({0xED, 0xA0, 0x80}), {0xD800}},          // and so are surrogate values
        {bytes({0xF7, 0xBF, 0xBF, 0xBF}), {0x1FFFFF}},  // beyond Unicode, within four bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lang::toUTF32(c.in), c.out) << testing::PrintToString(c.in);
    }
}

TEST(UTFTest, SurrogatesInUTF16) {
    // A lone high surrogate is dropped, at the end or before another unit.
    EXPECT_EQ(lang::toUTF8(std::u16string{u'a', 0xD83D}), "a");
    EXPECT_EQ(lang::toUTF8(std::u16string{0xD83D, u'b'}), "b");
    // The first unit is followed by another high surrogate, so it alone is dropped; the second
    // still pairs with 0xDE00.
    EXPECT_EQ(lang::toUTF8(std::u16string{0xD83D, 0xD83D, 0xDE00}), bytes({0xF0, 0x9F, 0x98, 0x80}));
    // A lone low surrogate is kept as its code point.
    EXPECT_EQ(lang::toUTF8(std::u16string{0xDE00, u'c'}), bytes({0xED, 0xB8, 0x80, 'c'}));
    EXPECT_EQ(lang::toUTF16(bytes({0xED, 0xB8, 0x80})), std::u16string{0xDE00});
}

TEST(UTFTest, CodePointsBeyondTheEncodings) {
    // UTF-8 reaches 0x1FFFFF; beyond it, and for units that are negative as
    // 32-bit signed values, the code point is left out.
    EXPECT_EQ(lang::toUTF8(std::u32string{'a', 0x110000, 'b'}), bytes({'a', 0xF4, 0x90, 0x80, 0x80, 'b'}));
    // 0x200000 is the first value that needs more than the 21 bits of a four-byte form; the last
    // two are the negative ones.
    EXPECT_EQ(lang::toUTF8(std::u32string{'a', 0x200000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 'b'}), "ab");
    // UTF-16 has no pair for anything beyond 0x10FFFF.
    EXPECT_EQ(lang::toUTF16(bytes({'a', 0xF4, 0x90, 0x80, 0x80, 'b'})), u"ab");
    // The top of the range: 0x10FFFF - 0x10000 = 0xFFFFF, so both halves are 0x3FF, the last value
    // of each surrogate block.
    EXPECT_EQ(lang::toUTF16(bytes({0xF4, 0x8F, 0xBF, 0xBF})), (std::u16string{0xDBFF, 0xDFFF}));
}

TEST(UTFTest, ConverterDecodeByEncoding) {
    // On failure, used tells two situations apart: 0 means the input ends before one whole code
    // unit, while the size of a unit (1 byte for encoding 2, 2 bytes for encoding 5) means that a
    // unit was read but starts no valid code point.
    struct Case {
        int encoding;
        std::vector<std::uint8_t> in;
        int result;
        int used;
        std::int32_t codePoint;
    };
    const std::vector<Case> cases = {
        {1, {0xE9}, 1, 1, 0xE9},
        {1, {}, 0, 0, -7},
        {2, {}, 0, 0, -7},
        {2, {0x80}, 0, 1, -7},
        {2, {0xE2, 0x82, 0xAC}, 1, 3, 0x20AC},
        {2, {0xE2, 0x82}, 0, 1, -7},
        {3, {0x3D, 0xD8, 0x00, 0xDE}, 1, 4, 0x1F600},
        {4, {0xD8, 0x3D, 0xDE, 0x00}, 1, 4, 0x1F600},
        {5, {0x3D, 0xD8, 0x00, 0xDE}, 1, 4, 0x1F600},
        {5, {0x3D, 0xD8}, 0, 2, -7},
        {5, {0x3D, 0xD8, 0x41, 0x00}, 0, 2, -7},
        {5, {0x41}, 0, 0, -7},
        {4, {0x00, 0x41}, 1, 2, 0x41},
        {6, {0x00, 0xF6, 0x01, 0x00}, 1, 4, 0x1F600},
        {7, {0x00, 0x01, 0xF6, 0x00}, 1, 4, 0x1F600},
        {8, {0x00, 0xF6, 0x01}, 0, 0, -7},
        {0, {0x41}, 0, -9, -7},  // unknown encodings leave the out values alone
        {9, {0x41}, 0, -9, -7},
    };
    for (const Case& c : cases) {
        const UTFConverter converter(c.encoding);
        // Neither start value is a result that decode could give for these inputs, so finding one
        // afterwards shows that the out value was not written.
        int used = -9;
        std::int32_t codePoint = -7;
        const int result = converter.decode(c.in.data(), c.in.data() + c.in.size(), used, codePoint);
        EXPECT_EQ(result, c.result) << "encoding " << c.encoding;
        EXPECT_EQ(used, c.used) << "encoding " << c.encoding;
        EXPECT_EQ(codePoint, c.codePoint) << "encoding " << c.encoding;
    }
}

TEST(UTFTest, ConverterEncodeByEncoding) {
    struct Case {
        int encoding;
        std::int32_t codePoint;
        int room;
        std::vector<std::uint8_t> out;  // empty: fails
    };
    // The rows sit on the edges: 0x7FF is the last two-byte value in UTF-8 and 0x800 the first to
    // need three, and several rows give one byte too little room.
    const std::vector<Case> cases = {
        {1, 0x41, 1, {0x41}},
        {1, 0xE9, 4, {}},  // single bytes encode only ASCII
        {1, 0x41, 0, {}},
        {2, 0x7FF, 2, {0xDF, 0xBF}},
        {2, 0x800, 3, {0xE0, 0xA0, 0x80}},
        {2, 0x800, 2, {}},
        {2, 0x1FFFFF, 4, {0xF7, 0xBF, 0xBF, 0xBF}},
        {2, 0x200000, 4, {}},
        {2, -1, 4, {}},
        {4, 0x1F600, 4, {0xD8, 0x3D, 0xDE, 0x00}},
        {5, 0x1F600, 4, {0x3D, 0xD8, 0x00, 0xDE}},
        {5, 0x1F600, 3, {}},
        {5, 0x110000, 4, {}},
        {4, 0xFFFF, 2, {0xFF, 0xFF}},
        {7, 0x1F600, 4, {0x00, 0x01, 0xF6, 0x00}},
        {6, 0x1F600, 4, {0x00, 0xF6, 0x01, 0x00}},
        {8, 0x41, 3, {}},
        {0, 0x41, 4, {}},
    };
    for (const Case& c : cases) {
        const UTFConverter converter(c.encoding);
        // Eight bytes exceed the longest output of four, and the filler makes stray writes
        // visible.
        std::uint8_t buffer[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        int written = -9;
        const int result = converter.encode(buffer, buffer + c.room, written, c.codePoint);
        EXPECT_EQ(result, c.out.empty() ? 0 : 1) << c.encoding << " " << c.codePoint;
        // A failed encode must set written to 0, even for an unknown encoding, where decode leaves
        // its out values alone.
        EXPECT_EQ(written, static_cast<int>(c.out.size())) << c.encoding << " " << c.codePoint;
        EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + c.out.size()), c.out);
        // Also covers failures: with room for 3 bytes, 0x1F600 in encoding 5 must not leave its
        // first unit behind, although that unit would fit.
        for (std::size_t i = c.out.size(); i < 8; ++i) EXPECT_EQ(buffer[i], 0xAA);
    }
}

// 3 turns into 5 and 6 into 8, the forms with the low byte first, so these expectations are those
// of a little-endian machine.
TEST(UTFTest, NativeOrderIsStoredAsItsExplicitForm) {
    EXPECT_EQ(UTFConverter(3).getEncoding(), 5);
    EXPECT_EQ(UTFConverter(6).getEncoding(), 8);
    EXPECT_EQ(UTFConverter(4).getEncoding(), 4);
    EXPECT_EQ(UTFConverter(0).getEncoding(), 0);
}

}  // namespace
