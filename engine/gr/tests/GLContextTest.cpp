// The GL context on Mesa llvmpipe: drawing, render targets, capture,
// textures and primitives, with pixels read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include <unistd.h>

#include "engine/gr/GraphicsException.h"
#include "engine/gr/Image.h"
#include "engine/gr/LockScope.h"
#include "engine/gr/Shader.h"
#include "engine/gr/gles2/GLCallCounter.h"
#include "engine/gr/gles2/GLOverrides.h"
#include "engine/gr/gles2/GL_Image.h"
#include "engine/gr/gles2/GL_Primitive.h"
#include "engine/gr/gles2/GL_Shader.h"
#include "engine/gr/gles2/GL_Texture.h"
#include "engine/gr/tests/DrawTestSupport.h"
#include "engine/img/ImageWriter.h"
#include "engine/img/ETC1.h"
#include "engine/img/PVRTC.h"
#include "engine/io/FileOutputStream.h"
#include "engine/io/IOException.h"
#include "engine/lang/Exception.h"

namespace {

using gr::gles2::GLCallCounter;
using gr::gles2::GL_Texture;
using gr_test::rgb;
using img::SurfaceFormat;

// Each channel of 0xAABBGGRR within the tolerance: linear filtering mixes
// in a few percent of the neighbouring texels near texel centres.
void expectNear(uint32_t actual, uint32_t wanted, int tolerance = 10) {
    // Shifts of 0, 8, 16 and 24 pick out red, green, blue and alpha. Comparing whole words would
    // not do, as a difference of one step in alpha would count as 16777216.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(int((actual >> (8 * c)) & 0xFF), int((wanted >> (8 * c)) & 0xFF), tolerance)
            << std::hex << actual << " vs " << wanted;
}

// Adds the parts of a hand-made draw to the base fixture. writeTexturedEffect() has to run before
// getShader("textured") can find the effect, quarters() and quad() make the texture and the
// vertices, and drawWith() takes them through the passes of the effect.
class GLContextTest : public gr_test::DrawTest {
protected:
    // An effect that draws its texture unchanged (BASEMAP at DT_TEX0).
    void writeTexturedEffect() {
        // With culling and the depth test off, neither the winding of a quad nor its depth can
        // hide it, so tests may pass corners in either vertical order.
        write("textured.fx",
              "technique Default { pass P { VertexShader = textured.vsh ; PixelShader = textured.fsh ;\n"
              " EnableCulling = FALSE ; EnableDepthTest = FALSE ; } }\n");
        write("textured.vsh",
              "attribute vec4 DT_POSITION;\nattribute vec2 DT_TEX0;\nuniform mat4 TOTALTM;\nvarying vec2 uv;\n"
              "void main() { uv = DT_TEX0; gl_Position = TOTALTM * DT_POSITION; }\n");
        write("textured.fsh",
              "precision mediump float;\nuniform sampler2D BASEMAP;\nvarying vec2 uv;\n"
              "void main() { gl_FragColor = texture2D(BASEMAP, uv); }\n");
    }

    // A 4 x 4 texture of four coloured quarters, top row first, as A8B8G8R8.
    lang::Ptr<gr::Texture> quarters(int usage = 0) {
        lang::Ptr<gr::Texture> t(context->createTexture(4, 4, 0, SurfaceFormat::A8B8G8R8, usage));
        std::vector<uint32_t> px(16);
        // Row by row, top row first: texel (3, 0) is index 3 and green, texel (0, 3) is index 12
        // and blue. Four different colours make a flip on either axis visible.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                px[size_t(y * 4 + x)] = y < 2 ? (x < 2 ? rgb(255, 0, 0) : rgb(0, 255, 0))
                                              : (x < 2 ? rgb(0, 0, 255) : rgb(255, 255, 255));
        // The 16 is the length of a row in bytes: 4 texels of 4 bytes.
        t->setSurfaceData(0, 0, px.data(), 16, 0, 4, 4, SurfaceFormat::A8B8G8R8);
        return t;
    }

    // A textured quad strip from (x0, y0) to (x1, y1) in clip space.
    lang::Ptr<gr::Primitive> quad(float x0, float y0, float x1, float y1, int usage = 4) {
        // The format has two attributes, position and one texture coordinate. Tests that count
        // buffers rely on this: one buffer per attribute makes 2.
        gr::VertexFormat f;
        f.setPosition(gr::VertexFormat::FLOAT3);
        f.addTexCoord(gr::VertexFormat::FLOAT2);
        lang::Ptr<gr::Primitive> p(context->createPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_STRIP, f, 4, 0, usage));
        // Strip order: vertices 0, 1, 2 form one triangle and 1, 2, 3 the other, sharing the
        // diagonal. The texture's row v = 0 goes with y0, so a caller who wants the picture
        // upright passes the upper edge as y0.
        const math::float4 pos[4] = {{x0, y0, 0, 1}, {x1, y0, 0, 1}, {x0, y1, 0, 1}, {x1, y1, 0, 1}};
        const math::float4 uv[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}};
        // Declared after p and so destroyed before it, which ends the lock while the primitive is
        // still held.
        gr::LockScope lock(p.get(), gr::ContextObject::LOCK_WRITE);
        p->setPositions(0, pos, 4);
        p->setTexCoords(0, 0, uv, 4);
        return p;
    }

    // begin() tells how many passes the current technique has, and the primitive is rendered once
    // inside each. render() has to stay between beginPass() and endPass(): outside a pass it
    // throws, as PrimitiveStatisticsAndRanges checks.
    void drawWith(gr::Shader* shader, gr::Primitive* primitive) {
        primitive->setShader(shader);
        const int passes = shader->begin();
        for (int i = 0; i < passes; ++i) {
            shader->beginPass(i);
            primitive->render();
            shader->endPass();
        }
        shader->end();
    }
};

TEST_F(GLContextTest, ATexturedPrimitiveDrawnWithATestEffectMatchesItsGolden) {
    writeTexturedEffect();
    lang::Ptr<gr::Shader> shader(context->getShader("textured", 0));
    lang::Ptr<gr::Texture> texture = quarters();
    shader->setTexture("BASEMAP", texture.get());
    // With an identity matrix the vertex positions are clip coordinates. On the 64-pixel surface x
    // = -0.5 becomes (-0.5 + 1) * 32 = 16 and x = 0.5 becomes 48, so the quad covers pixels 16 to
    // 47.
    shader->setMatrix(gr::Shader::PARAM_TOTALTM, math::float4x4(1.0f));
    context->clear(0xFF202020, true, true, false);
    // Clip y grows upwards: the texture's top row lands at the top of the screen.
    lang::Ptr<gr::Primitive> primitive = quad(-0.5f, 0.5f, 0.5f, -0.5f);
    drawWith(shader.get(), primitive.get());
    // One strip of four vertices is one draw call and 4 - 2 = 2 triangles.
    EXPECT_EQ(context->statistics.drawCalls, 1);
    EXPECT_EQ(context->statistics.vertices, 4);
    EXPECT_EQ(context->statistics.triangles, 2);
    const testing_support::Picture shot = capture();
    EXPECT_TRUE(matchesGolden(shot, "textured-primitive.png"));
    // The corners of the quad are its texture's corner colours, top row first.
    expectNear(shot.at(19, 19), rgb(255, 0, 0), 40);
    // Each texel is 32 / 4 = 8 pixels wide here. Pixel 43 has its centre 27.5 pixels into the
    // quad, half a pixel short of the last texel's centre at 28, so filtering mixes in about a
    // sixteenth of a neighbour on each axis. Hence the wide tolerance of 40.
    expectNear(shot.at(43, 19), rgb(0, 255, 0), 40);
    expectNear(shot.at(19, 43), rgb(0, 0, 255), 40);
    expectNear(shot.at(43, 43), rgb(255, 255, 255), 40);
    // Pixel (2, 2) lies outside the quad and must still hold the exact clear colour.
    EXPECT_EQ(shot.at(2, 2), rgb(0x20, 0x20, 0x20));
}

TEST_F(GLContextTest, TheSameDrawThroughVertexBuffersGivesTheSamePixels) {
    writeTexturedEffect();
    lang::Ptr<gr::Shader> shader(context->getShader("textured", 0));
    lang::Ptr<gr::Texture> texture = quarters();
    shader->setTexture("BASEMAP", texture.get());
    shader->setMatrix(gr::Shader::PARAM_TOTALTM, math::float4x4(1.0f));
    context->clear(0xFF202020, true, true, false);
    // The scope replaces the reported extension list until the end of the test, so it has to be in
    // place before the primitive is created.
    gr::gles2::GLOverrides::Scope vbo(std::string("GL_OES_vertex_buffer_object"), std::nullopt);
    // Taken before the quad exists, so that the uploads made when its write lock ends are counted.
    const auto before = GLCallCounter::snapshot();
    lang::Ptr<gr::Primitive> primitive = quad(-0.5f, 0.5f, 0.5f, -0.5f, 0);
    auto* gp = static_cast<gr::gles2::GL_Primitive*>(primitive.get());
    EXPECT_EQ(gp->getUsage(), 0);
    EXPECT_NE(gp->getVertexBuffer(gr::VertexFormat::DT_POSITION), 0u);
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::BufferData), 2u);  // one per attribute
    drawWith(shader.get(), primitive.get());
    // The same golden picture as the draw with usage 4, so the two ways of feeding vertices have
    // to agree.
    EXPECT_TRUE(matchesGolden(capture(), "textured-primitive.png"));

    // A lock for reading only uploads nothing.
    const auto read = GLCallCounter::snapshot();
    primitive->lock(gr::ContextObject::LOCK_READ);
    primitive->unlock();
    EXPECT_EQ(GLCallCounter::since(read, GLCallCounter::BufferData), 0u);
}

TEST_F(GLContextTest, BufferObjectsNeedNoExtensionOnGLES2) {
    // Buffer objects are core in OpenGL ES 2: a device naming neither extension still has them.
    gr::gles2::GLOverrides::Scope none(std::string("GL_OES_texture_npot"), std::nullopt);
    // Taken before creation, as both the making of the buffers and their first upload are counted:
    // position and texture coordinate give two of each.
    const auto before = GLCallCounter::snapshot();
    lang::Ptr<gr::Primitive> primitive = quad(0, 0, 1, 1, 0);
    auto* gp = static_cast<gr::gles2::GL_Primitive*>(primitive.get());
    EXPECT_EQ(gp->getUsage(), 0);
    EXPECT_NE(gp->getVertexBuffer(gr::VertexFormat::DT_POSITION), 0u);
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::GenBuffers), 2u);
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::BufferData), 2u);
    // Client arrays only where they are asked for.
    const auto client = GLCallCounter::snapshot();
    lang::Ptr<gr::Primitive> arrays = quad(0, 0, 1, 1, gr::gles2::GL_Primitive::USAGE_CLIENT_ARRAYS);
    // With client arrays the vertices stay in ordinary memory, so creating and filling the same
    // quad must make no buffer object at all.
    EXPECT_EQ(GLCallCounter::since(client, GLCallCounter::GenBuffers), 0u);
}

