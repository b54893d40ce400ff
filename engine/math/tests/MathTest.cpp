/*
 * Checks the vector and matrix operations against hand-worked numbers and against each other.
 * Small integer inputs are compared exactly, since floats hold their sums and products without
 * rounding, while matrices built by rigid are compared within a tolerance. Affine results are
 * widened to float4x4 so that the full 4x4 product can serve as their reference.
 */
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>

#include "engine/math/float2.h"
#include "engine/math/float2x3.h"
#include "engine/math/float3x4.h"
#include "engine/math/float4x4.h"

using namespace math;

namespace {

// Takes 16 values in row-major order. A longer list would write past the matrix, and a shorter one
// leaves the remaining elements unset.
float4x4 fromRows(std::initializer_list<float> v) {
    float4x4 r;
    int i = 0;
    for (float f : v) r.m[i++] = f;
    return r;
}

// The tolerance is absolute and applies per element. A reported index splits into row and column:
// element 7 is row 1, column 3.
void expectNear(const float4x4& a, const float4x4& b, float tol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// A rotation about an oblique axis by `angle`, with a translation.
float3x4 rigid(float angle, float3 axis, float3 t) {
    // The matrix below is a rotation only for a unit axis, so the axis is scaled first; it must
    // not be zero.
    const float len = length(axis);
    const float x = axis.x / len, y = axis.y / len, z = axis.z / len;
    const float c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    float3x4 r;
    const float rows[12] = {c + x * x * k,     x * y * k - z * s, x * z * k + y * s, t.x,
                            y * x * k + z * s, c + y * y * k,     y * z * k - x * s, t.y,
                            z * x * k - y * s, z * y * k + x * s, c + z * z * k,     t.z};
    for (int i = 0; i < 12; ++i) r.m[i] = rows[i];
    return r;
}

}  // namespace

TEST(MathTest, ConstructorsAndLayout) {
    float4 v(float3(float2(1, 2), 3), 4);
    EXPECT_EQ(v, float4(1, 2, 3, 4));
    EXPECT_EQ(float4x4(1.f), fromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(float4x4(0.f), fromRows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    float3x4 a = setDiagonal3x4(2.f);
    a(0, 3) = 7;
    a(2, 3) = 9;
    EXPECT_EQ(a.m[3], 7.f);  // translation at elements 3, 7, 11
    EXPECT_EQ(float4x4(a), fromRows({2, 0, 0, 7, 0, 2, 0, 0, 0, 0, 2, 9, 0, 0, 0, 1}));
    float4x4 m = fromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    // Row 1, column 2 is element 1 * 4 + 2 = 6, which holds 7.
    EXPECT_EQ(m(1, 2), 7.f);
    EXPECT_EQ(m.transpose(), fromRows({1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));
}

TEST(MathTest, ProductsApplyRightOperandFirst) {
    const float4x4 a = fromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const float4x4 b = fromRows({2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 0, 0, 0, 2, 0, 1});
    // Element (i, j) = sum over k of a(i, k) b(k, j), worked by hand.
    const float4x4 ab = fromRows({5, 10, 1, 10, 17, 22, 5, 26, 29, 34, 9, 42, 41, 46, 13, 58});
    // Element (0, 0), for example, is 1*2 + 2*0 + 3*1 + 4*0 = 5.
    EXPECT_EQ(mul4x4(a, b), ab);
    float4x4 inPlace = a;
    // The result overwrites its own left operand and must still equal the product written to a
    // separate matrix.
    mul4x4(inPlace, inPlace, b);
    EXPECT_EQ(inPlace, ab);

    const float4 v(1, -1, 2, 1);
    // The first component is 1*1 + 2*-1 + 3*2 + 4*1 = 9.
    EXPECT_EQ(mul(a, v), float4(9, 21, 33, 45));
    // (A x B) v == A (B v)
    EXPECT_EQ(mul(ab, v), mul(a, mul(b, v)));
}

TEST(MathTest, AffineProductsMatchFullProducts) {
    const float3x4 a = rigid(0.7f, float3(1, 2, 3), float3(1, -2, 3));
    float3x4 b = rigid(-1.3f, float3(-2, 1, 0.5f), float3(4, 5, -6));
    b(1, 1) *= 2;  // not rigid any more
    // Widening both inputs supplies the (0, 0, 0, 1) rows that mulAffine3x4 only implies, so the
    // two routes must agree up to rounding.
    const float4x4 full = mul4x4(float4x4(a), float4x4(b));
    expectNear(float4x4(mulAffine3x4(a, b)), full, 1e-5f);

    float2x3 t1 = {{1, 0, 3, 0, 1, -4}};
    float2x3 t2 = {{1, 0, -10, 0, 1, 20}};
    // Two pure translations add up: 3 - 10 = -7 and -4 + 20 = 16.
    const float2x3 t = mulAffine2x3(t1, t2);
    const float expected[6] = {1, 0, -7, 0, 1, 16};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t[i], expected[i]);

    float2x3 rot = {{0, -1, 5, 1, 0, 6}};      // quarter turn, then translate (5, 6)
    // The order shows in the translation: t1 takes the origin to (3, -4), the quarter turn takes
    // that to (4, 3), and adding (5, 6) gives (9, 9).
    const float2x3 r = mulAffine2x3(rot, t1);  // t1 first
    const float expectedR[6] = {0, -1, 9, 1, 0, 9};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r[i], expectedR[i]);
}

TEST(MathTest, InverseTimesMatrixIsIdentity) {
    // A diagonal matrix, a dense one, a projection whose last row is (0, 0, 1, 0), and an affine
    // one, so the inverse is tried with and without the usual last row.
    const float4x4 cases[] = {
        fromRows({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0.5f}),
        fromRows({1, 2, 3, 4, 0, 1, 4, 2, 5, 6, 0, 1, 2, 0, 1, 3}),
        float4x4::perspective(1.1f, 0.5f, 300.f, 1.5f),
        float4x4(rigid(2.1f, float3(0.3f, -1, 2), float3(-5, 7, 11))),
    };
    for (const float4x4& m : cases) {
        expectNear(mul4x4(inverse(m), m), float4x4(1.f), 2e-5f);
        // Rounding differs between the two orders, and this one is allowed ten times the error.
        expectNear(mul4x4(m, inverse(m)), float4x4(1.f), 2e-4f);
    }
    // Singular: no check, the result is not finite.
    const float4x4 singular = fromRows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 1, 1, 1});
    // Row 1 is twice row 0, so s0 to s5 and the determinant are 0. The first adjugate element is
    // 4*-1 - 6*0 + 8*1 = 4, and dividing it by zero gives an infinity.
    EXPECT_FALSE(std::isfinite(inverse(singular).m[0]));
}

