// Typed events and the deferred call queue against their plain anchors:
// - call with 0, 1 and 10 listeners against a loop over a vector of
//   std::function;
// - the queue with 4 producers and the main thread processing, against a
//   mutex-guarded vector that the consumer swaps out;
// - allocations per call, counted by a replaced operator new.
// Side by side: each case in a fresh process, with its peak memory and the
// ratios.
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "bench/support/SideBySide.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"

// The replaced operator new hands out malloc'ed memory, so free is the match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

long allocations() {
    return g_allocations.load(std::memory_order_relaxed);
}

void reportAllocations(benchmark::State& state, long before, double perIteration = 1.0) {
    double calls = static_cast<double>(state.iterations()) * perIteration;
    state.counters["allocs_per_call"] = calls > 0 ? static_cast<double>(allocations() - before) / calls : 0;
}

// --- event call ---------------------------------------------------------

void BM_EventCall(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    lang::event::Event<void(int)> e;
    long sum = 0;
    std::vector<lang::Ptr<lang::event::Link>> links;
    for (int i = 0; i < n; ++i) links.push_back(lang::event::listen(e, [&sum](int x) { sum += x; }));
    long before = allocations();
    for (auto _ : state) {
        lang::event::call(e, 1);
        benchmark::DoNotOptimize(sum);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_EventCall)->Arg(0)->Arg(1)->Arg(10);

// A key nobody ever listened to: one indexed load finds no storage.
void BM_EventCallNeverListened(benchmark::State& state) {
    lang::event::Event<void(int)> e;
    long before = allocations();
    for (auto _ : state) {
        lang::event::call(e, 1);
        benchmark::ClobberMemory();  // the lookup is made again every time
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_EventCallNeverListened);

void BM_FunctionVectorCall(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    long sum = 0;
    std::vector<std::function<void(int)>> listeners;
    for (int i = 0; i < n; ++i) listeners.emplace_back([&sum](int x) { sum += x; });
    long before = allocations();
    for (auto _ : state) {
        for (auto& f : listeners) f(1);
        benchmark::DoNotOptimize(sum);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_FunctionVectorCall)->Arg(0)->Arg(1)->Arg(10);

// --- deferred call queue -------------------------------------------------

constexpr int PRODUCERS = 4;
constexpr int PER_PRODUCER = 10000;

// One round: 4 producers queue 10,000 calls each while the main thread
// processes until all 40,000 have run.
void BM_QueueFourProducers(benchmark::State& state) {
    long ran = 0;
    long before = allocations();
    for (auto _ : state) {
        std::atomic<int> done{0};
        ran = 0;
        std::vector<std::thread> producers;
        for (int p = 0; p < PRODUCERS; ++p) {
            producers.emplace_back([&] {
                for (int i = 0; i < PER_PRODUCER; ++i) lang::event::enqueue(0.0f, [&ran] { ++ran; });
                done.fetch_add(1);
            });
        }
        while (done.load() < PRODUCERS || ran < PRODUCERS * PER_PRODUCER) lang::event::process(0.016f);
        for (auto& t : producers) t.join();
    }
    state.SetItemsProcessed(state.iterations() * PRODUCERS * PER_PRODUCER);
    reportAllocations(state, before, PRODUCERS * PER_PRODUCER);
}
BENCHMARK(BM_QueueFourProducers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: producers append under a mutex, the consumer swaps the vector
// out under the mutex and runs what it got.
struct SwapQueue {
    std::mutex mutex;
    std::vector<std::function<void()>> incoming;
    std::vector<std::function<void()>> running;
    void enqueue(std::function<void()> f) {
        std::lock_guard lock(mutex);
        incoming.push_back(std::move(f));
    }
    void process() {
        {
            std::lock_guard lock(mutex);
            running.swap(incoming);
        }
        for (auto& f : running) f();
        running.clear();
    }
};

void BM_SwapQueueFourProducers(benchmark::State& state) {
    SwapQueue q;
    long ran = 0;
    long before = allocations();
    for (auto _ : state) {
        std::atomic<int> done{0};
        ran = 0;
        std::vector<std::thread> producers;
        for (int p = 0; p < PRODUCERS; ++p) {
            producers.emplace_back([&] {
                for (int i = 0; i < PER_PRODUCER; ++i) q.enqueue([&ran] { ++ran; });
                done.fetch_add(1);
            });
        }
        while (done.load() < PRODUCERS || ran < PRODUCERS * PER_PRODUCER) q.process();
        for (auto& t : producers) t.join();
    }
    state.SetItemsProcessed(state.iterations() * PRODUCERS * PER_PRODUCER);
    reportAllocations(state, before, PRODUCERS * PER_PRODUCER);
}
BENCHMARK(BM_SwapQueueFourProducers)->Unit(benchmark::kMillisecond)->UseRealTime();

// Single thread: queue 10,000 calls, then one process runs them all.
void BM_QueueProcessTenThousand(benchmark::State& state) {
    long ran = 0;
    long before = allocations();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) lang::event::enqueue(0.0f, [&ran] { ++ran; });
        lang::event::process(0.0f);
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * 10000);
    reportAllocations(state, before, 10000);
}
BENCHMARK(BM_QueueProcessTenThousand)->Unit(benchmark::kMicrosecond);

void BM_SwapQueueProcessTenThousand(benchmark::State& state) {
    SwapQueue q;
    long ran = 0;
    long before = allocations();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) q.enqueue([&ran] { ++ran; });
        q.process();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * 10000);
    reportAllocations(state, before, 10000);
}
BENCHMARK(BM_SwapQueueProcessTenThousand)->Unit(benchmark::kMicrosecond);

// A posted event: the key and argument copies travel in the queued function.
void BM_PostAndProcess(benchmark::State& state) {
    lang::event::Event<void(int)> e;
    long sum = 0;
    auto link = lang::event::listen(e, [&sum](int x) { sum += x; });
    long before = allocations();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) lang::event::post(e, i);
        lang::event::process(0.0f);
    }
    benchmark::DoNotOptimize(sum);
    reportAllocations(state, before, 100);
}
BENCHMARK(BM_PostAndProcess)->Unit(benchmark::kMicrosecond);

// The fixed cost of one frame's run with nothing queued (the temporary
// listener on CALL_FUNCTION is connected and released).
void BM_ProcessEmpty(benchmark::State& state) {
    long before = allocations();
    for (auto _ : state) lang::event::process(0.016f);
    reportAllocations(state, before);
}
BENCHMARK(BM_ProcessEmpty);

// --- logging without a sink ---------------------------------------------

void BM_LogWriteNoSink(benchmark::State& state) {
    for (auto _ : state) lang::log::write("bench", __FILE__, __func__, __LINE__, 1, "value %d", 42);
}
BENCHMARK(BM_LogWriteNoSink);

[[maybe_unused]] const bool kRatios = bench::compare({
    {"BM_EventCall/0", "BM_FunctionVectorCall/0", ""},
    {"BM_EventCall/1", "BM_FunctionVectorCall/1", ""},
    {"BM_EventCall/10", "BM_FunctionVectorCall/10", ""},
    {"BM_QueueProcessTenThousand", "BM_SwapQueueProcessTenThousand", ""},
    {"BM_QueueFourProducers/real_time", "BM_SwapQueueFourProducers/real_time", ""},
});

}  // namespace

int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