TEST_F(GLContextTest, TheBatchersPrimitivesStreamOnlyWhatTheyDraw) {
    context->clear(0xFF000000, true, false, false);
    context->fillRect(0xFFFFFFFF, 0, 0, 32, 64, 0);  // the left half white
    // The rectangle is still queued at this point. The snapshot therefore leaves out everything
    // before the flush and catches the uploads of the one batch.
    const auto before = GLCallCounter::snapshot();
    context->flush();
    ASSERT_EQ(context->getDynamicPrimitiveCount(), 1u);
    // This repeats the format the batcher uses for plain fills. Type, format and size have to
    // match for the pool to hand back the primitive that the flush has just used, which is the one
    // to be examined.
    gr::VertexFormat f;
    f.setPosition(gr::VertexFormat::FLOAT3);
    f.setDiffuse(gr::VertexFormat::BYTE4);
    auto* pooled = static_cast<gr::gles2::GL_Primitive*>(
        context->getDynamicPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_LIST, f, 6, 0));
    EXPECT_EQ(pooled->getUsage(), gr::gles2::GL_Primitive::USAGE_STREAM);
    // The rectangle needs 6 vertices, and the pool rounds the capacity up to the next multiple of
    // 32.
    EXPECT_EQ(pooled->getMaxVertices(), 32);
    EXPECT_NE(pooled->getVertexBuffer(gr::VertexFormat::DT_POSITION), 0u);
    // Per attribute: the storage orphaned at its full size, then the 6 vertices drawn.
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::BufferData), 2u);
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::BufferSubData), 2u);
    const testing_support::Picture shot = capture();
    EXPECT_EQ(shot.at(8, 8), rgb(255, 255, 255));
    EXPECT_EQ(shot.at(40, 8), rgb(0, 0, 0));

    // A draw range grown after the upload sends the rest before drawing.
    lang::Ptr<gr::Shader> shader(context->getShader("2d-vertexcolor", 0));
    shader->setMatrix(gr::Shader::PARAM_TOTALTM, math::float4x4(1.0f));
    // Two triangles over clip x from 0 to 1, the right half of the screen. Pixel 40 has its centre
    // at 40.5 / 32 - 1 = 0.27, inside it, and was black in the picture before.
    const math::float4 right[6] = {{0, 1, 0, 1}, {1, 1, 0, 1}, {0, -1, 0, 1}, {0, -1, 0, 1}, {1, 1, 0, 1}, {1, -1, 0, 1}};
    const math::float4 white(255, 255, 255, 255);
    const math::float4 colours[6] = {white, white, white, white, white, white};
    {
        gr::LockScope lock(pooled, gr::ContextObject::LOCK_WRITE);
        // An empty draw range while the lock is held leaves nothing to stream when it ends.
        // Raising the end to 6 afterwards makes render() responsible for sending the missing
        // vertices; if it did not, the right half would stay black.
        pooled->setVertexEnd(0);
        pooled->setPositions(0, right, 6);
        pooled->setDiffuse(0, colours, 6);
    }
    pooled->setVertexEnd(6);
    drawWith(shader.get(), pooled);
    EXPECT_EQ(capture().at(40, 8), rgb(255, 255, 255));
}

TEST_F(GLContextTest, RenderingIntoATextureThenSamplingItIsUpright) {
    lang::Ptr<gr::Image> target(context->createImage(32, 32, 0, SurfaceFormat::A8B8G8R8, gr::Texture::USAGE_RENDER_TARGET));
    // Kept so that the test can tell whether leaving the texture brings back exactly the
    // projection that was there before.
    const math::float4x4 projection = context->getProjectionTransform();
    context->setRenderTarget(target->getTexture());
    // While a texture is the target the projection is mirrored vertically, which turns the winding
    // of every triangle round. The front face has to change with it, or culling would drop the
    // wrong side.
    EXPECT_EQ(context->getFrontFace(), GLenum(GL_CCW));
    EXPECT_EQ(context->getViewport(), gr::Rect(0, 0, 32, 32));
    context->clear(0xFFFF0000, true, false, false);    // red
    // The green band is drawn after the blue one and covers the 8 x 8 corner they share. The
    // pixels checked later keep away from that corner.
    context->fillRect(0xFF0000FF, 0, 0, 32, 8, 0);     // a blue band along the top
    context->fillRect(0xFF00FF00, 0, 0, 8, 32, 0);     // a green band along the left
    context->setRenderTarget(nullptr);
    EXPECT_EQ(context->getFrontFace(), GLenum(GL_CW));
    EXPECT_EQ(context->getProjectionTransform(), projection);
    // Leaving the texture also brings back the viewport of the whole 64 x 64 surface; the 32 x 32
    // one of the target must not linger.
    EXPECT_EQ(context->getViewport(), gr::Rect(0, 0, 64, 64));

    context->clear(0xFF000000, true, false, false);
    // Drawn one to one at (16, 16), so screen pixel (30, 18) shows target pixel (14, 2) in the
    // blue band and (18, 40) shows (2, 24) in the green one.
    target->drawRegion(context.get(), 16, 16, 0, 0, 32, 32, 32, 32);
    const testing_support::Picture shot = capture();
    EXPECT_EQ(shot.at(30, 18), rgb(0, 0, 255)) << "the top band stays at the top";
    EXPECT_EQ(shot.at(30, 44), rgb(255, 0, 0));
    EXPECT_EQ(shot.at(18, 40), rgb(0, 255, 0)) << "the left band stays on the left";
    EXPECT_EQ(shot.at(44, 40), rgb(255, 0, 0));
    EXPECT_EQ(shot.at(4, 4), rgb(0, 0, 0));
    EXPECT_TRUE(matchesGolden(shot, "render-target.png"));
}

TEST_F(GLContextTest, SwitchingBetweenTwoTexturesKeepsProjectionAndFrontFace) {
    // Different widths make the viewport tell which of the two targets is current: 8 wide for a,
    // 16 for b.
    lang::Ptr<gr::Texture> a(context->createTexture(8, 8, 0, SurfaceFormat::A8B8G8R8, 0x18));
    lang::Ptr<gr::Texture> b(context->createTexture(16, 8, 0, SurfaceFormat::A8B8G8R8, 0x10));
    math::float4x4 p(1.0f);
    // An offset beside the identity shows that the mirroring negates more than the diagonal: entry
    // (1, 1) goes from 1 to -1 and entry (1, 3) from 0.25 to -0.25.
    p(1, 3) = 0.25f;
    context->setProjectionTransform(p);
    context->setRenderTarget(a.get());
    const math::float4x4 mirrored = context->getProjectionTransform();
    EXPECT_EQ(mirrored(1, 1), -1.0f);
    EXPECT_EQ(mirrored(1, 3), -0.25f);
    // Going from one texture straight to the next must not mirror again. A second mirroring would
    // undo the first and leave p itself, with the picture upside down.
    context->setRenderTarget(b.get());
    EXPECT_EQ(context->getProjectionTransform(), mirrored);
    EXPECT_EQ(context->getFrontFace(), GLenum(GL_CCW));
    EXPECT_EQ(context->getViewport(), gr::Rect(0, 0, 16, 8));
    // Set while a texture is the target, a projection is stored mirrored.
    context->setProjectionTransform(p);
    EXPECT_EQ(context->getProjectionTransform(), mirrored);
    context->setRenderTarget(nullptr);
    // p was last set while b was the target and stored mirrored, so going back to the screen has
    // to undo the mirroring to give p.
    EXPECT_EQ(context->getProjectionTransform(), p);
    EXPECT_EQ(context->getFrontFace(), GLenum(GL_CW));

    lang::Ptr<gr::Texture> plain(context->createTexture(8, 8, 0, SurfaceFormat::A8B8G8R8, 0));
    // A texture created without a target usage is refused, and the refusal leaves the screen as
    // the target.
    EXPECT_THROW(context->setRenderTarget(plain.get()), gr::GraphicsException);
    EXPECT_EQ(context->getRenderTarget(), nullptr);
}

TEST_F(GLContextTest, ATargetReleasedByItsOwnerStaysAliveWhileItIsTheTarget) {
    // A bare pointer outside the block, so the test itself holds no reference once t is gone. From
    // then on the context's own reference is what keeps the texture alive.
    gr::Texture* raw = nullptr;
    {
        lang::Ptr<gr::Texture> t(context->createTexture(8, 8, 0, SurfaceFormat::A8B8G8R8, 0x18));
        raw = t.get();
        context->setRenderTarget(raw);
    }
    EXPECT_EQ(context->getRenderTarget(), raw);
    EXPECT_EQ(raw->getWidth(), 8);
    context->clear(0xFF00FF00, true, false, false);
    lang::Ptr<gr::Image> shot;
    EXPECT_NO_THROW(context->captureScreen(shot));
    // A capture takes the size of the current target, 8 pixels here, and not that of the 64-pixel
    // screen.
    EXPECT_EQ(shot->getWidth(), 8);
    // Drops the last reference to the texture, so raw must not be used after this line.
    context->setRenderTarget(nullptr);
}

