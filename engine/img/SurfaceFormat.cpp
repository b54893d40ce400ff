/*
 * Holds the tables of bit widths and channel masks behind the pixel format ids, and converts
 * pixels from one format to another. copyRect is the outer step: it unpacks a block-compressed
 * source into a temporary 32-bit image, or takes other sources as they are, and hands each row to
 * copyPixels. There each pixel passes through four channels in the order red, green, blue, alpha,
 * held as 8-bit integers, as floats or as both, and is then packed into the destination. The
 * format and name tables are constant and indexed directly by the enum value, so a new id needs an
 * entry at the same position in both.
 */
#include "engine/img/SurfaceFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/img/DXT.h"
#include "engine/img/ETC1.h"
#include "engine/img/PVRTC.h"

namespace img {

// From index 1 on, an entry is 65535 / (2^w - 1) rounded down, so a full channel widens to exactly
// 255: 31 * 2114 = 65534, and 65534 >> 8 = 255. A middle value such as 16 of 31 gives 33824 >> 8 =
// 132.
const uint32_t channelScale[9] = {0, 65535, 21845, 9362, 4369, 2114, 1040, 516, 257};

namespace {

struct FormatRow {
    uint32_t id;
    uint32_t bits;
    uint32_t red, green, blue, alpha;
};

// Rows must stay in enum order, because lookups use the type as the index and do not search by id.
// Block formats give their average bits per pixel and zero masks, since no mask can pick a channel
// out of a block; float formats have zero masks too and are described by kFloatLayouts. L8 and
// A8L8 repeat one mask for red, green and blue, so a luminance value is read into all three.
constexpr FormatRow kFormats[SurfaceFormat::SURFACE_LAST] = {
    {SurfaceFormat::UNKNOWN, 0, 0, 0, 0, 0},
    {SurfaceFormat::R8G8B8, 24, 0xff0000, 0xff00, 0xff, 0},
    {SurfaceFormat::B8G8R8, 24, 0xff, 0xff00, 0xff0000, 0},
    {SurfaceFormat::A8R8G8B8, 32, 0xff0000, 0xff00, 0xff, 0xff000000},
    {SurfaceFormat::X8R8G8B8, 32, 0xff0000, 0xff00, 0xff, 0},
    {SurfaceFormat::X8B8G8R8, 32, 0xff, 0xff00, 0xff0000, 0},
    {SurfaceFormat::A8B8G8R8, 32, 0xff, 0xff00, 0xff0000, 0xff000000},
    {SurfaceFormat::R5G6B5, 16, 0xf800, 0x7e0, 0x1f, 0},
    {SurfaceFormat::R5G5B5, 16, 0x7c00, 0x3e0, 0x1f, 0},
    {SurfaceFormat::R6G6B6, 32, 0x3f000, 0xfc0, 0x3f, 0},
    {SurfaceFormat::P4, 4, 0, 0, 0, 0},
    {SurfaceFormat::P8, 8, 0, 0, 0, 0},
    {SurfaceFormat::L8, 8, 0xff, 0xff, 0xff, 0},
    {SurfaceFormat::A8L8, 16, 0xff, 0xff, 0xff, 0xff00},
    {SurfaceFormat::A1R5G5B5, 16, 0x7c00, 0x3e0, 0x1f, 0x8000},
    {SurfaceFormat::X4R4G4B4, 16, 0xf00, 0xf0, 0xf, 0},
    {SurfaceFormat::A4R4G4B4, 16, 0xf00, 0xf0, 0xf, 0xf000},
    {SurfaceFormat::A4B4G4R4, 16, 0xf, 0xf0, 0xf00, 0xf000},
    {SurfaceFormat::R4G4B4A4, 16, 0xf000, 0xf00, 0xf0, 0xf},
    {SurfaceFormat::A1B5G5R5, 16, 0x1f, 0x3e0, 0x7c00, 0x8000},
    {SurfaceFormat::R5G5B5A1, 16, 0xf800, 0x7c0, 0x3e, 0x1},
    {SurfaceFormat::R3G3B2, 8, 0xe0, 0x1c, 0x3, 0},
    {SurfaceFormat::R3G2B3, 8, 0xe0, 0x18, 0x7, 0},
    {SurfaceFormat::A8, 8, 0, 0, 0, 0xff},
    {SurfaceFormat::A8R3G3B2, 16, 0xe0, 0x1c, 0x3, 0xff00},
    {SurfaceFormat::A8R3G2B3, 16, 0xe0, 0x18, 0x7, 0xff00},
    {SurfaceFormat::DXT1, 4, 0, 0, 0, 0},
    {SurfaceFormat::DXT3, 8, 0, 0, 0, 0},
    {SurfaceFormat::DXT5, 8, 0, 0, 0, 0},
    {SurfaceFormat::RGB_PVRTC_GL_2BPP, 2, 0, 0, 0, 0},
    {SurfaceFormat::RGBA_PVRTC_GL_2BPP, 2, 0, 0, 0, 0},
    {SurfaceFormat::RGB_PVRTC_GL_4BPP, 4, 0, 0, 0, 0},
    {SurfaceFormat::RGBA_PVRTC_GL_4BPP, 4, 0, 0, 0, 0},
    {SurfaceFormat::ETC1_RGB_4BPP, 4, 0, 0, 0, 0},
    {SurfaceFormat::R16F, 16, 0, 0, 0, 0},
    {SurfaceFormat::G16R16F, 32, 0, 0, 0, 0},
    {SurfaceFormat::A16B16G16R16F, 64, 0, 0, 0, 0},
    {SurfaceFormat::R32F, 32, 0, 0, 0, 0},
    {SurfaceFormat::G32R32F, 64, 0, 0, 0, 0},
    {SurfaceFormat::A32B32G32R32F, 128, 0, 0, 0, 0},
    {SurfaceFormat::D32, 32, 0, 0, 0, 0},
    {SurfaceFormat::D24, 24, 0, 0, 0, 0},
    {SurfaceFormat::D16, 16, 0, 0, 0, 0},
    {SurfaceFormat::D24S8, 32, 0, 0, 0, 0},
};

// Same order as the enum, since toString indexes it by type.
constexpr const char* kNames[SurfaceFormat::SURFACE_LAST] = {
    "UNKNOWN",
    "R8G8B8",
    "B8G8R8",
    "A8R8G8B8",
    "X8R8G8B8",
    "X8B8G8R8",
    "A8B8G8R8",
    "R5G6B5",
    "R5G5B5",
    "R6G6B6",
    "P4",
    "P8",
    "L8",
    "A8L8",
    "A1R5G5B5",
    "X4R4G4B4",
    "A4R4G4B4",
    "A4B4G4R4",
    "R4G4B4A4",
    "A1B5G5R5",
    "R5G5B5A1",
    "R3G3B2",
    "R3G2B3",
    "A8",
    "A8R3G3B2",
    "A8R3G2B3",
    "DXT1",
    "DXT3",
    "DXT5",
    "RGB_PVRTC_GL_2BPP",
    "RGBA_PVRTC_GL_2BPP",
    "RGB_PVRTC_GL_4BPP",
    "RGBA_PVRTC_GL_4BPP",
    "ETC1_RGB_4BPP",
    "R16F",
    "G16R16F",
    "A16B16G16R16F",
    "R32F",
    "G32R32F",
    "A32B32G32R32F",
    "D32",
    "D24",
    "D16",
    "D24S8",
};

// Floating-point layouts: element width in bits and the element index of red, green, blue, alpha.
struct FloatLayout {
    int elementBits;
    // An index of -1 marks a channel the format does not store.
    int index[4];
};

constexpr FloatLayout kFloatLayouts[6] = {
    {16, {0, -1, -1, -1}}, {16, {0, 1, -1, -1}}, {16, {0, 1, 2, 3}},
    {32, {0, -1, -1, -1}}, {32, {0, 1, -1, -1}}, {32, {0, 1, 2, 3}},
};

// Valid only for types from R16F to A32B32G32R32F, in that enum order; another type would index
// outside the table, so callers test isFloat first.
const FloatLayout& floatLayout(SurfaceFormat::Type t) {
    return kFloatLayouts[t - SurfaceFormat::R16F];
}

int countBits(uint32_t m) {
    return __builtin_popcount(m);
}
// __builtin_ctz is undefined for 0, so an empty mask gives 32, which the shift helpers below turn
// into a result of 0.
int lowestBit(uint32_t m) {
    return m ? __builtin_ctz(m) : 32;
}
// Shifting a 32-bit value by 32 or more is undefined in C++, hence the explicit 0 for the shift of
// an empty mask.
uint32_t shiftRight(uint32_t v, int s) {
    return s >= 32 ? 0 : v >> s;
}
uint32_t shiftLeft(uint32_t v, int s) {
    return s >= 32 ? 0 : v << s;
}

// Channel masks, widths and shifts of one layout, in the order red, green, blue, alpha.
struct Layout {
    int bits;
    uint32_t mask[4];
    int width[4];
    int shift[4];

