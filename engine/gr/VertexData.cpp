/*
 * Converts vertex values between storage types with a float4 as the common form, so each type
 * needs only one reader and one writer. A type is first reduced to its kind, which picks the
 * encoding, while its component count sets how many elements are moved. Bulk conversion takes this
 * path for each value when the types differ and copies raw bytes when they match.
 */
#include "engine/gr/VertexData.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace gr {

namespace {

// The index counts elements of T, not bytes; copying through memcpy lets p have any alignment.
template <class T>
T load(const void* p, int index) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + index * sizeof(T), sizeof(T));
    return v;
}

template <class T>
void save(void* p, int index, T v) {
    std::memcpy(static_cast<uint8_t*>(p) + index * sizeof(T), &v, sizeof(T));
}

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float floatOf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Truncation toward zero into 32 bits; values outside the range (and NaN)
// saturate instead of being undefined.
int32_t toInt(float f) {
    // Only NaN differs from itself. The upper test uses 2^31 because INT32_MAX has no exact float,
    // while -2^31 is exact and converts normally, hence >= above but < below.
    if (!(f == f)) return 0;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f < -2147483648.0f) return INT32_MIN;
    return int32_t(f);
}

float component(const math::float4& v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w;
}

void setComponent(math::float4& v, int i, float f) {
    (i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w) = f;
}

enum Kind { KIND_FLOAT, KIND_SHORT, KIND_BYTE, KIND_HALF, KIND_PACKED, KIND_NONE };

Kind kindOf(VertexFormat::DataType type) {
    switch (type) {
        case VertexFormat::FLOAT1:
        case VertexFormat::FLOAT2:
        case VertexFormat::FLOAT3:
        case VertexFormat::FLOAT4:
            return KIND_FLOAT;
        case VertexFormat::SHORT1:
        case VertexFormat::SHORT2:
        case VertexFormat::SHORT3:
        case VertexFormat::SHORT4:
            return KIND_SHORT;
        case VertexFormat::BYTE1:
        case VertexFormat::BYTE2:
        case VertexFormat::BYTE3:
        case VertexFormat::BYTE4:
            return KIND_BYTE;
        case VertexFormat::HALF2:
        case VertexFormat::HALF3:
        case VertexFormat::HALF4:
            return KIND_HALF;
        case VertexFormat::PACKED5551:
            return KIND_PACKED;
        default:
            return KIND_NONE;
    }
}

}  // namespace

float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    const uint32_t mantissa = h & 0x3FF;
    // Infinity and NaN: the float exponent is all ones too, and a NaN keeps its mantissa bits at
    // the top.
    if (exponent == 31) return floatOf(sign | 0x7F800000u | mantissa << 13);
    if (exponent == 0) {
        // Zero keeps its sign; a denormal is mantissa x 2^-24, exact in single precision.
        const float magnitude = float(mantissa) * 0x1p-24f;
        return sign ? -magnitude : magnitude;
    }
    // 112 is the difference of the exponent biases, 127 - 15. For 1.0, 0x3C00 has exponent 15,
    // which becomes 127 and gives 0x3F800000.
    return floatOf(sign | (exponent + 112) << 23 | mantissa << 13);
}

uint16_t floatToHalf(float f) {
    const uint32_t u = bitsOf(f);
    const uint16_t sign = uint16_t((u >> 16) & 0x8000);
    const uint32_t exponent = (u >> 23) & 0xFF;
    const uint32_t mantissa = u & 0x7FFFFF;
    if (exponent == 0xFF) {
        if (mantissa == 0) return sign | 0x7C00;
        const uint16_t kept = uint16_t(mantissa >> 13);
        // A NaN whose upper ten mantissa bits are all zero would turn into infinity, so one bit is
        // set.
        return sign | 0x7C00 | (kept ? kept : 1);
    }
    const int e = int(exponent) - 127;
    if (e > 15) return sign | 0x7C00;
    if (e >= -14) {
        // Adding half of the last kept unit rounds ties away from zero; a carry
        // out of the mantissa moves into the exponent, up to infinity.
        const uint32_t h = uint32_t(e + 15) << 10;
        // The sum must be an addition, not an OR, for the carry to work. 65520 has mantissa
        // 0x7FF000, which rounds to 0x400; added to 0x7800 this gives 0x7C00, infinity.
        const uint32_t rounded = h + ((mantissa + 0x1000) >> 13);
        return sign | uint16_t(rounded >= 0x7C00 ? 0x7C00 : rounded);
    }
    // Denormal range: the value in units of 2^-24 is the 24-bit significand
    // shifted right by -(e + 1); the same half-unit rounding applies, so
    // what rounds below the smallest denormal becomes zero.
    if (exponent == 0) return sign;  // single-precision denormals are far below 2^-25
    const int shift = -(e + 1);      // 14 for e = -15
    // At 25 the rounded result is already zero, since the significand is below 2^24; leaving here
    // for larger values also keeps the shifts below 32 bits.
    if (shift > 25) return sign;
    const uint32_t significand = mantissa | 0x800000;
    // 2^-25 has shift 24 and becomes (2^23 + 2^23) >> 24 = 1, the smallest denormal. A carry at
    // the top end gives 0x400, the smallest normal half.
    return sign | uint16_t((significand + (1u << (shift - 1))) >> shift);
}