// The inverse of a rotation R is its transpose, which gives expected values that don't depend on
// the cofactor code.
TEST(MathTest, InverseOfRigidTransformIsTransposedRotationAndNegatedRotatedTranslation) {
    const float3x4 m = rigid(0.9f, float3(1, 1, 0), float3(3, -4, 5));
    const float3x4 inv = inverseAffine3x4(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(inv(i, j), m(j, i), 1e-6f);
    for (int i = 0; i < 3; ++i) {
        // Reading down column i of m is reading row i of the transpose; 3, -4 and 5 are the
        // translation passed to rigid.
        const float rt = m(0, i) * 3 + m(1, i) * -4 + m(2, i) * 5;  // R^T t
        EXPECT_NEAR(inv(i, 3), -rt, 1e-5f);
    }
    // Applies m, then its inverse, which also ties the translation columns of both functions
    // together.
    expectNear(float4x4(mulAffine3x4(inv, m)), float4x4(1.f), 1e-5f);
}

TEST(MathTest, PerspectiveMapsNearToZeroAndFarToOne) {
    const float pi = 3.14159265358979f;
    // Half of pi / 2 has tangent 1, so the x scale is 1 and the y scale 1 * 2. Depth uses 101 /
    // (101 - 1) = 1.01.
    const float4x4 p = float4x4::perspective(pi / 2, 1, 101, 2);
    float4x4 expected(0.f);
    expected(0, 0) = 1;
    expected(1, 1) = 2;
    expected(2, 2) = 1.01f;
    expected(2, 3) = -1.01f;
    expected(3, 2) = 1;
    EXPECT_EQ(p, expected);
    for (float z : {1.f, 101.f}) {
        const float4 clip = mul(p, float4(0, 0, z, 1));
        // clip.w equals z, so the far plane gives (1.01 * 101 - 1.01) / 101 = 1.
        EXPECT_NEAR(clip.z / clip.w, z == 1.f ? 0.f : 1.f, 1e-6f);
    }
    // A negative scale is turned positive.
    EXPECT_GT(float4x4::perspective(-pi / 2, 1, 101, 2)(0, 0), 0.f);
}

// Covers an ordinary vector, a negative direction and the inputs for which normalize falls back to
// (0, 0).
TEST(MathTest, Normalize) {
    // A NaN component makes the length NaN, which must lead to (0, 0) rather than spread to the
    // output.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float2 in, out;
    } cases[] = {
        {{3, 4}, {0.6f, 0.8f}}, {{0, 0}, {0, 0}},
        {{0, -2}, {0, -1}},     {{1e-39f, 0}, {0, 0}},  // length below the smallest normal float
        {{nan, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize(c.in), c.out) << c.in.x << "," << c.in.y;
    }
    // Short but still usable: the square, about 1e-20, is a normal float and the length is far
    // above the cut-off, so the result has unit length.
    EXPECT_EQ(normalize(float2(1e-10f, 0)), float2(1, 0));
}
