// The math routines against glm on the same data.
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/math/float4x4.h"
#include "engine/math/random.h"

namespace {

constexpr int N = 64;

// One set of inputs in both libraries' types, so each pair of benchmarks works on equal numbers.
struct Data {
    math::float4x4 ours[N];
    glm::mat4 theirs[N];
    math::float4 v[N];
    glm::vec4 gv[N];
    Data() {
        for (int i = 0; i < N; ++i) {
            for (int k = 0; k < 16; ++k) {
                // Diagonally dominant, so every matrix is invertible.
                const float f = static_cast<float>(math::random()) + (k % 5 == 0 ? 4.f : 0.f);
                ours[i].m[k] = f;
                // glm's first index is the column, so k = 6 goes to [1][2], the seventh float in
                // memory, just as in m[6].
                theirs[i][k / 4][k % 4] = f;
            }
            v[i] = math::float4(1.f, 2.f, 3.f, 1.f);
            gv[i] = glm::vec4(1.f, 2.f, 3.f, 1.f);
        }
    }
};

// Built on the first call and shared from then on. Each benchmark calls it before its timed loop,
// so filling the arrays is not measured.
const Data& data() {
    static Data d;
    return d;
}

void BM_Mul4x4(benchmark::State& state) {
    const Data& d = data();
    int i = 0;
    for (auto _ : state) {
        // Neighbours are multiplied, and the index wraps: matrix 63 pairs with matrix 0.
        math::float4x4 r = math::mul4x4(d.ours[i], d.ours[(i + 1) % N]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) % N;
    }
}
BENCHMARK(BM_Mul4x4);

void BM_GlmMul4x4(benchmark::State& state) {
    const Data& d = data();
    int i = 0;
    for (auto _ : state) {
        glm::mat4 r = d.theirs[i] * d.theirs[(i + 1) % N];
        benchmark::DoNotOptimize(r);
        i = (i + 1) % N;
    }
}
BENCHMARK(BM_GlmMul4x4);

void BM_MulVector(benchmark::State& state) {
    const Data& d = data();
    int i = 0;
    for (auto _ : state) {
        math::float4 r = math::mul(d.ours[i], d.v[i]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) % N;
    }
}
BENCHMARK(BM_MulVector);

void BM_GlmMulVector(benchmark::State& state) {
    const Data& d = data();
    int i = 0;
    for (auto _ : state) {
        glm::vec4 r = d.theirs[i] * d.gv[i];
        benchmark::DoNotOptimize(r);
        i = (i + 1) % N;
    }
}
BENCHMARK(BM_GlmMulVector);

void BM_Inverse(benchmark::State& state) {
    const Data& d = data();
    int i = 0;
    for (auto _ : state) {
        // Relies on the heavy diagonal set in Data; a singular matrix has no inverse to compute.
        math::float4x4 r = math::inverse(d.ours[i]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) % N;
    }
}
BENCHMARK(BM_Inverse);

void BM_GlmInverse(benchmark::State& state) {
    const Data& d = data();
    int i = 0;
    for (auto _ : state) {
        glm::mat4 r = glm::inverse(d.theirs[i]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) % N;
    }
}
BENCHMARK(BM_GlmInverse);

// Has no glm counterpart; DoNotOptimize keeps the unused result from being dropped.
void BM_Random(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(math::random());
}
BENCHMARK(BM_Random);

}  // namespace
