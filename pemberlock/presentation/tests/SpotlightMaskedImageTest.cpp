/*
 * Checks a drifting light overlay and a batch of masked sprites against a recording context, so
 * the expectations read getters, shader values and recorded operations instead of pixels. The
 * shader of both classes depends on the platform type the context reports, which is why the
 * platform cases build a new context and a new object each. Spotlight is fed pixels and works in
 * clip units, while MaskedImage collects vertices in draw and renders them in flush. Records pile
 * up in the context, so two tests clear them just before the calls they look at.
 */
#include <gtest/gtest.h>

#include "engine/game/SpriteSheet.h"
#include "engine/gr/Texture.h"
#include "engine/gr/recording/RecordingContext.h"
#include "pemberlock/presentation/MaskedImage.h"
#include "pemberlock/presentation/Spotlight.h"
#include "pemberlock/presentation/tests/PresentationTestSupport.h"

namespace {

using presentation_test::PlatformContext;
using presentation_test::recordsOf;

TEST(Spotlight, PixelsBecomeClipUnits) {
    lang::Ptr<gr::RecordingContext> context(new gr::RecordingContext(480, 320));
    lang::Ptr<Spotlight> spot(new Spotlight(context.get()));
    struct Case {
        float x, y, cx, cy;
    };
    // Each axis maps by 2 * pixel / size - 1: x = 360 gives 720 / 480 - 1 = 0.5 and y = 80 gives
    // 160 / 320 - 1 = -0.5. The y axis is not flipped, so pixel row 0 becomes -1.
    for (const Case& c : {Case{240, 160, 0, 0}, Case{0, 0, -1, -1}, Case{480, 320, 1, 1}, Case{360, 80, 0.5f, -0.5f}}) {
        spot->setPosition(c.x, c.y);
        EXPECT_FLOAT_EQ(spot->getX(), c.cx) << c.x;
        EXPECT_FLOAT_EQ(spot->getY(), c.cy) << c.y;
    }
}

TEST(Spotlight, WandersAndIsPulledBackPastHalfWay) {
    lang::Ptr<gr::RecordingContext> context(new gr::RecordingContext(480, 320));
    lang::Ptr<Spotlight> spot(new Spotlight(context.get()));
    struct Case {
        float x, vx;
        float low, high;  // range of the next acceleration
    };
    // Beyond half-way and moving outwards: pulled back; otherwise at random
    // in [-0.5, 0.5).
    const Case cases[] = {{0.6f * 240 + 240, 1, -1.1f, -0.1f},
                          {-0.6f * 240 + 240, -1, 0.1f, 1.1f},
                          {0.6f * 240 + 240, -1, -0.5f, 0.5f},
                          {0.2f * 240 + 240, 1, -0.5f, 0.5f}};
    // 0.6 * 240 + 240 = 384 pixels is 0.6 in clip units. The pulled-back range is the random one
    // shifted by minus the position: [-0.5, 0.5) - 0.6 = [-1.1, -0.1). The acceleration is random,
    // hence 50 rounds per case.
    for (const Case& c : cases) {
        for (int i = 0; i < 50; ++i) {
            spot->setPosition(c.x, 160);
            spot->setVelocity(c.vx, 0);
            // A step of 0 picks a new acceleration without moving the spot, so the position set
            // above is the one that decides the range.
            spot->update(0);
            EXPECT_GE(spot->getAccelerationX(), c.low) << c.x << " " << c.vx;
            EXPECT_LT(spot->getAccelerationX(), c.high) << c.x << " " << c.vx;
            EXPECT_GE(spot->getAccelerationY(), -0.5f);
            EXPECT_LT(spot->getAccelerationY(), 0.5f);
        }
    }
    // Motion: position by velocity first, then velocity by acceleration.
    spot->setPosition(240, 160);
    spot->setVelocity(0.5f, -0.25f);
    spot->update(0);
    // Has to be read before the next update, which moves with this acceleration and then leaves a
    // new one behind.
    const float ax = spot->getAccelerationX();
    spot->update(2);
    // The old velocity moves the spot: 0 + 0.5 * 2 = 1 and 0 - 0.25 * 2 = -0.5. Had the velocity
    // changed first, the random acceleration would show up here.
    EXPECT_FLOAT_EQ(spot->getX(), 1.0f);
    EXPECT_FLOAT_EQ(spot->getY(), -0.5f);
    EXPECT_FLOAT_EQ(spot->getVelocityX(), 0.5f + ax * 2);
}

TEST(Spotlight, DrawsOneFullScreenPrimitiveWithItsPosition) {
    lang::Ptr<gr::RecordingContext> context(new gr::RecordingContext(480, 320));
    lang::Ptr<Spotlight> spot(new Spotlight(context.get()));
    ASSERT_NE(spot->getShader(), nullptr);
    spot->setPosition(0, 320);
    // Drops whatever was recorded during set-up, so that the first operation below belongs to
    // draw.
    context->clearRecords();
    spot->draw();
    const auto ops = context->ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.front(), "flush") << "quads drawn earlier stay below the overlay";
    EXPECT_EQ(recordsOf(*context, "render").size(), 1u);
    const math::float4 p = spot->getShader()->getVector("SPOTLIGHT_POSITION");
    EXPECT_FLOAT_EQ(p.x, -1);
    EXPECT_FLOAT_EQ(p.y, 1);
    EXPECT_FLOAT_EQ(p.z, 0);

    // Renderers without the effect: the spot moves, nothing is drawn.
    lang::Ptr<PlatformContext> gl1(new PlatformContext(gr::Context::PLATFORM_GL1));
    lang::Ptr<Spotlight> plain(new Spotlight(gl1.get()));
    EXPECT_EQ(plain->getShader(), nullptr);
    plain->draw();
    EXPECT_TRUE(recordsOf(*gl1, "render").empty());
}

