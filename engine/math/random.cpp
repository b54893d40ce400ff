/*
 * Draws numbers from a 4096-slot table in one shared state. The first call fills the table; every
 * call then replaces the next slot and returns its new value scaled to a double.
 */
#include "engine/math/random.h"

#include <cstdint>

namespace math {

namespace {

struct Generator {
    bool initialised = false;
    uint32_t q[4096];
    uint32_t i;
    uint32_t c;
    uint32_t x, y, z, w;  // the seeding generator, used once
};

Generator g_state;

void seed(Generator& s) {
    s.x = 123456789u;
    s.y = 362436069u;
    s.z = 521288629u;
    s.w = 88675123u;
    for (uint32_t& slot : s.q) {
        const uint32_t t = s.x ^ (s.x << 11);
        s.x = s.y;
        s.y = s.z;
        s.z = s.w;
        s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
        slot = s.w;
    }
    // random() advances the index before use, so the first draw reads slot (4095 + 1) & 4095 = 0.
    s.i = 4095;
    s.c = 362436;
    s.initialised = true;
}

}  // namespace

double random() {
    Generator& s = g_state;
    if (!s.initialised) seed(s);
    s.i = (s.i + 1) & 4095;
    const uint64_t t = 18782ull * s.q[s.i] + s.c;
    s.c = static_cast<uint32_t>(t >> 32);
    uint32_t x = static_cast<uint32_t>(t) + s.c;
    // A sum below c means the addition wrapped past 2^32; the lost carry goes into both x and c.
    if (x < s.c) {
        ++x;
        ++s.c;
    }
    s.q[s.i] = 0xFFFFFFFEu - x;
    // The largest slot value gives 4294967295 / 4294967296, so 1 is never returned.
    return s.q[s.i] * (1.0 / 4294967296.0);
}

}  // namespace math
