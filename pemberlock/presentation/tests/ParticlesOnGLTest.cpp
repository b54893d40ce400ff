// Particles on real pixels (offscreen GLES2 on llvmpipe): in-game, level and
// menu bursts land where the camera, the layer and the menu scale put them,
// turned about their sprite's pivot, and the render state is given back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/gr/Image.h"
#include "engine/gr/gles2/GL_Context.h"
#include "pemberlock/presentation/tests/ParticlesFixture.h"
#include "testing/HeadlessGL.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace particletest {
namespace {

constexpr uint32_t kRed = 0xFF0000FFu;  // A8B8G8R8
constexpr uint32_t kBlack = 0xFF000000u;

class ParticlesOnGL : public ParticlesTest {
protected:
    void SetUp() override {
        try {
            gl = std::make_unique<testing_support::HeadlessGL>(64, 64);
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no GL context: " << e.what();
        }
        context = gr::gles2::GL_Context::create(64, 64, 0, nullptr);
        make(context.get());
        // An opaque red 8 x 8 image: DOT is 4 x 4 with its pivot in the middle,
        // BAR 8 x 2 with its pivot in the middle.
        lang::Ptr<gr::Image> image(context->createImage(8, 8, 0, img::SurfaceFormat::A8B8G8R8, 0));
        std::vector<uint32_t> pixels(64, kRed);
        image->setSurfaceData(0, 0, pixels.data(), 32, 0, 8, 8, img::SurfaceFormat::A8B8G8R8);
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet(image));
        sheet->addSprite("DOT", 0, 0, 4, 4, 2, 2);
        sheet->addSprite("BAR", 0, 0, 8, 2, 4, 1);
        resources->addSpriteSheet("dots", sheet);
        run(R"(particleTable = { particles = {
          dot = { sprites = { 'DOT' }, lifeTime = 10, minScaleBegin = 1, maxScaleBegin = 1,
                  randomizeBirthPosition = false, emitter_box = { } },
          big = { sprites = { 'DOT' }, lifeTime = 10, minScaleBegin = 2, maxScaleBegin = 2,
                  randomizeBirthPosition = false, emitter_box = { } },
          bar = { sprites = { 'BAR' }, lifeTime = 10, minScaleBegin = 1, maxScaleBegin = 1,
                  randomizeBirthPosition = false,
                  emitter_circle = { minAngleEmitter = 90, maxAngleEmitter = 90 } },
        } })");
    }
    void TearDown() override {
        ParticlesTest::TearDown();
        context = nullptr;
        gl.reset();
    }

    void frame(const std::function<void()>& draw) {
        context->clear(kBlack, true, true, false);
        draw();
        context->present();
    }

    // Whether exactly the pixels of [x0, x1) x [y0, y1) are red, judged on the
    // box and a one-pixel ring around it.
    void expectRedBox(int x0, int y0, int x1, int y1) {
        for (int y = y0 - 1; y <= y1; ++y)
            for (int x = x0 - 1; x <= x1; ++x) {
                if (x < 0 || y < 0 || x >= 64 || y >= 64) continue;
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                EXPECT_EQ(gl->readPixel(x, y), inside ? kRed : kBlack) << "at " << x << ", " << y;
            }
    }

#if defined(__SANITIZE_ADDRESS__)
    // Mesa keeps allocations past the leak check.
    __lsan::ScopedDisabler mesaAllocations;
#endif
    std::unique_ptr<testing_support::HeadlessGL> gl;
    lang::Ptr<gr::gles2::GL_Context> context;
};

