#include "engine/math/float2.h"

namespace math {

float2 normalize(const float2& v) {
    const float len = length(v);
    // Written so that NaN fails the test too.
    if (!(len >= 1.1754944e-38f)) return float2(0.f, 0.f);
    return float2(v.x / len, v.y / len);
}

}  // namespace math