TEST_F(GLContextTest, CaptureInItsThreeForms) {
    context->clear(0xFF000000, true, false, false);
    context->fillRect(0xFFFFFFFF, 0, 0, 64, 2, 0);  // the top two rows white
    // Image form: a null target becomes a screen-sized B8G8R8 capture image.
    lang::Ptr<gr::Image> image;
    // Remembered before the capture: making the image for a null target has to raise the count by
    // exactly one.
    const int images = context->statistics.images;
    lang::Ptr<gr::Image> returned = context->captureScreen(image);
    ASSERT_TRUE(image);
    EXPECT_EQ(returned.get(), image.get());
    EXPECT_TRUE(image->isScreenCapture());
    EXPECT_EQ(image->getWidth(), 64);
    EXPECT_EQ(image->getFormat(), SurfaceFormat(SurfaceFormat::B8G8R8));
    EXPECT_EQ(context->statistics.images, images + 1);
    // The image now has the right size, so it is filled again and no exception is due.
    EXPECT_NO_THROW(context->captureScreen(image));  // the same image again

    lang::Ptr<gr::Image> small(context->createImage(32, 64, 0, SurfaceFormat::B8G8R8, 0));
    // captureScreen takes the pointer by reference and fills it in when it is null. This second
    // reference keeps the original image at hand, to check that a failed capture did not put
    // another in its place.
    lang::Ptr<gr::Image> held = small;
    // Handlers are tried in order, so the narrower GraphicsException has to come first; the plain
    // handler would otherwise take it too and the test could not tell them apart.
    try {
        context->captureScreen(small);
        FAIL() << "no exception";
    } catch (const gr::GraphicsException&) {
        FAIL() << "a plain lang::Exception is expected";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Wrong size capture target image");
    }
    EXPECT_EQ(small.get(), held.get()) << "the caller keeps its image";
    EXPECT_FALSE(small->isScreenCapture());

    // Path form: the extension picks the writer; the top screen row comes first.
    const std::string path = bundle.file("shot.png");
    context->captureScreen(path);
    const testing_support::Picture file = testing_support::readPng(path);
    // Asserted rather than expected, because the pixel checks below read as far as row 63.
    ASSERT_EQ(file.width, 64);
    ASSERT_EQ(file.height, 64);
    EXPECT_EQ(file.at(10, 0), rgb(255, 255, 255));
    EXPECT_EQ(file.at(10, 1), rgb(255, 255, 255));
    EXPECT_EQ(file.at(10, 2), rgb(0, 0, 0));
    EXPECT_EQ(file.at(10, 63), rgb(0, 0, 0));
    try {
        context->captureScreen(bundle.file("shot.xyz"));
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        // The text is searched for and not compared whole, so the message may carry more, such as
        // the path.
        EXPECT_NE(std::string(e.what()).find("Unsupported ImageWriter file format"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(bundle.file("shot.xyz"))) << "a failed capture leaves no file";

    // A link planted at the path is replaced, never written through.
    const std::string victim = bundle.file("victim.txt");
    testing_support::writeFile(victim, "keep me");
    // If the writer opened the path as it stands, the PNG would go through the link and overwrite
    // victim.txt. The checks below want the victim unchanged and a regular file with the picture
    // in place of the link.
    ASSERT_EQ(symlink(victim.c_str(), bundle.file("linked.png").c_str()), 0);
    context->captureScreen(bundle.file("linked.png"));
    EXPECT_EQ(testing_support::readFile(victim), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(bundle.file("linked.png")));
    EXPECT_EQ(testing_support::readPng(bundle.file("linked.png")).at(10, 0), rgb(255, 255, 255));
}

TEST_F(GLContextTest, CreationSizeOrientationViewportAndScissor) {
    // The third argument decides how the two sizes are used: with 1 they are exchanged, so 320 by
    // 480 becomes 480 wide and 320 high, while 2 keeps them as given.
    lang::Ptr<gr::gles2::GL_Context> landscape(gr::gles2::GL_Context::create(320, 480, 1, nullptr));
    EXPECT_EQ(landscape->getWidth(), 480);
    EXPECT_EQ(landscape->getHeight(), 320);
    lang::Ptr<gr::gles2::GL_Context> portrait(gr::gles2::GL_Context::create(320, 480, 2, nullptr));
    EXPECT_EQ(portrait->getWidth(), 320);
    // Both extra contexts are let go before the fixture's own one is replaced, so the calls
    // counted below belong to the context that is then in use.
    landscape = nullptr;
    portrait = nullptr;
    // Made with the exchanging orientation, which is why setSize(64, 32) further down gives a
    // width of 32 and a height of 64.
    context = gr::gles2::GL_Context::create(64, 64, 1, nullptr);

    auto before = GLCallCounter::snapshot();
    // The size is unchanged, so not a single GL call may be made; on failure the message lists
    // those that were.
    context->setSize(64, 64);
    EXPECT_EQ(GLCallCounter::since(before), 0u) << GLCallCounter::describeSince(before);
    context->setSize(64, 32);  // exchanged: 32 wide, 64 high
    EXPECT_EQ(context->getWidth(), 32);
    EXPECT_EQ(context->getHeight(), 64);
    EXPECT_EQ(context->getViewport(), gr::Rect(0, 0, 32, 64));

    before = GLCallCounter::snapshot();
    context->setViewport(gr::Rect(0, 0, 16, 16));
    // The same rectangle again is filtered out before it reaches GL, so the two calls count as
    // one.
    context->setViewport(gr::Rect(0, 0, 16, 16));
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::Viewport), 1u);
    // A Rect is given by its edges: left, top, right, bottom. This one is again 16 x 16 and
    // differs in place alone, so a comparison by size would wrongly drop the call.
    context->setViewport(gr::Rect(0, -16, 16, 0));  // directly above: another call
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::Viewport), 2u);

    // A scissor whose right edge lies left of its left edge clears nothing.
    context->setViewport(gr::Rect(0, 0, 32, 64));
    context->clear(0xFF0000FF, true, false, false);
    // Left edge 20, right edge 10: the width would be -10. The pixels read afterwards, x = 25 and
    // x = 5, lie on either side of that span, so a clear that swapped the edges or ignored the
    // clip... would not go unseen at both.
    context->getRenderState().clip = gr::Rect(20, 0, 10, 64);
    context->clear(0xFFFF0000, true, false, false);
    EXPECT_EQ(gl->readPixel(25, 10), rgb(0, 0, 255));
    EXPECT_EQ(gl->readPixel(5, 10), rgb(0, 0, 255));
}

TEST_F(GLContextTest, ADepthClearLeavesDepthWritesOffAndAnEmptyClearCallsNothing) {
    // Turned on first, so that finding depth writes off afterwards is the work of the clear and
    // not of an earlier state.
    gr::gles2::GL_StateCache::setDepthMask(true);
    context->clear(0, false, true, false);
    EXPECT_FALSE(gr::gles2::GL_StateCache::current().depthWritesEnabled);
    const auto before = GLCallCounter::snapshot();
    context->clear(0, false, false, false);
    // With colour, depth and stencil flags all false there is nothing to clear, and no glClear may
    // be sent.
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::Clear), 0u);
}

TEST_F(GLContextTest, EffectsAreCachedByBaseNameAndClonedAfterTheFirstLoad) {
    std::filesystem::create_directories(bundle.file("a"));
    std::filesystem::create_directories(bundle.file("b"));
    const std::string effect =
        "technique Default { pass P { VertexShader = x.vsh ; PixelShader = x.fsh ; } }\n";
    write("a/x.fx", effect);
    write("a/x.vsh", "attribute vec4 DT_POSITION;\nvoid main() { gl_Position = DT_POSITION; }\n");
    write("a/x.fsh", "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    // The same base name in another folder, with text that is no effect. If the cache did not
    // answer for it, loading this file would fail.
    write("b/x.fx", "this file is never read");
    // Looking up an effect does not load it: until getShader has run, the cache has no entry for
    // x.
    EXPECT_EQ(context->findShader("x"), nullptr);
    lang::Ptr<gr::Shader> first(context->getShader("a/x", 0));
    EXPECT_EQ(context->findShader("x"), first.get());
    lang::Ptr<gr::Shader> second(context->getShader("b/x.fx", 0));
    // The second request gives a separate object made from the cached effect, so it has its own
    // identity but still reports a/x.fx, the file that was really read.
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->getName(), "x");
    EXPECT_EQ(static_cast<gr::gles2::GL_Shader*>(second.get())->getFileName(), "a/x.fx");
    EXPECT_THROW(context->getShader("missing", 0), io::IOException);
    // A failed load must leave no entry behind, or later lookups would find an effect that does
    // not exist.
    EXPECT_EQ(context->findShader("missing"), nullptr);
    EXPECT_THROW(context->createCubeTexture(), gr::GraphicsException);
}

TEST_F(GLContextTest, TheBuiltInEffectsComeWithTheEngineAndABundleFileTakesTheirPlace) {
    // This test has written no effect file so far, so the shader can come from nowhere but the
    // engine.
    gr::Shader* sprite = context->getSpriteShader();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getName(), "2d-sprite");
    // Asking again gives the same pointer, so the sprite effect is loaded once per context.
    EXPECT_EQ(context->getSpriteShader(), sprite);
    for (const char* name : {"2d-sprite-alpha", "2d-vertexcolor", "2d-vertexcolor-alpha", "2d-sprite-alpha-masked"}) {
        lang::Ptr<gr::Shader> s(context->getShader(name, 0));
        EXPECT_TRUE(s->isValid()) << name;
        const auto& pass = *static_cast<gr::gles2::GL_Shader*>(s.get())->getTechniques()[0]->getPasses()[0];
        EXPECT_FALSE(pass.getState().cullingEnabled) << name;
        EXPECT_FALSE(pass.getState().depthTestEnabled) << name;
        EXPECT_FALSE(pass.getState().depthWritesEnabled) << name;
        // The expected blending is read off the name: 2d-vertexcolor has no "alpha" in it and must
        // not blend, the other three must.
        EXPECT_EQ(pass.getState().blendingEnabled, std::string(name).find("alpha") != std::string::npos) << name;
        // GL answers -1 for a uniform that the linked program does not use, so 0 or more means
        // that the matrix really takes part.
        EXPECT_GE(pass.getProgram()->getUniformLocation("TOTALTM"), 0) << name;
    }
    // The game's own copy in its shader folder wins.
    std::filesystem::create_directories(bundle.file("shaders"));
    // The file names shaders that are not in the folder, so these still come from the engine. Its
    // technique name is what shows whose .fx file was loaded.
    write("shaders/2d-vertexcolor.fx", "technique Mine { pass P { VertexShader = 2d-vertexcolor.vsh ;"
                                       " PixelShader = 2d-vertexcolor.fsh ; } }\n");
    // A new context starts with an empty effect cache. The fixture's context has already loaded
    // 2d-vertexcolor and would answer with the engine's copy by base name.
    lang::Ptr<gr::gles2::GL_Context> other(gr::gles2::GL_Context::create(64, 64, 0, nullptr));
    // Has to be set before the first getPlainShader(), which loads the effect.
    other->setShaderPath("shaders");
    EXPECT_TRUE(other->getPlainShader()->hasTechnique("Mine"));
}

// A 32 x 32 blue RGBA texture, opaque but for the texel at (20, 4), half transparent.
lang::Ptr<gr::Image> almostOpaque(gr::Context& context) {
    lang::Ptr<gr::Image> image(context.createImage(32, 32, 0, SurfaceFormat::A8B8G8R8, 0));
    std::vector<uint32_t> px(32 * 32, rgb(0, 0, 255));
    // Row 4, column 20 is index 4 * 32 + 20 = 148. Tests that ask about opaque regions are built
    // around this one texel.
    px[4 * 32 + 20] = 0x80FF0000u;  // 0xAABBGGRR: blue at half alpha
    image->setSurfaceData(0, 0, px.data(), 32 * 4, 0, 32, 32, SurfaceFormat::A8B8G8R8);
    return image;
}

