/*
 * Checks half-precision conversion and the reading, writing and bulk conversion of vertex
 * attributes. The half tests compare the engine's functions with a second implementation written
 * in double arithmetic, over the complete set of halves, the rounding boundaries around them and a
 * large random sample. The vertex data tests then write and read single values by type and convert
 * arrays with strides, using the same reference where halves are involved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/gr/VertexData.h"

using gr::VertexFormat;

namespace {

// Copies the bits unchanged, which gives access to NaN patterns and denormals that have no handy
// literal.
float bitsToFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// An independent reference for half precision, in double arithmetic: the
// value is rounded to the nearest multiple of its half-precision unit with
// ties away from zero; 65520 and above (after which rounding reaches 2^16)
// are infinite.
uint16_t referenceToHalf(float f) {
    // signbit also sees the sign of -0.0 and of a NaN, which a comparison with zero would miss.
    const uint16_t sign = std::signbit(f) ? 0x8000 : 0;
    if (std::isnan(f)) return 0xFFFF;  // compared as "some NaN" below
    const double a = std::fabs(double(f));
    if (a >= 65520.0) return sign | 0x7C00;
    if (a == 0.0) return sign;
    int exponent;
    std::frexp(a, &exponent);  // a = m * 2^exponent, m in [0.5, 1)
    // Below 2^-14 halves stop getting finer and share the unit 2^-24, hence the lower limit on e.
    // For 1.0, frexp gives exponent 1, so e = 0, the unit is 2^-10 and q = 1024, which encodes as
    // 15 << 10 = 0x3C00.
    const int e = std::max(exponent - 1, -14);
    const double unit = std::ldexp(1.0, e - 10);
    const double q = std::floor(a / unit + 0.5);
    if (e == -14) return sign | uint16_t(q);  // denormals, and 1024 for the smallest normal
    // Rounding can lift q to 2048. The surplus 1024 then carries into the exponent field: a value
    // just under 2 gives (15 << 10) + 1024 = 0x4000, which is 2.
    return sign | uint16_t(((e + 15) << 10) + (int(q) - 1024));
}

double referenceFromHalf(uint16_t h) {
    const int e = (h >> 10) & 31, m = h & 1023;
    const double s = (h & 0x8000) ? -1.0 : 1.0;
    if (e == 0) return s * std::ldexp(double(m), -24);
    if (e == 31) return m ? std::numeric_limits<double>::quiet_NaN() : s * std::numeric_limits<double>::infinity();
    // The implicit leading bit is the 1024: 0x3C00 has e = 15 and m = 0, so 1024 * 2^-10 = 1.
    return s * std::ldexp(double(1024 + m), e - 25);
}

// For a NaN, just the form is checked: exponent bits set, mantissa not zero, sign kept. The
// failing ASSERT leaves this helper but not the caller's loop.
void expectHalf(float f) {
    const uint16_t got = gr::floatToHalf(f), want = referenceToHalf(f);
    if (std::isnan(f)) {
        EXPECT_EQ(got & 0x7C00, 0x7C00) << f;
        EXPECT_NE(got & 0x3FF, 0) << f;
        EXPECT_EQ(got & 0x8000, std::signbit(f) ? 0x8000 : 0) << f;
    } else {
        ASSERT_EQ(got, want) << std::hexfloat << f;
    }
}

TEST(HalfFloatTest, WideningIsExactForEveryHalf) {
    // The counter is wider than a half because a 16-bit one would wrap to 0 and the loop would not
    // end.
    for (uint32_t h = 0; h < 65536; ++h) {
        const float f = gr::halfToFloat(uint16_t(h));
        const double want = referenceFromHalf(uint16_t(h));
        if (std::isnan(want)) {
            ASSERT_TRUE(std::isnan(f)) << h;
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            // Comparing the mantissa bits also shows that a signalling NaN is not turned into a
            // quiet one, which would set bit 22.
            ASSERT_EQ(bits & 0x7FFFFF, uint32_t(h & 0x3FF) << 13) << h;  // mantissa shifted up by 13
        } else {
            ASSERT_EQ(double(f), want) << h;
            // -0.0 equals 0.0, so the sign needs a check of its own.
            ASSERT_EQ(std::signbit(f), (h & 0x8000) != 0) << h;
        }
    }
}

TEST(HalfFloatTest, NarrowingMatchesTheReferenceAtEveryBoundary) {
    // Every half, its neighbours, the midpoints to the next half (the ties)
    // and the floats just around them.
    for (uint32_t h = 0; h < 0x7C00; ++h) {
        for (float sign : {1.0f, -1.0f}) {
            const float v = sign * gr::halfToFloat(uint16_t(h));
            // Taken from the reference because the last step, from 0x7BFF, reaches infinity. The
            // midpoint is infinite there too, so the real limit of 65520 is tested in the list
            // below.
            const float next = sign * float(referenceFromHalf(uint16_t(h + 1)));
            const float mid = float((double(v) + double(next)) / 2);  // exact: 12 significant bits
            for (float f : {v, mid, std::nextafter(mid, 0.0f), std::nextafter(mid, next), std::nextafter(v, next)})
                expectHalf(f);
        }
    }
    // In 0x7F800001 the sole mantissa bit is the lowest. Shifting the mantissa down by 13 would
    // lose it and make the NaN an infinity.
    for (float f : {65504.0f, 65519.99f, 65520.0f, 1e30f, -65520.0f, 0x1p-24f, 0x1p-25f, 0x1.fffffep-26f, 0x1p-149f,
                    std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                    -std::numeric_limits<float>::quiet_NaN(), bitsToFloat(0x7F800001u), -0.0f})
        expectHalf(f);
}

TEST(HalfFloatTest, NarrowingMatchesTheReferenceOnRandomFloats) {
    // The fixed seed makes a failure repeatable. Random bit patterns, unlike evenly spread values,
    // reach the tiny and huge exponents as well as NaNs.
    std::mt19937 random(16);
    for (int i = 0; i < 2000000; ++i) expectHalf(bitsToFloat(uint32_t(random())));
}

TEST(HalfFloatTest, EdgeValues) {
    EXPECT_EQ(gr::floatToHalf(65504.0f), 0x7BFF);
    EXPECT_EQ(gr::floatToHalf(65520.0f), 0x7C00);
    EXPECT_EQ(gr::floatToHalf(-0.0f), 0x8000);
    // The value lies halfway between 0x3C00 and 0x3C01; rounding ties to even would give 0x3C00.
    EXPECT_EQ(gr::floatToHalf(1.0f + 0x1p-11f), 0x3C01);  // a tie rounds away from zero
    EXPECT_EQ(gr::floatToHalf(0x1p-25f), 0x0001);        // half the smallest denormal rounds up to it
    EXPECT_EQ(gr::floatToHalf(0x1.fffffep-26f), 0x0000);  // below that it is zero
    EXPECT_EQ(gr::floatToHalf(0x1.ffcp-15f), 0x0400);    // the largest denormal plus a half unit is normal
}

// One value written as a type and read back (or a raw byte pattern read).
TEST(VertexDataTest, ReadAndWriteEachType) {
    struct Row {
        VertexFormat::DataType type;
        math::float4 in;
        math::float4 out;
    };
    // Integer types truncate and then keep the low bits: 40000 reads back as 40000 - 65536 =
    // -25536, and 200 as 200 - 256 = -56. The colour fields of PACKED5551 keep five bits, so 33
    // becomes 1. Its alpha is a test for non-zero after truncation: 0.5 gives 0, while -2 gives 1
    // although its lowest bit is clear.
    const Row rows[] = {
        {VertexFormat::FLOAT3, {1.5f, -2, 3, 9}, {1.5f, -2, 3, 0}},
        {VertexFormat::FLOAT1, {7, 8, 9, 10}, {7, 0, 0, 0}},
        {VertexFormat::SHORT2, {-3.9f, 40000.0f, 5, 5}, {-3, -25536, 0, 0}},
        {VertexFormat::BYTE4, {200, -1.5f, 127.9f, 254.9f}, {-56, -1, 127, -2}},
        {VertexFormat::PACKED5551, {33, 31, 7.9f, 0.5f}, {1, 31, 7, 0}},
        {VertexFormat::PACKED5551, {0, 0, 0, -2}, {0, 0, 0, 1}},
        {VertexFormat::HALF4, {65520, 65504, 0.1f, -0.0f}, {INFINITY, 65504, 0.0999755859375f, -0.0f}},
        {VertexFormat::HALF2, {1, 2, 3, 4}, {1, 2, 0, 0}},
    };
    for (const Row& row : rows) {
        uint8_t bytes[17] = {};
        gr::writeDataValue(row.type, bytes + 1, row.in);  // unaligned on purpose
        // Starting from -1 shows that components the type lacks are set to 0 rather than left
        // alone.
        math::float4 out(-1, -1, -1, -1);
        gr::readDataValue(row.type, bytes + 1, out);
        EXPECT_EQ(out, row.out) << row.type;
    }
    math::float4 untouched(5, 6, 7, 8);
    uint8_t zero[16] = {};
    gr::readDataValue(VertexFormat::NONE, zero, untouched);
    // A type of NONE, or a number past the last type, must leave the output as it was.
    gr::readDataValue(VertexFormat::DataType(17), zero, untouched);
    EXPECT_EQ(untouched, math::float4(5, 6, 7, 8));
}

TEST(VertexDataTest, ConvertDataFromFloat4ColoursToBytes) {
    // Floats go to bytes unscaled and truncated: 254.9 becomes 254 and 0.5 becomes 0.
    const math::float4 colours[2] = {{254.9f, 0.5f, 128, 255}, {1, 2, 3, 4}};
    uint8_t bytes[8];
    EXPECT_EQ(gr::convertData(bytes, 4, VertexFormat::BYTE4, colours, 16, VertexFormat::FLOAT4, 2), 2);
    const uint8_t want[8] = {254, 0, 128, 255, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(bytes, want, 8), 0);
}

TEST(VertexDataTest, ConvertDataToHalvesAgreesWithTheReference) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-70000.0f, 70000.0f);
    std::vector<math::float4> in(1000);
    // The columns aim at different ranges: x and w pass 65520 and overflow to infinity, y is small
    // enough to produce denormal halves, and z stays within 70.
    for (auto& v : in) v = math::float4(value(random), value(random) * 1e-8f, value(random) * 1e-3f, value(random));
    std::vector<uint16_t> halves(4000);
    gr::convertData(halves.data(), 8, VertexFormat::HALF4, in.data(), 16, VertexFormat::FLOAT4, int(in.size()));
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(halves[4 * i + 0], referenceToHalf(in[i].x));
        ASSERT_EQ(halves[4 * i + 1], referenceToHalf(in[i].y));
        ASSERT_EQ(halves[4 * i + 2], referenceToHalf(in[i].z));
        ASSERT_EQ(halves[4 * i + 3], referenceToHalf(in[i].w));
    }
    // And back: through a float4 per value, exactly.
    std::vector<math::float4> back(in.size());
    gr::convertData(back.data(), 16, VertexFormat::FLOAT4, halves.data(), 8, VertexFormat::HALF4, int(in.size()));
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(double(back[i].y), referenceFromHalf(halves[4 * i + 1]));
}

TEST(VertexDataTest, ConvertDataWithEqualTypesCopiesBytesByStride) {
    // The 9 closing each group of four is padding that the source stride of 4 must skip, leaving
    // the packed result 1 to 9.
    const uint8_t src[12] = {1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9};
    uint8_t dst[9] = {};
    EXPECT_EQ(gr::convertData(dst, 3, VertexFormat::BYTE3, src, 4, VertexFormat::BYTE3, 3), 3);
    const uint8_t want[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::memcmp(dst, want, 9), 0);
    uint8_t block[12] = {};
    // Here both strides equal the size of the type, so the source has no gaps and the result is
    // identical to it.
    gr::convertData(block, 4, VertexFormat::FLOAT1, src, 4, VertexFormat::FLOAT1, 3);
    EXPECT_EQ(std::memcmp(block, src, 12), 0);
    // A negative count converts nothing and returns 0.
    EXPECT_EQ(gr::convertData(block, 4, VertexFormat::FLOAT1, src, 4, VertexFormat::FLOAT1, -1), 0);
}

}  // namespace
