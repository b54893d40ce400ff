// 10,000 sprites of one image per frame on a real GLES2 context (SDL
// offscreen, Mesa llvmpipe), three ways:
//   Batcher:       image->drawRegion for each sprite, then one flush (our code);
//   HandWritten:   the outside anchor, a raw GLES2 loop that fills one client
//                  array with the same quads and draws them with one call;
//   OneCallEach:   a raw GLES2 loop that fills and draws each quad on its own.
// All three use the same program (the built-in "2d-sprite"), texture and
// quads. Each frame ends with glFinish, so the time is the whole frame's;
// the CPU column is the calling thread's share. Sprites are 8 x 8 or 1 x 1. Counters: nanoseconds per
// sprite and sprites that fit a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/gr/Image.h"
#include "engine/gr/Texture.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/gles2/GL_Shader.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "testing/HeadlessGL.h"

namespace {

constexpr int kSprites = 10000;
constexpr int kScreen = 256;

struct Scene {
    std::unique_ptr<testing_support::HeadlessGL> gl;
    lang::Ptr<gr::gles2::GL_Context> context;
    lang::Ptr<gr::Image> image;
    std::vector<float> x, y;
};

Scene& scene() {
    static Scene s = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        Scene made;
        made.gl = std::make_unique<testing_support::HeadlessGL>(kScreen, kScreen);
        made.context = gr::gles2::GL_Context::create(kScreen, kScreen, 0, nullptr);
        made.image = made.context->createImage(16, 16, 0, img::SurfaceFormat::B8G8R8, 0);
        std::vector<uint32_t> px(256, 0xFF3080C0);
        made.image->setSurfaceData(0, 0, px.data(), 64, 0, 16, 16, img::SurfaceFormat::A8B8G8R8);
        uint32_t seed = 12345;
        for (int i = 0; i < kSprites; ++i) {
            seed = seed * 1664525u + 1013904223u;
            made.x.push_back(float(seed >> 8 & 0xFF) * (kScreen - 8) / 255.0f);
            seed = seed * 1664525u + 1013904223u;
            made.y.push_back(float(seed >> 8 & 0xFF) * (kScreen - 8) / 255.0f);
        }
        made.context->getSpriteShader();  // loaded before any timing
        return made;
    }();
    return s;
}

void report(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
    state.counters["ns_per_sprite"] = benchmark::Counter(double(state.iterations()) * kSprites * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["sprites_per_60Hz_frame"] =
        benchmark::Counter(double(state.iterations()) * kSprites / 60.0, benchmark::Counter::kIsRate);
}

void BM_Batcher(benchmark::State& state) {
    Scene& s = scene();
    gr::gles2::GL_StateCache::reset();
    gr::gles2::GL_Context& context = *s.context;
    const float size = float(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i)
            s.image->drawRegion(&context, s.x[size_t(i)], s.y[size_t(i)], 0, 0, 16, 16, size, size);
        context.flush();
        glFinish();
    }
    if (context.statistics.drawCalls != int(state.iterations())) state.SkipWithError("not one draw call per frame");
    context.statistics.reset();
    report(state);
}

// What the hand-written loops share: the sprite program, its attribute
// locations and uniforms, the texture bound, 2D state set directly.
struct RawSetup {
    GLuint program;
    GLint position, texCoord;
    explicit RawSetup(Scene& s) {
        auto* shader = static_cast<gr::gles2::GL_Shader*>(s.context->getSpriteShader());
        gr::gles2::GL_Shader_Platform* p = shader->getTechniques()[0]->getPasses()[0]->getProgram();
        program = p->getProgram();
        position = p->getAttributeLocation(gr::VertexFormat::DT_POSITION);
        texCoord = p->getAttributeLocation(gr::VertexFormat::DT_TEX0);
        glUseProgram(program);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glUniformMatrix4fv(glGetUniformLocation(program, "TOTALTM"), 1, GL_FALSE, identity);
        glUniform1f(glGetUniformLocation(program, "ALPHA_FACTOR"), 1);
        glUniform1f(glGetUniformLocation(program, "COLOR_SATURATION"), 1);
        glUniform1f(glGetUniformLocation(program, "SATURATION_PER_VERTEX"), 0);
        glUniform1i(glGetUniformLocation(program, "BASEMAP"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, s.image->getTexture()->getDeviceHandle());
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(GLuint(position));
        glEnableVertexAttribArray(GLuint(texCoord));
    }
    ~RawSetup() {
        glDisableVertexAttribArray(GLuint(position));
        glDisableVertexAttribArray(GLuint(texCoord));
        // The state cache no longer knows what GL holds.
        gr::gles2::GL_StateCache::reset();
    }
};

// The six vertices of sprite i in clip space, as the batcher places them.
inline void quad(const Scene& s, int i, float size, float* p, float* t) {
    const float sx = 2.0f / kScreen, sy = -2.0f / kScreen;
    const float l = s.x[size_t(i)] * sx - 1, r = (s.x[size_t(i)] + size) * sx - 1;
    const float top = s.y[size_t(i)] * sy + 1, b = (s.y[size_t(i)] + size) * sy + 1;
    const float px[6][2] = {{l, top}, {r, top}, {l, b}, {l, b}, {r, top}, {r, b}};
    const float tx[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
    for (int k = 0; k < 6; ++k) {
        p[3 * k] = px[k][0];
        p[3 * k + 1] = px[k][1];
        p[3 * k + 2] = 0.001f;
        t[2 * k] = tx[k][0];
        t[2 * k + 1] = tx[k][1];
    }
}

void BM_HandWritten(benchmark::State& state) {
    Scene& s = scene();
    RawSetup raw(s);
    std::vector<float> positions(size_t(kSprites) * 18), texCoords(size_t(kSprites) * 12);
    const float size = float(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i) quad(s, i, size, &positions[size_t(i) * 18], &texCoords[size_t(i) * 12]);
        glVertexAttribPointer(GLuint(raw.position), 3, GL_FLOAT, GL_FALSE, 12, positions.data());
        glVertexAttribPointer(GLuint(raw.texCoord), 2, GL_FLOAT, GL_FALSE, 8, texCoords.data());
        glDrawArrays(GL_TRIANGLES, 0, kSprites * 6);
        glFinish();
    }
    report(state);
}

void BM_OneCallEach(benchmark::State& state) {
    Scene& s = scene();
    RawSetup raw(s);
    float positions[18], texCoords[12];
    glVertexAttribPointer(GLuint(raw.position), 3, GL_FLOAT, GL_FALSE, 12, positions);
    glVertexAttribPointer(GLuint(raw.texCoord), 2, GL_FLOAT, GL_FALSE, 8, texCoords);
    const float size = float(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i) {
            quad(s, i, size, positions, texCoords);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        glFinish();
    }
    report(state);
}

}  // namespace

// The argument is the sprites' size in pixels: 8 x 8 sprites make llvmpipe's
// rasterising a large part of the frame, 1 x 1 sprites leave the cost of
// building and submitting the quads.
BENCHMARK(BM_HandWritten)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Batcher)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneCallEach)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
