#pragma once

#include <cstdint>

namespace img {

// Multipliers that widen a channel of 0 to 8 bits to 8 bits: (c * channelScale[w]) >> 8.
extern const uint32_t channelScale[9];

// The layout of pixel data: one id into a constant table of bits per pixel and
// channel masks. Pixels are little-endian integers the masks apply to.
class SurfaceFormat {
public:
    enum Type : uint32_t {
        UNKNOWN = 0,
        R8G8B8,
        B8G8R8,
        A8R8G8B8,
        X8R8G8B8,
        X8B8G8R8,
        A8B8G8R8,
        R5G6B5,
        R5G5B5,
        R6G6B6,
        P4,
        P8,
        L8,
        A8L8,
        A1R5G5B5,
        X4R4G4B4,
        A4R4G4B4,
        A4B4G4R4,
        R4G4B4A4,
        A1B5G5R5,
        R5G5B5A1,
        R3G3B2,
        R3G2B3,
        A8,
        A8R3G3B2,
        A8R3G2B3,
        DXT1,
        DXT3,
        DXT5,
        RGB_PVRTC_GL_2BPP,
        RGBA_PVRTC_GL_2BPP,
        RGB_PVRTC_GL_4BPP,
        RGBA_PVRTC_GL_4BPP,
        ETC1_RGB_4BPP,
        R16F,
        G16R16F,
        A16B16G16R16F,
        R32F,
        G32R32F,
        A32B32G32R32F,
        D32,
        D24,
        D16,
        D24S8,
        SURFACE_LAST
    };

    // Largest width or height any image may have; keeps every size well inside 64 bits.
    static constexpr int MAX_DIMENSION = 16384;

    SurfaceFormat() : type_(UNKNOWN) {}
    SurfaceFormat(Type type) : type_(type) {}

    Type getType() const { return type_; }
    int getBitsPerPixel() const;
    uint32_t getRedMask() const;
    uint32_t getGreenMask() const;
    uint32_t getBlueMask() const;
    uint32_t getAlphaMask() const;
    bool hasAlpha() const;
    const char* toString() const;

    // Block-compressed ids (DXT, PVRTC, ETC1).
    bool isCompressed() const { return type_ >= DXT1 && type_ <= ETC1_RGB_4BPP; }
    bool isFloat() const { return type_ >= R16F && type_ <= A32B32G32R32F; }

    // Bytes of one width x height image, computed in 64 bits (negative sizes count as 0).
    // For a height of 1 this is the row pitch; for DXT it is one row of 4x4 blocks.
    int64_t getMemoryUsage(int width, int height) const;

    // Converts count pixels from the source layout into this format.
    void copyPixels(void* dst, SurfaceFormat dstPaletteFormat, const void* dstPalette,
                    SurfaceFormat srcFormat, const void* src, SurfaceFormat srcPaletteFormat,
                    const void* srcPalette, int count) const;

    // Converts a width x height rectangle into this format, decoding block-compressed sources.
    void copyRect(void* dst, int dstPitch, SurfaceFormat dstPaletteFormat, const void* dstPalette,
                  SurfaceFormat srcFormat, const void* src, int srcPitch, SurfaceFormat srcPaletteFormat,
                  const void* srcPalette, int width, int height) const;

    bool operator==(const SurfaceFormat& o) const { return type_ == o.type_; }
    bool operator!=(const SurfaceFormat& o) const { return type_ != o.type_; }

private:
    Type type_;
};

}  // namespace img