TEST_F(GLContextTest, AnOpaqueRegionIsKnownWithItsFilteringMarginAndNothingElseIs) {
    lang::Ptr<gr::Image> image = almostOpaque(*context);
    const auto* texture = static_cast<const GL_Texture*>(image->getTexture());
    struct Case {
        float u0, v0, u1, v1;
        bool opaque;
    };
    const float in0 = 2 / 32.0f, in1 = 30 / 32.0f;  // two texels inside the edges
    // Linear filtering at an edge also reads the texel half a step outside. A left edge at 22
    // gives 22 - 0.5 = 21.5, so texel 21 is read and the bad texel 20 is missed; an edge at 21
    // gives 20.5 and hits it. Rows work the same way: 6 reads row 5, 5 reads row 4. Coordinates
    // outside 0 to 1 and NaN count as not opaque.
    const Case cases[] = {
        {in0, in0, 0.25f, in1, true},             // texels 2-8 and their neighbours
        {0.5f, 0.5f, in1, in1, true},             // below the half-transparent texel
        {in0, in0, in1, in1, false},              // holds it
        {22 / 32.0f, in0, in1, in1, true},        // filtering reads texel 21, right of it
        {21 / 32.0f, in0, in1, in1, false},       // filtering reads texel 20 itself
        {0.5f, 6 / 32.0f, in1, in1, true},        // filtering reads row 5, below it
        {0.5f, 5 / 32.0f, in1, in1, false},       // and row 4 from one row further up
        {in1, in1, 0.5f, 0.5f, true},             // corners in either order
        {0, in0, 0.25f, in1, true},               // at the edge it repeats across: column 31, opaque
        {-0.1f, in0, 0.2f, in1, false},           // outside: wrapped
        {in0, in0, 0.25f, 1.5f, false},
        {std::nanf(""), in0, 0.25f, in1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texture->isOpaqueRegion(c.u0, c.v0, c.u1, c.v1), c.opaque) << c.u0 << "," << c.v0 << " " << c.u1 << "," << c.v1;

    // A later upload of one transparent texel is seen; a full one clears it again.
    const uint32_t clear = 0;
    // Texel (2, 2) is the corner of the first region and far from the second, which starts at
    // texel 16. So the first answer has to change and the other has to stay.
    image->setSurfaceData(2, 2, &clear, 4, 0, 1, 1, SurfaceFormat::A8B8G8R8);
    EXPECT_FALSE(texture->isOpaqueRegion(in0, in0, 0.25f, in1));
    EXPECT_TRUE(texture->isOpaqueRegion(0.5f, 0.5f, in1, in1));
    std::vector<uint32_t> all(32 * 32, rgb(0, 255, 0));
    // Replacing every texel also removes the half-transparent one at (20, 4), so the large region
    // that was refused in the table is now accepted.
    image->setSurfaceData(0, 0, all.data(), 32 * 4, 0, 32, 32, SurfaceFormat::A8B8G8R8);
    EXPECT_TRUE(texture->isOpaqueRegion(in0, in0, in1, in1));

    // Pixels that are not bytes of RGBA, and render targets, are never known to be opaque.
    lang::Ptr<gr::Image> packed(context->createImage(8, 8, 0, SurfaceFormat::R4G4B4A4, 0));
    // Each 16-bit pixel has its alpha bits set and is in truth opaque. The answer is still no,
    // because for this format the texels are not looked at; the caller then blends, which costs
    // time but not correctness.
    const std::vector<uint16_t> words(64, 0xFFFF);
    packed->setSurfaceData(0, 0, words.data(), 16, 0, 8, 8, SurfaceFormat::R4G4B4A4);
    EXPECT_FALSE(static_cast<const GL_Texture*>(packed->getTexture())->isOpaqueRegion(0.25f, 0.25f, 0.75f, 0.75f));
    // What a render target holds is decided by drawing on the GPU, which no upload reports, so
    // nothing can be known about its alpha.
    lang::Ptr<gr::Texture> target(context->createTexture(8, 8, 0, SurfaceFormat::A8B8G8R8, 0x18));
    EXPECT_FALSE(static_cast<const GL_Texture*>(target.get())->isOpaqueRegion(0.25f, 0.25f, 0.75f, 0.75f));
}

TEST_F(GLContextTest, AnOpaqueRegionAtARepeatingEdgeCountsTheFarSide) {
    // Opaque but for the texels at (0, 12) and (16, 31): the right edge reads
    // column 0 when the texture repeats, the top edge row 31.
    lang::Ptr<gr::Image> image(context->createImage(32, 32, 0, SurfaceFormat::A8B8G8R8, 0));
    std::vector<uint32_t> px(32 * 32, rgb(0, 0, 255));
    // Index 384 is texel (0, 12) and index 1008 is texel (16, 31). Both are fully transparent and
    // sit on an edge, where filtering reaches them from the opposite side.
    px[12 * 32 + 0] = 0x00FF0000u;
    px[31 * 32 + 16] = 0x00FF0000u;
    image->setSurfaceData(0, 0, px.data(), 32 * 4, 0, 32, 32, SurfaceFormat::A8B8G8R8);
    const auto* texture = static_cast<const GL_Texture*>(image->getTexture());
    // The expected answers hold for a repeating texture only, so the wrap mode is asserted first.
    // With clamping, the right edge would read column 31 again and not column 0.
    ASSERT_EQ(texture->getWrap(), GL_REPEAT);
    struct Case {
        float u0, v0, u1, v1;
        bool opaque;
    };
    // At u = 1 filtering reads half a texel beyond column 31, which wraps to column 0; at v = 0 it
    // reads row -1, which wraps to row 31. The corner case crosses both edges and stays opaque,
    // because it meets column 0 at rows 31 and 0-6, not 12, and row 31 at columns 24-31 and 0, not
    // 16.
    const Case cases[] = {
        {0.75f, 10 / 32.0f, 1, 20 / 32.0f, false},          // the right edge reads column 0 at row 12
        {0.75f, 10 / 32.0f, 30 / 32.0f, 20 / 32.0f, true},  // away from it
        {0.5f, 0, 0.75f, 0.25f, false},                     // the top edge reads row 31 at column 16
        {0.5f, 0.25f, 0.75f, 0.5f, true},
        {25 / 32.0f, 0, 1, 6 / 32.0f, true},                // a corner: rows 31, 0-6 of columns 24-31, 0
        {0, 0, 1, 1, false},                                // the whole texture
    };
    for (const Case& c : cases)
        EXPECT_EQ(texture->isOpaqueRegion(c.u0, c.v0, c.u1, c.v1), c.opaque) << c.u0 << "," << c.v0 << " " << c.u1 << "," << c.v1;
}

TEST_F(GLContextTest, AGradientFillRunsFromItsTopColourToItsBottomColourUnblendedWhenOpaque) {
    context->clear(0xFF000000u, true, false, false);
    // Red at the top edge to blue at the bottom edge, over rows 8 to 56.
    context->fillGradient(0xFFFF0000u, 0xFF0000FFu, 0, 8, kSize, 48);
    // Both colours have full alpha, so the fill takes the shader without blending.
    EXPECT_EQ(batcher().getShader(), context->getPlainShader());
    testing_support::Picture shot = capture();
    // A row's colour is that of its centre's place between the edges.
    struct Row {
        int y;
        float t;  // 0 at the top edge, 1 at the bottom one
    };
    // Row 31 has its centre at 31.5, which is 23.5 of 48 rows below the top edge: t = 0.49, so red
    // is 130 and blue 125. Rows 8 and 55 sit half a row inside the edges and therefore do not
    // reach the pure end colours.
    for (const Row& row : {Row{8, 0.5f / 48}, Row{31, 23.5f / 48}, Row{32, 24.5f / 48}, Row{55, 47.5f / 48}}) {
        const unsigned red = unsigned(std::lround(255 * (1 - row.t))), blue = unsigned(std::lround(255 * row.t));
        for (int x : {0, 40, 63}) expectNear(shot.at(x, row.y), rgb(red, 0, blue), 2);
    }
    // Outside the edges the clear stays; fractional edges take the rows whose centres they hold.
    EXPECT_EQ(shot.at(10, 7), rgb(0, 0, 0));
    EXPECT_EQ(shot.at(10, 56), rgb(0, 0, 0));
    context->clear(0xFF000000u, true, false, false);
    // The fill covers x from 4.6 to 24.6 and y from 10.6 to 30.6. Row 10 has its centre at 10.5
    // and is left out, row 11 is in; row 30 at 30.5 is in, row 31 is out. In the same way column 4
    // stays black and column 5 is green.
    context->fillGradient(0xFF00FF00u, 0xFF00FF00u, 4.6f, 10.6f, 20, 20);
    shot = capture();
    EXPECT_EQ(shot.at(10, 10), rgb(0, 0, 0));
    EXPECT_EQ(shot.at(10, 11), rgb(0, 255, 0));
    EXPECT_EQ(shot.at(10, 30), rgb(0, 255, 0));
    EXPECT_EQ(shot.at(10, 31), rgb(0, 0, 0));
    EXPECT_EQ(shot.at(4, 20), rgb(0, 0, 0));
    EXPECT_EQ(shot.at(5, 20), rgb(0, 255, 0));
    // A place that is not a number fills nothing.
    context->clear(0xFF000000u, true, false, false);
    // The bad value is passed once as the place and once as the height. One capture after all four
    // calls is enough, since any call that filled the screen would have turned the middle white.
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        context->fillGradient(0xFFFFFFFFu, 0xFFFFFFFFu, bad, 0, kSize, kSize);
        context->fillGradient(0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, kSize, bad);
    }
    EXPECT_EQ(capture().at(32, 32), rgb(0, 0, 0));

    // A colour with alpha, or the state's alpha, blends: the red clear shows through.
    struct Blended {
        uint32_t top, bottom;
        float alpha;
    };
    // The three cases put the transparency in the top colour, in the bottom colour and in the
    // render state. Any one of them has to be enough to choose the blending shader.
    for (const Blended& b : {Blended{0x80FFFFFFu, 0xFFFFFFFFu, 1}, Blended{0xFFFFFFFFu, 0x00FFFFFFu, 1},
                             Blended{0xFFFFFFFFu, 0xFFFFFFFFu, 0.5f}}) {
        context->clear(0xFFFF0000u, true, false, false);
        context->getRenderState().alpha = b.alpha;
        context->fillGradient(b.top, b.bottom, 0, 0, kSize, kSize);
        EXPECT_EQ(batcher().getShader(), context->getPlainAlphaShader()) << std::hex << b.top << " " << b.bottom;
        // Put back before the capture, so the fill has to have taken the alpha when it was called.
        // In the third case a late reading of 1 would give full white, and the check on green
        // would fail.
        context->getRenderState().alpha = 1;
        const uint32_t middle = capture().at(32, 32);
        EXPECT_EQ(middle & 0xFF, 0xFFu) << std::hex << middle;           // red, from both
        // White over red at half alpha leaves green near 128, and the first case, with about 0.75
        // in the middle, near 191. Both lie between the bounds 0x30 and 0xF0.
        EXPECT_LT((middle >> 8) & 0xFF, 0xF0u) << std::hex << middle;    // green, from the fill only
        EXPECT_GT((middle >> 8) & 0xFF, 0x30u) << std::hex << middle;
    }
}

// A global, because the present callback is a plain function without arguments and has nowhere
// else to keep its count. The test sets it to 0 before use.
int g_presents = 0;
void countPresent() {
    ++g_presents;
}

