/*
 * Expands ETC1 blocks of 8 bytes into opaque RGBA texels. A block holds two base colours, one for
 * each half, and a two-bit index per texel that picks a brightness offset to add to the base. The
 * image function decodes block after block into a 64-byte buffer and copies the part that lies
 * inside the image.
 */
#include "engine/img/ETC1.h"

#include <cstddef>

namespace img {

// The row comes from the block's three-bit table number. In the column index the high bit makes
// the offset negative and the low bit picks the larger one.
const int etc1Modifiers[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

namespace {

int clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}
int widen4(int v) {
    return v * 17;
}
// Repeats the top three bits below the five, so 31 becomes 255 and 16 becomes 132.
int widen5(int v) {
    return (v << 3) | (v >> 2);
}

// Decodes one block into 16 texels of 4 bytes, row by row.
void decodeBlock(const uint8_t* b, uint8_t out[64]) {
    int base[2][3];
    const bool diff = (b[3] & 2) != 0;
    const bool flip = (b[3] & 1) != 0;
    for (int c = 0; c < 3; ++c) {
        if (diff) {
            int v = b[c] >> 3;
            int d = b[c] & 7;
            // The difference is a three-bit two's complement number: 7 means -1 and 4 means -4.
            if (d >= 4) d -= 8;
            base[0][c] = widen5(v);
            base[1][c] = widen5((v + d) & 31);
        } else {
            base[0][c] = widen4(b[c] >> 4);
            base[1][c] = widen4(b[c] & 15);
        }
    }
    const int table[2] = {b[3] >> 5, (b[3] >> 2) & 7};
    // Read as big-endian, the upper 16 bits hold the high index bits and the lower 16 the low
    // ones.
    const uint32_t indices = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            // Indices run down the columns, while the output runs along the rows.
            const int i = x * 4 + y;
            const int index = int((indices >> (i + 16)) & 1) * 2 + int((indices >> i) & 1);
            // With flip set the halves are top and bottom, otherwise left and right.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int m = etc1Modifiers[table[sub]][index];
            uint8_t* p = out + (y * 4 + x) * 4;
            p[0] = uint8_t(clamp255(base[sub][0] + m));
            p[1] = uint8_t(clamp255(base[sub][1] + m));
            p[2] = uint8_t(clamp255(base[sub][2] + m));
            p[3] = 255;
        }
    }
}

}  // namespace

int decompressETC1(const uint8_t* data, int width, int height, uint8_t* out) {
    if (width <= 0 || height <= 0) return 0;
    const int blocksWide = (width + 3) / 4;
    const int blocksHigh = (height + 3) / 4;
    uint8_t texels[64];
    for (int by = 0; by < blocksHigh; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx) {
            decodeBlock(data + (int64_t(by) * blocksWide + bx) * 8, texels);
            for (int ty = 0; ty < 4 && by * 4 + ty < height; ++ty) {
                for (int tx = 0; tx < 4 && bx * 4 + tx < width; ++tx) {
                    const uint8_t* s = texels + (ty * 4 + tx) * 4;
                    uint8_t* d = out + (size_t(by * 4 + ty) * size_t(width) + size_t(bx * 4 + tx)) * 4;
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                    d[3] = s[3];
                }
            }
        }
    }
    // The number of input bytes used: a 5x5 image takes 2 * 2 blocks, or 32 bytes.
    return blocksWide * blocksHigh * 8;
}

}  // namespace img
