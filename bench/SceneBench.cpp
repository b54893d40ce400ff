// Entering and leaving the world: setRoot of generated trees of 1k, 10k and
// 200k entities (eight children a node, every other entity with a sprite
// component), and setRoot(null) of the same trees, against the anchor: a
// plain pre-order walk that collects the same entities and sprite
// components into vectors. Every case gets a fresh tree each iteration
// (built and released untimed), so all of them meet memory in the same
// state; the walk over one warm tree is reported too, as the stricter
// anchor. The program ends with the nanoseconds per entity (which must not
// grow with the scene) and the ratios to both walks at each size, and with
// each case's peak heap: the tree it is given plus what it allocates on top
// (counted by this program's operator new and delete, in one pass after the
// timed ones, so the counting costs the timings nothing).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/GraphicsSystemComponent.h"
#include "engine/game/Host.h"
#include "engine/game/SpriteComponent.h"
#include "engine/lang/event/Queue.h"

namespace heap {

// Bytes in use since track() and their high mark; counted only while
// tracking. A block freed then that was taken before counts down, so the
// mark is the peak growth over the start.
bool tracking = false;
long long inUse = 0;
long long peak = 0;

void track() {
    inUse = 0;
    peak = 0;
    tracking = true;
}

long long stop() {
    tracking = false;
    return peak;
}

void* taken(void* p) {
    if (!p) throw std::bad_alloc();
    if (tracking) {
        inUse += static_cast<long long>(malloc_usable_size(p));
        peak = std::max(peak, inUse);
    }
    return p;
}

// Out of line: inlined into a container's deallocate, g++ pairs this free
// with the operator new above and warns of a mismatch that is not one.
[[gnu::noinline]] void release(void* p) {
    if (!p) return;
    if (tracking) inUse -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

void* aligned(std::size_t n, std::align_val_t a) {
    const auto align = static_cast<std::size_t>(a);
    return std::aligned_alloc(align, (std::max<std::size_t>(n, 1) + align - 1) / align * align);
}

}  // namespace heap

void* operator new(std::size_t n) {
    return heap::taken(std::malloc(n ? n : 1));
}
void* operator new[](std::size_t n) {
    return heap::taken(std::malloc(n ? n : 1));
}
void* operator new(std::size_t n, std::align_val_t a) {
    return heap::taken(heap::aligned(n, a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return heap::taken(heap::aligned(n, a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    void* p = std::malloc(n ? n : 1);
    return p ? heap::taken(p) : nullptr;
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    void* p = std::malloc(n ? n : 1);
    return p ? heap::taken(p) : nullptr;
}
void operator delete(void* p) noexcept {
    heap::release(p);
}
void operator delete[](void* p) noexcept {
    heap::release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    heap::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    heap::release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    heap::release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    heap::release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    heap::release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    heap::release(p);
}

namespace {

const int kSizes[] = {1000, 10000, 200000};

lang::Ptr<game::Entity> makeTree(int n) {
    lang::Ptr<game::Entity> root(new game::Entity("root"));
    std::vector<game::Entity*> nodes{root.get()};
    nodes.reserve(static_cast<size_t>(n));
    for (int i = 1; i < n; ++i) {
        auto* e = new game::Entity();
        if (i % 2 == 0) {
            auto* s = new game::SpriteComponent();
            s->setEntity(e);
            e->addComponent(s);
        }
        game::Entity::insertChildNow(nodes[static_cast<size_t>((i - 1) / 8)], e, nullptr);
        nodes.push_back(e);
    }
    lang::event::process(0);  // the posted component additions
    return root;
}

void ensureGraphics() {
    if (game::Host::getSystem("game::GraphicsSystemComponent")) return;
    game::Host::addSystem("game::GraphicsSystemComponent", new game::GraphicsSystemComponent());
}

// A fresh tree of n entities and the heap it holds.
lang::Ptr<game::Entity> measuredTree(int n, long long& bytes) {
    heap::track();
    lang::Ptr<game::Entity> root = makeTree(n);
    heap::stop();
    bytes = heap::inUse;
    return root;
}

// The counters of a case: nanoseconds per entity, and the peak heap per
// entity of one more run outside the timings (the tree, plus the most op
// held on top of it; the world order and the renderables keep the capacity
// of earlier runs, as the walk keeps its vectors').
void perEntity(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    state.SetComplexityN(n);
    state.counters["ns/entity"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

template <class Op>
void finish(benchmark::State& state, long long treeBytes, Op&& op) {
    heap::track();
    op();
    const long long added = heap::stop();
    perEntity(state);
    state.counters["peakB/entity"] = static_cast<double>(treeBytes + added) / static_cast<double>(state.range(0));
}

void BM_SetRoot(benchmark::State& state) {
    ensureGraphics();
    for (auto _ : state) {
        state.PauseTiming();
        lang::Ptr<game::Entity> root = makeTree(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        game::Host::setRoot(root.get());
        state.PauseTiming();
        game::Host::setRoot(nullptr);
        root = nullptr;
        state.ResumeTiming();
    }
    long long tree = 0;
    lang::Ptr<game::Entity> root = measuredTree(static_cast<int>(state.range(0)), tree);
    finish(state, tree, [&] { game::Host::setRoot(root.get()); });
    game::Host::setRoot(nullptr);
}

void BM_SetRootNull(benchmark::State& state) {
    ensureGraphics();
    for (auto _ : state) {
        state.PauseTiming();
        lang::Ptr<game::Entity> root = makeTree(static_cast<int>(state.range(0)));
        game::Host::setRoot(root.get());
        state.ResumeTiming();
        game::Host::setRoot(nullptr);
        state.PauseTiming();
        root = nullptr;
        state.ResumeTiming();
    }
    long long tree = 0;
    lang::Ptr<game::Entity> root = measuredTree(static_cast<int>(state.range(0)), tree);
    game::Host::setRoot(root.get());
    finish(state, tree, [&] { game::Host::setRoot(nullptr); });
}

// The anchor's work: root's entities and renderables collected in pre-order.
void walk(game::Entity* root, std::vector<game::Entity*>& entities,
          std::vector<game::RenderableComponent*>& renderables) {
    entities.clear();
    renderables.clear();
    for (game::Entity* e = root; e; e = game::Entity::nextInPreOrder(e, root)) {
        entities.push_back(e);
        for (const auto& c : e->getComponents())
            if (auto* r = dynamic_cast<game::RenderableComponent*>(c.get())) renderables.push_back(r);
    }
    benchmark::DoNotOptimize(entities.data());
    benchmark::DoNotOptimize(renderables.data());
}

// The anchor: the same entities and renderables of a fresh tree, collected
// by a pre-order walk into two vectors.
void BM_PreOrderWalk(benchmark::State& state) {
    std::vector<game::Entity*> entities;
    std::vector<game::RenderableComponent*> renderables;
    for (auto _ : state) {
        state.PauseTiming();
        lang::Ptr<game::Entity> root = makeTree(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        walk(root.get(), entities, renderables);
        state.PauseTiming();
        root = nullptr;
        state.ResumeTiming();
    }
    long long tree = 0;
    lang::Ptr<game::Entity> root = measuredTree(static_cast<int>(state.range(0)), tree);
    finish(state, tree, [&] { walk(root.get(), entities, renderables); });
}

// The same walk over one tree built once and walked again and again: warm
// in the caches and without the timer's pauses, a stricter anchor than the
// fresh tree every other case meets.
void BM_PreOrderWalkWarm(benchmark::State& state) {
    lang::Ptr<game::Entity> root = makeTree(static_cast<int>(state.range(0)));
    std::vector<game::Entity*> entities;
    std::vector<game::RenderableComponent*> renderables;
    for (auto _ : state) walk(root.get(), entities, renderables);
    long long tree = 0;
    root = measuredTree(static_cast<int>(state.range(0)), tree);
    finish(state, tree, [&] { walk(root.get(), entities, renderables); });
}

// For scale: what finding each entering entity's predecessor by a linear
// search from the front would cost alone (the world order without its
// stored-index lookup), on pointers of the same tree.
void BM_LinearPredecessorSearch(benchmark::State& state) {
    lang::Ptr<game::Entity> root = makeTree(static_cast<int>(state.range(0)));
    std::vector<game::Entity*> preorder;
    for (game::Entity* e = root.get(); e; e = game::Entity::nextInPreOrder(e, root.get())) preorder.push_back(e);
    std::vector<game::Entity*> list;
    for (auto _ : state) {
        list.clear();
        for (game::Entity* e : preorder) {
            auto at = list.empty() ? list.end() : std::find(list.begin(), list.end(), list.back()) + 1;
            list.insert(at, e);
        }
        benchmark::DoNotOptimize(list.data());
    }
    perEntity(state);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int n : kSizes) b->Arg(n);
    b->Unit(benchmark::kMicrosecond)->Complexity();
}

// The console report, and what the table of ratios needs of each case: its
// CPU nanoseconds per entity and its peak heap per entity, from the median
// under --benchmark_repetitions, else from the one run. CPU time, because
// on a shared machine the wall clock also counts other processes' turns.
class Collector : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double ns = -1;
        double peak = -1;
    };

    Collector() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const std::string name = run.run_name.str();
            if (!median && medians.count(name)) continue;
            const size_t slash = name.rfind('/');
            const double entities = slash == std::string::npos ? 0 : std::stod(name.substr(slash + 1));
            if (entities <= 0) continue;
            Figures& f = figures[name];
            f.ns = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit) / entities;
            auto peak = run.counters.find("peakB/entity");
            if (peak != run.counters.end()) f.peak = peak->second.value;
            if (median) medians.insert(name);
        }
    }
    Figures find(const std::string& name) const {
        auto it = figures.find(name);
        return it == figures.end() ? Figures{} : it->second;
    }

private:
    std::map<std::string, Figures> figures;
    std::set<std::string> medians;
};

const bool quiet = (game::setComponentLoadingReport(false), true);

}  // namespace

BENCHMARK(BM_SetRoot)->Apply(sizes);
BENCHMARK(BM_SetRootNull)->Apply(sizes);
BENCHMARK(BM_PreOrderWalk)->Apply(sizes);
BENCHMARK(BM_PreOrderWalkWarm)->Apply(sizes);
BENCHMARK(BM_LinearPredecessorSearch)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)->Complexity();

// The table of ratios. A size where one of ours ran without the walk has
// no anchor to report against: the program fails.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    std::printf("\nCPU ns per entity and / the walk of the same size (fresh tree; warm tree);\n"
                "peak heap per entity (tree and what the case adds) and / the walk's:\n");
    std::printf("%-14s %8s %9s %8s %8s %9s %8s\n", "case", "entities", "ns", "/walk", "/warm", "peak B", "/walk");
    bool unanchored = false;
    for (int n : kSizes) {
        const std::string size = "/" + std::to_string(n);
        const Collector::Figures walk = collector.find("BM_PreOrderWalk" + size);
        const Collector::Figures warm = collector.find("BM_PreOrderWalkWarm" + size);
        if (walk.ns > 0) std::printf("%-14s %8d %9.1f %8s %8s %9.1f\n", "walk", n, walk.ns, "", "", walk.peak);
        if (warm.ns > 0) std::printf("%-14s %8d %9.1f\n", "warm walk", n, warm.ns);
        const std::pair<const char*, const char*> ours[] = {{"BM_SetRoot", "setRoot"},
                                                            {"BM_SetRootNull", "setRoot(null)"}};
        for (const auto& [name, label] : ours) {
            const Collector::Figures f = collector.find(name + size);
            if (f.ns <= 0) continue;
            if (walk.ns <= 0 || warm.ns <= 0) {
                std::printf("%-14s %8d %9.1f   (no walk of this size ran)\n", label, n, f.ns);
                unanchored = true;
                continue;
            }
            std::printf("%-14s %8d %9.1f %7.2fx %7.2fx %9.1f %7.2fx\n", label, n, f.ns, f.ns / walk.ns, f.ns / warm.ns,
                        f.peak, f.peak / walk.peak);
        }
    }
    return unanchored ? 1 : 0;
}