TEST_F(GLContextTest, TheFirstPresentWritesTheNewBackBufferOnceAndKeepsTheState) {
    // The test's surface has one buffer, so the back buffer after the
    // present is the one just drawn: the first present clears it, later
    // ones leave it.
    context = nullptr;
    // Replaces the fixture's context: the callback is given at creation, and the first present has
    // to be that of a new context.
    context = gr::gles2::GL_Context::create(kSize, kSize, 0, &countPresent);
    g_presents = 0;
    // Blue is neither the fill colour nor black, so blue pixels after the present can only come
    // from a clear with this colour.
    gr::gles2::GL_StateCache::setClearColor(0, 0, 1, 1);
    auto drawGreen = [&] {
        // Resets alpha, clip and the other settings to their defaults, so the second fill is drawn
        // under the same conditions as the first.
        context->getRenderState() = gr::Context::RenderState();
        context->fillRect(0xFF00FF00u, 0, 0, kSize, kSize, 0);
        context->flush();
    };
    drawGreen();
    // A scissor of 8 x 8 is left on when the present comes. Pixel (40, 40) lies outside it, so it
    // turns blue only if the present lifts the scissor for its clear; the next check wants it
    // enabled again afterwards.
    gr::gles2::GL_StateCache::setCapability(GL_SCISSOR_TEST, true);
    gr::gles2::GL_StateCache::setScissor(0, 0, 8, 8);
    context->present();
    EXPECT_EQ(g_presents, 1);
    EXPECT_EQ(capture().at(40, 40), rgb(0, 0, 255));
    // The scissor, the depth writes and the clear colour are as they were.
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_TRUE);
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_FALSE);
    // Starts as zeros, so a blue value of 1 can only have been filled in by GL.
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    EXPECT_EQ(clearColour[2], 1.0f);
    gr::gles2::GL_StateCache::setCapability(GL_SCISSOR_TEST, false);
    drawGreen();
    context->present();
    // A second present without any drawing in between: the picture stays green, so the clear
    // belongs to the first present alone. The count reaches 1 + 2 = 3.
    context->present();
    EXPECT_EQ(g_presents, 3);
    EXPECT_EQ(capture().at(40, 40), rgb(0, 255, 0));
}

TEST_F(GLContextTest, TheTexelsAPixelStepsOverFollowTheQuadOnScreen) {
    // Clip corners of a 64 x 64 viewport: the whole viewport, its left half,
    // and the whole one turned a quarter round.
    const math::float3 whole[4] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
    const math::float3 half[4] = {{-1, 1, 0}, {0, 1, 0}, {-1, -1, 0}, {0, -1, 0}};
    const math::float3 turned[4] = {{1, 1, 0}, {1, -1, 0}, {-1, 1, 0}, {-1, -1, 0}};
    // Upper and lower corners coincide, so the quad has no height on screen and its texels would
    // be squeezed into zero pixels.
    const math::float3 flat[4] = {{-1, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {1, 0, 0}};
    const math::float2 all[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const math::float2 part[4] = {{0, 0}, {0.25f, 0}, {0, 0.25f}, {0.25f, 0.25f}};
    struct Case {
        const math::float3* clip;
        const math::float2* uv;
        int width, height;
        float wanted;
    };
    // The value is texels crossed divided by pixels crossed, and the larger axis counts. A 256 x
    // 16 texture over 64 x 64 pixels gives 256 / 64 = 4 across and 16 / 64 = 0.25 down, so 4. The
    // quarter of a 256-texel texture gives 0.25 * 256 / 64 = 1, and the left half 64 / 32 = 2.
    const Case cases[] = {
        {whole, all, 64, 64, 1.0f},      // texel for pixel
        {whole, all, 32, 32, 0.5f},      // magnified twice
        {whole, part, 256, 256, 1.0f},   // a quarter of a larger texture
        {whole, all, 256, 16, 4.0f},     // the larger step wins
        {half, all, 64, 64, 2.0f},       // squeezed sideways
        {turned, all, 128, 128, 2.0f},   // a turn changes no length
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GL_Texture::texelsPerPixel(c.clip, c.uv, 64, 64, c.width, c.height), c.wanted, 1e-4)
            << c.width << "x" << c.height;
    // Infinity stands for "cannot tell". sampledLevel() answers it with the smallest level of a
    // mipmapped texture, which leads isOpaqueRegion() to the most careful answer.
    EXPECT_TRUE(std::isinf(GL_Texture::texelsPerPixel(flat, all, 64, 64, 32, 32)));
    // One corner that is not a number is enough to make the whole result infinite, rather than a
    // NaN that would slip through comparisons.
    const math::float3 broken[4] = {{-1, 1, 0}, {std::nanf(""), 1, 0}, {-1, -1, 0}, {1, -1, 0}};
    EXPECT_TRUE(std::isinf(GL_Texture::texelsPerPixel(broken, all, 64, 64, 32, 32)));
}

TEST_F(GLContextTest, AMipmappedRegionIsOpaqueOnlyAtTheLevelsItsSizeSamples) {
    // A 32 x 32 texture with its full chain, opaque but for texel (20, 4):
    // the region of columns 2-8 is clear of it at the top level, but a draw
    // small enough to sample a lower level mixes it in.
    lang::Ptr<gr::Image> image(context->createImage(32, 32, 5, SurfaceFormat::A8B8G8R8, 0));
    std::vector<uint32_t> px(32 * 32, rgb(0, 0, 255));
    px[4 * 32 + 20] = 0x00FF0000u;
    image->setSurfaceData(0, 0, px.data(), 32 * 4, 0, 32, 32, SurfaceFormat::A8B8G8R8);
    const auto* texture = static_cast<const GL_Texture*>(image->getTexture());
    // Five levels below a 32 x 32 top are the full chain down to 1 x 1, so the texture is
    // mipmapped. The levels expected below make no sense without this filter.
    ASSERT_EQ(texture->getMinFilter(), GL_LINEAR_MIPMAP_NEAREST);
    const float u0 = 2 / 32.0f, u1 = 8 / 32.0f, v0 = 2 / 32.0f, v1 = 30 / 32.0f;
    struct Case {
        float texelsPerPixel;
        int level;
        bool opaque;
    };
    const float unknown = std::numeric_limits<float>::infinity();
    // A level 2 texel covers 4 columns, so column 20 falls in texel 5, outside the texels 0-3 and
    // 7 that are read: still opaque. A level 3 texel covers 8 columns, column 20 falls in texel 2,
    // and the answer turns to no. Large, infinite and NaN steps all end at level 5, the last one.
    const Case cases[] = {
        {0.5f, 0, true},  {1.0f, 0, true},  {1.25f, 0, true},
        {1.5f, 2, true},  // level 2 and its neighbours: columns 0-15 and 28-31
        {2.5f, 3, false}, {4.0f, 3, false}, {1000.0f, 5, false},
        {unknown, 5, false}, {std::nanf(""), 5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texture->sampledLevel(c.texelsPerPixel), c.level) << c.texelsPerPixel;
        EXPECT_EQ(texture->isOpaqueRegion(u0, v0, u1, v1, c.texelsPerPixel), c.opaque) << c.texelsPerPixel;
    }
    // Without a mipmapping filter (a chain cut short) only the top level is read.
    lang::Ptr<gr::Image> cut(context->createImage(32, 32, 3, SurfaceFormat::A8B8G8R8, 0));
    cut->setSurfaceData(0, 0, px.data(), 32 * 4, 0, 32, 32, SurfaceFormat::A8B8G8R8);
    const auto* plain = static_cast<const GL_Texture*>(cut->getTexture());
    // Three levels end at 4 x 4, short of 1 x 1. The filter is then plain linear, so even an
    // unknown step size samples level 0.
    ASSERT_EQ(plain->getMinFilter(), GL_LINEAR);
    EXPECT_EQ(plain->sampledLevel(unknown), 0);
    EXPECT_TRUE(plain->isOpaqueRegion(u0, v0, u1, v1, 4.0f));

    // A lower level uploaded with a texel that is not opaque ends what the
    // top level says for every draw that samples below it.
    std::vector<uint32_t> all(32 * 32, rgb(0, 255, 0));
    // Replacing the whole top level with opaque texels makes the region opaque at a step of 4 too,
    // where it was refused before.
    image->setSurfaceData(0, 0, all.data(), 32 * 4, 0, 32, 32, SurfaceFormat::A8B8G8R8);
    EXPECT_TRUE(texture->isOpaqueRegion(u0, v0, u1, v1, 4.0f));
    std::vector<uint32_t> level1(16 * 16, rgb(0, 255, 0));
    // Uploading an opaque level 1 takes nothing away. The next upload of the same level differs in
    // one texel, so the change of answer is due to that texel.
    image->setSurfaceData(0, 0, level1.data(), 16 * 4, 1, 16, 16, SurfaceFormat::A8B8G8R8);
    EXPECT_TRUE(texture->isOpaqueRegion(u0, v0, u1, v1, 4.0f));
    // Texel 5 of the top row of level 1, at half alpha. It ends the claim for a step of 4, which
    // samples level 3, and leaves the claim for a step of 1, which reads the top level and nothing
    // else.
    level1[5] = 0x80FF0000u;
    image->setSurfaceData(0, 0, level1.data(), 16 * 4, 1, 16, 16, SurfaceFormat::A8B8G8R8);
    EXPECT_FALSE(texture->isOpaqueRegion(u0, v0, u1, v1, 4.0f));
    EXPECT_TRUE(texture->isOpaqueRegion(u0, v0, u1, v1, 1.0f));
    // Made again, the texture knows nothing until its texels come.
    const_cast<GL_Texture*>(texture)->create(32, 32, 5, SurfaceFormat::A8B8G8R8, 0);
    // The same region was opaque one line earlier. Creating the texture again throws away its
    // texels, so the old knowledge must go with them.
    EXPECT_FALSE(texture->isOpaqueRegion(u0, v0, u1, v1, 1.0f));
}

// A sheet of two sprites as a sheet build packs them: a tiled one with its
// border at columns 0-17 (picture 1-16), transparent padding at 18-19, and a
// half-transparent sprite from column 20 on.
lang::Ptr<gr::Image> twoSprites(gr::Context& context, int mipLevels) {
    lang::Ptr<gr::Image> image(context.createImage(32, 32, mipLevels, SurfaceFormat::A8B8G8R8, 0));
    std::vector<uint32_t> px(32 * 32, 0);
    // Green grows by 12 a column up to 204 and blue falls by 6 a row from 255 to 69. Neighbouring
    // texels thus differ, and a sample taken from the wrong place shows up in the comparison of
    // pixels. The sprite has no red, which sets it apart from the red clear.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            px[size_t(y * 32 + x)] = x < 18 ? rgb(0, uint32_t(x * 12), uint32_t(255 - y * 6)) : x < 20 ? 0 : 0x8000FF00u;
    image->setSurfaceData(0, 0, px.data(), 32 * 4, 0, 32, 32, SurfaceFormat::A8B8G8R8);
    // The lower levels as a box filter of the top one makes them.
    for (int level = 1, size = 16; level <= mipLevels; ++level, size /= 2) {
        std::vector<uint32_t> made(size_t(size) * size_t(size));
        // Every level is averaged straight from the top one. At level 3 the size is 4 and the step
        // 8, so one texel is the mean of 64.
        const int step = 32 / size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // One sum per channel. At the last level it adds up 32 * 32 values of at most 255,
                // which makes 261120 and fits easily.
                uint32_t sum[4] = {};
                for (int j = 0; j < step; ++j)
                    for (int i = 0; i < step; ++i)
                        for (int c = 0; c < 4; ++c) sum[c] += (px[size_t((y * step + j) * 32 + x * step + i)] >> (8 * c)) & 0xFF;
                uint32_t texel = 0;
                // The mean is at most 255, so the shifted channels cannot run into one another.
                for (int c = 0; c < 4; ++c) texel |= (sum[c] / uint32_t(step * step)) << (8 * c);
                made[size_t(y * size + x)] = texel;
            }
        image->setSurfaceData(0, 0, made.data(), size * 4, level, size, size, SurfaceFormat::A8B8G8R8);
    }
    return image;
}

TEST_F(GLContextTest, ATiledSpriteBesideTransparentTexelsIsDrawnUnblendedAtItsSizeWithTheSamePixels) {
    // Whichever effect draws it, the sprite's pixels are the blended draw's;
    // the unblended one is taken only where that is certain.
    struct Case {
        int mipLevels;
        float x1, y1;  // the quad from (0, 0), in pixels
        bool unblended;
    };
    const Case cases[] = {
        {0, 64, 64, true},  // magnified four times, the border's neighbours are read
        {5, 64, 64, true},  // mipmapped, but magnified: the top level
        {5, 16, 32, true},  // one texel a pixel
        {5, 4, 4, false},   // a quarter texel a pixel: level 3 mixes in the padding
        {0, 4, 4, true},    // without mip levels it stays on the top one
    };
    // The picture starts one texel inside its border. The right edge at 17 makes filtering read up
    // to 17.5, which is column 17, the last opaque one; without the border it would reach the
    // transparent padding.
    const float u0 = 1 / 32.0f, u1 = 17 / 32.0f, v0 = 1 / 32.0f, v1 = 31 / 32.0f;
    const math::float2 uv[4] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    // The region is 16 x 30 texels. A 64 x 64 quad steps 0.25 across and 0.47 down, a 16 x 32 quad
    // steps 1 and 0.94: both read the top level, even where the image has a full chain.
    for (const Case& c : cases) {
        lang::Ptr<gr::Image> image = twoSprites(*context, c.mipLevels);
        const math::float3 corners[4] = {{0, 0, 0}, {c.x1, 0, 0}, {0, c.y1, 0}, {c.x1, c.y1, 0}};
        auto draw = [&](gr::Shader* shader) {
            context->clear(0xFFFF0000, true, false, false);
            image->drawQuad(context.get(), corners, uv, nullptr, shader);
            // Read while the quad is still waiting in the batch, as this is the shader the batch
            // was opened with.
            gr::Shader* used = batcher().getShader();
            context->flush();
            return std::make_pair(used, capture());
        };
        // A null shader leaves the choice to the image. The second draw names the blending shader
        // and so gives the picture to compare with.
        const auto [chosen, picture] = draw(nullptr);
        EXPECT_EQ(chosen, c.unblended ? context->getSpriteShader() : context->getSpriteAlphaShader())
            << c.mipLevels << " " << c.x1;
        const auto [alpha, blended] = draw(context->getSpriteAlphaShader());
        // Compared byte for byte without a tolerance. This can hold because blending with an alpha
        // of 255 replaces the target colour completely.
        ASSERT_EQ(picture.rgba.size(), blended.rgba.size());
        EXPECT_TRUE(picture.rgba == blended.rgba) << c.mipLevels << " " << c.x1;
        // Unblended, the sprite's texels cover the red clear where the quad lies.
        if (c.unblended) {
            // The mask keeps alpha and red. The clear is pure red and the sprite has none, so
            // alpha 255 with red 0 means that the sprite covers the pixel.
            EXPECT_EQ(picture.at(0, 0) & 0xFF0000FFu, 0xFF000000u) << std::hex << picture.at(0, 0);
        }
    }
}

TEST_F(GLContextTest, AnOpaquePartOfAnImageIsDrawnUnblendedWithTheSamePixels) {
    lang::Ptr<gr::Image> image = almostOpaque(*context);
    auto* batcher = context->getRenderBatcher();
    // Queues one quad over the whole screen and returns the shader chosen for it. The quad is not
    // flushed here; a capture that follows shows the same draw.
    auto drawn = [&](float u0, float u1, const math::float4* colours) {
        context->clear(0xFFFF0000, true, false, false);
        const math::float3 corners[4] = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}, {64, 64, 0}};
        // Rows 2 to 30 include row 4 with the half-transparent texel, so the range of columns
        // given by the caller alone decides whether that texel is read.
        const float v0 = 2 / 32.0f, v1 = 30 / 32.0f;
        const math::float2 uv[4] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
        image->drawQuad(context.get(), corners, uv, colours, nullptr);
        return batcher->getShader();
    };
    const math::float4 white[4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    const math::float4 faded[4] = {{255, 255, 255, 128}, {255, 255, 255, 128}, {255, 255, 255, 128}, {255, 255, 255, 128}};
    const float u0 = 2 / 32.0f;
    EXPECT_EQ(drawn(u0, 0.25f, white), context->getSpriteShader());
    // A tolerance of 0: the region is a single flat blue, so filtering has nothing to mix and the
    // pixel must be exact.
    expectNear(capture().at(32, 32), rgb(0, 0, 255), 0);
    EXPECT_EQ(drawn(u0, 0.25f, nullptr), context->getSpriteShader());
    // Up to the edge a repeating texture reads the far side, opaque here.
    EXPECT_EQ(drawn(0, 0.25f, white), context->getSpriteShader());
    expectNear(capture().at(32, 32), rgb(0, 0, 255), 0);
    // A colour with alpha, the render state's alpha, or a transparent texel keep blending.
    EXPECT_EQ(drawn(u0, 0.25f, faded), context->getSpriteAlphaShader());
    // Columns 2 to 30 include column 20, so this region holds the half-transparent texel and has
    // to be blended even with opaque corner colours.
    EXPECT_EQ(drawn(u0, 30 / 32.0f, white), context->getSpriteAlphaShader());
    context->getRenderState().alpha = 0.5f;
    // Corner colours and texels are opaque here, and the render state's alpha of 0.5 is enough by
    // itself to keep blending.
    EXPECT_EQ(drawn(u0, 0.25f, white), context->getSpriteAlphaShader());
    context->getRenderState().alpha = 1;
    // The blended draw shows the red clear through the half-transparent blue texel.
    context->clear(0xFFFF0000, true, false, false);
    // Stretches the single texel (20, 4) over the screen, so the middle pixel lies close to its
    // centre. Half blue over red leaves both channels near 127, well above the 60 asked for.
    image->drawRegion(context.get(), 0, 0, 20, 4, 1, 1, 64, 64);
    const uint32_t mixed = capture().at(32, 32);
    EXPECT_GT(int(mixed & 0xFF), 60) << std::hex << mixed;
    EXPECT_GT(int((mixed >> 16) & 0xFF), 60) << std::hex << mixed;
}