void readDataValue(VertexFormat::DataType type, const void* src, math::float4& out) {
    const Kind kind = kindOf(type);
    if (kind == KIND_NONE) return;
    math::float4 v(0, 0, 0, 0);
    const int n = getComponentCount(type);
    switch (kind) {
        case KIND_FLOAT:
            for (int i = 0; i < n; ++i) setComponent(v, i, load<float>(src, i));
            break;
        case KIND_SHORT:
            for (int i = 0; i < n; ++i) setComponent(v, i, float(load<int16_t>(src, i)));
            break;
        case KIND_BYTE:
            for (int i = 0; i < n; ++i) setComponent(v, i, float(load<int8_t>(src, i)));
            break;
        case KIND_HALF:
            for (int i = 0; i < n; ++i) setComponent(v, i, halfToFloat(load<uint16_t>(src, i)));
            break;
        case KIND_PACKED: {
            const uint16_t w = load<uint16_t>(src, 0);
            // x sits in the lowest five bits and w in the top bit: 0x8401 reads as (1, 0, 1, 1).
            v = math::float4(float(w & 31), float((w >> 5) & 31), float((w >> 10) & 31), float(w >> 15));
            break;
        }
        default:
            break;
    }
    out = v;
}

void writeDataValue(VertexFormat::DataType type, void* dst, const math::float4& in) {
    const int n = getComponentCount(type);
    switch (kindOf(type)) {
        case KIND_FLOAT:
            for (int i = 0; i < n; ++i) save<float>(dst, i, component(in, i));
            break;
        case KIND_SHORT:
            // The value saturates at 32 bits, not 16, and is then cut: 40000 is stored as -25536,
            // and anything from 2^31 up as -1.
            for (int i = 0; i < n; ++i) save<int16_t>(dst, i, int16_t(toInt(component(in, i))));
            break;
        case KIND_BYTE:
            for (int i = 0; i < n; ++i) save<int8_t>(dst, i, int8_t(toInt(component(in, i))));
            break;
        case KIND_HALF:
            for (int i = 0; i < n; ++i) save<uint16_t>(dst, i, floatToHalf(component(in, i)));
            break;
        case KIND_PACKED: {
            // Each field keeps its low five bits, so 32 wraps to 0 and -1 gives 31. The top bit is
            // set when w truncates to a nonzero integer; 0.5 leaves it clear.
            const uint32_t w = (uint32_t(toInt(in.x)) & 31) | (uint32_t(toInt(in.y)) & 31) << 5 |
                               (uint32_t(toInt(in.z)) & 31) << 10 | uint32_t(toInt(in.w) != 0) << 15;
            save<uint16_t>(dst, 0, uint16_t(w));
            break;
        }
        default:
            break;
    }
}

int convertData(void* dst, int dstStride, VertexFormat::DataType dstType, const void* src, int srcStride,
                VertexFormat::DataType srcType, int count) {
    if (count <= 0) return 0;
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    if (dstType != srcType) {
        for (int i = 0; i < count; ++i) {
            // Zeroed for each value because the reader leaves it untouched for NONE, in which case
            // zeros are written.
            math::float4 v(0, 0, 0, 0);
            // Widening the index before multiplying keeps large offsets from overflowing int.
            readDataValue(srcType, s + std::ptrdiff_t(i) * srcStride, v);
            writeDataValue(dstType, d + std::ptrdiff_t(i) * dstStride, v);
        }
        return count;
    }
    const int size = getDataTypeSize(dstType);
    // One block is possible only without gaps; with wider strides it would overwrite the bytes
    // between destination values, which the loop below leaves alone.
    if (dstStride == size && srcStride == size) {
        std::memcpy(d, s, size_t(count) * size_t(size));
        return count;
    }
    for (int i = 0; i < count; ++i) std::memcpy(d + std::ptrdiff_t(i) * dstStride, s + std::ptrdiff_t(i) * srcStride, size_t(size));
    return count;
}

}  // namespace gr
