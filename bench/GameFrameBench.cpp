// A frame of the game's physics against a bare Box2D step of the same scene:
// 200 boxes in a pyramid on a static ground, 150 steps of 1/30 s from a
// fresh scene each iteration (the pyramid falls and settles; the counter
// "awake" says how many boxes are still awake at the end). The game's frame
// is the whole physics update: the script hooks around the step, the
// per-step forces, the deferred changes, the samples, the interpolation,
// the trajectories, the movement scan with "updateObjectProperties" per
// awake object and the flags. BM_GameUpdate/30 runs one step a frame,
// BM_GameUpdate/60 the same 150 steps in 300 frames of 1/60 s (the
// interpolation and the scan run in every frame). Game overhead =
// GameUpdate / BareStep - 1; the goal is at most 1 (the game's own work
// costs no more than the step).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <box2d/box2d.h>

#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/PhysicsUpdate.h"
#include "pemberlock/physics/Trajectories.h"

namespace {

constexpr int kBoxes = 200;
constexpr int kSteps = 150;

int awakeBodies(b2World& world) {
    int awake = 0;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() == b2_dynamicBody && b->IsAwake()) ++awake;
    }
    return awake;
}

// Rows of boxes of 1 x 1, 20 at the bottom, one fewer per row: 20 + 19 + ... + 11 = 155,
// then single columns fill up to 200.
template <class MakeBox>
void pyramid(MakeBox makeBox) {
    int made = 0;
    for (int row = 0; row < 10 && made < kBoxes; ++row) {
        for (int i = 0; i < 20 - row && made < kBoxes; ++i, ++made) {
            makeBox(made, -10.0f + row * 0.5f + i * 1.05f, 9.0f - row * 1.05f);
        }
    }
    for (int i = 0; made < kBoxes; ++i, ++made) makeBox(made, -8.0f + (i % 15) * 1.05f, -3.0f - (i / 15) * 1.05f);
}

void BM_BareStep(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<b2World>(b2Vec2(0, 20));
        b2BodyDef groundDef;
        groundDef.position.Set(0, 10);
        b2PolygonShape groundShape;
        groundShape.SetAsBox(30, 0.5f);
        b2FixtureDef groundFixture;
        groundFixture.shape = &groundShape;
        groundFixture.density = 0;
        groundFixture.friction = 0.5f;  // as the game's ground below
        world->CreateBody(&groundDef)->CreateFixture(&groundFixture);
        pyramid([&](int, float x, float y) {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(x, y);
            def.angularDamping = 1.0f;
            b2PolygonShape shape;
            shape.SetAsBox(0.5f, 0.5f);
            b2FixtureDef fixture;
            fixture.shape = &shape;
            fixture.density = 1;
            fixture.friction = 0.5f;
            world->CreateBody(&def)->CreateFixture(&fixture);
        });
        state.ResumeTiming();
        for (int f = 0; f < kSteps; ++f) world->Step(1.0f / 30, 10, 10);
        benchmark::DoNotOptimize(world->GetBodyList());
        state.PauseTiming();
        state.counters["awake"] = awakeBodies(*world);
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

void BM_GameUpdate(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const int frames = kSteps * rate / 30;
    lua::LuaState lua;
    lua::LuaObject env(&lua);
    const std::string hooks = R"(
        objects = { world = {}, joints = {} }
        deadBlocks = {}
        function applyForcesAtPhysicsStep() end
        function updatePhysicsStep(dt) end
        function removeBlocks() end
        function clearLuaForceFunctions() end
        propertyCalls = 0
        function updateObjectProperties(name, x, y, vx, vy, angle, sleeping, outOfBounds)
            propertyCalls = propertyCalls + 1
        end
    )";
    lua.executeBuffer(hooks.data(), static_cast<int>(hooks.size()), "bench", &env);
    for (auto _ : state) {
        state.PauseTiming();
        env.set("objects", lua::LuaTable(&lua));
        env.set("propertyCalls", 0.0f);
        env.get<lua::LuaTable>("objects").set("world", lua::LuaTable(&lua));
        auto physics = std::make_unique<GamePhysics>(&env, env.get<lua::LuaTable>("objects"), nullptr, nullptr);
        physics->physicsEnabled = true;
        Trajectories trajectories;
        PhysicsUpdate update(*physics, trajectories);
        physics->createBox("ground", "", 0, 10, 60, 1, 0, 0.5f, 0, true, 0);
        pyramid([&](int i, float x, float y) {
            physics->createBox("box" + std::to_string(i), "", x, y, 1, 1, 1, 0.5f, 0, true, 1);
        });
        state.ResumeTiming();
        int steps = 0;
        for (int f = 0; f < frames; ++f) {
            update.advance(1.0f / static_cast<float>(rate));
            steps += update.lastStepCount;
        }
        benchmark::DoNotOptimize(physics->getWorld()->GetBodyList());
        state.PauseTiming();
        if (steps != kSteps) state.SkipWithError("the frames did not run the steps of the bare scene");
        state.counters["awake"] = awakeBodies(*physics->getWorld());
        state.counters["luaCallsPerFrame"] = env.get<float>("propertyCalls") / static_cast<float>(frames);
        physics.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

}  // namespace

BENCHMARK(BM_BareStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameUpdate)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);
