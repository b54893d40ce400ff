// Timelines sampled by time: the playback behaviours, the key search, the
// two interpolations, discrete change reports and the type registry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/game/animation/TimelineCurve.h"
#include "engine/game/animation/TimelineDiscrete.h"
#include "engine/lang/Ptr.h"

namespace game::animation {
namespace {

// Adds the keys one at a time in the order given, so a test can pass them unsorted. Every tangent
// is zero: unless linear is set, the curve leaves and reaches each key flat.
lang::Ptr<CurveFloat> curve(std::vector<std::pair<float, float>> keys, bool linear = false) {
    lang::Ptr<CurveFloat> c(CurveFloat::create());
    for (auto [p, v] : keys) c->addKeyframe(CurveFloat::Keyframe{p, v, 0.0f});
    c->setLinear(linear);
    return c;
}

lang::Ptr<DiscreteInt> discrete(std::vector<std::pair<float, int>> keys) {
    lang::Ptr<DiscreteInt> d(DiscreteInt::create());
    for (auto [p, v] : keys) d->addKeyframe(DiscreteInt::Keyframe{p, v});
    return d;
}

// One row of the table: a curve, its behaviours outside the keys, and a time to sample. mappedTime
// is that time after the behaviour has brought it into the range of the keys, and value is what
// the curve gives there.
struct ValueCase {
    const char* what;
    std::vector<std::pair<float, float>> keys;
    bool linear;
    PlaybackBehavior before, after;
    float time;
    float mappedTime;
    float value;
};

class TimelineValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TimelineValues, SampleAndMappedTime) {
    const ValueCase& c = GetParam();
    lang::Ptr<CurveFloat> t = curve(c.keys, c.linear);
    t->setBeforeBehavior(c.before);
    t->setAfterBehavior(c.after);
    // The mapped time is checked apart from the value, so a wrong fold and a wrong interpolation
    // show up as different failures.
    EXPECT_FLOAT_EQ(t->getState(c.time).time, c.mappedTime) << c.what;
    EXPECT_NEAR(t->getValue(c.time), c.value, 1e-4f) << c.what;
}

// Sampled linearly, k0_2 gives a value equal to the mapped time, so its rows test the folding
// alone. k10_20 has different first and last values and starts above zero, which tells the two
// clamped ends apart.
const std::vector<std::pair<float, float>> k10_20 = {{0, 10}, {1, 20}};
const std::vector<std::pair<float, float>> k0_2 = {{0, 0}, {2, 2}};

INSTANTIATE_TEST_SUITE_P(
    Table, TimelineValues,
    ::testing::Values(
        ValueCase{"clamp, linear halfway", k10_20, true, CLAMP, CLAMP, 0.5f, 0.5f, 15.0f},
        ValueCase{"clamp, Hermite with zero tangents halfway", k10_20, false, CLAMP, CLAMP, 0.5f, 0.5f, 15.0f},
        ValueCase{"clamp after the last key", k10_20, false, CLAMP, CLAMP, 2.0f, 1.0f, 20.0f},
        // The first key's value at and before the first key (not the last's).
        ValueCase{"clamp at the first key", k10_20, false, CLAMP, CLAMP, 0.0f, 0.0f, 10.0f},
        ValueCase{"clamp before the first key", k10_20, false, CLAMP, CLAMP, -3.0f, 0.0f, 10.0f},
        ValueCase{"just after the first key", k10_20, false, CLAMP, CLAMP, 0.001f, 0.001f, 10.00003f},
        ValueCase{"Hermite at a quarter", k10_20, false, CLAMP, CLAMP, 0.25f, 0.25f, 11.5625f},
        ValueCase{"repeat after", k0_2, true, CLAMP, REPEAT, 5.0f, 1.0f, 1.0f},
        ValueCase{"repeat before", k0_2, true, REPEAT, CLAMP, -1.0f, 1.0f, 1.0f},
        ValueCase{"repeat onto the first key", k0_2, true, CLAMP, REPEAT, 4.0f, 0.0f, 0.0f},
        ValueCase{"mirror 3", k0_2, true, CLAMP, REPEATMIRROR, 3.0f, 1.0f, 1.0f},
        ValueCase{"mirror 5", k0_2, true, CLAMP, REPEATMIRROR, 5.0f, 1.0f, 1.0f},
        ValueCase{"mirror 4 back at the start", k0_2, true, CLAMP, REPEATMIRROR, 4.0f, 0.0f, 0.0f},
        ValueCase{"mirror before", k0_2, true, REPEATMIRROR, CLAMP, -0.5f, 0.5f, 0.5f},
        ValueCase{"one key, any time", {{3, 7}}, false, REPEAT, REPEATMIRROR, -100.0f, 3.0f, 7.0f},
        ValueCase{"one key, after", {{3, 7}}, false, REPEAT, REPEATMIRROR, 100.0f, 3.0f, 7.0f},
        ValueCase{"equal positions: the later key rules", {{0, 0}, {1, 5}, {1, 9}, {2, 11}}, true, CLAMP, CLAMP, 1.0f,
                  1.0f, 9.0f},
        ValueCase{"equal first positions: the later key rules", {{0, 4}, {0, 6}, {1, 8}}, true, CLAMP, CLAMP, -1.0f,
                  0.0f, 6.0f}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Keys 1 and 2 share position 1, and time 1 has to select index 2. Times outside the keys clamp to
// the first or last index, here 0 and 3.
TEST(Timeline, KeyIndexOfEqualPositionsIsTheLater) {
    lang::Ptr<CurveFloat> t = curve({{0, 0}, {1, 1}, {1, 2}, {2, 3}});
    EXPECT_EQ(t->getState(1.0f).keyIndex, 2u);
    EXPECT_EQ(t->getState(0.0f).keyIndex, 0u);
    EXPECT_EQ(t->getState(-5.0f).keyIndex, 0u);
    EXPECT_EQ(t->getState(7.0f).keyIndex, 3u);
}

// Each ordered comparison with NaN is false, so a search must be written to end at key 0 in that
// case instead of running on to another index.
TEST(Timeline, NotANumberFallsOnTheFirstKey) {
    lang::Ptr<CurveFloat> t = curve({{0, 10}, {1, 20}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(t->getState(nan).keyIndex, 0u);
    // Infinity has no remainder by the span of the keys, so folding it yields no usable time. Both
    // repeating modes must still end on a valid index.
    t->setAfterBehavior(REPEAT);
    t->setBeforeBehavior(REPEATMIRROR);
    EXPECT_EQ(t->getState(std::numeric_limits<float>::infinity()).keyIndex, 0u);
    EXPECT_EQ(t->getState(-std::numeric_limits<float>::infinity()).keyIndex, 0u);
}

// The values tell keys of equal position apart: at position 0 the value 1 was added before 2, at
// position 1 the value 3 before 4. Sorting has to be stable to keep this, and the rule that the
// later of two equal keys wins depends on it.
TEST(Timeline, KeysAreSortedAndEqualPositionsKeepTheirOrder) {
    lang::Ptr<CurveFloat> t = curve({{2, 5}, {0, 1}, {1, 3}, {1, 4}, {0, 2}});
    std::vector<std::pair<float, float>> got;
    for (const auto& k : t->keyframes()) got.push_back({k.position, k.value});
    EXPECT_EQ(got, (std::vector<std::pair<float, float>>{{0, 1}, {0, 2}, {1, 3}, {1, 4}, {2, 5}}));

    // The same keys added as one batch end in the same order.
    lang::Ptr<CurveFloat> batch(CurveFloat::create());
    // Between the begin and end calls the order of the keys is not checked; they are read only
    // after endKeyframes.
    batch->beginKeyframes();
    for (auto [p, v] : std::vector<std::pair<float, float>>{{2, 5}, {0, 1}, {1, 3}, {1, 4}, {0, 2}})
        batch->addKeyframe(CurveFloat::Keyframe{p, v, 0});
    batch->endKeyframes();
    std::vector<std::pair<float, float>> batched;
    for (const auto& k : batch->keyframes()) batched.push_back({k.position, k.value});
    EXPECT_EQ(batched, got);
}

// Both values and the second tangent are zero, so only the first tangent contributes. The segment
// is 2 long; scaling the tangent by that length would give 1.125 instead of 0.5625.
TEST(Timeline, HermiteUsesStoredTangentsUnscaled) {
    lang::Ptr<CurveFloat> t(CurveFloat::create());
    t->addKeyframe({0, 0, 4});
    t->addKeyframe({2, 0, 0});
    // x = 0.25 of the segment: h10 = x^3 - 2x^2 + x = 0.140625, times 4.
    EXPECT_NEAR(t->getValue(0.5f), 0.5625f, 1e-6f);
}

// A tangent is half the difference between the next and the previous key's value, with indices
// wrapping round. Key 0 takes key 2 as its previous one, giving 1, and key 2 takes key 0 as its
// next, giving -2. A lone key is its own neighbour on both sides, hence 0.
TEST(Timeline, GeneratedTangentsWrapAtBothEnds) {
    lang::Ptr<CurveFloat> t = curve({{0, 1}, {1, 5}, {2, 3}});
    EXPECT_FLOAT_EQ(t->calculateTangent(0), (5.0f - 3.0f) * 0.5f);
    EXPECT_FLOAT_EQ(t->calculateTangent(1), (3.0f - 1.0f) * 0.5f);
    EXPECT_FLOAT_EQ(t->calculateTangent(2), (1.0f - 5.0f) * 0.5f);
    EXPECT_FLOAT_EQ(curve({{1, 9}})->calculateTangent(0), 0.0f);
}

// Time 0.75 is half of the 1.5 long segment, where zero tangents give both keys equal weight. One
// component rises while the other falls, so mixing them up would fail.
TEST(Timeline, Float2CurveInterpolatesEachComponent) {
    lang::Ptr<CurveFloat2> t(CurveFloat2::create());
    t->addKeyframe({0, {0, 100}, {0, 0}});
    t->addKeyframe({1.5f, {120, 40}, {0, 0}});
    const math::float2 v = t->getValue(0.75f);
    EXPECT_NEAR(v.x, 60.0f, 1e-4f);
    EXPECT_NEAR(v.y, 70.0f, 1e-4f);
    EXPECT_EQ(t->getValue(0.0f), math::float2(0, 100));
}

// With no keys there is nothing to move through: setTime and advance return false and leave the
// time at 0, and sampling returns the empty value of the type.
TEST(Timeline, WithoutKeysEvaluationGivesDefaultsAndStatesStay) {
    lang::Ptr<CurveFloat2> t(CurveFloat2::create());
    EXPECT_EQ(t->getValue(3.0f), math::float2(0, 0));
    std::unique_ptr<StateBase> s(t->createState());
    EXPECT_FALSE(s->setTime(2.0f));
    EXPECT_FALSE(s->advance(1.0f));
    EXPECT_EQ(s->time, 0.0f);
    EXPECT_EQ(s->getDuration(), 0.0f);
    lang::Ptr<DiscreteString> d(DiscreteString::create());
    EXPECT_EQ(d->getValue(1.0f), "");
}

TEST(Timeline, DiscreteReportsOnlyKeyChanges) {
    lang::Ptr<DiscreteInt> d = discrete({{0, 1}, {1, 2}, {2, 3}});
    std::unique_ptr<StateBase> base(d->createState());
    // createState returns the base type and the caller owns the result. The cast holds because the
    // state comes from a DiscreteInt.
    auto& s = static_cast<DiscreteInt::StateType&>(*base);
    EXPECT_EQ(s.value, 1);
    EXPECT_FALSE(s.setTime(0.5f));
    EXPECT_FALSE(s.setTime(0.9f));
    EXPECT_TRUE(s.setTime(1.0f));
    EXPECT_EQ(s.value, 2);
    // For a discrete timeline delta is the new value itself; the difference from the old value
    // would be 1.
    EXPECT_EQ(s.delta, 2);
    // advance is relative: 1.0 + 0.5 stays on key 1, and the next 0.5 reaches key 2. These steps
    // are exact in binary, so the time can be compared for equality.
    EXPECT_FALSE(s.advance(0.5f));
    EXPECT_TRUE(s.advance(0.5f));
    EXPECT_EQ(s.time, 2.0f);
    EXPECT_EQ(s.value, 3);
    // Stepping over a key reports the key in force after the step only.
    EXPECT_TRUE(s.setTime(0.0f));
    EXPECT_EQ(s.value, 1);
}

// Unlike a discrete state, a curve state returns true even when the value stays at 5. Its delta is
// the difference from the previous sample: 0 on the flat curve, 5 - 0 = 5 on the rising one.
TEST(Timeline, CurveAdvanceReportsAChangeWheneverThereAreKeys) {
    lang::Ptr<CurveFloat> t = curve({{0, 5}, {1, 5}});
    std::unique_ptr<StateBase> base(t->createState());
    auto& s = static_cast<CurveFloat::StateType&>(*base);
    EXPECT_EQ(s.delta, 5.0f);  // after init, the value itself
    EXPECT_TRUE(s.advance(0.25f));
    EXPECT_EQ(s.delta, 0.0f);
    lang::Ptr<CurveFloat> rising = curve({{0, 0}, {1, 10}}, true);
    std::unique_ptr<StateBase> r(rising->createState());
    r->setTime(0.5f);
    EXPECT_FLOAT_EQ(static_cast<CurveFloat::StateType&>(*r).delta, 5.0f);
}

// The getter returns the stored 7, while sampling goes on with the last valid behaviour: time 5
// still repeats over the span of 2 to 1.
TEST(Timeline, BehaviourOutsideTheEnumKeepsTheHandler) {
    lang::Ptr<CurveFloat> t = curve({{0, 0}, {2, 2}}, true);
    t->setAfterBehavior(REPEAT);
    t->setAfterBehavior(static_cast<PlaybackBehavior>(7));
    EXPECT_EQ(t->getAfterBehavior(), 7);
    EXPECT_EQ(t->getAfterHandlerBehavior(), REPEAT);
    EXPECT_FLOAT_EQ(t->getValue(5.0f), 1.0f);
}

TEST(Timeline, CloneCopiesKeysUsageAndBehavioursButIsHermite) {
    lang::Ptr<CurveFloat> t = curve({{0, 0}, {1, 10}}, true);
    t->usage = "rotation";
    t->setAfterBehavior(REPEATMIRROR);
    lang::Ptr<TimelineBase> copy(t->clone());
    auto* c = dynamic_cast<CurveFloat*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->usage, "rotation");
    EXPECT_EQ(c->getAfterBehavior(), REPEATMIRROR);
    // The linear flag is not carried over. At the middle both interpolations give 5, so only the
    // sample at 0.25 tells them apart: 10 * (3 * 0.0625 - 2 * 0.015625) = 1.5625.
    EXPECT_FALSE(c->isLinear());
    EXPECT_FLOAT_EQ(c->getValue(1.5f), 5.0f);   // mirrored back to the middle
    EXPECT_FLOAT_EQ(c->getValue(0.25f), 1.5625f);  // Hermite, not 2.5
}

TEST(Timeline, RegistryCreatesTheFiveTypes) {
    for (const char* name : {"CurveFloat", "CurveFloat2", "DiscreteInt", "DiscreteString", "DiscreteSprite"}) {
        lang::Ptr<TimelineBase> t(TimelineBase::create(name));
        ASSERT_TRUE(t) << name;
        EXPECT_STREQ(t->getTypeName(), name);
        EXPECT_EQ(t->usage, "<timeline_usage_not_set>");
        EXPECT_EQ(t->getKeyframeCount(), 0);
    }
    // Lookup is case-sensitive, and the name of a linear variant is no registered type. The count
    // of five also means that a test registering another type in the same process would break this
    // one.
    EXPECT_EQ(TimelineBase::create("LinearFloat"), nullptr);
    EXPECT_EQ(TimelineBase::create("curvefloat"), nullptr);
    EXPECT_EQ(TimelineBase::getTypeNames().size(), 5u);
    EXPECT_FALSE(TimelineBase::registerType("CurveFloat", TimelineBase::Creator()));
}

// Switching to linear changes only the document name; getTypeName still returns the name the type
// is registered under.
TEST(Timeline, LinearCurveKeepsItsTypeNameButNamesItsDocumentType) {
    lang::Ptr<CurveFloat2> t(CurveFloat2::create());
    t->setLinear(true);
    EXPECT_STREQ(t->getTypeName(), "CurveFloat2");
    EXPECT_STREQ(t->getDocumentTypeName(), "LinearFloat2");
}

// The key search from the last key found gives what a scan from key 0
// gives, for clocks moving forward, backward and jumping.
TEST(Timeline, SearchFromTheLastKeyMatchesAScanFromTheFirst) {
    // The fixed seed repeats the same keys and times on each run of a build, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-5.0f, 5.0f);
    for (int round = 0; round < 50; ++round) {
        lang::Ptr<CurveFloat> t(CurveFloat::create());
        // From 1 to 40 keys; never none, because the scan reads keys[0].
        const int n = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i) {
            // Some positions repeat.
            const float p = (random() % 4 == 0 && i > 0) ? t->keyframes()[random() % t->keyframes().size()].position
                                                          : position(random);
            t->addKeyframe({p, static_cast<float>(i), 0});
        }
        const auto& keys = t->keyframes();
        // The reference answer: the last key at or before x, or key 0 when x lies before them all.
        // Stepping on while the next position is still <= x passes over equal positions to the
        // later key.
        auto scan = [&](float x) {
            uint32_t i = 0;
            if (!(keys[0].position <= x)) return 0u;
            while (i + 1 < keys.size() && keys[i + 1].position <= x) ++i;
            return i;
        };
        uint32_t hint = 0;
        for (int step = 0; step < 200; ++step) {
            // Times reach from -6 to 6, beyond the keys' range of -5 to 5, so both ends are
            // exercised. Every third time falls exactly on a key, where equality decides.
            float x = position(random) * 1.2f;
            if (step % 3 == 0) x = keys[random() % keys.size()].position;
            const uint32_t found = t->findKey(x, hint);
            ASSERT_EQ(found, scan(x)) << "time " << x << " hint " << hint;
            // Every fifth step replaces the hint with a random one that can lie up to three past
            // the last index. A stale or out-of-range hint may therefore not change the result.
            hint = step % 5 == 0 ? static_cast<uint32_t>(random() % (keys.size() + 3)) : found;
        }
    }
}

TEST(Timeline, SpriteKeysHoldTheirSprites) {
    lang::Ptr<DiscreteSprite> d(DiscreteSprite::create());
    lang::Ptr<Sprite> sprite(new Sprite(nullptr, "s0", 0, 0, 4, 4, 0, 0));
    d->addKeyframe({0, sprite, "s0"});
    // Once the local reference is dropped, the sprite lives on only through the one held by the
    // key.
    sprite = nullptr;
    ASSERT_TRUE(d->getValue(0.0f));
    EXPECT_EQ(d->getValue(0.0f)->getName(), "s0");
}

}  // namespace
}  // namespace game::animation
