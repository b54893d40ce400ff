#include "engine/math/float4x4.h"

#include <cmath>

#include "engine/math/Lanes.h"

namespace math {

using namespace lanes;

float4x4::float4x4(float d) {
    for (float& e : m) e = 0.f;
    m[0] = m[5] = m[10] = m[15] = d;
}

float4x4::float4x4(const float3x4& a) {
    for (int i = 0; i < 12; ++i) m[i] = a.m[i];
    m[12] = m[13] = m[14] = 0.f;
    m[15] = 1.f;
}

float4x4 float4x4::transpose() const {
    float4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[j * 4 + i] = m[i * 4 + j];
    return r;
}

float4x4 float4x4::perspective(float angle, float near, float far, float aspect) {
    float f = 1.f / std::tan(angle * 0.5f);
    if (f < 0.f) f = -f;
    float4x4 r(0.f);
    r(0, 0) = f;
    r(1, 1) = f * aspect;
    r(2, 2) = far / (far - near);
    r(2, 3) = -near * far / (far - near);
    r(3, 2) = 1.f;
    return r;
}

bool operator==(const float4x4& a, const float4x4& b) {
    for (int i = 0; i < 16; ++i)
        if (a.m[i] != b.m[i]) return false;
    return true;
}

void mul4x4(float4x4& result, const float4x4& a, const float4x4& b) {
    const f4 b0 = load(b.m), b1 = load(b.m + 4), b2 = load(b.m + 8), b3 = load(b.m + 12);
    f4 rows[4];
    for (int i = 0; i < 4; ++i) {
        const float* ai = a.m + i * 4;
        rows[i] = splat(ai[0]) * b0 + splat(ai[1]) * b1 + splat(ai[2]) * b2 + splat(ai[3]) * b3;
    }
    // Stored last, so result may alias a or b.
    for (int i = 0; i < 4; ++i) store(result.m + i * 4, rows[i]);
}

float4x4 mul4x4(const float4x4& a, const float4x4& b) {
    float4x4 r;
    mul4x4(r, a, b);
    return r;
}

float4 mul(const float4x4& m, const float4& v) {
    const f4 x = {v.x, v.y, v.z, v.w};
    float out[4];
    for (int r = 0; r < 4; ++r) {
        const f4 p = load(m.m + r * 4) * x;
        out[r] = (p[0] + p[1]) + (p[2] + p[3]);
    }
    return float4(out[0], out[1], out[2], out[3]);
}

float4x4 inverse(const float4x4& in) {
    const float* m = in.m;
    float c[16];
    // Cofactor matrix, transposed (the adjugate), straight-line.
    c[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    c[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    c[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    c[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    c[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    c[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    c[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    c[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    c[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    c[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    c[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    c[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    c[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    c[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    c[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    c[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * c[0] + m[1] * c[4] + m[2] * c[8] + m[3] * c[12];
    float4x4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = c[i] / det;
    return r;
}

}  // namespace math
