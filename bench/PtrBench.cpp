// lang::Ptr (atomic intrusive count) against std::shared_ptr and against a
// plain-int intrusive count, and lang::Identifier interning against an
// unordered_map interner and a linear-scan table.
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/lang/Identifier.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/WeakPtr.h"

namespace {

struct Payload : lang::Object {
    int value = 1;
};

struct SharedPayload {
    virtual ~SharedPayload() = default;
    int value = 1;
};

// The count as plain loads and stores, for the cost of the atomics.
struct PlainCounted {
    virtual ~PlainCounted() = default;
    int refs = 0;
    int value = 1;
};
struct PlainPtr {
    explicit PlainPtr(PlainCounted* p) : p(p) { ++p->refs; }
    PlainPtr(const PlainPtr& o) : p(o.p) { ++p->refs; }
    ~PlainPtr() {
        if (--p->refs == 0) delete p;
    }
    PlainCounted* p;
};

void BM_PtrCopy(benchmark::State& state) {
    static lang::Ptr<Payload> shared;
    if (state.thread_index() == 0) shared = new Payload;
    for (auto _ : state) {
        lang::Ptr<Payload> copy = shared;
        benchmark::DoNotOptimize(copy.get());
    }
    if (state.thread_index() == 0) shared.reset();
}
BENCHMARK(BM_PtrCopy)->Threads(1)->Threads(2);

void BM_SharedPtrCopy(benchmark::State& state) {
    static std::shared_ptr<SharedPayload> shared;
    if (state.thread_index() == 0) shared = std::make_shared<SharedPayload>();
    for (auto _ : state) {
        std::shared_ptr<SharedPayload> copy = shared;
        benchmark::DoNotOptimize(copy.get());
    }
    if (state.thread_index() == 0) shared.reset();
}
BENCHMARK(BM_SharedPtrCopy)->Threads(1)->Threads(2);

void BM_PlainIntrusiveCopy(benchmark::State& state) {
    PlainPtr shared(new PlainCounted);
    for (auto _ : state) {
        PlainPtr copy = shared;
        benchmark::DoNotOptimize(copy.p);
    }
}
BENCHMARK(BM_PlainIntrusiveCopy);

// Make, share once, drop: the allocation and the deleting release.
void BM_PtrCreate(benchmark::State& state) {
    for (auto _ : state) {
        lang::Ptr<Payload> p(new Payload);
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_PtrCreate);

void BM_SharedPtrCreate(benchmark::State& state) {
    for (auto _ : state) {
        auto p = std::make_shared<SharedPayload>();
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_SharedPtrCreate);

// The same with the object allocated on its own, as lang::Ptr's is.
void BM_SharedPtrCreateSeparate(benchmark::State& state) {
    for (auto _ : state) {
        std::shared_ptr<SharedPayload> p(new SharedPayload);
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_SharedPtrCreateSeparate);

void BM_WeakPtrTakeAndLock(benchmark::State& state) {
    lang::Ptr<Payload> p(new Payload);
    lang::WeakPtr<Payload> first(p);  // the block exists from here on
    for (auto _ : state) {
        lang::WeakPtr<Payload> w(p);
        lang::Ptr<Payload> locked = w.lock();
        benchmark::DoNotOptimize(locked.get());
    }
}
BENCHMARK(BM_WeakPtrTakeAndLock);

void BM_StdWeakPtrTakeAndLock(benchmark::State& state) {
    auto p = std::make_shared<SharedPayload>();
    for (auto _ : state) {
        std::weak_ptr<SharedPayload> w(p);
        auto locked = w.lock();
        benchmark::DoNotOptimize(locked.get());
    }
}
BENCHMARK(BM_StdWeakPtrTakeAndLock);

std::vector<std::string> makeNames(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("game::Component/" + std::to_string(i * 7919));
    return names;
}

// Interning names already in the table (the table is process-wide and
// keeps what the first iteration adds).
void BM_IdentifierIntern(benchmark::State& state) {
    const auto names = makeNames(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        lang::Identifier id(names[i]);
        benchmark::DoNotOptimize(id);
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_IdentifierIntern)->Arg(256)->Arg(4096);

void BM_UnorderedMapIntern(benchmark::State& state) {
    const auto names = makeNames(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, int> table;
    size_t i = 0;
    for (auto _ : state) {
        auto it = table.try_emplace(names[i], static_cast<int>(table.size())).first;
        benchmark::DoNotOptimize(it->second);
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_UnorderedMapIntern)->Arg(256)->Arg(4096);

// The table searched in order, byte by byte, as a plain name table would be.
void BM_LinearScanIntern(benchmark::State& state) {
    const auto names = makeNames(static_cast<int>(state.range(0)));
    std::vector<std::string> table;
    size_t i = 0;
    for (auto _ : state) {
        const std::string& name = names[i];
        size_t k = 0;
        while (k < table.size() && table[k] != name) ++k;
        if (k == table.size()) table.push_back(name);
        benchmark::DoNotOptimize(k);
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_LinearScanIntern)->Arg(256)->Arg(4096);

void BM_IdentifierGetName(benchmark::State& state) {
    lang::Identifier id("bench.getName");
    for (auto _ : state) benchmark::DoNotOptimize(&id.getName());
}
BENCHMARK(BM_IdentifierGetName);

}  // namespace
