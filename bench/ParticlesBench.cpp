// 5,000 live particles per frame on a real GLES2 context (SDL offscreen,
// Mesa llvmpipe):
//   Particles:      update (gravity, move, spin, scale) and draw of the in-game
//                   list, each particle turned about its pivot (our code);
//   ParticlesStill: the same with no spin, so no particle is turned;
//   Batcher:        the outside anchor, the same sprites at the same places
//                   drawn straight through the sprite batcher (Sprite::draw
//                   under one fixed render state), nothing updated.
// Each frame ends with a flush and glFinish; the CPU column is the calling
// thread's share. Counter: nanoseconds per particle.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/game/Resources.h"
#include "engine/game/SpriteSheet.h"
#include "engine/gr/Image.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "pemberlock/presentation/Particles.h"
#include "testing/HeadlessGL.h"

namespace {

constexpr int kParticles = 5000;
constexpr int kScreen = 256;

// The game as the particles see it: the script table and a camera showing
// the world from (0, -256) at zoom 1.
class Owner : public lua::LuaObject {
public:
    Owner(lua::LuaState* state, gr::Context* context) : lua::LuaObject(state), m_context(context) {}
    gr::Context* getContext() const { return m_context; }
    float getTopLeftX() const { return 0.0f; }
    float getTopLeftY() const { return -float(kScreen); }
    float getWorldScale() const { return 1.0f; }

private:
    gr::Context* m_context;
};

struct Scene {
    std::unique_ptr<testing_support::HeadlessGL> gl;
    lang::Ptr<gr::gles2::GL_Context> context;
    lang::Ptr<lua::LuaState> lua;
    std::unique_ptr<Owner> owner;
    lang::Ptr<game::Resources> resources;
    game::Sprite* sprite = nullptr;
};

Scene& scene() {
    static Scene s = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        Scene made;
        made.gl = std::make_unique<testing_support::HeadlessGL>(kScreen, kScreen);
        made.context = gr::gles2::GL_Context::create(kScreen, kScreen, 0, nullptr);
        lang::Ptr<gr::Image> image(made.context->createImage(16, 16, 0, img::SurfaceFormat::A8B8G8R8, 0));
        std::vector<uint32_t> px(256, 0xFF3080C0);
        image->setSurfaceData(0, 0, px.data(), 64, 0, 16, 16, img::SurfaceFormat::A8B8G8R8);
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet(image));
        made.sprite = sheet->addSprite("SPARK", 0, 0, 8, 8, 4, 4);
        made.resources = new game::Resources(made.context.get());
        made.resources->addSpriteSheet("sparks", sheet);
        made.lua = new lua::LuaState();
        made.owner = std::make_unique<Owner>(made.lua.get(), made.context.get());
        // Long-lived, slow particles spread over the screen; none dies while timed.
        const std::string systems = R"(particleTable = { particles = {
          spin = { sprites = { 'SPARK' }, lifeTime = 1e9, minScaleBegin = 1, maxScaleBegin = 1.5,
                   minScaleEnd = 0.5, maxScaleEnd = 1, minAngleVel = -3, maxAngleVel = 3, gravityY = 0.001,
                   emitter_box = { minVelX = -0.01, maxVelX = 0.01, minVelY = -0.01, maxVelY = 0 } },
          still = { sprites = { 'SPARK' }, lifeTime = 1e9, minScaleBegin = 1, maxScaleBegin = 1,
                    minScaleEnd = 1, maxScaleEnd = 1, gravityY = 0.001,
                    emitter_box = { minVelX = -0.01, maxVelX = 0.01, minVelY = -0.01, maxVelY = 0 } },
        } })";
        made.lua->executeBuffer(systems.data(), int(systems.size()), "systems", made.owner.get());
        made.context->getSpriteShader();  // loaded before any timing
        return made;
    }();
    return s;
}

void report(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
    state.counters["ns_per_particle"] = benchmark::Counter(double(state.iterations()) * kParticles * 1e-9,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runParticles(benchmark::State& state, const char* system) {
    Scene& s = scene();
    Particles particles(s.lua.get(), s.owner.get(), s.resources.get());
    particles.setRandomSeed(1);
    // A 240 x 240 area in the middle of the view (world y below the ground line is negative).
    particles.addParticles(system, kParticles, 128, -128, 240, 240, 0, true, false);
    if (particles.getList(Particles::IN_GAME).size() != size_t(kParticles)) state.SkipWithError("burst incomplete");
    gr::Context& context = *s.context;
    for (auto _ : state) {
        particles.update(1.0f / 60, false);
        particles.drawInGame();
        context.flush();
        glFinish();
    }
    if (particles.getList(Particles::IN_GAME).size() != size_t(kParticles)) state.SkipWithError("particles died");
    report(state);
}

void BM_Particles(benchmark::State& state) {
    runParticles(state, "spin");
}

void BM_ParticlesStill(benchmark::State& state) {
    runParticles(state, "still");
}

void BM_Batcher(benchmark::State& state) {
    Scene& s = scene();
    // The places of the particle burst, in screen pixels.
    Particles particles(s.lua.get(), s.owner.get(), s.resources.get());
    particles.setRandomSeed(1);
    particles.addParticles("still", kParticles, 128, -128, 240, 240, 0, true, false);
    std::vector<float> x, y;
    for (const ParticleData& p : particles.getList(Particles::IN_GAME)) {
        x.push_back(p.x);
        y.push_back(p.y + float(kScreen));
    }
    particles.clear();
    gr::Context& context = *s.context;
    context.getRenderState() = gr::Context::RenderState();
    const game::Anchor pivot{game::Anchor::VPIVOT, game::Anchor::HPIVOT};
    for (auto _ : state) {
        for (int i = 0; i < kParticles; ++i) s.sprite->draw(&context, x[size_t(i)], y[size_t(i)], pivot);
        context.flush();
        glFinish();
    }
    report(state);
}

BENCHMARK(BM_Particles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticlesStill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Batcher)->Unit(benchmark::kMicrosecond);

}  // namespace
