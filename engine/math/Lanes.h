#pragma once

#include <cstring>

namespace math::lanes {

// Four floats in one vector register (SSE on x86_64, NEON on ARM); matrix
// rows are processed one per operation. Loads and stores go through memcpy,
// so rows need no particular alignment.
typedef float f4 __attribute__((vector_size(16)));

inline f4 load(const float* p) {
    f4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(float* p, f4 v) {
    std::memcpy(p, &v, sizeof v);
}
inline f4 splat(float s) {
    return f4{s, s, s, s};
}

// (a0, b0, a1, b1), (a2, b2, a3, b3), (a0, a1, b0, b1), (a2, a3, b2, b3).
#if defined(__clang__)
inline f4 interleaveLow(f4 a, f4 b) {
    return __builtin_shufflevector(a, b, 0, 4, 1, 5);
}
inline f4 interleaveHigh(f4 a, f4 b) {
    return __builtin_shufflevector(a, b, 2, 6, 3, 7);
}
inline f4 lowHalves(f4 a, f4 b) {
    return __builtin_shufflevector(a, b, 0, 1, 4, 5);
}
inline f4 highHalves(f4 a, f4 b) {
    return __builtin_shufflevector(a, b, 2, 3, 6, 7);
}
#else
typedef int i4 __attribute__((vector_size(16)));
inline f4 interleaveLow(f4 a, f4 b) {
    return __builtin_shuffle(a, b, i4{0, 4, 1, 5});
}
inline f4 interleaveHigh(f4 a, f4 b) {
    return __builtin_shuffle(a, b, i4{2, 6, 3, 7});
}
inline f4 lowHalves(f4 a, f4 b) {
    return __builtin_shuffle(a, b, i4{0, 1, 4, 5});
}
inline f4 highHalves(f4 a, f4 b) {
    return __builtin_shuffle(a, b, i4{2, 3, 6, 7});
}
#endif

}  // namespace math::lanes
