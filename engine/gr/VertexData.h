#pragma once

#include <cstdint>

#include "engine/gr/VertexFormat.h"
#include "engine/math/float4.h"

namespace gr {

// Per-value conversion between vertex data types. Source and destination
// may be unaligned: every access is a byte copy.

// Reads one value into out; components the type lacks are 0 (a FLOAT3 reads
// as (x, y, z, 0)). Integers are signed and not normalised; PACKED5551 gives
// its fields 0-31, 0-31, 0-31, 0-1; halves are widened exactly. NONE and
// unknown types leave out untouched.
void readDataValue(VertexFormat::DataType type, const void* src, math::float4& out);

// Writes the components the type has. Integers are truncated toward zero
// and keep their low 16 or 8 bits; halves round to nearest with ties away
// from zero (too large gives infinity, NaN stays NaN).
void writeDataValue(VertexFormat::DataType type, void* dst, const math::float4& in);

// Copies count values (strides in bytes). Different types go through a
// zeroed float4 per value; equal types are copied byte for byte (one block
// copy when both strides equal the type's size). Returns count (0 when
// count is not positive).
int convertData(void* dst, int dstStride, VertexFormat::DataType dstType, const void* src, int srcStride,
                VertexFormat::DataType srcType, int count);

// IEEE 754 half precision.
float halfToFloat(uint16_t h);
uint16_t floatToHalf(float f);

}  // namespace gr