TEST_F(GLContextTest, TextureCreationRules) {
    struct Case {
        int width, height, mips;
        const char* extensions;
        const char* error;  // null: made
        GLint minFilter, wrap;
    };
    // 256 halves eight times to reach 1: 8 levels are a full chain and get the mipmap filter, 7
    // are not and get plain linear. The 100 x 60 cases follow the OpenGL ES 2 rule that other
    // sizes must clamp and have no mipmaps unless the extension is there.
    const Case cases[] = {
        {1024, 1024, 0, nullptr, "Texture is too large: 1024x1024, maximum supported size: 512x512", 0, 0},
        {100, 60, 0, "", nullptr, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {100, 60, 1, "", "Mipmapping is not supported with non power-of-two textures", 0, 0},
        {100, 60, 1, "GL_OES_texture_npot", nullptr, GL_LINEAR, GL_REPEAT},
        {256, 256, 8, nullptr, nullptr, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT},
        {256, 256, 7, nullptr, nullptr, GL_LINEAR, GL_REPEAT},
        {256, 256, 40, nullptr, nullptr, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT},  // cut to the chain of 8
        {256, 16, 8, nullptr, nullptr, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT},
    };
    for (const Case& c : cases) {
        // The first argument overrides the extension list and the second the largest texture size;
        // a null option leaves its value alone. The scope ends with each turn of the loop, so no
        // case sees the list of another.
        gr::gles2::GLOverrides::Scope scope(c.extensions ? std::optional<std::string>(c.extensions) : std::nullopt,
                                            512);
        const int textures = context->statistics.textures;
        const int bytes = context->statistics.textureBytes;
        try {
            lang::Ptr<gr::Texture> t(context->createTexture(c.width, c.height, c.mips, SurfaceFormat::A8B8G8R8, 0));
            auto* gt = static_cast<GL_Texture*>(t.get());
            EXPECT_EQ(c.error, nullptr) << c.width << "x" << c.height;
            EXPECT_EQ(gt->getMinFilter(), c.minFilter) << c.width << "x" << c.height << " " << c.mips;
            EXPECT_EQ(gt->getWrap(), c.wrap) << c.width << "x" << c.height;
            EXPECT_LE(gt->getMipLevels(), 8);
            EXPECT_EQ(context->statistics.textures, textures + 1);
            // The byte count covers the top level alone: 256 x 256 with 8 mip levels adds 256 *
            // 256 * 4 = 262144.
            EXPECT_EQ(context->statistics.textureBytes, bytes + c.width * c.height * 4);
            EXPECT_EQ(t->getRect(), gr::Rect(0, 0, c.width, c.height));
        } catch (const gr::GraphicsException& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.error);
            // A refused texture must leave both counters untouched, or they would drift with each
            // failure.
            EXPECT_EQ(context->statistics.textures, textures);
            EXPECT_EQ(context->statistics.textureBytes, bytes);
        }
    }
    // Level sizes never drop below 1: a 256 x 16 chain ends 8x1 .. 1x1.
    lang::Ptr<gr::Texture> t(context->createTexture(256, 16, 8, SurfaceFormat::A8B8G8R8, 0));
    const uint32_t pixel = 0xFFFFFFFF;
    EXPECT_NO_THROW(t->setSurfaceData(0, 0, &pixel, 4, 8, 1, 1, SurfaceFormat::A8B8G8R8));
    // Level 8 is 1 x 1, so an area 2 wide does not fit. The next line asks for level 9, one past
    // the end of the chain.
    EXPECT_THROW(t->setSurfaceData(0, 0, &pixel, 4, 8, 2, 1, SurfaceFormat::A8B8G8R8), gr::GraphicsException);
    EXPECT_THROW(t->setSurfaceData(0, 0, &pixel, 4, 9, 1, 1, SurfaceFormat::A8B8G8R8), gr::GraphicsException);
    EXPECT_THROW(context->createTexture(4, 4, 0, SurfaceFormat::DXT1, 0), gr::GraphicsException);
}

