// Beginning an effect pass (GL_State::begin) with a warm state cache against
// the same GL calls issued directly every time, on a real GLES2 context
// (SDL offscreen, Mesa llvmpipe). Two cases: the same pass again (the cache
// sends nothing) and two passes taking turns (the cache sends only what
// differs).
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <memory>

#include "engine/gr/gles2/GL_State.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "testing/HeadlessGL.h"

namespace {

using gr::gles2::GL_State;

testing_support::HeadlessGL& context() {
    static std::unique_ptr<testing_support::HeadlessGL> gl = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        auto made = std::make_unique<testing_support::HeadlessGL>(64, 64);
        gr::gles2::GL_StateCache::reset();
        return made;
    }();
    return *gl;
}

GL_State opaquePass() {
    GL_State s;
    s.setValue("EnableCulling", "FALSE");
    s.setValue("EnableDepthTest", "FALSE");
    s.setValue("EnableDepthMask", "FALSE");
    return s;
}

GL_State blendedPass() {
    GL_State s = opaquePass();
    s.setValue("EnableBlending", "TRUE");
    s.setValue("BlendFuncSrc", "SRC_ALPHA");
    s.setValue("BlendFuncDst", "ONE_MINUS_SRC_ALPHA");
    return s;
}

// What a back end without the cache sends for a pass: every value, every time.
void applyDirectly(const GL_State& s) {
    if (s.cullingEnabled) glEnable(GL_CULL_FACE); else glDisable(GL_CULL_FACE);
    glCullFace(s.cullFace);
    if (s.depthTestEnabled) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
    glDepthMask(s.depthWritesEnabled ? GL_TRUE : GL_FALSE);
    glDepthFunc(s.depthFunc);
    if (s.blendingEnabled) glEnable(GL_BLEND); else glDisable(GL_BLEND);
    glBlendFunc(s.blendSource, s.blendDestination);
    glUseProgram(s.program);
    glBlendEquation(s.blendEquation);
}

void BM_SamePass_Cached(benchmark::State& state) {
    context();
    const GL_State pass = blendedPass();
    pass.begin(false);
    for (auto _ : state) pass.begin(false);
    glFinish();
}

void BM_SamePass_DirectGL(benchmark::State& state) {
    context();
    const GL_State pass = blendedPass();
    for (auto _ : state) applyDirectly(pass);
    glFinish();
}

void BM_AlternatingPasses_Cached(benchmark::State& state) {
    context();
    const GL_State a = opaquePass(), b = blendedPass();
    for (auto _ : state) {
        a.begin(false);
        b.begin(false);
    }
    glFinish();
}

void BM_AlternatingPasses_DirectGL(benchmark::State& state) {
    context();
    const GL_State a = opaquePass(), b = blendedPass();
    for (auto _ : state) {
        applyDirectly(a);
        applyDirectly(b);
    }
    glFinish();
}

BENCHMARK(BM_SamePass_Cached);
BENCHMARK(BM_SamePass_DirectGL);
BENCHMARK(BM_AlternatingPasses_Cached);
BENCHMARK(BM_AlternatingPasses_DirectGL);

}  // namespace
