/*
 * Pins down the exact results of the small value types: colour packing, rectangle comparison and
 * vertex format layout. Most tests run a table of inputs and expected results through one call and
 * add the row or index to the failure message. The vertex format tests cover sizes with padding,
 * the lookup of type sizes, the independence of the attribute fields, and what equality leaves
 * out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/gr/Color.h"
#include "engine/gr/Rect.h"
#include "engine/gr/VertexFormat.h"

using gr::Color;
using gr::VertexFormat;

namespace {

TEST(ColorTest, ToARGB) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        Color colour;
        uint32_t argb;
    };
    // A channel is clamped to 0..1, scaled by 255 and truncated, and the bytes are packed as
    // alpha, red, green, blue. In the first row 1.5 becomes 0xFF, -0.2 and NaN become 0, and alpha
    // 0.5 gives 127.5, hence 0x7F. Infinities clamp like other values out of range.
    const Row rows[] = {
        {Color(1.5f, -0.2f, nan, 0.5f), 0x7FFF0000u},
        {Color(1, 1, 1, 1), 0xFFFFFFFFu},
        {Color(0, 0, 0, 0), 0x00000000u},
        {Color(-0.0f, 0.999f, 1.0f, 0.0039f), 0x0000FEFFu},  // 0.999 * 255 = 254.7 truncates; 0.0039 * 255 < 1
        {Color(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.2f, 0.1f),
         0x19FF0033u},
    };
    for (const Row& row : rows) EXPECT_EQ(row.colour.toARGB(), row.argb) << std::hex << row.argb;
}

// Because toARGB truncates, a channel that came back even slightly below its value v would turn
// into v - 1. The loop rules this out for the 256 byte values; v * 0x01010101 puts v in the four
// bytes at once.
TEST(ColorTest, PackedColourIsOneMultiplicationPerChannel) {
    const Color c(0x80FF0000u);
    EXPECT_EQ(c.getRed(), 1.0f);
    EXPECT_EQ(c.getGreen(), 0.0f);
    EXPECT_EQ(c.getBlue(), 0.0f);
    EXPECT_EQ(c.getAlpha(), 128.0f * (1.0f / 255.0f));
    // Every channel value survives the round trip.
    for (uint32_t v = 0; v < 256; ++v) EXPECT_EQ(Color(v << 24 | v << 16 | v << 8 | v).toARGB(), v * 0x01010101u);
    // The alpha of 2 must survive construction: 2 * 0.5 gives 1, whereas clamping it to 1 first
    // would give 0.5.
    const Color product = Color(0.5f, 1, 0, 2) * Color(0.5f, 0.25f, 1, 0.5f);
    EXPECT_EQ(product.toARGB(), Color(0.25f, 0.25f, 0, 1).toARGB());
}

TEST(RectTest, ConstructorsAndInequality) {
    EXPECT_EQ(gr::Rect(), gr::Rect(0, 0, 0, 0));
    const gr::Rect r(640, 480);
    EXPECT_EQ(r, gr::Rect(0, 0, 640, 480));
    EXPECT_EQ(r.width(), 640);
    EXPECT_EQ(r.height(), 480);
    // Changes one edge at a time, so a comparison that overlooked an edge would fail at that i.
    for (int i = 0; i < 4; ++i) {
        gr::Rect other = r;
        (i == 0 ? other.left : i == 1 ? other.top : i == 2 ? other.right : other.bottom) += 1;
        EXPECT_TRUE(other != r) << i;
    }
}

TEST(VertexFormatTest, Sizes) {
    struct Row {
        std::vector<std::pair<int, VertexFormat::DataType>> attributes;
        int attributeAlignment, vertexAlignment, size;
    };
    // Attribute alignment pads the attributes one by one, and vertex alignment then pads the sum.
    // FLOAT3 with BYTE1 is 12 + 1 = 13; attribute alignment 4 makes it 12 + 4 = 16, and vertex
    // alignment 8 rounds 13 up to 16. HALF3, SHORT3 and BYTE3 go from 6 + 6 + 3 = 15 to 8 + 8 + 4
    // = 20. An empty format stays at 0 whatever the alignment.
    const Row rows[] = {
        {{{0, VertexFormat::FLOAT3}, {5, VertexFormat::BYTE4}, {7, VertexFormat::FLOAT2}}, 1, 1, 24},
        {{{0, VertexFormat::FLOAT3}, {5, VertexFormat::BYTE4}, {7, VertexFormat::FLOAT2}}, 4, 1, 24},
        {{{0, VertexFormat::FLOAT3}, {4, VertexFormat::BYTE1}}, 1, 1, 13},
        {{{0, VertexFormat::FLOAT3}, {4, VertexFormat::BYTE1}}, 4, 1, 16},
        {{{0, VertexFormat::FLOAT3}, {4, VertexFormat::BYTE1}}, 1, 8, 16},
        {{{0, VertexFormat::HALF3}, {11, VertexFormat::SHORT3}, {3, VertexFormat::BYTE3}}, 1, 1, 15},
        {{{0, VertexFormat::HALF3}, {11, VertexFormat::SHORT3}, {3, VertexFormat::BYTE3}}, 4, 1, 20},
        {{{2, VertexFormat::PACKED5551}, {1, VertexFormat::FLOAT4}, {6, VertexFormat::SHORT4}}, 1, 1, 26},
        {{{0, VertexFormat::FLOAT3}, {5, VertexFormat::HALF4}, {11, VertexFormat::HALF4}}, 1, 1, 28},
        {{}, 4, 4, 0},
    };
    for (const Row& row : rows) {
        VertexFormat f;
        for (const auto& [a, t] : row.attributes) f.setDataType(a, t);
        f.setAttributeAlignment(uint8_t(row.attributeAlignment));
        f.setVertexAlignment(uint8_t(row.vertexAlignment));
        EXPECT_EQ(f.getVertexSize(), row.size) << row.attributeAlignment << "/" << row.vertexAlignment;
    }
}

TEST(VertexFormatTest, DataTypeTable) {
    // Both tables are indexed by the numeric data type. 17 and 18 lie past HALF4 (16) and must
    // give 0.
    const int sizes[] = {0, 4, 2, 1, 8, 4, 2, 12, 6, 3, 16, 8, 4, 2, 4, 6, 8, 0, 0};
    const int components[] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 2, 3, 4, 0, 0};
    for (int t = 0; t <= 18; ++t) {
        EXPECT_EQ(gr::getDataTypeSize(VertexFormat::DataType(t)), sizes[t]) << t;
        EXPECT_EQ(gr::getComponentCount(VertexFormat::DataType(t)), components[t]) << t;
    }
    // Sizes round up to a multiple of the alignment: 3 to 4 and 12 to 16. An alignment of 0 means
    // no rounding.
    EXPECT_EQ(gr::getAlignedDataTypeSize(VertexFormat::BYTE3, 4), 4);
    EXPECT_EQ(gr::getAlignedDataTypeSize(VertexFormat::FLOAT3, 8), 16);
    EXPECT_EQ(gr::getAlignedDataTypeSize(VertexFormat::FLOAT3, 0), 12);
}

TEST(VertexFormatTest, FieldsAndTexCoords) {
    VertexFormat f;
    f.setDataType(VertexFormat::DT_TEX1, VertexFormat::FLOAT2);
    // The new coordinate takes the lowest free slot. DT_TEX1 is already used, so this one lands in
    // DT_TEX0 and the next two in DT_TEX2 and DT_TEX3.
    f.addTexCoord(VertexFormat::HALF2);
    EXPECT_EQ(f.getDataType(VertexFormat::DT_TEX0), VertexFormat::HALF2);
    EXPECT_EQ(f.getDataType(VertexFormat::DT_TEX1), VertexFormat::FLOAT2);
    f.addTexCoord(VertexFormat::FLOAT3);
    f.addTexCoord(VertexFormat::FLOAT4);
    EXPECT_EQ(f.getDataType(VertexFormat::DT_TEX2), VertexFormat::FLOAT3);
    EXPECT_EQ(f.getDataType(VertexFormat::DT_TEX3), VertexFormat::FLOAT4);
    const VertexFormat full = f;
    // With the four slots taken, a further coordinate is dropped and the format stays as it was.
    f.addTexCoord(VertexFormat::FLOAT1);
    EXPECT_EQ(f, full);
    // Neighbouring fields are untouched.
    f.setDataType(VertexFormat::DT_DIFFUSE, VertexFormat::HALF3);
    f.setDataType(VertexFormat::DT_NORMAL, VertexFormat::BYTE1);
    EXPECT_EQ(f.getDataType(VertexFormat::DT_DIFFUSE), VertexFormat::HALF3);
    EXPECT_EQ(f.getDataType(VertexFormat::DT_NORMAL), VertexFormat::BYTE1);
    EXPECT_EQ(f.getDataType(VertexFormat::DT_SPECULAR), VertexFormat::NONE);
    EXPECT_EQ(f.getDataType(12), VertexFormat::NONE);
    EXPECT_STREQ(VertexFormat::getAttributeName(VertexFormat::DT_TANGENT), "DT_TANGENT");
    // Every type fits its field, HALF4 (16) too; a value that is no type leaves the attribute absent.
    f.setDataType(VertexFormat::DT_DIFFUSE, VertexFormat::HALF4);
    // 16 needs five bits; a four-bit field would store 0 and lose the attribute.
    EXPECT_EQ(f.getDataType(VertexFormat::DT_DIFFUSE), VertexFormat::HALF4);
    EXPECT_TRUE(f.hasAttribute(VertexFormat::DT_DIFFUSE));
    EXPECT_EQ(f.getDataType(VertexFormat::DT_NORMAL), VertexFormat::BYTE1);
    EXPECT_EQ(f.getDataType(VertexFormat::DT_SPECULAR), VertexFormat::NONE);
    // 20 and 31 also fit in five bits, so masking alone would let them through; the setter has to
    // reject them.
    for (int bad : {int(VertexFormat::DATATYPE_COUNT), 20, 31}) {
        f.setDataType(VertexFormat::DT_SPECULAR, VertexFormat::DataType(bad));
        EXPECT_EQ(f.getDataType(VertexFormat::DT_SPECULAR), VertexFormat::NONE) << bad;
    }
}

TEST(VertexFormatTest, EqualityIgnoresAlignments) {
    VertexFormat a, b;
    a.setPosition(VertexFormat::FLOAT3);
    b.setPosition(VertexFormat::FLOAT3);
    b.setAttributeAlignment(4);
    // The 12-byte position of b is now padded to a 16-byte vertex, yet the formats compare equal.
    // Code that depends on the stride must compare the vertex sizes too.
    b.setVertexAlignment(16);
    EXPECT_TRUE(a == b);
    b.setDiffuse(VertexFormat::BYTE4);
    EXPECT_TRUE(a != b);
}

}  // namespace
