// The scene's draw order on real pixels: llvmpipe through an offscreen
// GLES2 context. The renderer's own GL image and batcher are not built yet,
// so the sprites draw through a test image that puts its quad on the screen
// with a flat-colour GLES2 program of its own; what is under test is the
// order in which the scene hands the quads over. The same test through
// gr::gles2's context and images belongs with those.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <memory>
#include <stdexcept>

#include "engine/game/CameraComponent.h"
#include "engine/game/GraphicsSystemComponent.h"
#include "engine/game/Sprite.h"
#include "engine/game/SpriteComponent.h"
#include "engine/game/SpriteSheet.h"
#include "engine/gr/Image.h"
#include "engine/gr/recording/RecordingContext.h"
#include "engine/game/tests/SceneTestSupport.h"
#include "testing/HeadlessGL.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace game {
namespace {

GLuint compile(GLenum kind, const char* source) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) throw std::runtime_error("shader did not compile");
    return s;
}

// Draws its quads in one opaque colour, corners in pixels of a w x h screen.
class FlatColourImage : public gr::Image {
public:
    FlatColourImage(float r, float g, float b, int w, int h) : m_w(w), m_h(h) {
        m_colour[0] = r, m_colour[1] = g, m_colour[2] = b;
        m_program = glCreateProgram();
        glAttachShader(m_program, compile(GL_VERTEX_SHADER, "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }"));
        glAttachShader(m_program, compile(GL_FRAGMENT_SHADER,
                                          "precision mediump float; uniform vec3 c; void main() { gl_FragColor = vec4(c, 1.0); }"));
        glBindAttribLocation(m_program, 0, "p");
        glLinkProgram(m_program);
    }
    ~FlatColourImage() override { glDeleteProgram(m_program); }
    void drawRegion(gr::Context*, float, float, int, int, int, int, float, float) override {}
    void draw(gr::Context*, float, float, float, float, const math::float2*) override {}
    void drawQuad(gr::Context* c, const math::float3 corners[4], const math::float2* uv, gr::Shader* s) override {
        drawQuad(c, corners, uv, nullptr, s);
    }
    void setSurfaceData(int, int, const void*, int, int, int, int, const img::SurfaceFormat&) override {}
    int getWidth() const override { return m_w; }
    int getHeight() const override { return m_h; }
    bool isScreenCapture() const override { return false; }
    img::SurfaceFormat getFormat() const override { return img::SurfaceFormat(); }
    void readPixels(int, int) override {}
    void drawQuad(gr::Context*, const math::float3 corners[4], const math::float2*, const math::float4*,
                  gr::Shader*) override {
        float clip[8];
        for (int i = 0; i < 4; ++i) {
            clip[2 * i] = 2.0f * corners[i].x / static_cast<float>(m_w) - 1.0f;
            clip[2 * i + 1] = 1.0f - 2.0f * corners[i].y / static_cast<float>(m_h);
        }
        glUseProgram(m_program);
        glUniform3fv(glGetUniformLocation(m_program, "c"), 1, m_colour);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, clip);
        // Corners 0 1 2 3 are top-left, top-right, bottom-left, bottom-right.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

private:
    float m_colour[3];
    int m_w, m_h;
    GLuint m_program;
};

using SceneOnGL = testing::SceneTest;

TEST_F(SceneOnGL, SwappingZFlipsTheOverlapPixel) {
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's driver keeps allocations to the end and is unloaded before the
    // leak check, which then cannot tell them from ours; the scene's own
    // allocations are checked by the other tests.
    __lsan::ScopedDisabler mesaAllocations;
#endif
    std::unique_ptr<testing_support::HeadlessGL> gl;
    try {
        gl = std::make_unique<testing_support::HeadlessGL>(64, 64);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no GL context: " << e.what();
    }
    lang::Ptr<gr::RecordingContext> context(new gr::RecordingContext(64, 64));
    Host::setContext(context.get());
    Host::addSystem("game::GraphicsSystemComponent", new GraphicsSystemComponent());
    lang::Ptr<Entity> world(new Entity("world"));
    auto* camera = new CameraComponent();
    camera->setLayers({lang::Identifier("ALL_LAYERS")});
    world->addComponent(camera);
    Host::setRoot(world.get());

    lang::Ptr<SpriteSheet> red(new SpriteSheet(lang::Ptr<gr::Image>(new FlatColourImage(1, 0, 0, 64, 64))));
    lang::Ptr<SpriteSheet> blue(new SpriteSheet(lang::Ptr<gr::Image>(new FlatColourImage(0, 0, 1, 64, 64))));
    auto place = [&](SpriteSheet* sheet, float x, float y) {
        auto* e = new Entity();
        e->setTransform(Transform::translation2D(x, y));
        auto* s = new SpriteComponent();
        s->setAnchor(Anchor{Anchor::TOP, Anchor::LEFT});
        s->setSprite(sheet->addSprite("square", 0, 0, 32, 32, 0, 0));
        e->addComponent(s);
        e->setParent(world.get());
        return e;
    };
    Entity* r = place(red.get(), 8, 8);    // covers 8..40
    Entity* b = place(blue.get(), 24, 24);  // covers 24..56
    lang::event::process(0);
    auto setZ = [](Entity* e, float z) {
        Transform t = e->getTransform();
        t(2, 3) = z;
        e->setTransform(t);
    };

    auto frame = [&] {
        glViewport(0, 0, 64, 64);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        camera->setDirty();
        camera->render(context.get());
        glFinish();
    };
    // The larger z draws first, so the other one ends on top.
    setZ(r, 5);
    setZ(b, 0);
    frame();
    EXPECT_EQ(gl->readPixel(32, 32), 0xffff0000u);  // A8B8G8R8: blue
    EXPECT_EQ(gl->readPixel(12, 12), 0xff0000ffu);  // red alone
    EXPECT_EQ(gl->readPixel(50, 50), 0xffff0000u);  // blue alone
    EXPECT_EQ(gl->readPixel(2, 2), 0xff000000u);

    setZ(r, 0);
    setZ(b, 5);
    frame();
    EXPECT_EQ(gl->readPixel(32, 32), 0xff0000ffu);  // red now on top
    EXPECT_EQ(gl->readPixel(50, 50), 0xffff0000u);
    Host::reset();
}

}  // namespace
}  // namespace game
