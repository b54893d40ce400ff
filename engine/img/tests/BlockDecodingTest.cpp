#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "engine/img/DXT.h"
#include "engine/img/ETC1.h"
#include "engine/img/PVRTC.h"
#include "engine/img/SurfaceFormat.h"

using img::SurfaceFormat;

namespace {

using Bytes = std::vector<uint8_t>;

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// Decodes a block-compressed image through copyRect into tightly packed A8B8G8R8 texels.
std::vector<Rgba> decode(SurfaceFormat::Type type, const Bytes& data, int w, int h) {
    SurfaceFormat src(type);
    Bytes out(size_t(w) * h * 4, 0xcd);
    SurfaceFormat(SurfaceFormat::A8B8G8R8)
        .copyRect(out.data(), w * 4, SurfaceFormat(), nullptr, src, data.data(),
                  int(src.getMemoryUsage(w, 1)), SurfaceFormat(), nullptr, w, h);
    std::vector<Rgba> texels;
    for (size_t i = 0; i < out.size(); i += 4) texels.push_back({out[i], out[i + 1], out[i + 2], out[i + 3]});
    return texels;
}

// A DXT colour block: two R5G6B5 colours and one index per texel (row-major 4x4).
Bytes colourBlock(uint16_t c0, uint16_t c1, const int idx[16]) {
    Bytes b = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) b[4 + i / 4] |= uint8_t(idx[i] << (2 * (i % 4)));
    return b;
}

const int kRamp[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

}  // namespace