TEST_F(GLContextTest, TextureLocksAndReadback) {
    lang::Ptr<gr::Texture> t(context->createTexture(4, 4, 0, SurfaceFormat::A8B8G8R8, 0));
    try {
        t->lock(gr::ContextObject::LOCK_WRITE);
        FAIL();
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Only LOCK_READ is supported when locking texture");
    }
    t->lock(gr::ContextObject::LOCK_READ);
    // The second unlock has no lock to match and must pass without an exception.
    t->unlock();
    t->unlock();
    try {
        // Unlike lock for reading, which is accepted, taking the pixels back always ends in an
        // exception.
        t->readPixels(0, 0);
        FAIL();
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Texture readback is not supported by OpenGL ES");
    }
}

TEST_F(GLContextTest, TheFormatRemap) {
    EXPECT_EQ(gr::gles2::GL_Context::remapFormat(SurfaceFormat::R8G8B8), SurfaceFormat(SurfaceFormat::B8G8R8));
    for (auto f : {SurfaceFormat::A8R8G8B8, SurfaceFormat::P4, SurfaceFormat::P8})
        EXPECT_EQ(gr::gles2::GL_Context::remapFormat(f), SurfaceFormat(SurfaceFormat::A8B8G8R8));
    EXPECT_EQ(gr::gles2::GL_Context::remapFormat(SurfaceFormat::L8), SurfaceFormat(SurfaceFormat::L8));
    {
        // The listed name is the real one with "_x" behind it. A plain substring search would find
        // it, so this case demands that whole names are compared; the format then falls back to
        // R5G6B5.
        gr::gles2::GLOverrides::Scope scope(std::string("GL_OES_compressed_ETC1_RGB8_texture_x"), std::nullopt);
        EXPECT_EQ(gr::gles2::GL_Context::remapFormat(SurfaceFormat::ETC1_RGB_4BPP),
                  SurfaceFormat(SurfaceFormat::R5G6B5));
        EXPECT_EQ(gr::gles2::GL_Context::remapFormat(SurfaceFormat::RGBA_PVRTC_GL_4BPP),
                  SurfaceFormat(SurfaceFormat::A8B8G8R8));
        // The fallback keeps what the format can express: PVRTC with alpha becomes A8B8G8R8, PVRTC
        // without it becomes B8G8R8.
        EXPECT_EQ(gr::gles2::GL_Context::remapFormat(SurfaceFormat::RGB_PVRTC_GL_2BPP),
                  SurfaceFormat(SurfaceFormat::B8G8R8));
    }
    // Two names separated by a space, as GL reports them. With both present, the compressed
    // formats pass through unchanged.
    gr::gles2::GLOverrides::Scope scope(
        std::string("GL_OES_compressed_ETC1_RGB8_texture GL_IMG_texture_compression_pvrtc"), std::nullopt);
    EXPECT_EQ(gr::gles2::GL_Context::remapFormat(SurfaceFormat::ETC1_RGB_4BPP),
              SurfaceFormat(SurfaceFormat::ETC1_RGB_4BPP));
    EXPECT_EQ(gr::gles2::GL_Context::remapFormat(SurfaceFormat::RGBA_PVRTC_GL_4BPP),
              SurfaceFormat(SurfaceFormat::RGBA_PVRTC_GL_4BPP));
}

// Draws a texture over the whole screen with the sprite effect and reads the
// pixel in the middle of each quarter.
class TextureUploadTest : public GLContextTest {
protected:
    std::vector<uint32_t> quartersOf(gr::Image* image) {
        context->clear(0xFF000000, true, false, false);
        // Stretches the whole image to 64 x 64. In a 2 x 2 image a texel is 32 pixels wide with
        // centres at 16 and 48; in an 8 x 8 one, pixel 15 falls between texels 1 and 2, which
        // belong to the same 4 x 4 quarter.
        image->drawRegion(context.get(), 0, 0, 0, 0, image->getWidth(), image->getHeight(), 64, 64);
        const testing_support::Picture shot = capture();
        // Near the texel centres: filtering mixes in a few percent of the neighbours.
        return {shot.at(15, 15), shot.at(48, 15), shot.at(15, 48), shot.at(48, 48)};
    }

};

TEST_F(TextureUploadTest, PixelsInAnotherFormatAreConvertedNotSwapped) {
    lang::Ptr<gr::Image> image(context->createImage(2, 2, 0, SurfaceFormat::A8B8G8R8, 0));
    // A8R8G8B8 words: red, green / blue, white.
    const uint32_t argb[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    // Read as A8B8G8R8, the word 0xFFFF0000 would be blue instead of red. Copying the words
    // unconverted would therefore exchange the first and third quarters.
    image->setSurfaceData(0, 0, argb, 8, 0, 2, 2, SurfaceFormat::A8R8G8B8);
    const std::vector<uint32_t> q = quartersOf(image.get());
    expectNear(q[0], rgb(255, 0, 0));
    expectNear(q[1], rgb(0, 255, 0));
    expectNear(q[2], rgb(0, 0, 255));
    expectNear(q[3], rgb(255, 255, 255));
    // A texture asked for as R8G8B8 is made B8G8R8 and shows R8G8B8 pixels right.
    lang::Ptr<gr::Image> rgbImage(context->createImage(2, 2, 0, SurfaceFormat::R8G8B8, 0));
    EXPECT_EQ(rgbImage->getFormat(), SurfaceFormat(SurfaceFormat::B8G8R8));
    const uint8_t bgr[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};  // R8G8B8 bytes: blue first
    // A row is 2 * 3 = 6 bytes with no padding, which does not fall on a 4-byte boundary.
    rgbImage->setSurfaceData(0, 0, bgr, 6, 0, 2, 2, SurfaceFormat::R8G8B8);
    const std::vector<uint32_t> q2 = quartersOf(rgbImage.get());
    for (int i = 0; i < 4; ++i) expectNear(q2[i], q[i], 1);
}

TEST_F(TextureUploadTest, PVRTCIsDecodedOnTheCPUWhereTheDeviceCannotTakeIt) {
    gr::gles2::GLOverrides::Scope scope(std::string("GL_OES_texture_npot"), std::nullopt);
    // Any 4 bpp data decodes; our own decoder says what it should show.
    std::vector<uint8_t> blocks(size_t(SurfaceFormat(SurfaceFormat::RGBA_PVRTC_GL_4BPP).getMemoryUsage(8, 8)));
    // A fixed pattern that wraps within a byte, so the data is varied and still the same on every
    // run.
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = uint8_t(i * 37 + 11);
    std::vector<uint8_t> expected(8 * 8 * 4);
    img::decompressPVRTC(blocks.data(), false, 8, 8, expected.data());
    lang::Ptr<gr::Image> image(context->createImage(8, 8, 0, SurfaceFormat::RGBA_PVRTC_GL_4BPP, 0));
    EXPECT_EQ(image->getFormat(), SurfaceFormat(SurfaceFormat::A8B8G8R8));
    image->setSurfaceData(0, 0, blocks.data(), 0, 0, 8, 8, SurfaceFormat::RGBA_PVRTC_GL_4BPP);
    // The decoded texels reach the texture: drawn 1:1 into an 8 x 8 corner, opaque on black.
    lang::Ptr<gr::Image> check(context->createImage(8, 8, 0, SurfaceFormat::A8B8G8R8, 0));
    context->clear(0xFF000000, true, false, false);
    gr::gles2::GLOverrides::Scope none(std::string(""), std::nullopt);
    std::vector<uint8_t> opaque = expected;
    // Every fourth byte from index 3 on is an alpha. Setting it to 255 makes the reference picture
    // show the bare decoded colours, which the loop below multiplies by the alpha itself.
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    check->setSurfaceData(0, 0, opaque.data(), 32, 0, 8, 8, SurfaceFormat::A8B8G8R8);
    image->drawRegion(context.get(), 0, 0, 0, 0, 8, 8, 8, 8);
    // Drawn at x = 16, clear of the first image in columns 0 to 7, so one capture holds both
    // pictures.
    check->drawRegion(context.get(), 16, 0, 0, 0, 8, 8, 8, 8);
    const testing_support::Picture shot = capture();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* e = &expected[size_t(y * 8 + x) * 4];
            const uint32_t want = shot.at(16 + x, y);
            const uint32_t got = shot.at(x, y);
            // Blended over black: colour times alpha.
            for (int c = 0; c < 3; ++c) {
                // A reference channel of 200 with a decoded alpha of 128 gives 200 * 128 / 255 =
                // 100. The tolerance of 2 takes up the rounding on both sides.
                const int w = int((want >> (8 * c)) & 0xFF) * e[3] / 255;
                EXPECT_NEAR(int((got >> (8 * c)) & 0xFF), w, 2) << x << "," << y;
            }
        }
    // Without the extension a PVRTC texture is never made blind.
    EXPECT_THROW(GL_Texture(context.get(), 8, 8, 0, SurfaceFormat::RGBA_PVRTC_GL_4BPP, 0), gr::GraphicsException);
}

TEST_F(TextureUploadTest, ETC1IsUploadedCompressedWhereTheExtensionIsAndDecodedElsewhere) {
    // One 4 x 4 ETC1 block per quarter of an 8 x 8 texture: individual mode, one base colour each.
    auto block = [](uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> out(8, 0);
        // The upper four bits are written twice, as both halves of the block have their own 4-bit
        // base colour: 255 becomes 0xF in each half, the byte 0xFF. The bytes left at zero give
        // every texel the same index, so the block is flat.
        out[0] = uint8_t((r >> 4) << 4 | (r >> 4));
        out[1] = uint8_t((g >> 4) << 4 | (g >> 4));
        out[2] = uint8_t((b >> 4) << 4 | (b >> 4));
        return out;
    };
    std::vector<uint8_t> data;
    // Blocks run left to right and then down, so these four are top left, top right, bottom left
    // and bottom right.
    for (auto b : {block(255, 0, 0), block(0, 255, 0), block(0, 0, 255), block(255, 255, 255)})
        data.insert(data.end(), b.begin(), b.end());
    std::vector<uint8_t> decoded(8 * 8 * 4);
    // The wanted colours come from the decoder and not from the base colours, because the format
    // adds a small offset to each base colour.
    img::decompressETC1(data.data(), 8, 8, decoded.data());
    std::vector<uint32_t> want;
    // One texel from each block, in the order in which quartersOf() returns its pixels: (1, 5) is
    // texel 5 * 8 + 1 = 41.
    for (auto [x, y] : {std::pair{1, 1}, {5, 1}, {1, 5}, {5, 5}}) {
        const uint8_t* p = &decoded[size_t(y * 8 + x) * 4];
        want.push_back(rgb(p[0], p[1], p[2]));
    }
    {
        gr::gles2::GLOverrides::Scope scope(std::string("GL_OES_compressed_ETC1_RGB8_texture"), std::nullopt);
        const auto before = GLCallCounter::snapshot();
        lang::Ptr<gr::Image> image(context->createImage(8, 8, 0, SurfaceFormat::ETC1_RGB_4BPP, 0));
        EXPECT_EQ(image->getFormat(), SurfaceFormat(SurfaceFormat::ETC1_RGB_4BPP));
        image->setSurfaceData(0, 0, data.data(), 0, 0, 8, 8, SurfaceFormat::ETC1_RGB_4BPP);
        // Exactly one compressed upload: the blocks go to GL as they are and are not decoded
        // first.
        EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::CompressedTexImage2D), 1u);
        const std::vector<uint32_t> q = quartersOf(image.get());
        for (int i = 0; i < 4; ++i) {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(int((q[i] >> (8 * c)) & 0xFF), int((want[i] >> (8 * c)) & 0xFF), 1) << i;
        }
    }
    // The earlier scope has ended with its block. This list lacks the ETC1 name, so the same calls
    // now take the path through the decoder.
    gr::gles2::GLOverrides::Scope scope(std::string("GL_OES_texture_npot"), std::nullopt);
    lang::Ptr<gr::Image> image(context->createImage(8, 8, 0, SurfaceFormat::ETC1_RGB_4BPP, 0));
    EXPECT_EQ(image->getFormat(), SurfaceFormat(SurfaceFormat::R5G6B5));
    image->setSurfaceData(0, 0, data.data(), 0, 0, 8, 8, SurfaceFormat::ETC1_RGB_4BPP);
    const std::vector<uint32_t> q = quartersOf(image.get());
    // A 5-bit channel has steps of 255 / 31, a little over 8, which is why the tolerance is wider
    // than for the compressed upload.
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)  // 5 and 6 bits a channel
            EXPECT_NEAR(int((q[i] >> (8 * c)) & 0xFF), int((want[i] >> (8 * c)) & 0xFF), 8) << i;
}

