#pragma once

#include <cstdint>

#include "engine/img/SurfaceFormat.h"

namespace img {

// The A8R8G8B8 value of texel (x, y) of a DXT5 image whose rows of 4x4 blocks are pitch bytes apart.
uint32_t decodeDXT5Texel(int x, int y, const uint8_t* data, int pitch);

// Decodes one 4x4 block of a DXT1, DXT3 or DXT5 image into 16 A8R8G8B8 values, row by row.
void decodeDXTBlock(SurfaceFormat::Type type, const uint8_t* block, uint32_t out[16]);

// Decodes a width x height DXT1, DXT3 or DXT5 image (block rows pitch bytes apart) into
// width x height little-endian A8R8G8B8 texels, rows of 4 x width bytes.
void decodeDXT(SurfaceFormat format, const uint8_t* data, int pitch, int width, int height, uint8_t* out);

}  // namespace img
