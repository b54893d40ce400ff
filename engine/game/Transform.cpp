/*
 * Builds, compares and combines placements; the flags of the two operands decide which elements a
 * product computes and which it copies from the right-hand one.
 */
#include "engine/game/Transform.h"

#include <cstring>

namespace game {

Transform::Transform() : m(math::setDiagonal3x4(1.0f)), is3D(0) {}

Transform Transform::translation2D(float x, float y) {
    Transform t;
    t.m(0, 3) = x;
    t.m(1, 3) = y;
    return t;
}

bool operator==(const Transform& a, const Transform& b) {
    // Compares bits rather than values, so 0.0 and -0.0 count as different.
    return a.is3D == b.is3D && std::memcmp(a.m.m, b.m.m, sizeof a.m.m) == 0;
}

Transform operator*(const Transform& a, const Transform& b) {
    Transform r;
    if (b.is3D) {
        if (a.is3D) {
            r.m = math::mulAffine3x4(a.m, b.m);
        } else {
            r.m = b.m;
            for (int i = 0; i < 2; ++i) {
                for (int j = 0; j < 4; ++j) {
                    r.m(i, j) = a.m(i, 0) * b.m(0, j) + a.m(i, 1) * b.m(1, j) + (j == 3 ? a.m(i, 3) : 0.0f);
                }
            }
        }
        r.is3D = 1;
        return r;
    }
    r.m = b.m;
    for (int i = 0; i < 2; ++i) {
        r.m(i, 0) = a.m(i, 0) * b.m(0, 0) + a.m(i, 1) * b.m(1, 0);
        r.m(i, 1) = a.m(i, 0) * b.m(0, 1) + a.m(i, 1) * b.m(1, 1);
        // b's translation goes through a's 2x2 block before a's is added: with a scaling by 2 and
        // moving by 5, an x of 3 becomes 2 * 3 + 5 = 11.
        r.m(i, 3) = a.m(i, 0) * b.m(0, 3) + a.m(i, 1) * b.m(1, 3) + a.m(i, 3);
    }
    r.is3D = 0;
    return r;
}

}  // namespace game
