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

}  // namespace math::lanes
