/*
 * Decodes PVRTC texture data, at 2 or 4 bits per pixel, into four-byte RGBA pixels. The 8-byte
 * words are first taken out of Morton order, then their modulation bits are unpacked into one
 * value per texel. In the last pass each texel interpolates two colours, A and B, from four
 * neighbouring words and blends them by its weight. Neighbours wrap around at the edges, so the
 * first rows and columns also depend on the last words.
 */
#include "engine/img/PVRTC.h"

#include <algorithm>
#include <vector>

namespace img {

// Share of colour B in eighths, so 3 gives 5/8 A and 3/8 B.
const int pvrtcModulationWeights[4] = {0, 3, 5, 8};

namespace {

// A colour with 5-bit red, green and blue and a 4-bit alpha, as the words store them.
struct Colour {
    int r, g, b, a;
};

// Repeats the top bit at the bottom so the full range is kept: 15 becomes 31, and 8 becomes 17.
int widen4to5(int v) {
    return (v << 1) | (v >> 3);
}
int widen3to5(int v) {
    return (v << 2) | (v >> 1);
}

// Colour A is in the low 16 bits, and bit 15 marks it opaque. Bit 0 is left out because it is the
// modulation mode. Translucent alpha has three bits and is doubled, so it reaches at most 14.
Colour colourA(uint32_t c) {
    if (c & 0x8000) {
        return {int((c >> 10) & 31), int((c >> 5) & 31), widen4to5(int((c >> 1) & 15)), 15};
    }
    return {widen4to5(int((c >> 8) & 15)), widen4to5(int((c >> 4) & 15)), widen3to5(int((c >> 1) & 7)),
            int((c >> 12) & 7) << 1};
}

Colour colourB(uint32_t c) {
    if (c & 0x80000000u) {
        return {int((c >> 26) & 31), int((c >> 21) & 31), int((c >> 16) & 31), 15};
    }
    return {widen4to5(int((c >> 24) & 15)), widen4to5(int((c >> 20) & 15)), widen4to5(int((c >> 16) & 15)),
            int((c >> 28) & 7) << 1};
}

// Index of word (x, y) in the Morton order of a grid of sizeX x sizeY words.
uint32_t twiddle(uint32_t sizeX, uint32_t sizeY, uint32_t x, uint32_t y) {
    uint32_t minDim = sizeX, rest = y;
    if (sizeY < sizeX) {
        minDim = sizeY;
        rest = x;
    }
    uint32_t out = 0, srcBit = 1, dstBit = 1, shift = 0;
    // Bits of y go to even positions and bits of x to odd ones; what is left of the longer side
    // goes above them. In a 4x2 grid, word (3, 1) gets 3 from the loop plus 4, index 7.
    while (srcBit < minDim) {
        if (y & srcBit) out |= dstBit;
        if (x & srcBit) out |= dstBit << 1;
        srcBit <<= 1;
        dstBit <<= 2;
        ++shift;
    }
    return out | ((rest >> shift) << (2 * shift));
}

int positiveMod(int v, int n) {
    int m = v % n;
    return m < 0 ? m + n : m;
}

}  // namespace

// data must hold the returned number of bytes, and out needs width * height * 4. Returns the
// encoded size, or 0 for an empty image; 4x4 at 4 bits counts as 8x8 and gives 32.
int decompressPVRTC(const uint8_t* data, bool twoBitsPerPixel, int width, int height, uint8_t* out) {
    if (width <= 0 || height <= 0) return 0;
    const int wordWidth = twoBitsPerPixel ? 8 : 4;
    const int wordHeight = 4;
    // Raised to the format's minimum and to whole words.
    const int w = (std::max(width, twoBitsPerPixel ? 16 : 8) + wordWidth - 1) / wordWidth * wordWidth;
    const int h = (std::max(height, 8) + wordHeight - 1) / wordHeight * wordHeight;
    const int wordsX = w / wordWidth, wordsY = h / wordHeight;
    // Uses the sides before rounding to whole words: 10x10 at 4 bits is 50 bytes, or 6 whole
    // words, although the grid is 3x3.
    const int64_t storedBytes = int64_t(std::max(width, twoBitsPerPixel ? 16 : 8)) * std::max(height, 8) *
                                (twoBitsPerPixel ? 2 : 4) / 8;
    const int64_t storedWords = storedBytes / 8;

    std::vector<uint32_t> modulation(size_t(wordsX) * wordsY), colours(size_t(wordsX) * wordsY);
    for (int wy = 0; wy < wordsY; ++wy) {
        for (int wx = 0; wx < wordsX; ++wx) {
            const uint32_t index = twiddle(uint32_t(wordsX), uint32_t(wordsY), uint32_t(wx), uint32_t(wy));
            uint32_t m = 0, c = 0;
            // The index can lie past the data when the grid was rounded up or its sides are not
            // powers of two. Such words stay zero, which decodes to transparent black.
            if (int64_t(index) < storedWords) {
                const uint8_t* p = data + size_t(index) * 8;
                m = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
                c = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
            }
            modulation[size_t(wy) * wordsX + wx] = m;
            colours[size_t(wy) * wordsX + wx] = c;
        }
    }

    // Per texel: the stored modulation value (2 bpp: index into the weights; 4 bpp: the weight,
    // 14 meaning weight 4 with alpha 0), and per word the 2 bpp interpolation mode (0: none).
    std::vector<int> values(size_t(w) * h);
    std::vector<int> modes(size_t(wordsX) * wordsY, 0);
    for (int wy = 0; wy < wordsY; ++wy) {
        for (int wx = 0; wx < wordsX; ++wx) {
            uint32_t m = modulation[size_t(wy) * wordsX + wx];
            const bool modeBit = (colours[size_t(wy) * wordsX + wx] & 1) != 0;
            int* base = values.data() + size_t(wy) * wordHeight * w + size_t(wx) * wordWidth;
            if (!twoBitsPerPixel) {
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 4; ++x) {
                        const int v = int(m & 3);
                        m >>= 2;
                        int weight;
                        if (modeBit) {
                            weight = v == 0 ? 0 : v == 1 ? 4 : v == 2 ? 14 : 8;
                        } else {
                            weight = pvrtcModulationWeights[v];
                        }
                        base[y * w + x] = weight;
                    }
                }
            } else if (modeBit) {
                // Half the texels, in a checkerboard, store two bits here; the others are averaged
                // later. Mode 1 uses all four neighbours, 2 the left and right ones, 3 those above
                // and below.
                int mode = 1;
                if (m & 1) {
                    mode = (m & (1u << 20)) ? 3 : 2;
                    if (m & (1u << 21)) {
                        m |= 1u << 20;
                    } else {
                        m &= ~(1u << 20);
                    }
                }
                // Bit 0 served as a flag, so it takes a copy of bit 1 and its texel becomes 0 or
                // 3; bit 20 was treated likewise above. The flag has to be tested before this
                // overwrites it.
                if (m & 2) {
                    m |= 1;
                } else {
                    m &= ~1u;
                }
                modes[size_t(wy) * wordsX + wx] = mode;
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        if (((x ^ y) & 1) == 0) {
                            base[y * w + x] = int(m & 3);
                            m >>= 2;
                        }
                    }
                }
            } else {
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        base[y * w + x] = (m & 1) ? 3 : 0;
                        m >>= 1;
                    }
                }
            }
        }
    }

    // Used for 2 bits per pixel, where values holds indices. Both w and h are even, so wrapping
    // keeps the checkerboard and the neighbours of an averaged texel are stored ones.
    auto storedWeight = [&](int x, int y) {
        return pvrtcModulationWeights[values[size_t(positiveMod(y, h)) * w + positiveMod(x, w)] & 3];
    };

    const int rows = std::min(height, h), cols = std::min(width, w);
    const int totalWeight = wordWidth * wordHeight;
    for (int y = 0; y < rows; ++y) {
        const int ry = y - wordHeight / 2;
        // Colours belong to word centres, hence the shift by half a word. Negatives are rounded
        // down by hand: y = 0 gives ry = -2, word row -1, which wraps to the last row, and fy = 2.
        const int wy0 =
            positiveMod(ry >= 0 ? ry / wordHeight : -((-ry + wordHeight - 1) / wordHeight), wordsY);
        const int fy = positiveMod(ry, wordHeight);
        const int wy1 = (wy0 + 1) % wordsY;
        for (int x = 0; x < cols; ++x) {
            const int rx = x - wordWidth / 2;
            const int wx0 =
                positiveMod(rx >= 0 ? rx / wordWidth : -((-rx + wordWidth - 1) / wordWidth), wordsX);
            const int fx = positiveMod(rx, wordWidth);
            const int wx1 = (wx0 + 1) % wordsX;
            const uint32_t cp = colours[size_t(wy0) * wordsX + wx0], cq = colours[size_t(wy0) * wordsX + wx1];
            const uint32_t cr = colours[size_t(wy1) * wordsX + wx0], cs = colours[size_t(wy1) * wordsX + wx1];
            // Bilinear weights that add up to totalWeight; at 4 bits, fx = 1 and fy = 2 give 6, 2,
            // 6 and 2, together 16.
            const int wp = (wordWidth - fx) * (wordHeight - fy), wq = fx * (wordHeight - fy);
            const int wr = (wordWidth - fx) * fy, ws = fx * fy;

            const Colour ap = colourA(cp), aq = colourA(cq), ar = colourA(cr), as = colourA(cs);
            const Colour bp = colourB(cp), bq = colourB(cq), br = colourB(cr), bs = colourB(cs);
            auto mix = [&](int p, int q, int r, int s) { return p * wp + q * wq + r * wr + s * ws; };
            // Weighted sums of 5-bit (alpha 4-bit) values widened to 8 bits.
            auto to8 = [&](int v) { return totalWeight == 16 ? (v >> 6) + (v >> 1) : (v >> 7) + (v >> 2); };
            // The maximum maps exactly to 255: alpha 15 sums to 240 at 4 bits, and 15 + 240 is
            // 255.
            auto alpha8 = [&](int v) { return totalWeight == 16 ? (v >> 4) + v : (v >> 5) + (v >> 1); };
            const int A[4] = {to8(mix(ap.r, aq.r, ar.r, as.r)), to8(mix(ap.g, aq.g, ar.g, as.g)),
                              to8(mix(ap.b, aq.b, ar.b, as.b)), alpha8(mix(ap.a, aq.a, ar.a, as.a))};
            const int B[4] = {to8(mix(bp.r, bq.r, br.r, bs.r)), to8(mix(bp.g, bq.g, br.g, bs.g)),
                              to8(mix(bp.b, bq.b, br.b, bs.b)), alpha8(mix(bp.a, bq.a, br.a, bs.a))};

            int weight;
            bool punchThrough = false;
            if (!twoBitsPerPixel) {
                weight = values[size_t(y) * w + x];
                if (weight > 10) {
                    punchThrough = true;
                    weight -= 10;
                }
            } else {
                const int mode = modes[size_t(y / wordHeight) * wordsX + x / wordWidth];
                if (mode == 0 || ((x ^ y) & 1) == 0) {
                    weight = pvrtcModulationWeights[values[size_t(y) * w + x] & 3];
                } else if (mode == 1) {
                    // Adding 2 rounds to nearest: 3, 5, 8 and 3 give 21 / 4 = 5.
                    weight = (storedWeight(x, y - 1) + storedWeight(x, y + 1) + storedWeight(x - 1, y) +
                              storedWeight(x + 1, y) + 2) /
                             4;
                } else if (mode == 2) {
                    weight = (storedWeight(x - 1, y) + storedWeight(x + 1, y) + 1) / 2;
                } else {
                    weight = (storedWeight(x, y - 1) + storedWeight(x, y + 1) + 1) / 2;
                }
            }
            // Rows of out are width pixels long, not the padded w.
            uint8_t* p = out + (size_t(y) * size_t(width) + size_t(x)) * 4;
            for (int c = 0; c < 4; ++c) p[c] = uint8_t((A[c] * (8 - weight) + B[c] * weight) / 8);
            if (punchThrough) p[3] = 0;
        }
    }
    return int(storedBytes);
}

}  // namespace img
