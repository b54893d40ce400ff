// Delegates and function objects against std::function.
#include <benchmark/benchmark.h>
#include <functional>
#include <string>

#include "engine/lang/FastDelegate.h"
#include "engine/lang/Functor.h"

namespace {

// Compares the cost of calling through a FastDelegate, a std::function and a virtual method that
// do the same small addition, then of copying and invoking a Functor against a std::function.
struct Target {
    int base = 3;
    // noinline keeps a real call in place; inlined, the addition could hide the dispatch cost
    // being measured.
    __attribute__((noinline)) int add(int x) { return base + x; }
};

struct Virtual {
    virtual ~Virtual() = default;
    virtual int add(int x) = 0;
};
struct VirtualImpl : Virtual {
    int base = 3;
    __attribute__((noinline)) int add(int x) override { return base + x; }
};

void BM_DelegateCall(benchmark::State& state) {
    Target t;
    lang::FastDelegate1<int, int> d(&t, &Target::add);
    // Hides the delegate's contents from the compiler, which could otherwise resolve the target at
    // compile time.
    benchmark::DoNotOptimize(d);
    int x = 0;
    for (auto _ : state) {
        // Feeding x back makes a call depend on the one before: 0, 3, 6, 9.
        x = d(x);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_DelegateCall);

void BM_StdFunctionCall(benchmark::State& state) {
    Target t;
    std::function<int(int)> f = [&t](int x) { return t.add(x); };
    benchmark::DoNotOptimize(f);
    int x = 0;
    for (auto _ : state) {
        x = f(x);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_StdFunctionCall);

void BM_VirtualCall(benchmark::State& state) {
    VirtualImpl impl;
    Virtual* v = &impl;
    // Without this the compiler could see that v points to a VirtualImpl and call add directly.
    benchmark::DoNotOptimize(v);
    int x = 0;
    for (auto _ : state) {
        x = v->add(x);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_VirtualCall);

// Copying a packaged call that carries a string: what posting a call costs.
void BM_FunctorCopy(benchmark::State& state) {
    std::string text(40, 'x');
    lang::Functor f([text] { benchmark::DoNotOptimize(text.data()); });
    for (auto _ : state) {
        lang::Functor copy = f;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_FunctorCopy);

void BM_StdFunctionCopy(benchmark::State& state) {
    // 40 characters exceed the inline string buffer of the common standard libraries, so copying
    // the captured string allocates.
    std::string text(40, 'x');
    std::function<void()> f([text] { benchmark::DoNotOptimize(text.data()); });
    for (auto _ : state) {
        std::function<void()> copy = f;
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_StdFunctionCopy);

void BM_FunctorInvoke(benchmark::State& state) {
    int n = 0;
    lang::Functor f([&n] { ++n; });
    for (auto _ : state) f();
    benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_FunctorInvoke);

void BM_StdFunctionInvoke(benchmark::State& state) {
    int n = 0;
    // Captures one reference, small enough for common std::function implementations to store
    // without allocating.
    std::function<void()> f([&n] { ++n; });
    for (auto _ : state) f();
    benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_StdFunctionInvoke);

}  // namespace