class MaskedImageTest : public ::testing::Test {
protected:
    // The sprite is 16 x 8 with its pivot at (8, 4), so at scale 1 it reaches 8 pixels left and
    // right of the drawn position and 4 above and below.
    void SetUp() override {
        context = new gr::RecordingContext(480, 320);
        maskSheet = new game::SpriteSheet(lang::Ptr<gr::Image>(
            context->createImage(64, 32, 0, img::SurfaceFormat::A8B8G8R8, 0)));
        sprite = maskSheet->addSprite("m", 16, 8, 16, 8, 8, 4);
        texture = context->createImage(32, 32, 0, img::SurfaceFormat::A8B8G8R8, 0);
        other = context->createImage(16, 16, 0, img::SurfaceFormat::A8B8G8R8, 0);
        batch = new MaskedImage(context.get());
    }
    lang::Ptr<gr::RecordingContext> context;
    lang::Ptr<game::SpriteSheet> maskSheet;
    // A plain pointer obtained from the sheet; maskSheet holds the sheet for as long as the
    // fixture lives.
    game::Sprite* sprite = nullptr;
    lang::Ptr<gr::Image> texture, other;
    // Declared last and so destroyed first, while the context it was given is still held.
    lang::Ptr<MaskedImage> batch;
};

TEST_F(MaskedImageTest, EffectByRendererType) {
    struct Case {
        gr::Context::PlatformType platform;
        const char* effect;
    };
    for (const Case& c : {Case{gr::Context::PLATFORM_GL1, "sprite-straightalpha"},
                          Case{gr::Context::PLATFORM_GLES2, "2d-sprite-alpha-masked"},
                          Case{gr::Context::PLATFORM_GL2, "2d-sprite-alpha-masked"},
                          Case{gr::Context::PLATFORM_DX11, "2d-sprite-alpha-masked"}, Case{gr::Context::PLATFORM_GLES1, ""},
                          Case{gr::Context::PLATFORM_XNA, ""}}) {
        lang::Ptr<PlatformContext> ctx(new PlatformContext(c.platform));
        lang::Ptr<MaskedImage> m(new MaskedImage(ctx.get()));
        // A missing shader is turned into an empty name, so "" in the table means that no effect
        // was chosen.
        EXPECT_EQ(m->getShader() ? m->getShader()->getName() : std::string(), c.effect) << c.platform;
    }
}

TEST_F(MaskedImageTest, ShapesOffTheScreenAddNothing) {
    // Wholly left, right, above and below; the last one only just touches.
    for (auto [x, y] : {std::pair{-20.0f, 100.0f}, {600.0f, 100.0f}, {100.0f, -20.0f}, {100.0f, 400.0f}}) {
        batch->draw(x, y, texture.get(), sprite);
        EXPECT_TRUE(batch->isEmpty()) << x << "," << y;
        EXPECT_EQ(batch->getTexture(), nullptr);
    }
    // With the pivot at 8 the sprite covers x from -15 to 1. One visible column is enough to add
    // the whole quad, two triangles of three vertices.
    batch->draw(-7, 100, texture.get(), sprite);  // one pixel on screen
    EXPECT_EQ(batch->getVertexCount(), 6u);
    // The render state's translation and scale place the shape.
    batch->flush();
    // The same position 100 now lands far left of the screen. The batch was flushed before, so
    // isEmpty speaks of this draw alone.
    context->getRenderState().x = -1000;
    batch->draw(100, 100, texture.get(), sprite);
    EXPECT_TRUE(batch->isEmpty());
    context->getRenderState().scaleX = context->getRenderState().scaleY = 0.1f;
    batch->draw(100, 100, texture.get(), sprite);
    EXPECT_TRUE(batch->isEmpty());
    // Scaled by 0.1, the shape is centred near x = 10 and is 1.6 pixels wide, so it is on screen
    // again.
    context->getRenderState().x = 0;
    batch->draw(100, 100, texture.get(), sprite);
    EXPECT_EQ(batch->getVertexCount(), 6u);
}

TEST_F(MaskedImageTest, AnEmptyBatchDrawsNothingAndAFullOneDrawsOnceAndEmpties) {
    context->clearRecords();
    batch->flush();
    EXPECT_TRUE(context->records().empty());
    EXPECT_EQ(batch->getTexture(), nullptr);
    EXPECT_EQ(batch->getMaskImage(), nullptr);

    batch->draw(100, 100, other.get(), sprite);
    batch->draw(200, 100, texture.get(), sprite);  // the last texture wins the batch
    EXPECT_EQ(batch->getVertexCount(), 12u);
    EXPECT_EQ(batch->getTexture(), texture.get());
    EXPECT_EQ(batch->getMaskImage(), maskSheet->getImage());
    // Set after both draws yet expected in ALPHA_FACTOR, so the alpha is taken when the batch is
    // flushed and holds for all of its shapes.
    context->getRenderState().alpha = 0.25f;
    batch->flush();
    EXPECT_EQ(recordsOf(*context, "render").size(), 1u);
    gr::Shader* shader = batch->getShader();
    EXPECT_EQ(shader->getTexture("BASEMAP"), static_cast<gr::BaseTexture*>(texture->getTexture()));
    EXPECT_EQ(shader->getTexture("BASEMAP1"), static_cast<gr::BaseTexture*>(maskSheet->getImage()->getTexture()));
    EXPECT_FLOAT_EQ(shader->getFloat("ALPHA_FACTOR"), 0.25f);
    EXPECT_TRUE(batch->isEmpty());
    // The flush also lets go of the texture, so the next batch starts without one.
    EXPECT_EQ(batch->getTexture(), nullptr);
}

}  // namespace
