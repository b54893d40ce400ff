#pragma once

namespace math {

// 3D affine transform, 3 rows of 4, row-major: the 3x3 linear part in
// columns 0 to 2, the translation in column 3 (elements 3, 7, 11); the
// implied fourth row is (0, 0, 0, 1). Default construction leaves the values
// unset.
struct alignas(16) float3x4 {
    float m[12];

    float& operator()(int row, int col) { return m[row * 4 + col]; }
    float operator()(int row, int col) const { return m[row * 4 + col]; }
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
};

// d at elements 0, 5 and 10, 0 elsewhere (no translation).
float3x4 setDiagonal3x4(float d);

// A x B as 4x4 matrices with their implied last rows (B applies first).
float3x4 mulAffine3x4(const float3x4& a, const float3x4& b);

// Inverse by cofactors of the 3x3 part; the translation becomes
// -(inverse part x translation). A singular part gives infinities or NaN.
float3x4 inverseAffine3x4(const float3x4& m);

}  // namespace math