TEST(DXT, ThreeColourModeAndTransparentBlack) {
    auto t = decode(SurfaceFormat::DXT1, colourBlock(0xffff, 0xffff, kRamp), 4, 4);
    EXPECT_EQ(t[3], (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(t[0], (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(t[2], (Rgba{255, 255, 255, 255}));
    // color0 < color1: colour 2 is the plain average.
    auto u = decode(SurfaceFormat::DXT1, colourBlock(0x001f, 0xf800, kRamp), 4, 4);
    EXPECT_EQ(u[2], (Rgba{127, 0, 127, 255}));
    EXPECT_EQ(u[3], (Rgba{0, 0, 0, 0}));
}

TEST(DXT, FourColourMode) {
    auto t = decode(SurfaceFormat::DXT1, colourBlock(0xf800, 0x001f, kRamp), 4, 4);
    EXPECT_EQ(t[0], (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(t[1], (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(t[2], (Rgba{170, 0, 85, 255}));
    EXPECT_EQ(t[3], (Rgba{85, 0, 170, 255}));
    // Green widens by 255/63, red and blue by 255/31 (16 of 31 gives 131).
    const int zero[16] = {};
    auto g = decode(SurfaceFormat::DXT1, colourBlock(uint16_t(16 << 11 | 32 << 5 | 16), 0, zero), 4, 4);
    EXPECT_EQ(g[0], (Rgba{131, 129, 131, 255}));
}

TEST(DXT, DXT3AlwaysFourColoursWithExplicitAlpha) {
    Bytes block(8);
    for (int i = 0; i < 16; ++i) block[i / 2] |= uint8_t((i & 15) << (4 * (i % 2)));
    Bytes colours = colourBlock(0x001f, 0xf800, kRamp);  // color0 < color1
    block.insert(block.end(), colours.begin(), colours.end());
    auto t = decode(SurfaceFormat::DXT3, block, 4, 4);
    EXPECT_EQ(t[3], (Rgba{170, 0, 85, 3 * 17}));  // index 3 = (c0 + 2 c1 + 1) / 3, not transparent
    EXPECT_EQ(t[2], (Rgba{85, 0, 170, 2 * 17}));
    EXPECT_EQ(t[15].a, 255);
    EXPECT_EQ(t[0].a, 0);
}

TEST(DXT, DXT5AlphaTables) {
    auto block = [](uint8_t a0, uint8_t a1) {
        Bytes b = {a0, a1};
        uint64_t bits = 0;
        for (int i = 0; i < 16; ++i) bits |= uint64_t(i % 8) << (3 * i);
        for (int i = 0; i < 6; ++i) b.push_back(uint8_t(bits >> (8 * i)));
        Bytes colours = colourBlock(0x001f, 0xf800, kRamp);
        b.insert(b.end(), colours.begin(), colours.end());
        return b;
    };
    Bytes b1 = block(255, 0);
    auto t = decode(SurfaceFormat::DXT5, b1, 4, 4);
    EXPECT_EQ(t[2].a, 219);
    EXPECT_EQ(t[7].a, 36);
    EXPECT_EQ(t[0].a, 255);
    EXPECT_EQ(t[1].a, 0);
    EXPECT_EQ(t[3], (Rgba{170, 0, 85, 182}));  // colour index 3 with four colours
    EXPECT_EQ(img::decodeDXT5Texel(2, 0, b1.data(), 16), 0xdb000000u | 85u << 16 | 170u);

    auto u = decode(SurfaceFormat::DXT5, block(0, 255), 4, 4);
    EXPECT_EQ(u[6].a, 0);
    EXPECT_EQ(u[7].a, 255);
    EXPECT_EQ(u[2].a, 51);
    EXPECT_EQ(img::decodeDXT5Texel(3, 1, block(0, 255).data(), 16) >> 24, 255u);
}

TEST(DXT, ImageSizesReadOnlyTheirBlocks) {
    const int zero[16] = {};
    // 2x2 reads exactly one block (ASan catches a read past it).
    auto one = decode(SurfaceFormat::DXT1, colourBlock(0xf800, 0, zero), 2, 2);
    ASSERT_EQ(one.size(), 4u);
    for (const Rgba& c : one) EXPECT_EQ(c, (Rgba{255, 0, 0, 255}));
    // 5x5 reads four blocks: red, green / blue, white.
    Bytes data;
    for (uint16_t c : {uint16_t(0xf800), uint16_t(0x07e0), uint16_t(0x001f), uint16_t(0xffff)}) {
        Bytes b = colourBlock(c, 0, zero);
        data.insert(data.end(), b.begin(), b.end());
    }
    auto four = decode(SurfaceFormat::DXT1, data, 5, 5);
    ASSERT_EQ(four.size(), 25u);
    EXPECT_EQ(four[0], (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(four[4], (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(four[20], (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(four[24], (Rgba{255, 255, 255, 255}));
}

TEST(DXT, IntoSixteenBitDestinationWithPitch) {
    const int zero[16] = {};
    Bytes data = colourBlock(0xf800, 0, zero);
    Bytes out(3 * 10, 0xee);  // 3 rows, pitch 10 bytes, 4 texels of 2 bytes each
    SurfaceFormat(SurfaceFormat::R5G6B5)
        .copyRect(out.data(), 10, SurfaceFormat(), nullptr, SurfaceFormat::DXT1, data.data(), 8,
                  SurfaceFormat(), nullptr, 4, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(out[y * 10 + 2 * x], 0x00);
            EXPECT_EQ(out[y * 10 + 2 * x + 1], 0xf8);
        }
        EXPECT_EQ(out[y * 10 + 8], 0xee);
    }
}

namespace {

// An individual-mode ETC1 block: base colours (4 bits each), table code words and per-texel indices.
Bytes etc1Block(int r1, int g1, int b1, int r2, int g2, int b2, int t1, int t2, bool flip,
                const int idx[16]) {
    Bytes b = {uint8_t(r1 << 4 | r2),
               uint8_t(g1 << 4 | g2),
               uint8_t(b1 << 4 | b2),
               uint8_t(t1 << 5 | t2 << 2 | (flip ? 1 : 0)),
               0,
               0,
               0,
               0};
    uint32_t bits = 0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int i = x * 4 + y, v = idx[y * 4 + x];
            bits |= uint32_t(v >> 1) << (i + 16) | uint32_t(v & 1) << i;
        }
    }
    b[4] = uint8_t(bits >> 24);
    b[5] = uint8_t(bits >> 16);
    b[6] = uint8_t(bits >> 8);
    b[7] = uint8_t(bits);
    return b;
}

}  // namespace

TEST(ETC1, IndividualModeTexels) {
    int idx[16] = {};
    idx[15] = 3;  // texel (3, 3): largest negative modifier
    idx[1] = 1;   // texel (1, 0)
    auto t = decode(SurfaceFormat::ETC1_RGB_4BPP, etc1Block(15, 0, 8, 0, 15, 8, 7, 0, false, idx), 4, 4);
    EXPECT_EQ(t[0], (Rgba{255, 47, 183, 255}));  // 255 + 47 stays 255
    EXPECT_EQ(t[1], (Rgba{255, 183, 255, 255}));
    EXPECT_EQ(t[2], (Rgba{2, 255, 138, 255}));
    EXPECT_EQ(t[15], (Rgba{0, 247, 128, 255}));  // 0 - 8 stays 0
    EXPECT_EQ(img::etc1Modifiers[7][0], 47);
    EXPECT_EQ(img::etc1Modifiers[0][3], -8);
}

TEST(ETC1, FlipSplitsTopAndBottom) {
    const int idx[16] = {};
    auto t = decode(SurfaceFormat::ETC1_RGB_4BPP, etc1Block(15, 15, 15, 0, 0, 0, 0, 0, true, idx), 4, 4);
    EXPECT_EQ(t[3], (Rgba{255, 255, 255, 255}));  // (3, 0): first sub-block
    EXPECT_EQ(t[8], (Rgba{2, 2, 2, 255}));        // (0, 2): second sub-block
}

TEST(ETC1, DifferentialMode) {
    // Base 1: 5-bit 31, 0, 16; deltas -1, +3, 0.
    Bytes b = {uint8_t(31 << 3 | 7),
               uint8_t(0 << 3 | 3),
               uint8_t(16 << 3 | 0),
               uint8_t(1 << 5 | 1 << 2 | 2),
               0,
               0,
               0,
               0};
    auto t = decode(SurfaceFormat::ETC1_RGB_4BPP, b, 4, 4);
    EXPECT_EQ(t[0], (Rgba{255, 5, 137, 255}));                               // 255+5, 0+5, 132+5
    EXPECT_EQ(t[2], (Rgba{((30 << 3) | (30 >> 2)) + 5, 24 + 5, 137, 255}));  // 247, 24, 132
}

TEST(ETC1, SmallAndUnalignedSizes) {
    const int idx[16] = {};
    Bytes block = etc1Block(15, 0, 0, 0, 0, 15, 0, 0, false, idx);
    // 2x2 comes out of one 4x4 block.
    auto small = decode(SurfaceFormat::ETC1_RGB_4BPP, block, 2, 2);
    ASSERT_EQ(small.size(), 4u);
    EXPECT_EQ(small[0], (Rgba{255, 2, 2, 255}));
    // 6x6 is stored in 2x2 whole blocks and decoded without writing past a 6x6 buffer.
    Bytes data;
    for (int i = 0; i < 4; ++i) data.insert(data.end(), block.begin(), block.end());
    ASSERT_EQ(SurfaceFormat(SurfaceFormat::ETC1_RGB_4BPP).getMemoryUsage(6, 6), int64_t(data.size()));
    auto six = decode(SurfaceFormat::ETC1_RGB_4BPP, data, 6, 6);
    ASSERT_EQ(six.size(), 36u);
    EXPECT_EQ(six[5], (Rgba{255, 2, 2, 255}));  // (5, 0): block (1, 0), left half
    EXPECT_EQ(six[3], (Rgba{2, 2, 255, 255}));  // (3, 0): block (0, 0), right half
    EXPECT_EQ(six[35], (Rgba{255, 2, 2, 255}));
}

namespace {

// PVRTC colour data: A opaque (5,5,4 bits) in the low half, B opaque (5,5,5) in the high half.
uint32_t opaqueColours(int ar, int ag, int ab4, int br, int bg, int bb, bool modeBit = false) {
    const uint32_t a =
        0x8000u | uint32_t(ar) << 10 | uint32_t(ag) << 5 | uint32_t(ab4) << 1 | (modeBit ? 1 : 0);
    const uint32_t b = 0x8000u | uint32_t(br) << 10 | uint32_t(bg) << 5 | uint32_t(bb);
    return b << 16 | a;
}

Bytes pvrtcWords(int count, uint32_t modulation, uint32_t colours) {
    Bytes b;
    for (int i = 0; i < count; ++i) {
        for (uint32_t v : {modulation, colours})
            for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
    }
    return b;
}

void setWord(Bytes& data, int index, uint32_t modulation, uint32_t colours) {
    for (int k = 0; k < 4; ++k) {
        data[index * 8 + k] = uint8_t(modulation >> (8 * k));
        data[index * 8 + 4 + k] = uint8_t(colours >> (8 * k));
    }
}

}  // namespace

TEST(PVRTC, FourBppModulationWeights) {
    const uint32_t whiteBlack = opaqueColours(31, 31, 15, 0, 0, 0);
    struct Case {
        uint32_t modulation;
        int value;
    };
    // Weights 0, 3, 5, 8 eighths of colour B.
    for (Case c :
         {Case{0x00000000u, 255}, Case{0x55555555u, 159}, Case{0xaaaaaaaau, 95}, Case{0xffffffffu, 0}}) {
        auto t = decode(SurfaceFormat::RGB_PVRTC_GL_4BPP, pvrtcWords(4, c.modulation, whiteBlack), 8, 8);
        for (const Rgba& x : t)
            ASSERT_EQ(x, (Rgba{c.value, c.value, c.value, 255})) << std::hex << c.modulation;
    }
}

TEST(PVRTC, FourBppPunchThrough) {
    const uint32_t whiteBlack = opaqueColours(31, 31, 15, 0, 0, 0, true);
    auto t = decode(SurfaceFormat::RGBA_PVRTC_GL_4BPP, pvrtcWords(4, 0xaaaaaaaau, whiteBlack), 8, 8);
    for (const Rgba& x : t) ASSERT_EQ(x, (Rgba{127, 127, 127, 0}));
    auto u = decode(SurfaceFormat::RGBA_PVRTC_GL_4BPP, pvrtcWords(4, 0x55555555u, whiteBlack), 8, 8);
    for (const Rgba& x : u) ASSERT_EQ(x, (Rgba{127, 127, 127, 255}));
}

TEST(PVRTC, TranslucentColours) {
    // A translucent: alpha 3 bits = 4, red 4 bits = 15, green 0, blue 3 bits = 7.
    const uint32_t a = 4u << 12 | 15u << 8 | 0u << 4 | 7u << 1;
    auto t = decode(SurfaceFormat::RGBA_PVRTC_GL_4BPP, pvrtcWords(4, 0, a), 8, 8);
    for (const Rgba& x : t) ASSERT_EQ(x, (Rgba{255, 0, 255, 8 * 17}));
}

TEST(PVRTC, TexelModulationAndBilinearColours) {
    const uint32_t white = opaqueColours(31, 31, 15, 0, 0, 0);
    Bytes data = pvrtcWords(4, 0, white);
    // Word 0 (texels 0-3, 0-3): texel (1, 0) takes colour B. Word 1 in Morton order is (0, 1).
    setWord(data, 0, 3u << 2, white);
    auto t = decode(SurfaceFormat::RGB_PVRTC_GL_4BPP, data, 8, 8);
    EXPECT_EQ(t[1], (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(t[0], (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(t[9], (Rgba{255, 255, 255, 255}));

    // Word (0, 0) red, the others blue: word centres keep their colour, halfway between mixes.
    Bytes mix = pvrtcWords(4, 0, opaqueColours(0, 0, 15, 0, 0, 0));
    setWord(mix, 0, 0, opaqueColours(31, 0, 0, 0, 0, 0));
    auto m = decode(SurfaceFormat::RGB_PVRTC_GL_4BPP, mix, 8, 8);
    EXPECT_EQ(m[2 * 8 + 2], (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(m[2 * 8 + 6], (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(m[2 * 8 + 4], (Rgba{127, 0, 127, 255}));
    EXPECT_EQ(m[6 * 8 + 6], (Rgba{0, 0, 255, 255}));
}

TEST(PVRTC, TwoBppDirectAndInterpolated) {
    const uint32_t whiteBlack = opaqueColours(31, 31, 15, 0, 0, 0);
    // One bit per texel: texel (2, 1) of word 0 is B.
    Bytes data = pvrtcWords(4, 0, whiteBlack);
    setWord(data, 0, 1u << (1 * 8 + 2), whiteBlack);
    auto t = decode(SurfaceFormat::RGB_PVRTC_GL_2BPP, data, 16, 8);
    EXPECT_EQ(t[1 * 16 + 2], (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(t[1 * 16 + 3], (Rgba{255, 255, 255, 255}));

    // Interpolated words: stored values all 3 (B) give B on every texel, the average included.
    auto u = decode(SurfaceFormat::RGB_PVRTC_GL_2BPP, pvrtcWords(4, 0xfffffffeu, whiteBlack | 1), 16, 8);
    for (const Rgba& x : u) ASSERT_EQ(x, (Rgba{0, 0, 0, 255}));
    // Stored values all 0 except the flag bits: horizontal mode, averages of A stay A.
    auto v = decode(SurfaceFormat::RGB_PVRTC_GL_2BPP, pvrtcWords(4, 0x00000001u, whiteBlack | 1), 16, 8);
    for (const Rgba& x : v) ASSERT_EQ(x, (Rgba{255, 255, 255, 255}));
}

TEST(PVRTC, SmallImagesAndAnyDestination) {
    const uint32_t white = opaqueColours(31, 31, 15, 0, 0, 0);
    // A 4x4 image is stored as 8x8 (32 bytes) and decoded through a temporary buffer.
    Bytes data = pvrtcWords(4, 0, white);
    ASSERT_EQ(SurfaceFormat(SurfaceFormat::RGB_PVRTC_GL_4BPP).getMemoryUsage(4, 4), int64_t(data.size()));
    auto t = decode(SurfaceFormat::RGB_PVRTC_GL_4BPP, data, 4, 4);
    ASSERT_EQ(t.size(), 16u);
    for (const Rgba& x : t) EXPECT_EQ(x, (Rgba{255, 255, 255, 255}));
    Bytes out(8 * 8 * 4);
    EXPECT_EQ(img::decompressPVRTC(data.data(), false, 8, 8, out.data()), 32);

    // Into a 3-byte destination with its own pitch: the format and pitch are honoured.
    Bytes rgb(4 * 13, 0xee);
    SurfaceFormat(SurfaceFormat::B8G8R8)
        .copyRect(rgb.data(), 13, SurfaceFormat(), nullptr, SurfaceFormat::RGB_PVRTC_GL_4BPP, data.data(), 0,
                  SurfaceFormat(), nullptr, 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int i = 0; i < 12; ++i) EXPECT_EQ(rgb[y * 13 + i], 0xff);
        EXPECT_EQ(rgb[y * 13 + 12], 0xee);
    }
}