TEST_F(TextureUploadTest, ImagesFromFilesKeepEveryLevelAndCountThem) {
    // A 4 x 2 PNG written by our own writer.
    const uint8_t px[32] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255,
                            255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    {
        lang::Ptr<io::FileOutputStream> out(new io::FileOutputStream(bundle.file("strip.png")));
        img::ImageWriter::write(*out, io::FileFormat::PNG, px, 4, 2, SurfaceFormat::A8B8G8R8);
        // Closed before the file is read back, so all of its bytes are there.
        out->close();
    }
    lang::Ptr<gr::Texture> t(context->createTexture("strip.png"));
    EXPECT_EQ(t->getName(), "strip.png");
    EXPECT_EQ(t->getWidth(), 4);
    EXPECT_EQ(context->statistics.textures, 1);
    // 4 x 2 texels of 4 bytes are 32 bytes.
    EXPECT_EQ(context->statistics.textureBytes, 4 * 2 * 4);
    lang::Ptr<gr::Image> image(context->createImage("strip.png"));
    EXPECT_EQ(image->getTexture()->getName(), "strip.png");
    EXPECT_EQ(context->statistics.images, 1);
    // The image makes a texture of its own from the same file; the one loaded before is not
    // shared, so the count goes to 2.
    EXPECT_EQ(context->statistics.textures, 2);
    context->clear(0xFF000000, true, false, false);
    image->drawRegion(context.get(), 0, 0, 2, 0, 1, 2, 64, 64);  // the blue column
    expectNear(capture().at(32, 32), rgb(0, 0, 255));
    EXPECT_THROW(context->createImage("missing.png"), io::IOException);
    // A PNG has an 8-byte signature and a 25-byte header chunk, 33 bytes together. Cutting at 40
    // keeps the size readable and breaks off in the next chunk, so the failure comes while the
    // data is read.
    testing_support::writeFile(bundle.file("cut.png"), testing_support::readFile(bundle.file("strip.png")).substr(0, 40));
    EXPECT_THROW(context->createTexture("cut.png"), io::IOException);
}

TEST_F(GLContextTest, DynamicPrimitivesArePooledInMultiplesOf32) {
    gr::VertexFormat f;
    f.setPosition(gr::VertexFormat::FLOAT3);
    // 33 vertices round up to 64, so the next request for 64 finds the same primitive.
    gr::Primitive* p = context->getDynamicPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_LIST, f, 33, 0);
    EXPECT_EQ(p->getMaxVertices(), 64);
    EXPECT_EQ(context->getDynamicPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_LIST, f, 64, 0), p);
    EXPECT_NE(context->getDynamicPrimitive(gr::Primitive::PRIMITIVE_LINE_LIST, f, 64, 0), p);
    EXPECT_NE(context->getDynamicPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_LIST, f, 65, 0), p);
    // Three entries: a triangle list of 64, a line list of 64 and, for the 65 vertices, a larger
    // triangle list.
    EXPECT_EQ(context->getDynamicPrimitiveCount(), 3u);
}

TEST_F(GLContextTest, PrimitiveStatisticsAndRanges) {
    lang::Ptr<gr::Shader> shader(context->getShader("2d-vertexcolor", 0));
    shader->setMatrix(gr::Shader::PARAM_TOTALTM, math::float4x4(1.0f));
    gr::VertexFormat f;
    f.setPosition(gr::VertexFormat::FLOAT3);
    // No positions are written, as the test looks at counts and not at pixels. A strip of 10
    // vertices makes 10 - 2 = 8 triangles.
    lang::Ptr<gr::Primitive> strip(context->createPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_STRIP, f, 10, 0, 0));
    drawWith(shader.get(), strip.get());
    EXPECT_EQ(context->statistics.triangles, 8);
    EXPECT_EQ(context->statistics.vertices, 10);
    lang::Ptr<gr::Primitive> list(context->createPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_LIST, f, 9, 12, 0));
    // The range from 6 to 12 holds 6 of the 12 indices, which makes 2 triangles.
    list->setIndexBegin(6);
    list->setIndexEnd(12);
    context->statistics.reset();
    drawWith(shader.get(), list.get());
    EXPECT_EQ(context->statistics.triangles, 2);
    EXPECT_EQ(context->statistics.drawCalls, 1);
    // An index count past 65,536 is drawn whole.
    lang::Ptr<gr::Primitive> many(context->createPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_LIST, f, 3, 65538, 0));
    context->statistics.reset();
    drawWith(shader.get(), many.get());
    // 65538 / 3 = 21846. Cut to 16 bits, the index count would be 2 and nothing would be drawn.
    EXPECT_EQ(context->statistics.triangles, 21846);
    // Ranges past the arrays and draws outside a pass are refused, not sent.
    list->setIndexEnd(13);
    shader->begin();
    shader->beginPass(0);
    // The end of 13 lies past the 12 indices there are, so the refusal comes although a pass is
    // open.
    EXPECT_THROW(list->render(), gr::GraphicsException);
    shader->endPass();
    // The strip itself drew without trouble earlier; what is missing now is an open pass.
    EXPECT_THROW(strip->render(), gr::GraphicsException);
    lang::Ptr<gr::Primitive> bare(context->createPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_LIST, f, 3, 0, 0));
    EXPECT_THROW(bare->render(), gr::GraphicsException);
}

TEST_F(GLContextTest, AnAttributeTheProgramLacksIsNeitherEnabledNorPointed) {
    lang::Ptr<gr::Shader> shader(context->getShader("2d-vertexcolor", 0));
    gr::VertexFormat f;
    f.setPosition(gr::VertexFormat::FLOAT3);
    // A normal is added that the vertex colour program does not read. The count of one pointer
    // below is thus the position alone.
    f.setDataType(gr::VertexFormat::DT_NORMAL, gr::VertexFormat::FLOAT3);
    lang::Ptr<gr::Primitive> p(context->createPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_LIST, f, 3, 0, 0));
    const auto before = GLCallCounter::snapshot();
    drawWith(shader.get(), p.get());
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::VertexAttribPointer), 1u);
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::EnableVertexAttribArray), 1u);
    // The single enabled array is disabled again after the draw, so it cannot leak into a later
    // draw with another format.
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::DisableVertexAttribArray), 1u);
}

TEST_F(GLContextTest, TexturesSurviveReleaseAndRestoreWithShadowing) {
    // Has to be on before the texture is created and filled, since the tracking starts at creation
    // and the copies are taken at upload.
    context->setTextureShadowing(true);
    lang::Ptr<gr::Image> image(context->createImage(2, 2, 0, SurfaceFormat::A8B8G8R8, 0));
    const uint32_t px[4] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 255)};
    image->setSurfaceData(0, 0, px, 8, 0, 2, 2, SurfaceFormat::A8B8G8R8);
    auto* texture = static_cast<GL_Texture*>(image->getTexture());
    EXPECT_EQ(context->getTrackedTextures().size(), 1u);
    EXPECT_EQ(texture->getShadowCopies().size(), 1u);
    // Handle 0 means that the GL texture is gone while the object lives on. restoreTextures() then
    // makes a new one and replays the kept upload.
    context->releaseTextures();
    EXPECT_EQ(texture->getDeviceHandle(), 0u);
    context->restoreTextures();
    EXPECT_NE(texture->getDeviceHandle(), 0u);
    EXPECT_EQ(texture->getShadowCopies().size(), 1u) << "replays make no new copies";
    context->clear(0xFF000000, true, false, false);
    image->drawRegion(context.get(), 0, 0, 0, 0, 2, 2, 64, 64);
    // Pixel (48, 48) lies in the bottom right texel, the white one. Neither an empty texture nor
    // the black clear has red there, so a high red byte shows that the texels came back.
    EXPECT_GE(capture().at(48, 48) & 0xFF, 0xF0u);
    {
        // The inner block ends the texture's life, so the list shrinks again; an entry left behind
        // would point at a destroyed object.
        lang::Ptr<gr::Texture> gone(context->createTexture(2, 2, 0, SurfaceFormat::A8B8G8R8, 0));
        EXPECT_EQ(context->getTrackedTextures().size(), 2u);
    }
    EXPECT_EQ(context->getTrackedTextures().size(), 1u) << "a texture that goes away leaves the list";

    // Off: nothing is tracked or copied, and release does nothing.
    context->setTextureShadowing(false);
    lang::Ptr<gr::Texture> t(context->createTexture(2, 2, 0, SurfaceFormat::A8B8G8R8, 0));
    t->setSurfaceData(0, 0, px, 8, 0, 2, 2, SurfaceFormat::A8B8G8R8);
    EXPECT_TRUE(static_cast<GL_Texture*>(t.get())->getShadowCopies().empty());
    context->releaseTextures();
    EXPECT_NE(t->getDeviceHandle(), 0u);
}

TEST_F(GLContextTest, ResourcesOutlivingTheirContextAreHarmless) {
    lang::Ptr<gr::Image> image(context->createImage(2, 2, 0, SurfaceFormat::A8B8G8R8, 0));
    lang::Ptr<gr::Texture> texture(context->createTexture(2, 2, 0, SurfaceFormat::A8B8G8R8, 0));
    // The image and the texture are still held when the context goes, so both their use and their
    // destruction below happen without it.
    context = nullptr;
    image->drawRegion(nullptr, 0, 0, 0, 0, 2, 2, 2, 2);  // draws nothing: the context is gone
    image = nullptr;
    texture = nullptr;
}

}  // namespace
