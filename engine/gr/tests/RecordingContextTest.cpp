/*
 * Exercises a drawing context that writes down its calls instead of needing a GL context, so a
 * test can compare operations, subjects, shaders and values afterwards. A test makes its context,
 * creates images, shaders or primitives through it, and then reads the records or the statistics
 * counters. Where creation calls could add records of their own, the records are cleared first so
 * that indexes and emptiness checks refer to the calls under test. The remaining tests pin down
 * shader caching, orientation, screen capture, primitive pooling and the lifetime of the render
 * target.
 */
#include <gtest/gtest.h>

#include "engine/gr/Image.h"
#include "engine/gr/LockScope.h"
#include "engine/gr/Primitive.h"
#include "engine/gr/SceneScope.h"
#include "engine/gr/Shader.h"
#include "engine/gr/Texture.h"
#include "engine/gr/recording/RecordingContext.h"
#include "engine/lang/Exception.h"

using gr::Context;
using gr::RecordingContext;

namespace {

TEST(RecordingContextTest, RecordsDrawingInCallOrderWithTheTransformsInForce) {
    lang::Ptr<RecordingContext> context(new RecordingContext(64, 32));
    lang::Ptr<gr::Image> a(context->createImage(8, 8, 0, img::SurfaceFormat::A8B8G8R8, 2));
    lang::Ptr<gr::Image> b(context->createImage(8, 8, 0, img::SurfaceFormat::R5G6B5, 2));
    a->getTexture()->setName("a.png");
    b->getTexture()->setName("b.png");
    lang::Ptr<gr::Shader> effect(context->getShader("shaders/2d-sprite-alpha", 0));
    // Drops whatever the creation calls recorded, so the record indexes used below count from
    // beginScene.
    context->clearRecords();
    {
        // The scope accounts for beginScene and, at the closing brace, endScene; the brace must
        // therefore come before present() for the expected order to hold.
        gr::SceneScope scene(context.get());
        math::float4x4 view(1.0f);
        view(0, 3) = -5;
        context->setViewTransform(view);
        const math::float3 corners[4] = {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}, {8, 8, 0}};
        const math::float2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        b->drawQuad(context.get(), corners, uv, effect.get());
        context->fillRect(0xFF00FF00u, 1, 2, 3, 4, 0);
        a->drawQuad(context.get(), corners, uv, nullptr);
    }
    context->present();
    EXPECT_EQ(context->ops(), (std::vector<std::string>{"beginScene", "setViewTransform", "drawQuad", "fillRect",
                                                        "drawQuad", "endScene", "present"}));
    // Image b is drawn first although a was created first, so this order can come from nothing but
    // the draw calls.
    EXPECT_EQ(context->subjects("drawQuad"), (std::vector<std::string>{"b.png", "a.png"}));
    // The records are 0 beginScene, 1 setViewTransform, 2 the quad of b, 3 fillRect and 4 the quad
    // of a.
    const RecordingContext::Record& first = context->records()[2];
    EXPECT_EQ(first.shader, "2d-sprite-alpha");
    EXPECT_EQ(first.view(0, 3), -5.0f);
    // Four corners of three floats and four texture coordinates of two: 4 * 3 + 4 * 2 = 20.
    EXPECT_EQ(first.values.size(), 20u);
    EXPECT_EQ(context->records()[4].shader, "");
    // The colour is kept as a float. 0xFF00FF00 has its set bits between 8 and 31, which fits the
    // 24-bit float mantissa, so nothing is rounded.
    EXPECT_EQ(context->records()[3].values, (std::vector<float>{float(0xFF00FF00u), 1, 2, 3, 4, 0}));
}

TEST(RecordingContextTest, ShadersAreCachedByBaseNameAndClonedAfterTheFirst) {
    lang::Ptr<RecordingContext> context(new RecordingContext());
    EXPECT_EQ(context->findShader("x"), nullptr);
    gr::Shader* first = context->getShader("a/x.fx", 0);
    EXPECT_EQ(context->findShader("x"), first);
    first->setFloat("ALPHA_FACTOR", 0.5f);
    // Folder and extension do not count: "a/x.fx" and "b/x" share the key "x". The clone starts
    // with the 0.5 set on the first shader, and its later change to 1.0 must not reach back.
    lang::Ptr<gr::Shader> second(context->getShader("b/x", 0));
    EXPECT_NE(second.get(), first);
    EXPECT_EQ(second->getName(), "x");
    EXPECT_EQ(second->getFloat("ALPHA_FACTOR"), 0.5f);
    second->setFloat("ALPHA_FACTOR", 1.0f);
    EXPECT_EQ(first->getFloat("ALPHA_FACTOR"), 0.5f);
    // A null technique is accepted, while an unknown name is refused.
    EXPECT_TRUE(first->setTechnique(nullptr));
    EXPECT_FALSE(first->setTechnique("Missing"));
    EXPECT_EQ(first->begin(), 0);
}

