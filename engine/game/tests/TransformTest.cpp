#include <gtest/gtest.h>

#include "engine/game/Transform.h"

namespace game {
namespace {

Transform make(bool is3D, std::initializer_list<float> values) {
    Transform t;
    int i = 0;
    for (float v : values) t.m[i++] = v;
    t.is3D = is3D;
    return t;
}

TEST(TransformTest, TwoDTimesTwoDCombinesOnlyThePlanarParts) {
    // a: rotate 90 degrees, move (10, 20); b: scale 2, move (1, 0), z 5.
    Transform a = make(false, {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 0});
    Transform b = make(false, {2, 0, 7, 1, 0, 2, 7, 0, 7, 7, 7, 5});
    Transform r = a * b;
    EXPECT_EQ(r.is3D, 0);
    EXPECT_FLOAT_EQ(r(0, 0), 0);
    EXPECT_FLOAT_EQ(r(0, 1), -2);
    EXPECT_FLOAT_EQ(r(1, 0), 2);
    EXPECT_FLOAT_EQ(r(1, 1), 0);
    EXPECT_FLOAT_EQ(r(0, 3), 10);
    EXPECT_FLOAT_EQ(r(1, 3), 21);
    // The rest is b's.
    EXPECT_FLOAT_EQ(r(0, 2), 7);
    EXPECT_FLOAT_EQ(r(2, 3), 5);
}

TEST(TransformTest, ThreeDOnTheRightGivesTheFullProduct) {
    Transform a = make(true, {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 2, 3});
    Transform b = make(true, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 4});
    Transform r = a * b;
    EXPECT_EQ(r.is3D, 1);
    EXPECT_FLOAT_EQ(r(2, 3), 11);
    EXPECT_FLOAT_EQ(r(2, 2), 2);
    // A 2D a acts on b's first two rows; b's third row is kept.
    Transform a2 = make(false, {2, 0, 9, 1, 0, 2, 9, 1, 9, 9, 9, 9});
    Transform r2 = a2 * b;
    EXPECT_EQ(r2.is3D, 1);
    EXPECT_FLOAT_EQ(r2(0, 0), 2);
    EXPECT_FLOAT_EQ(r2(0, 2), 0);
    EXPECT_FLOAT_EQ(r2(0, 3), 1);
    EXPECT_FLOAT_EQ(r2(2, 3), 4);
    EXPECT_FLOAT_EQ(r2(2, 2), 1);
}

}  // namespace
}  // namespace game
