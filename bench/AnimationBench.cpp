// Sampling a keyframed curve of 10, 100, 1,000 and 10,000 keys (0.1 s
// apart), in ns per sample:
//  - Playback: a state following a 60 Hz clock through the keys, as every
//    control does: our search starting at the key found last, against the
//    same evaluation with a scan from key 0 on every sample and against a
//    std::upper_bound lookup.
//  - Random: times spread over the keys, each sampled cold (getValue), our
//    search against the same two.
// All three find the same key; the evaluation around the search is the
// same code.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/game/animation/TimelineCurve.h"

namespace {

using game::animation::CurveFloat;

lang::Ptr<CurveFloat> makeCurve(int keys) {
    lang::Ptr<CurveFloat> c(CurveFloat::create());
    std::mt19937 random(1);
    for (int i = 0; i < keys; ++i)
        c->addKeyframe({0.1f * static_cast<float>(i), static_cast<float>(random() % 100), 0.0f});
    return c;
}

uint32_t scanFromFirst(const CurveFloat& c, float t) {
    const auto& keys = c.keyframes();
    if (!(keys[0].position <= t)) return 0;
    uint32_t i = 0;
    while (i + 1 < keys.size() && keys[i + 1].position <= t) ++i;
    return i;
}

uint32_t upperBound(const CurveFloat& c, float t) {
    const auto& keys = c.keyframes();
    if (!(keys[0].position <= t)) return 0;
    auto it = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float v, const CurveFloat::Keyframe& k) { return v < k.position; });
    return static_cast<uint32_t>((it - keys.begin()) - 1);
}

// The curve's evaluation around a given key search (times inside the keys).
template <class Find>
float sampleWith(const CurveFloat& c, float t, Find find) {
    const auto& keys = c.keyframes();
    const size_t n = keys.size();
    const uint32_t i = find(c, t);
    const float p0 = keys[i].position;
    const size_t next = i + 1 < n ? i + 1 : 0;
    const float p1 = next != 0 ? keys[next].position : keys[0].position + (keys[n - 1].position - keys[0].position);
    const float segment = p1 - p0;
    const float fraction = segment > 1e-4f ? (t - p0) / segment : 0.0f;
    return c.getValueHermite(static_cast<int>(i), fraction);
}

void perSample(benchmark::State& state) {
    state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr float frame = 1.0f / 60.0f;

void BM_PlaybackFromLastKey(benchmark::State& state) {
    lang::Ptr<CurveFloat> c = makeCurve(static_cast<int>(state.range(0)));
    const float end = c->keyframes().back().position;
    std::unique_ptr<game::animation::StateBase> s(c->createState());
    for (auto _ : state) {
        if (s->time + frame > end) {
            s->setTime(0.0f);
        } else {
            s->advance(frame);
        }
        benchmark::DoNotOptimize(static_cast<CurveFloat::StateType&>(*s).value);
    }
    perSample(state);
}

template <uint32_t (*Find)(const CurveFloat&, float)>
void BM_Playback(benchmark::State& state) {
    lang::Ptr<CurveFloat> c = makeCurve(static_cast<int>(state.range(0)));
    const float end = c->keyframes().back().position;
    float t = 0.0f;
    for (auto _ : state) {
        t = t + frame > end ? 0.0f : t + frame;
        benchmark::DoNotOptimize(sampleWith(*c, t, Find));
    }
    perSample(state);
}

std::vector<float> randomTimes(const CurveFloat& c) {
    std::mt19937 random(2);
    std::uniform_real_distribution<float> d(0.0f, c.keyframes().back().position);
    std::vector<float> times(4096);
    for (float& t : times) t = d(random);
    return times;
}

void BM_RandomOurs(benchmark::State& state) {
    lang::Ptr<CurveFloat> c = makeCurve(static_cast<int>(state.range(0)));
    const std::vector<float> times = randomTimes(*c);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c->getValue(times[i++ & 4095]));
    perSample(state);
}

template <uint32_t (*Find)(const CurveFloat&, float)>
void BM_Random(benchmark::State& state) {
    lang::Ptr<CurveFloat> c = makeCurve(static_cast<int>(state.range(0)));
    const std::vector<float> times = randomTimes(*c);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(sampleWith(*c, times[i++ & 4095], Find));
    perSample(state);
}

}  // namespace

BENCHMARK(BM_PlaybackFromLastKey)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_Playback, scanFromFirst)->Name("BM_PlaybackScanFromFirstKey")->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_Playback, upperBound)->Name("BM_PlaybackUpperBound")->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_RandomOurs)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_Random, scanFromFirst)->Name("BM_RandomScanFromFirstKey")->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_Random, upperBound)->Name("BM_RandomUpperBound")->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
