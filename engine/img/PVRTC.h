#pragma once

#include <cstdint>

namespace img {

// Blend weights, in eighths, of the stored 2-bit PVRTC modulation values.
extern const int pvrtcModulationWeights[4];

// Decodes a width x height PVRTC image (2 or 4 bits per pixel) into width x height texels of
// red, green, blue, alpha (rows of 4 x width bytes). Images smaller than the format's minimum
// (16 x 8 or 8 x 8) are decoded at the raised size and cut. At most the bytes that
// SurfaceFormat::getMemoryUsage gives for the size are read. Returns the compressed bytes consumed.
int decompressPVRTC(const uint8_t* data, bool twoBitsPerPixel, int width, int height, uint8_t* out);

}  // namespace img