TEST(RecordingContextTest, SizeOrientationAndCapture) {
    // Landscape swaps the two numbers, so 320 x 480 becomes 480 wide and 320 high.
    lang::Ptr<RecordingContext> context(new RecordingContext(320, 480, Context::ORIENTATION_LANDSCAPE_RIGHT));
    EXPECT_EQ(context->getWidth(), 480);
    EXPECT_EQ(context->getHeight(), 320);
    context->clearRecords();
    context->setSize(320, 480);  // swapped to the current size: nothing happens
    EXPECT_TRUE(context->records().empty());
    // Swapped in the same way, to 200 x 100, and the viewport follows the new size.
    context->setSize(100, 200);
    EXPECT_EQ(context->getWidth(), 200);
    EXPECT_EQ(context->getViewport(), gr::Rect(0, 0, 200, 100));

    lang::Ptr<gr::Image> target;
    // An empty target is filled in by the capture, which returns that same image.
    lang::Ptr<gr::Image> shot = context->captureScreen(target);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isScreenCapture());
    EXPECT_EQ(shot.get(), target.get());
    lang::Ptr<gr::Image> wrong(context->createImage(5, 5, 0, img::SurfaceFormat::B8G8R8, 0));
    try {
        context->captureScreen(wrong);
        FAIL();
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Wrong size capture target image");
    }
    // One image came from the first capture and one is the 5x5 image; the refused capture adds
    // none.
    EXPECT_EQ(context->statistics.images, 2);
    context->statistics.reset();
    EXPECT_EQ(context->statistics.images, 0);
}

TEST(RecordingContextTest, PooledPrimitivesAndDraws) {
    lang::Ptr<RecordingContext> context(new RecordingContext());
    gr::VertexFormat format;
    format.setPosition(gr::VertexFormat::FLOAT3);
    gr::Primitive* p = context->getDynamicPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_LIST, format, 33, 0);
    // The request for 33 vertices is rounded up to 64, so the later request for 64 still fits and
    // gets the same primitive back. Another primitive type gets a different one.
    EXPECT_EQ(p->getMaxVertices(), 64);
    EXPECT_EQ(p->getMaxIndices(), 0);
    EXPECT_EQ(context->getDynamicPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_LIST, format, 64, 0), p);
    EXPECT_NE(context->getDynamicPrimitive(gr::Primitive::PRIMITIVE_LINE_LIST, format, 2, 0), p);
    lang::Ptr<gr::Shader> effect(context->getShader("plain", 0));
    {
        // The inner block ends the lock before render() is called.
        gr::LockScope lock(p, gr::ContextObject::LOCK_WRITE);
        p->setVertexEnd(9);
    }
    p->setShader(effect.get());
    p->render();
    EXPECT_EQ(context->statistics.drawCalls, 1);
    // Nine vertices of a triangle list make 9 / 3 = 3 triangles.
    EXPECT_EQ(context->statistics.triangles, 3);
    EXPECT_EQ(context->statistics.vertices, 9);
    EXPECT_EQ(context->records().back().op, "render");
    EXPECT_EQ(context->records().back().subject, "plain");
}

TEST(RecordingContextTest, TheRenderTargetIsHeld) {
    lang::Ptr<RecordingContext> context(new RecordingContext());
    gr::Texture* texture = context->createTexture(16, 8, 0, img::SurfaceFormat::A8B8G8R8, gr::Texture::USAGE_RENDER_TARGET);
    lang::Ptr<gr::Texture> owner(texture);
    context->setRenderTarget(texture);
    // The context must hold its own reference here; with a bare pointer, the getWidth() call below
    // would read a destroyed texture.
    owner = nullptr;  // the caller lets go first
    ASSERT_EQ(context->getRenderTarget(), texture);
    EXPECT_EQ(context->getRenderTarget()->getWidth(), 16);
    EXPECT_EQ(context->getViewport(), gr::Rect(0, 0, 16, 8));
    context->setRenderTarget(nullptr);
    EXPECT_EQ(context->getPlatformName(), std::string("gles2"));
    EXPECT_EQ(Context::getPlatformName(5), std::string("xna"));
}

}  // namespace