    // A width of 0 marks a channel that the format lacks; copyPixels tests for it before using the
    // mask or shift. For R5G6B5 the widths are 5, 6, 5, 0 and the shifts 11, 5, 0, 32.
    explicit Layout(SurfaceFormat f) {
        const FormatRow& r = kFormats[f.getType()];
        bits = static_cast<int>(r.bits);
        mask[0] = r.red;
        mask[1] = r.green;
        mask[2] = r.blue;
        mask[3] = r.alpha;
        for (int c = 0; c < 4; ++c) {
            width[c] = countBits(mask[c]);
            shift[c] = lowestBit(mask[c]);
        }
    }
};

// Builds the little-endian value byte by byte, so the pointer needs no alignment and the host's
// byte order does not matter. Widths other than 32, 24 and 16 read a single byte.
uint32_t readValue(const uint8_t* p, int bits) {
    switch (bits) {
        case 32:
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        case 24:
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        case 16:
            return uint32_t(p[0]) | uint32_t(p[1]) << 8;
        default:
            return p[0];
    }
}

float halfToFloat(uint16_t h) {
    uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t e = (h >> 10) & 31;
    uint32_t m = h & 0x3ff;
    uint32_t bits;
    if (e == 0) {
        if (m == 0) {
            bits = sign;
        } else {
            // Denormal: normalise the mantissa.
            int shift = 0;
            // Each step moves the leading one towards bit 10, where a normal number has its
            // implied one. For m = 1 that takes 10 shifts, and the exponent becomes 127 - 15 + 1 -
            // 10 = 103, which is 2^-24, the smallest half.
            while (!(m & 0x400)) {
                m <<= 1;
                ++shift;
            }
            m &= 0x3ff;
            bits = sign | uint32_t(127 - 15 + 1 - shift) << 23 | m << 13;
        }
    } else if (e == 31) {
        // Infinity has a zero mantissa and stays infinity; a NaN keeps its mantissa bits and stays
        // a NaN.
        bits = sign | 0x7f800000u | m << 13;
    } else {
        bits = sign | (e - 15 + 127) << 23 | m << 13;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint16_t floatToHalf(float value) {
    uint32_t f;
    std::memcpy(&f, &value, 4);
    uint32_t sign = (f >> 16) & 0x8000;
    int exp = int((f >> 23) & 0xff);
    uint32_t mant = f & 0x7fffff;
    // Magnitudes below 2^-25 round to zero, returned without the sign. Leaving here also keeps the
    // denormal shift below at 24 or less; a much smaller exponent would ask for a shift of 32 or
    // more.
    if (exp <= 101) return 0;
    if (exp == 255) {
        if (mant == 0) return uint16_t(sign | 0x7c00);
        uint32_t m = mant >> 13;
        // A NaN whose upper mantissa bits are all zero would otherwise turn into infinity.
        if (m == 0) m = 1;
        return uint16_t(sign | 0x7c00 | m);
    }
    int e = exp - 127 + 15;
    if (e > 30) return uint16_t(sign | 0x7c00);
    // Results too small for a normal half become denormals: the implied one is made explicit and
    // shifted down with the mantissa. With exp = 102, e is -10 and the shift 24, so 2^-25 has only
    // its rounding bit left and becomes 1, the smallest denormal.
    if (e <= 0) {
        uint32_t m = mant | 0x800000;
        int shift = 14 - e;
        uint32_t r = m >> shift;
        if ((m >> (shift - 1)) & 1) r += 1;
        return uint16_t(sign | r);
    }
    uint32_t h = uint32_t(e) << 10 | (mant >> 13);
    // Rounds halves up in magnitude. A carry out of the mantissa runs into the exponent, which is
    // the correct next value: 65520 gives 0x7bff + 1 = 0x7c00, infinity.
    if (mant & 0x1000) h += 1;
    return uint16_t(sign | h);
}

// The index counts elements, not bytes, and must not be negative, so callers check for the -1 of
// an absent channel.
float readFloatElement(const uint8_t* p, int elementBits, int index) {
    if (elementBits == 16) {
        const uint8_t* q = p + index * 2;
        return halfToFloat(uint16_t(q[0] | q[1] << 8));
    }
    const uint8_t* q = p + index * 4;
    uint32_t bits = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void writeFloatElement(uint8_t* p, int elementBits, int index, float f) {
    if (elementBits == 16) {
        uint16_t h = floatToHalf(f);
        p[index * 2] = uint8_t(h);
        p[index * 2 + 1] = uint8_t(h >> 8);
        return;
    }
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    uint8_t* q = p + index * 4;
    q[0] = uint8_t(bits);
    q[1] = uint8_t(bits >> 8);
    q[2] = uint8_t(bits >> 16);
    q[3] = uint8_t(bits >> 24);
}

uint32_t floatTo8(float f) {
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also
    // gives 0. Values in range are truncated, not rounded: 0.5 gives 127.
    if (!(f >= 0.0f)) return 0;
    if (f > 1.0f) return 255;
    return uint32_t(f * 255.0f);
}

bool isPaletted(SurfaceFormat::Type t) {
    return t == SurfaceFormat::P4 || t == SurfaceFormat::P8;
}

}  // namespace

int SurfaceFormat::getBitsPerPixel() const {
    return static_cast<int>(kFormats[type_].bits);
}
uint32_t SurfaceFormat::getRedMask() const {
    return kFormats[type_].red;
}
uint32_t SurfaceFormat::getGreenMask() const {
    return kFormats[type_].green;
}
uint32_t SurfaceFormat::getBlueMask() const {
    return kFormats[type_].blue;
}
uint32_t SurfaceFormat::getAlphaMask() const {
    return kFormats[type_].alpha;
}

// Block formats have no masks, so those that can carry alpha are listed by id. The answer
// describes the format, not whether a given image has transparent texels.
bool SurfaceFormat::hasAlpha() const {
    return kFormats[type_].alpha != 0 || type_ == DXT1 || type_ == DXT3 || type_ == DXT5 ||
           type_ == RGBA_PVRTC_GL_2BPP || type_ == RGBA_PVRTC_GL_4BPP;
}

const char* SurfaceFormat::toString() const {
    return kNames[type_];
}

// Block counts round up, so a 5 x 5 DXT1 image takes 2 * 2 * 8 = 32 bytes. PVRTC sizes are raised
// to the format's minimum, so 4 x 4 at 4 bits per pixel also takes 32 bytes, and PVRTC and ETC1
// report a non-zero size even for an empty image. For uncompressed formats the bits of the whole
// image are added up before dividing by 8, with no padding per row.
int64_t SurfaceFormat::getMemoryUsage(int width, int height) const {
    int64_t w = width > 0 ? width : 0;
    int64_t h = height > 0 ? height : 0;
    switch (type_) {
        case DXT1:
            return ((w + 3) / 4) * ((h + 3) / 4) * 8;
        case DXT3:
        case DXT5:
            return ((w + 3) / 4) * ((h + 3) / 4) * 16;
        case RGB_PVRTC_GL_2BPP:
        case RGBA_PVRTC_GL_2BPP:
            return (std::max<int64_t>(w, 16) * std::max<int64_t>(h, 8) * 2) / 8;
        case RGB_PVRTC_GL_4BPP:
        case RGBA_PVRTC_GL_4BPP:
            return (std::max<int64_t>(w, 8) * std::max<int64_t>(h, 8) * 4) / 8;
        case ETC1_RGB_4BPP:
            // ETC1 data is stored in whole 4x4 blocks of 8 bytes.
            return std::max<int64_t>((w + 3) / 4, 1) * std::max<int64_t>((h + 3) / 4, 1) * 8;
        default:
            return (w * h * kFormats[type_].bits) / 8;
    }
}

void SurfaceFormat::copyPixels(void* dstVoid, SurfaceFormat dstPaletteFormat, const void* dstPalette,
                               SurfaceFormat srcFormat, const void* srcVoid, SurfaceFormat srcPaletteFormat,
                               const void* srcPalette, int count) const {
    if (count <= 0) return;
    uint8_t* dst = static_cast<uint8_t*>(dstVoid);
    const uint8_t* src = static_cast<const uint8_t*>(srcVoid);
    const Type dstType = type_;
    const Type srcType = srcFormat.getType();

    // Equal formats are copied raw, so paletted pixels keep their indices and both palettes are
    // ignored. The two buffers must not overlap, as memcpy requires.
    if (srcType == dstType) {
        std::memcpy(dst, src, size_t((int64_t(count) * kFormats[dstType].bits) / 8));
        return;
    }
    // Blocks cannot be converted pixel by pixel, so the destination is left untouched. A copyRect
    // call with a compressed destination ends here as well.
    if (isCompressed() || srcFormat.isCompressed()) return;

    const bool srcPalMode = isPaletted(srcType) && srcPalette != nullptr;
    const bool dstPalMode = isPaletted(dstType) && dstPalette != nullptr;
    // With a palette in use, the channels are described by the palette's format, while the pixel
    // itself is only an index; srcBits and dstBits below keep the width of that index for stepping
    // through the buffers.
    const Layout srcLayout(srcPalMode ? srcPaletteFormat : srcFormat);
    const Layout dstLayout(dstPalMode ? dstPaletteFormat : *this);
    const int srcBits = static_cast<int>(kFormats[srcType].bits);
    const int dstBits = static_cast<int>(kFormats[dstType].bits);
    const bool srcFloat = srcFormat.isFloat();
    const bool dstFloat = isFloat();
    const uint8_t* srcPal = static_cast<const uint8_t*>(srcPalette);
    const uint8_t* dstPal = static_cast<const uint8_t*>(dstPalette);
    const int srcPalStride = srcLayout.bits / 8;
    const uint32_t srcIndexMask = srcType == P4 ? 15 : 255;

    // Channels of the destination palette, widened without the scale table, read once.
    int palEntries = 0;
    int palChannels[256][4];
    if (dstPalMode && !dstFloat) {
        palEntries = dstType == P4 ? 16 : 256;
        const int stride = dstLayout.bits / 8;
        for (int i = 0; i < palEntries; ++i) {
            uint32_t entry = readValue(dstPal + i * stride, dstLayout.bits);
            for (int c = 0; c < 4; ++c) {
                // A plain left shift turns 31 of 5 bits into 248, while source channels go through
                // channelScale and give 255. Only 8-bit channels match exactly, so with narrower
                // palette entries an equal colour can have a distance above 0.
                palChannels[i][c] =
                    dstLayout.width[c] == 0
                        ? 0
                        : int(shiftLeft(shiftRight(entry & dstLayout.mask[c], dstLayout.shift[c]),
                                        8 - dstLayout.width[c]));
            }
        }
    }

    // Position inside the current byte, in bits. It leaves 0 only for 4-bit pixels, and it starts
    // at 0 on each call, so each row of copyRect begins on a byte boundary.
    int srcBitOffset = 0;
    int dstBitOffset = 0;
    for (int n = 0; n < count; ++n) {
        uint32_t c8[4] = {0, 0, 0, 0};
        float cf[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (!srcFloat) {
            uint32_t value;
            if (srcPalMode) {
                // For P4 the first pixel of a byte gets shift 4 and the second shift 0; P8 gets 0
                // throughout. The added 8 and second modulo are needed because % keeps the sign of
                // a negative operand in C++.
                int shift = ((-(srcBits + srcBitOffset)) % 8 + 8) % 8;
                uint32_t index = (uint32_t(src[0]) >> shift) & srcIndexMask;
                value = readValue(srcPal + index * srcPalStride, srcLayout.bits);
            } else {
                value = readValue(src, srcLayout.bits);
            }
            for (int c = 0; c < 4; ++c) {
                // A channel the source lacks stays 0 here; the packing step below decides what the
                // destination gets for it.
                if (srcLayout.width[c] == 0) continue;
                c8[c] = ((shiftRight(value & srcLayout.mask[c], srcLayout.shift[c])) *
                         channelScale[srcLayout.width[c]]) >>
                        8;
            }
            if (dstFloat) {
                for (int c = 0; c < 4; ++c) cf[c] = float(c8[c]) * 0.003921569f;
            }
        } else {
            const FloatLayout& fl = floatLayout(srcType);
            // Red is stored in each float format, so it needs no check. Missing green and blue
            // read as 0 and missing alpha as 1, which makes the pixel opaque.
            cf[0] = readFloatElement(src, fl.elementBits, fl.index[0]);
            cf[1] = fl.index[1] >= 0 ? readFloatElement(src, fl.elementBits, fl.index[1]) : 0.0f;
            cf[2] = fl.index[2] >= 0 ? readFloatElement(src, fl.elementBits, fl.index[2]) : 0.0f;
            cf[3] = fl.index[3] >= 0 ? readFloatElement(src, fl.elementBits, fl.index[3]) : 1.0f;
            if (!dstFloat) {
                for (int c = 0; c < 4; ++c) c8[c] = floatTo8(cf[c]);
            }
        }

        if (!dstFloat) {
            uint32_t out;
            if (dstPalMode) {
                // The largest possible distance is 4 * 255 * 255 = 260100, far below this start
                // value, so an entry is always chosen. The strict comparison below keeps the
                // lowest index among equals.
                int best = 1 << 30;
                uint32_t bestIndex = 0;
                for (int i = 0; i < palEntries; ++i) {
                    int d = 0;
                    for (int c = 0; c < 4; ++c) {
                        int diff = int(c8[c]) - palChannels[i][c];
                        d += diff * diff;
                    }
                    if (d < best) {
                        best = d;
                        bestIndex = uint32_t(i);
                        if (d == 0) break;
                    }
                }
                out = bestIndex;
            } else {
                // Starting from all ones leaves padding bits set and makes alpha opaque when the
                // source has none: R8G8B8 into A8R8G8B8 writes 0xff as alpha. Float sources are
                // exempt from the skip below because their four channels have all been filled in.
                out = 0xffffffffu;
                for (int c = 0; c < 4; ++c) {
                    if (dstLayout.width[c] == 0) continue;
                    if (!srcFloat && srcLayout.width[c] == 0) continue;  // keep every bit of the mask set
                    out &= ~dstLayout.mask[c];
                    // Narrowing drops the low bits: a red of 132 becomes 132 >> 3 = 16 in a 5-bit
                    // channel, the value that widened to 132.
                    out |= shiftLeft(c8[c] >> (8 - dstLayout.width[c]), dstLayout.shift[c]);
                }
            }
            switch (dstBits) {
                case 32:
                    dst[0] = uint8_t(out);
                    dst[1] = uint8_t(out >> 8);
                    dst[2] = uint8_t(out >> 16);
                    dst[3] = uint8_t(out >> 24);
                    break;
                case 24:
                    dst[0] = uint8_t(out);
                    dst[1] = uint8_t(out >> 8);
                    dst[2] = uint8_t(out >> 16);
                    break;
                case 16:
                    dst[0] = uint8_t(out);
                    dst[1] = uint8_t(out >> 8);
                    break;
                case 8:
                    dst[0] = uint8_t(out);
                    break;
                case 4: {
                    // First pixel of a byte in the low nibble; the value is cut to 4 bits.
                    int shift = dstBitOffset & 4;
                    // Only this pixel's nibble is replaced, so the neighbour in the same byte
                    // survives, including one beyond the end of an odd count.
                    dst[0] = uint8_t((dst[0] & ~(0xf << shift)) | ((out & 0xf) << shift));
                    break;
                }
                default:
                    break;
            }
        } else {
            const FloatLayout& fl = floatLayout(dstType);
            for (int c = 0; c < 4; ++c) {
                if (fl.index[c] >= 0) writeFloatElement(dst, fl.elementBits, fl.index[c], cf[c]);
            }
        }

        // Whole bytes move the pointer and the remainder stays as the offset: 24-bit pixels step
        // by 3 bytes, while P4 pixels step by one byte every second time.
        srcBitOffset += srcBits;
        src += srcBitOffset / 8;
        srcBitOffset %= 8;
        dstBitOffset += dstBits;
        dst += dstBitOffset / 8;
        dstBitOffset %= 8;
    }
}

void SurfaceFormat::copyRect(void* dstVoid, int dstPitch, SurfaceFormat dstPaletteFormat,
                             const void* dstPalette, SurfaceFormat srcFormat, const void* srcVoid,
                             int srcPitch, SurfaceFormat srcPaletteFormat, const void* srcPalette, int width,
                             int height) const {
    if (width <= 0 || height <= 0) return;
    uint8_t* dst = static_cast<uint8_t*>(dstVoid);
    const uint8_t* src = static_cast<const uint8_t*>(srcVoid);

    if (srcFormat.isCompressed()) {
        // Every block format is decoded whole into 32-bit texels first, then converted row by row,
        // so the destination's own format and pitch are always honoured.
        std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4);
        // Must name the byte order its decoder writes, or red and blue would be swapped: the DXT
        // decoder's texels are read as A8R8G8B8, those of the ETC1 and PVRTC decoders as red,
        // green, blue, alpha bytes, which is A8B8G8R8.
        SurfaceFormat texelFormat;
        switch (srcFormat.getType()) {
            case DXT1:
            case DXT3:
            case DXT5:
                decodeDXT(srcFormat, src, srcPitch, width, height, texels.data());
                texelFormat = A8R8G8B8;
                break;
            case ETC1_RGB_4BPP:
                // Neither this decoder nor the PVRTC one takes a pitch, so srcPitch counts only
                // for DXT and uncompressed sources.
                decompressETC1(src, width, height, texels.data());
                texelFormat = A8B8G8R8;
                break;
            default:
                decompressPVRTC(
                    src,
                    srcFormat.getType() == RGB_PVRTC_GL_2BPP || srcFormat.getType() == RGBA_PVRTC_GL_2BPP,
                    width, height, texels.data());
                texelFormat = A8B8G8R8;
                break;
        }
        for (int y = 0; y < height; ++y) {
            // The row offset is computed in 64 bits so that a large image cannot overflow int.
            // Only the row's own pixels are written, so bytes between the row's end and the pitch
            // keep their contents.
            copyPixels(dst + int64_t(y) * dstPitch, dstPaletteFormat, dstPalette, texelFormat,
                       texels.data() + size_t(y) * size_t(width) * 4, UNKNOWN, nullptr, width);
        }
        return;
    }

    for (int y = 0; y < height; ++y) {
        copyPixels(dst + int64_t(y) * dstPitch, dstPaletteFormat, dstPalette, srcFormat,
                   src + int64_t(y) * srcPitch, srcPaletteFormat, srcPalette, width);
    }
}

}  // namespace img
