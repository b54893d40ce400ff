#pragma once

#include <cstdint>

namespace img {

// ETC1 intensity modifiers: rows by the 3-bit table code word, columns by the 2-bit texel index.
extern const int etc1Modifiers[8][4];

// Decodes a width x height ETC1 image, stored in whole 4x4 blocks of 8 bytes, into width x height
// texels of red, green, blue, alpha (rows of 4 x width bytes). Returns the compressed bytes consumed.
int decompressETC1(const uint8_t* data, int width, int height, uint8_t* out);

}  // namespace img