TEST_F(ParticlesOnGL, AnInGameBurstLandsUnderTheCamera) {
    owner->topLeftX = 100;
    owner->topLeftY = -200;
    owner->worldScale = 2;
    // World (110, -190): screen ((110 - 100) x 2, (-190 + 200) x 2), twice its size.
    particles->addParticles("dot", 1, 110, -190, 0, 0, 0, true, false);
    // Scale 2 at world (120, -180): screen (40, 40), four times its size.
    particles->addParticles("big", 1, 120, -180, 0, 0, 0, true, false);
    const gr::Context::RenderState before = context->getRenderState();
    frame([&] { particles->drawInGame(); });
    expectRedBox(16, 16, 24, 24);
    expectRedBox(32, 32, 48, 48);
    const gr::Context::RenderState& after = context->getRenderState();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.scaleX, before.scaleX);
    EXPECT_EQ(after.angle, before.angle);
    EXPECT_EQ(after.pivotX, before.pivotX);
}

TEST_F(ParticlesOnGL, LevelLayersDrawAtTheirOwnZoom) {
    owner->worldScale = 2;
    owner->topLeftY = -10;
    // Bursts until one takes layer 2.
    int guard = 0;
    while ((particles->getList(Particles::LEVEL).empty() || particles->getList(Particles::LEVEL).back().layer != 2) &&
           ++guard < 100) {
        particles->clear("level");
        particles->addLevelParticles("dot", 1, 5, -5, 0, 0, 0, true);
    }
    ASSERT_EQ(particles->getList(Particles::LEVEL).back().layer, 2);
    // Layer 2 alone: at (5, 5) x 2 x 2 = (20, 20), 4 x 4 x 4 = 16 wide.
    frame([&] { particles->drawLevel(2); });
    expectRedBox(12, 12, 28, 28);
    // Layer 1 alone has nothing; every layer (0) uses the zoom alone: (10, 10), 8 wide.
    frame([&] { particles->drawLevel(1); });
    EXPECT_EQ(gl->readPixel(20, 20), kBlack);
    frame([&] { particles->drawLevel(0); });
    expectRedBox(6, 6, 14, 14);
}

TEST_F(ParticlesOnGL, MenuParticlesUseScreenPixelsAndTheMenuScale) {
    run("g_menu_particle_scale = 2");
    owner->topLeftX = 500;  // the camera does not move the menu
    particles->addParticles("dot", 1, 50, 10, 0, 0, 0, true, true);
    frame([&] { particles->drawMenu(); });
    expectRedBox(46, 6, 54, 14);
    // Without a menu scale nothing can be placed: nothing is drawn.
    run("g_menu_particle_scale = nil");
    frame([&] { particles->drawMenu(); });
    EXPECT_EQ(gl->readPixel(50, 10), kBlack);
}

TEST_F(ParticlesOnGL, AParticleTurnsAboutItsSpritesPivot) {
    // The bar (8 x 2, pivot (4, 1)) starts turned by 90 degrees: upright, centred on its spot.
    particles->addParticles("bar", 1, 30, -30, 0, 0, 0, true, false);
    owner->topLeftY = -60;
    frame([&] { particles->drawInGame(); });
    expectRedBox(29, 26, 31, 34);
}

TEST_F(ParticlesOnGL, TheGameUpdateDrawsTheMenuListUnlessTheScriptsDid) {
    run("g_menu_particle_scale = 1");
    particles->addParticles("dot", 1, 20, 20, 0, 0, 0, true, true);
    context->getRenderState().x = 300;  // a view left over from other drawing
    frame([&] { particles->updateFrame(0.0f, false, false); });
    expectRedBox(18, 18, 22, 22);
    frame([&] { particles->updateFrame(0.0f, false, true); });
    EXPECT_EQ(gl->readPixel(20, 20), kBlack);
    // With physics on the game lists age instead; the menu list stands still.
    particles->addParticles("dot", 1, 10, -10, 0, 0, 0, true, false);
    particles->updateFrame(11.0f, true, false);
    EXPECT_TRUE(particles->getList(Particles::IN_GAME).empty());
    EXPECT_EQ(particles->getList(Particles::MENU).size(), 1u);
}

}  // namespace
}  // namespace particletest
