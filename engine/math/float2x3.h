#pragma once

namespace math {

// 2D affine transform, 2 rows of 3, row-major: the 2x2 linear part in
// columns 0 and 1, the translation in column 2; the implied third row is
// (0, 0, 1). Default construction leaves the values unset.
struct float2x3 {
    float m[6];

    float& operator()(int row, int col) { return m[row * 3 + col]; }
    float operator()(int row, int col) const { return m[row * 3 + col]; }
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
};

// A x B as 3x3 matrices with their implied last rows (B applies first).
float2x3 mulAffine2x3(const float2x3& a, const float2x3& b);

}  // namespace math
