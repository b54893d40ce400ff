#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "engine/math/random.h"

namespace {

// The sequence starts when a process first calls math::random, so these run
// in a fresh process: the threadsafe death-test style re-executes this
// binary for the one test.
class RandomFreshProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, saved_); }

private:
    std::string saved_;
};

}  // namespace

// Exits 0 when the first three values are the fixed ones.
void checkFirstValues() {
    const double expected[] = {0.42612952436320484, 0.8464619207661599, 0.6211437596939504};
    for (double e : expected) {
        const double got = math::random();
        if (got != e) {
            std::fprintf(stderr, "got %.17g, expected %.17g\n", got, e);
            std::exit(1);
        }
    }
    std::exit(0);
}

TEST_F(RandomFreshProcessTest, FixedSequenceEveryRun) {
    EXPECT_EXIT(checkFirstValues(), ::testing::ExitedWithCode(0), "");
}

TEST(RandomTest, ValuesStayInUnitIntervalAndSpread) {
    int buckets[10] = {};
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double r = math::random();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        ++buckets[static_cast<int>(r * 10)];
    }
    for (int b : buckets) EXPECT_NEAR(b, n / 10, n / 100);
}
