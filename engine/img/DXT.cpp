/*
 * Decodes DXT1, DXT3 and DXT5 blocks to 32-bit colour, as a whole image, a single block or a
 * single DXT5 texel. A block is handled in two stages: its endpoints are expanded into small
 * tables of colours and alphas, and then packed indices pick an entry for each of the 16 texels.
 * The image decoder walks the blocks, decodes them one at a time into a buffer and copies out the
 * texels that lie inside the image.
 */
#include "engine/img/DXT.h"

#include <cstring>

namespace img {

namespace {

// The four colours of a DXT colour block as A8R8G8B8 values.
void colourTable(const uint8_t* block, bool threeColourMode, uint32_t colours[4]) {
    // Endpoints are little-endian with 5, 6 and 5 bits for red, green and blue. Scaling by 255 /
    // 31 or 255 / 63 maps the top value to 255 and truncates between: 15 gives 3825 / 31 = 123.
    const uint32_t c0 = uint32_t(block[0]) | uint32_t(block[1]) << 8;
    const uint32_t c1 = uint32_t(block[2]) | uint32_t(block[3]) << 8;
    uint32_t r[4], g[4], b[4];
    r[0] = ((c0 >> 11) & 31) * 255 / 31;
    g[0] = ((c0 >> 5) & 63) * 255 / 63;
    b[0] = (c0 & 31) * 255 / 31;
    r[1] = ((c1 >> 11) & 31) * 255 / 31;
    g[1] = ((c1 >> 5) & 63) * 255 / 63;
    b[1] = (c1 & 31) * 255 / 31;
    uint32_t alpha3 = 0xff000000u;
    // The order of the endpoints is itself the mode switch in DXT1: unless c0 > c1, entry 2 is the
    // average and entry 3 is transparent black. The other formats pass false and get four colours
    // in either order. The + 1 rounds thirds to nearest: 255 and 0 give 170 and 85.
    if (!threeColourMode || c0 > c1) {
        r[2] = (2 * r[0] + r[1] + 1) / 3;
        g[2] = (2 * g[0] + g[1] + 1) / 3;
        b[2] = (2 * b[0] + b[1] + 1) / 3;
        r[3] = (r[0] + 2 * r[1] + 1) / 3;
        g[3] = (g[0] + 2 * g[1] + 1) / 3;
        b[3] = (b[0] + 2 * b[1] + 1) / 3;
    } else {
        r[2] = (r[0] + r[1]) / 2;
        g[2] = (g[0] + g[1]) / 2;
        b[2] = (b[0] + b[1]) / 2;
        r[3] = g[3] = b[3] = 0;
        alpha3 = 0;
    }
    for (int i = 0; i < 4; ++i) colours[i] = 0xff000000u | r[i] << 16 | g[i] << 8 | b[i];
    colours[3] = (colours[3] & 0xffffff) | alpha3;
}

void alphaTable(const uint8_t* block, uint32_t alphas[8]) {
    const uint32_t a0 = block[0], a1 = block[1];
    alphas[0] = a0;
    alphas[1] = a1;
    // The endpoint order selects six blended values, or four plus fixed 0 and 255. For 255 and 0,
    // entry 2 is (6 * 255 + 3) / 7 = 219.
    if (a0 > a1) {
        for (uint32_t i = 2; i < 8; ++i) alphas[i] = ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
    } else {
        for (uint32_t i = 2; i < 6; ++i) alphas[i] = ((6 - i) * a0 + (i - 1) * a1 + 2) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
}

// Gathers the 16 three-bit indices in one 48-bit number, since an index can straddle two bytes.
uint64_t alphaIndexBits(const uint8_t* block) {
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    return bits;
}

}  // namespace

void decodeDXTBlock(SurfaceFormat::Type type, const uint8_t* block, uint32_t out[16]) {
    uint32_t colours[4];
    const uint8_t* colourBlock = type == SurfaceFormat::DXT1 ? block : block + 8;
    colourTable(colourBlock, type == SurfaceFormat::DXT1, colours);
    for (int y = 0; y < 4; ++y) {
        const uint32_t row = colourBlock[4 + y];
        // The leftmost texel sits in the lowest two bits, so a row byte of 0xE4 selects entries 0,
        // 1, 2, 3.
        for (int x = 0; x < 4; ++x) out[y * 4 + x] = colours[(row >> (2 * x)) & 3];
    }
    if (type == SurfaceFormat::DXT3) {
        for (int y = 0; y < 4; ++y) {
            const uint32_t row = uint32_t(block[2 * y]) | uint32_t(block[2 * y + 1]) << 8;
            for (int x = 0; x < 4; ++x) {
                // Multiplying by 17 repeats the four bits, so 15 becomes 255 and 8 becomes 136.
                const uint32_t a = ((row >> (4 * x)) & 15) * 17;
                out[y * 4 + x] = (out[y * 4 + x] & 0xffffff) | a << 24;
            }
        }
    } else if (type == SurfaceFormat::DXT5) {
        uint32_t alphas[8];
        alphaTable(block, alphas);
        const uint64_t bits = alphaIndexBits(block);
        for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0xffffff) | alphas[(bits >> (3 * i)) & 7] << 24;
    }
}

uint32_t decodeDXT5Texel(int x, int y, const uint8_t* data, int pitch) {
    // The coordinates are not checked and must lie inside the image. With a pitch of 32, texel (5,
    // 6) is in the block at 16 + 32 = 48, at tx = 1, ty = 2, so its alpha index starts at bit 3 *
    // 9 = 27.
    const uint8_t* block = data + (x / 4) * 16 + int64_t(y / 4) * pitch;
    uint32_t colours[4];
    colourTable(block + 8, false, colours);
    uint32_t alphas[8];
    alphaTable(block, alphas);
    const int tx = x & 3, ty = y & 3;
    const uint32_t colour = colours[(block[12 + ty] >> (2 * tx)) & 3];
    const uint32_t alpha = alphas[(alphaIndexBits(block) >> (3 * (ty * 4 + tx))) & 7];
    return (colour & 0xffffff) | alpha << 24;
}

void decodeDXT(SurfaceFormat format, const uint8_t* data, int pitch, int width, int height, uint8_t* out) {
    const int blockSize = format.getType() == SurfaceFormat::DXT1 ? 8 : 16;
    // Partial blocks at the edge are stored whole, so a width of 5 takes two blocks; the breaks
    // below drop the texels outside the image.
    const int blocksWide = (width + 3) / 4;
    const int blocksHigh = (height + 3) / 4;
    uint32_t texels[16];
    for (int by = 0; by < blocksHigh; ++by) {
        const uint8_t* row = data + int64_t(by) * pitch;
        for (int bx = 0; bx < blocksWide; ++bx) {
            decodeDXTBlock(format.getType(), row + bx * blockSize, texels);
            for (int ty = 0; ty < 4; ++ty) {
                const int y = by * 4 + ty;
                if (y >= height) break;
                for (int tx = 0; tx < 4; ++tx) {
                    const int x = bx * 4 + tx;
                    if (x >= width) break;
                    const uint32_t v = texels[ty * 4 + tx];
                    uint8_t* p = out + (size_t(y) * size_t(width) + size_t(x)) * 4;
                    // Writing byte by byte fixes the order as blue, green, red, alpha on any host.
                    p[0] = uint8_t(v);
                    p[1] = uint8_t(v >> 8);
                    p[2] = uint8_t(v >> 16);
                    p[3] = uint8_t(v >> 24);
                }
            }
        }
    }
}

}  // namespace img
