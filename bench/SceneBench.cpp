// Entering and leaving the world: setRoot of generated trees of 1k, 10k and
// 50k entities (eight children a node, every other entity with a sprite
// component), against a plain pre-order walk that collects the same
// entities and sprite components into vectors. The per-entity cost shows
// how the world order and the renderable array grow.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/GraphicsSystemComponent.h"
#include "engine/game/Host.h"
#include "engine/game/SpriteComponent.h"
#include "engine/lang/event/Queue.h"

namespace {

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

void finish(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    state.SetComplexityN(n);
    state.counters["ns/entity"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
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
    finish(state);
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
    finish(state);
}

// The anchor: the same entities and renderables, collected by a pre-order
// walk into two vectors.
void BM_PreOrderWalk(benchmark::State& state) {
    lang::Ptr<game::Entity> root = makeTree(static_cast<int>(state.range(0)));
    std::vector<game::Entity*> entities;
    std::vector<game::RenderableComponent*> renderables;
    for (auto _ : state) {
        entities.clear();
        renderables.clear();
        for (game::Entity* e = root.get(); e; e = game::Entity::nextInPreOrder(e, root.get())) {
            entities.push_back(e);
            for (const auto& c : e->getComponents())
                if (auto* r = dynamic_cast<game::RenderableComponent*>(c.get())) renderables.push_back(r);
        }
        benchmark::DoNotOptimize(entities.data());
        benchmark::DoNotOptimize(renderables.data());
    }
    finish(state);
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
    finish(state);
}

const bool quiet = (game::setComponentLoadingReport(false), true);

}  // namespace

BENCHMARK(BM_SetRoot)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_SetRootNull)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_LinearPredecessorSearch)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_PreOrderWalk)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)->Complexity();
