/*
 * Pins down how img::SurfaceFormat describes pixel formats and converts pixels, mostly to the
 * exact byte. The helpers at the top wrap copyPixels for one row without a palette: convert()
 * builds the destination, runs the conversion and returns the bytes, and the half-float helpers go
 * through it, so a change in copyPixels shows in their tests too. Tests that need a palette, a
 * prefilled destination or row pitches call copyPixels or copyRect directly. Expected pixels are
 * spelled in memory order, low byte first.
 */
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "engine/img/SurfaceFormat.h"

using img::SurfaceFormat;

namespace {

using Bytes = std::vector<uint8_t>;

// Converts one row of count pixels and returns exactly the bytes that getMemoryUsage reports for
// it. Both palettes are null, so paletted formats need a direct copyPixels call instead.
Bytes convert(SurfaceFormat::Type from, const Bytes& src, SurfaceFormat::Type to, int count = 1) {
    // The 0xcd fill makes a byte that copyPixels left unwritten stand out in a failed comparison.
    // The four spare bytes are cut off again below, so results compare equal to literals of the
    // exact size.
    Bytes dst(size_t(SurfaceFormat(to).getMemoryUsage(count, 1)) + 4, 0xcd);
    SurfaceFormat(to).copyPixels(dst.data(), SurfaceFormat(), nullptr, from, src.data(), SurfaceFormat(),
                                 nullptr, count);
    dst.resize(size_t(SurfaceFormat(to).getMemoryUsage(count, 1)));
    return dst;
}

// Yields the float's bytes in the host's own order; memcpy avoids reading the float through a
// pointer of another type.
Bytes floatBytes(float f) {
    Bytes b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

float toFloat(const Bytes& b, size_t at = 0) {
    float f;
    std::memcpy(&f, b.data() + at, 4);
    return f;
}

// Joins the low byte at the given offset with the high byte after it: {0x00, 0x38} becomes 0x3800.
uint16_t toHalf(const Bytes& b, size_t at = 0) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

// Narrows through the public R32F to R16F conversion, so the half tests exercise copyPixels and
// not a private helper.
uint16_t halfOf(float f) {
    return toHalf(convert(SurfaceFormat::R32F, floatBytes(f), SurfaceFormat::R16F));
}

// The reverse trip: the half is split low byte first, as toHalf() reads it, and widened to R32F.
float floatOfHalf(uint16_t h) {
    return toFloat(convert(SurfaceFormat::R16F, {uint8_t(h), uint8_t(h >> 8)}, SurfaceFormat::R32F));
}

}  // namespace

TEST(SurfaceFormat, TableRowsAndNames) {
    EXPECT_STREQ(SurfaceFormat().toString(), "UNKNOWN");
    EXPECT_STREQ(SurfaceFormat(SurfaceFormat::R8G8B8).toString(), "R8G8B8");
    EXPECT_STREQ(SurfaceFormat(SurfaceFormat::RGBA_PVRTC_GL_4BPP).toString(), "RGBA_PVRTC_GL_4BPP");
    EXPECT_STREQ(SurfaceFormat(SurfaceFormat::D24S8).toString(), "D24S8");
    // These numeric values are fixed on purpose here: inserting or reordering enumerators ahead of
    // them makes the test fail.
    EXPECT_EQ(int(SurfaceFormat::D24S8), 43);
    EXPECT_EQ(int(SurfaceFormat::DXT1), 26);
    EXPECT_EQ(int(SurfaceFormat::R16F), 34);
    // Bits per pixel count storage, not colour depth: R6G6B6 has 18 colour bits but occupies 32.
    EXPECT_EQ(SurfaceFormat(SurfaceFormat::R6G6B6).getBitsPerPixel(), 32);
    EXPECT_EQ(SurfaceFormat(SurfaceFormat::A32B32G32R32F).getBitsPerPixel(), 128);
    EXPECT_EQ(SurfaceFormat(SurfaceFormat::RGB_PVRTC_GL_2BPP).getBitsPerPixel(), 2);
    // Alpha takes bit 0 and blue bits 1 to 5, so green starts at bit 6: 0x1f << 6 is 0x7c0.
    EXPECT_EQ(SurfaceFormat(SurfaceFormat::R5G5B5A1).getGreenMask(), 0x7c0u);
    EXPECT_EQ(SurfaceFormat(SurfaceFormat::A8R3G2B3).getAlphaMask(), 0xff00u);
    EXPECT_EQ(SurfaceFormat(SurfaceFormat::R8G8B8), SurfaceFormat(SurfaceFormat::R8G8B8));
    EXPECT_NE(SurfaceFormat(SurfaceFormat::R8G8B8), SurfaceFormat(SurfaceFormat::B8G8R8));
}

TEST(SurfaceFormat, HasAlpha) {
    // DXT1 counts as having alpha, like the other two DXT formats.
    for (auto t : {SurfaceFormat::A8R8G8B8, SurfaceFormat::A8, SurfaceFormat::A8L8, SurfaceFormat::R5G5B5A1,
                   SurfaceFormat::DXT1, SurfaceFormat::DXT3, SurfaceFormat::DXT5,
                   SurfaceFormat::RGBA_PVRTC_GL_2BPP, SurfaceFormat::RGBA_PVRTC_GL_4BPP})
        EXPECT_TRUE(SurfaceFormat(t).hasAlpha()) << SurfaceFormat(t).toString();
    // A16B16G16R16F is expected to answer false even though it stores a fourth channel, which the
    // integer-to-float test below reads at byte 6. Code that relies on hasAlpha() must not take
    // false to mean that no such channel exists.
    for (auto t :
         {SurfaceFormat::X8R8G8B8, SurfaceFormat::R8G8B8, SurfaceFormat::L8, SurfaceFormat::P8,
          SurfaceFormat::RGB_PVRTC_GL_4BPP, SurfaceFormat::ETC1_RGB_4BPP, SurfaceFormat::A16B16G16R16F})
        EXPECT_FALSE(SurfaceFormat(t).hasAlpha()) << SurfaceFormat(t).toString();
}

TEST(SurfaceFormat, MemoryUsage) {
    struct Case {
        SurfaceFormat::Type type;
        int w, h;
        int64_t bytes;
    };
    // Block formats round each side up to whole blocks: DXT5 at 5x5 is 2x2 blocks of 16 bytes, 64
    // in all. PVRTC has a floor of 32 bytes, while 64x64 at 4 bits gives 4096 * 4 / 8 = 2048.
    // Other formats round the total bits down to bytes, so one P4 texel gives 0 and nine give 36 /
    // 8 = 4. A negative side gives 0.
    const Case cases[] = {
        {SurfaceFormat::DXT1, 1, 1, 8},
        {SurfaceFormat::DXT3, 1, 1, 16},
        {SurfaceFormat::DXT5, 5, 5, 64},
        {SurfaceFormat::DXT1, 256, 1, 64 * 8},  // one row of blocks
        {SurfaceFormat::RGB_PVRTC_GL_2BPP, 1, 1, 32},
        {SurfaceFormat::RGBA_PVRTC_GL_2BPP, 1, 1, 32},
        {SurfaceFormat::RGB_PVRTC_GL_4BPP, 1, 1, 32},
        {SurfaceFormat::RGBA_PVRTC_GL_4BPP, 64, 64, 2048},
        {SurfaceFormat::ETC1_RGB_4BPP, 1, 1, 8},
        {SurfaceFormat::ETC1_RGB_4BPP, 2, 2, 8},
        {SurfaceFormat::ETC1_RGB_4BPP, 8, 4, 16},
        {SurfaceFormat::ETC1_RGB_4BPP, 6, 6, 32},  // whole blocks
        {SurfaceFormat::A8R8G8B8, 1, 1, 4},
        {SurfaceFormat::P4, 1, 1, 0},
        {SurfaceFormat::P4, 9, 1, 4},
        {SurfaceFormat::R8G8B8, 3, 2, 18},
        {SurfaceFormat::A8R8G8B8, -5, 10, 0},
        // Sizes are 64-bit: 16384^2 texels of 16 bytes is 4 GiB.
        {SurfaceFormat::A32B32G32R32F, 16384, 16384, int64_t(16384) * 16384 * 16},
        {SurfaceFormat::A8R8G8B8, 65535, 65535, int64_t(65535) * 65535 * 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SurfaceFormat(c.type).getMemoryUsage(c.w, c.h), c.bytes)
            << SurfaceFormat(c.type).toString() << " " << c.w << "x" << c.h;
}

// Runs single pixels through convert(), covering channel order, widening, narrowing and the values
// given to channels the source lacks. Missing colours depend on the source: A8 yields full colour,
// whereas R32F and G16R16F leave the absent colours at 0.
TEST(SurfaceFormat, ChannelConversions) {
    struct Case {
        SurfaceFormat::Type from;
        // Bytes run from the lowest address up, so an A8R8G8B8 pixel reads B, G, R, A, the reverse
        // of its name.
        Bytes src;
        SurfaceFormat::Type to;
        Bytes expected;
    };
    // Narrowing keeps the top bits. Grey 0x80 becomes 16, 32 and 16 in R5G6B5, packed as 0x8410
    // and stored as 0x10, 0x84. For R3G3B2, red 0x30 and green 0x20 each give 1 and blue 0x10
    // gives 0, so the byte is 1 << 5 | 1 << 2 = 0x24. Float 0.5 scales to 127.5 and is cut to 127,
    // not rounded.
    const Case cases[] = {
        // Alpha only: the colour channels the source lacks come out full.
        {SurfaceFormat::A8, {0x80}, SurfaceFormat::A8R8G8B8, {0xff, 0xff, 0xff, 0x80}},
        // Grey fills all three channels.
        {SurfaceFormat::L8, {0x80}, SurfaceFormat::R5G6B5, {0x10, 0x84}},
        // The top byte no mask covers is set.
        {SurfaceFormat::R8G8B8, {1, 2, 3}, SurfaceFormat::X8R8G8B8, {1, 2, 3, 0xff}},
        {SurfaceFormat::X8R8G8B8, {1, 2, 3, 0}, SurfaceFormat::A8R8G8B8, {1, 2, 3, 0xff}},
        {SurfaceFormat::A8R8G8B8, {1, 2, 3, 4}, SurfaceFormat::A8B8G8R8, {3, 2, 1, 4}},
        {SurfaceFormat::A8R8G8B8, {1, 2, 3, 4}, SurfaceFormat::B8G8R8, {3, 2, 1}},
        // Widening: 5-bit 31 -> 255, 16 -> 132; 4-bit 15 -> 255.
        {SurfaceFormat::R5G5B5, {0x00, 0x7c}, SurfaceFormat::A8R8G8B8, {0, 0, 0xff, 0xff}},
        {SurfaceFormat::R5G5B5, {0x00, 0x40}, SurfaceFormat::A8R8G8B8, {0, 0, 132, 0xff}},
        {SurfaceFormat::A4R4G4B4, {0x0f, 0xf0}, SurfaceFormat::A8R8G8B8, {0xff, 0, 0, 0xff}},
        {SurfaceFormat::R5G5B5A1, {0x01, 0x00}, SurfaceFormat::A8R8G8B8, {0, 0, 0, 0xff}},
        {SurfaceFormat::A8R8G8B8, {0xff, 0xff, 0xff, 0x00}, SurfaceFormat::R5G5B5A1, {0xfe, 0xff}},
        {SurfaceFormat::A8L8, {0x40, 0x90}, SurfaceFormat::A8B8G8R8, {0x40, 0x40, 0x40, 0x90}},
        {SurfaceFormat::A8R8G8B8, {0x10, 0x20, 0x30, 0x40}, SurfaceFormat::R3G3B2, {0x24}},
        // Floats: below 0 and NaN give 0, above 1 gives 255, 0.5 gives 127; missing alpha is 1.0.
        {SurfaceFormat::R32F, floatBytes(0.5f), SurfaceFormat::A8R8G8B8, {0, 0, 127, 0xff}},
        {SurfaceFormat::R32F, floatBytes(-1.0f), SurfaceFormat::A8R8G8B8, {0, 0, 0, 0xff}},
        {SurfaceFormat::R32F, floatBytes(std::nanf("")), SurfaceFormat::A8R8G8B8, {0, 0, 0, 0xff}},
        {SurfaceFormat::R32F, floatBytes(2.0f), SurfaceFormat::A8R8G8B8, {0, 0, 0xff, 0xff}},
        {SurfaceFormat::R16F, {0x00, 0x38}, SurfaceFormat::A8R8G8B8, {0, 0, 127, 0xff}},
        {SurfaceFormat::G16R16F, {0x00, 0x3c, 0x00, 0x3c}, SurfaceFormat::A8B8G8R8, {0xff, 0xff, 0, 0xff}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.from, c.src, c.to), c.expected)
            << SurfaceFormat(c.from).toString() << " -> " << SurfaceFormat(c.to).toString();
}

// An absent alpha becomes 0.0 when integer pixels go to a float format, unlike the 0xff that
// integer destinations get in the cases above.
TEST(SurfaceFormat, IntegerIntoFloatHasZeroAlphaWhenSourceHasNone) {
    // The source bytes are blue, green, red, while the destination stores red first, so the 0x80
    // lands at offset 0 and the 0xff at offset 4.
    Bytes out = convert(SurfaceFormat::R8G8B8, {0xff, 0x00, 0x80}, SurfaceFormat::A16B16G16R16F);
    // 0.50196 is 0.5 * (1 + 0.0039), and 0.0039 * 1024 rounds to 4, hence 0x3800 + 4.
    EXPECT_EQ(toHalf(out, 0), 0x3804);  // red 0x80/255 = 0.50196
    EXPECT_EQ(toHalf(out, 2), 0x0000);
    EXPECT_EQ(toHalf(out, 4), 0x3c00);  // blue 1.0
    EXPECT_EQ(toHalf(out, 6), 0x0000);  // alpha 0.0
    Bytes f = convert(SurfaceFormat::A8R8G8B8, {0, 0, 0, 0xff}, SurfaceFormat::A32B32G32R32F);
    // Alpha is the fourth float, at byte 12. The expected value repeats the multiplication by a
    // rounded 1/255, and EXPECT_FLOAT_EQ allows a few units in the last place.
    EXPECT_FLOAT_EQ(toFloat(f, 12), 255 * 0.003921569f);
}

// Covers the edges of both directions: overflow, infinities, NaN, denormals, rounding and signed
// zero.
TEST(SurfaceFormat, HalfConversion) {
    EXPECT_EQ(halfOf(1.0f), 0x3c00);
    EXPECT_EQ(halfOf(-2.0f), 0xc000);
    EXPECT_EQ(halfOf(65504.0f), 0x7bff);
    // 65520 lies halfway between 65504 and 65536, the next step a half cannot hold, so it becomes
    // infinity.
    EXPECT_EQ(halfOf(65520.0f), 0x7c00);  // rounds up past the largest half
    EXPECT_EQ(halfOf(1e6f), 0x7c00);
    EXPECT_EQ(halfOf(std::numeric_limits<float>::infinity()), 0x7c00);
    EXPECT_EQ(halfOf(-std::numeric_limits<float>::infinity()), 0xfc00);
    EXPECT_EQ(halfOf(std::nanf("")), 0x7e00);
    EXPECT_EQ(halfOf(1e-8f), 0x0000);
    EXPECT_EQ(halfOf(-1e-8f), 0x0000);                 // tiny values become +0
    EXPECT_EQ(halfOf(std::ldexp(1.0f, -24)), 0x0001);  // smallest denormal
    // This is 0.75 of the smallest denormal, so it rounds up to it; 1e-8 above is less than half
    // of it and vanishes.
    EXPECT_EQ(halfOf(std::ldexp(1.0f, -25) * 1.5f), 0x0001);
    EXPECT_EQ(halfOf(std::ldexp(1023.0f, -24)), 0x03ff);
    // The input is midway between 0x3c00 and 0x3c01; rounding ties to even would have given
    // 0x3c00.
    EXPECT_EQ(halfOf(1.0f + std::ldexp(1.0f, -11)), 0x3c01);  // tie rounds away from zero
    EXPECT_EQ(halfOf(1.0f + std::ldexp(1.0f, -12)), 0x3c00);
    EXPECT_EQ(halfOf(2.0f - std::ldexp(1.0f, -12)), 0x4000);  // carry raises the exponent

    EXPECT_EQ(floatOfHalf(0x3c00), 1.0f);
    EXPECT_EQ(floatOfHalf(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(floatOfHalf(0x03ff), std::ldexp(1023.0f, -24));
    EXPECT_EQ(floatOfHalf(0x7bff), 65504.0f);
    EXPECT_EQ(floatOfHalf(0xfc00), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(floatOfHalf(0x7e01)));
    // Negative zero compares equal to zero, so the sign bit has to be tested by itself. It
    // survives widening, while narrowing a tiny negative value drops it.
    EXPECT_TRUE(std::signbit(floatOfHalf(0x8000)));
}

// Three P4 texels are 12 bits, which is one whole byte. The third texel is therefore not copied,
// and 0xbb must remain.
TEST(SurfaceFormat, SameFormatCopiesWholeBytesOnly) {
    Bytes src = {0x12, 0x34};
    Bytes dst = {0xaa, 0xbb};
    SurfaceFormat(SurfaceFormat::P4)
        .copyPixels(dst.data(), SurfaceFormat(), nullptr, SurfaceFormat::P4, src.data(), SurfaceFormat(),
                    nullptr, 3);
    EXPECT_EQ(dst, (Bytes{0x12, 0xbb}));
}

// Tries a compressed format first as the source, then as the destination. The two fills differ, so
// a single copied byte would show up in the comparison.
TEST(SurfaceFormat, BlockCompressedCopyPixelsLeavesDestination) {
    Bytes src(16, 0x55), dst(16, 0xaa);
    SurfaceFormat(SurfaceFormat::A8R8G8B8)
        .copyPixels(dst.data(), SurfaceFormat(), nullptr, SurfaceFormat::DXT1, src.data(), SurfaceFormat(),
                    nullptr, 4);
    EXPECT_EQ(dst, Bytes(16, 0xaa));
    SurfaceFormat(SurfaceFormat::ETC1_RGB_4BPP)
        .copyPixels(dst.data(), SurfaceFormat(), nullptr, SurfaceFormat::A8R8G8B8, src.data(),
                    SurfaceFormat(), nullptr, 4);
    EXPECT_EQ(dst, Bytes(16, 0xaa));
}

TEST(SurfaceFormat, PalettedSourceReadsHighNibbleFirst) {
    // X8B8G8R8 palette: entry i is red i*10.
    Bytes palette(256 * 4, 0);
    // The product wraps past 255 from index 26 on; the indices used here, up to 7, stay below
    // that.
    for (int i = 0; i < 256; ++i) palette[i * 4] = uint8_t(i * 10);
    Bytes src = {0x12, 0x30};
    Bytes dst(12, 0);
    SurfaceFormat(SurfaceFormat::A8B8G8R8)
        .copyPixels(dst.data(), SurfaceFormat(), nullptr, SurfaceFormat::P4, src.data(),
                    SurfaceFormat::X8B8G8R8, palette.data(), 3);
    // The nibbles 1, 2, 3 select reds 10, 20, 30, and the last nibble is left over. Alpha is 0xff
    // although the palette's fourth bytes are 0, because X8B8G8R8 has no alpha.
    EXPECT_EQ(dst, (Bytes{10, 0, 0, 0xff, 20, 0, 0, 0xff, 30, 0, 0, 0xff}));

    // P8 uses a whole byte per index: entry 7 has red 70, which A8R8G8B8 stores in its third byte.
    Bytes src8 = {7};
    Bytes dst8(4, 0);
    SurfaceFormat(SurfaceFormat::A8R8G8B8)
        .copyPixels(dst8.data(), SurfaceFormat(), nullptr, SurfaceFormat::P8, src8.data(),
                    SurfaceFormat::X8B8G8R8, palette.data(), 1);
    EXPECT_EQ(dst8, (Bytes{0, 0, 70, 0xff}));
}

TEST(SurfaceFormat, PalettedDestinationFindsNearestAndWritesLowNibbleFirst) {
    // A8R8G8B8 palette entries (bytes B, G, R, A): 0 black, 1 red, 2 green, 3 blue; the rest white.
    Bytes palette(16 * 4, 0xff);
    const uint8_t entries[4][4] = {{0, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}};
    for (int i = 0; i < 4; ++i) std::memcpy(&palette[i * 4], entries[i], 4);
    // Source A8R8G8B8: dark red (nearest 1), pure green (2), blue-ish (3).
    Bytes src = {0, 0, 200, 255, 0, 255, 0, 255, 180, 10, 10, 255};
    // The nonzero high nibble of the second byte proves that an odd last texel keeps its
    // neighbour. Indices 1 and 2 pack into 0x21, then 3 replaces only the low nibble of 0xf0,
    // giving 0xf3. Paletted sources are read in the opposite nibble order.
    Bytes dst = {0x00, 0xf0};
    SurfaceFormat(SurfaceFormat::P4)
        .copyPixels(dst.data(), SurfaceFormat::A8R8G8B8, palette.data(), SurfaceFormat::A8R8G8B8, src.data(),
                    SurfaceFormat(), nullptr, 3);
    EXPECT_EQ(dst, (Bytes{0x21, 0xf3}));

    Bytes dst8(3, 0);
    // P8 gets a palette of 256 entries. Copying 16 bytes brings over the four colours and leaves
    // the rest white, so the same pixels must find the same indices, now one per byte.
    Bytes palette8(256 * 4, 0xff);
    std::memcpy(palette8.data(), palette.data(), 16);
    SurfaceFormat(SurfaceFormat::P8)
        .copyPixels(dst8.data(), SurfaceFormat::A8R8G8B8, palette8.data(), SurfaceFormat::A8R8G8B8,
                    src.data(), SurfaceFormat(), nullptr, 3);
    EXPECT_EQ(dst8, (Bytes{1, 2, 3}));
}

TEST(SurfaceFormat, CopyRectHonoursBothPitches) {
    // 2x2 R8G8B8 source with a 8-byte pitch into A8B8G8R8 with a 12-byte pitch.
    Bytes src = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    Bytes dst(24, 0xee);
    SurfaceFormat(SurfaceFormat::A8B8G8R8)
        .copyRect(dst.data(), 12, SurfaceFormat(), nullptr, SurfaceFormat::R8G8B8, src.data(), 8,
                  SurfaceFormat(), nullptr, 2, 2);
    // The second row is read from source byte 8 and written at destination byte 12. The 0xee
    // padding after each row must survive, so only width * 4 bytes of a row may be written.
    EXPECT_EQ(dst, (Bytes{3, 2, 1, 0xff, 6,  5,  4,  0xff, 0xee, 0xee, 0xee, 0xee,  //
                          9, 8, 7, 0xff, 12, 11, 10, 0xff, 0xee, 0xee, 0xee, 0xee}));
}
