// The quad batcher and the immediate 2D shapes on Mesa llvmpipe.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "engine/gr/GraphicsException.h"
#include "engine/gr/Image.h"
#include "engine/gr/Shader.h"
#include "engine/gr/Texture.h"
#include "engine/gr/tests/DrawTestSupport.h"

namespace {

using gr::RenderBatcher;
using gr_test::rgb;
using img::SurfaceFormat;

// Adds two helpers to the shared drawing fixture: one makes small images of a single colour, the
// other names the shader of the batch still waiting to be drawn. Many tests look at the batcher
// before a flush, as the vertex count shows whether a call joined the batch (12), started a new
// one (6) or was culled (0).
class BatcherTest : public gr_test::DrawTest {
protected:
    // The format argument is that of the image, while the source pixels are always 32-bit with
    // alpha in the top byte and red in the lowest.
    lang::Ptr<gr::Image> solid(uint32_t abgr, SurfaceFormat format = SurfaceFormat::B8G8R8) {
        lang::Ptr<gr::Image> image(context->createImage(4, 4, 0, format, 0));
        std::vector<uint32_t> px(16, abgr);
        // The pitch of 16 is in bytes: 4 pixels of 4 bytes each.
        image->setSurfaceData(0, 0, px.data(), 16, 0, 4, 4, SurfaceFormat::A8B8G8R8);
        return image;
    }
    // Gives an empty string when no batch is pending, since the batcher then has no shader.
    std::string batchShader() {
        gr::Shader* s = batcher().getShader();
        return s ? s->getName() : "";
    }
};

// Each sprite is a quad of two triangles with 6 vertices of its own, hence 600 vertices and 200
// triangles. The 10 by 10 grid has a step of 6 and sprites of 5, so it ends at 59 and fits the
// 64-pixel target; a culled sprite would spoil the counts.
TEST_F(BatcherTest, AHundredSpritesOfOneImageAreOneDrawCall) {
    lang::Ptr<gr::Image> image = solid(rgb(200, 100, 50));
    context->clear(0xFF000000, true, false, false);
    context->statistics.reset();
    for (int i = 0; i < 100; ++i) image->drawRegion(context.get(), float(i % 10) * 6, float(i / 10) * 6, 0, 0, 4, 4, 5, 5);
    // Has to be read before present(), which draws the batch.
    EXPECT_EQ(batcher().getVertexCount(), 600);
    context->present();
    EXPECT_EQ(context->statistics.drawCalls, 1);
    EXPECT_EQ(context->statistics.imageBatches, 1);
    EXPECT_EQ(context->statistics.batchedImages, 100);
    EXPECT_EQ(context->statistics.triangles, 200);
    EXPECT_EQ(capture().at(2, 2), rgb(200, 100, 50));
}

// Saturation travels with each quad while alpha belongs to the whole batch, so the first two quads
// share a draw call and the third needs its own.
TEST_F(BatcherTest, AnAlphaChangeFlushesASaturationChangeDoesNotAndEachQuadKeepsItsSaturation) {
    lang::Ptr<gr::Image> image = solid(rgb(255, 0, 0));
    context->clear(0xFF000000, true, false, false);
    context->statistics.reset();
    image->drawRegion(context.get(), 0, 0, 0, 0, 4, 4, 32, 32);
    // Written straight into the state without a setter, so the batcher has to notice the
    // difference when the next quad arrives.
    context->getRenderState().saturation = 0;  // grey
    image->drawRegion(context.get(), 32, 0, 0, 0, 4, 4, 32, 32);
    EXPECT_EQ(batcher().getVertexCount(), 12) << "a saturation change joins the batch";
    context->getRenderState().saturation = 1;
    context->getRenderState().alpha = 0.5f;
    image->drawRegion(context.get(), 0, 32, 0, 0, 4, 4, 32, 32);
    EXPECT_EQ(batcher().getVertexCount(), 6) << "an alpha change flushes";
    EXPECT_EQ(context->statistics.drawCalls, 1);
    // Alpha is back at 1 before the flush, yet the third quad is expected at half strength below:
    // a pending batch keeps the alpha it was added with.
    context->getRenderState().alpha = 1;
    context->flush();
    EXPECT_EQ(context->statistics.drawCalls, 2);
    const testing_support::Picture shot = capture();
    EXPECT_EQ(shot.at(16, 16), rgb(255, 0, 0));
    const uint32_t grey = shot.at(48, 16);
    // 0.299 * 255 is 76.2, and the tolerance of 1 allows for rounding. The next line compares red
    // with green, which must agree in a grey.
    EXPECT_NEAR(int(grey & 0xFF), 76, 1);  // 0.299 of red
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_NEAR(int(shot.at(16, 48) & 0xFF), 128, 1);  // half red over black
}

// The second quad has the same image and shader as the first, so the changed matrix alone causes
// the flush. A count of 6 and not 12 shows that the first quad has already been drawn.
TEST_F(BatcherTest, AWorldTransformChangeEndsTheBatch) {
    lang::Ptr<gr::Image> image = solid(rgb(0, 255, 0));
    image->drawRegion(context.get(), 0, 0, 0, 0, 4, 4, 8, 8);
    math::float4x4 world(1.0f);
    world(0, 3) = 0.5f;
    context->getRenderState().world = world;
    image->drawRegion(context.get(), 0, 0, 0, 0, 4, 4, 8, 8);
    EXPECT_EQ(batcher().getVertexCount(), 6);
    context->flush();
    EXPECT_EQ(context->statistics.drawCalls, 2);
    context->getRenderState().world = math::float4x4(1.0f);
}

// Three quads make three draw calls: the second differs from the first by having colours, the
// third from the second by its image.
TEST_F(BatcherTest, ColourLayoutAndImageChangesFlushAndAnEmptyFlushDoesNothing) {
    lang::Ptr<gr::Image> a = solid(rgb(10, 20, 30));
    lang::Ptr<gr::Image> b = solid(rgb(30, 20, 10));
    const math::float3 corners[4] = {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}, {8, 8, 0}};
    const math::float2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const math::float4 white(255, 255, 255, 255);
    const math::float4 colours[4] = {white, white, white, white};
    a->drawQuad(context.get(), corners, uv, nullptr);
    a->drawQuad(context.get(), corners, uv, colours, nullptr);
    EXPECT_EQ(batcher().getVertexCount(), 6) << "colours after none flush";
    b->drawQuad(context.get(), corners, uv, colours, nullptr);
    // The pending batch now belongs to b, so the coloured quad of a has been drawn.
    EXPECT_EQ(batcher().getImage(), b.get());
    context->flush();
    EXPECT_EQ(context->statistics.drawCalls, 3);
    const auto drawn = context->statistics.drawCalls;
    // Nothing is pending here, so the draw call counter must stay where it was.
    context->flush();
    EXPECT_EQ(context->statistics.drawCalls, drawn);
    // Untextured quads without colours stay in one batch.
    const math::float3 q[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    batcher().add(RenderBatcher::MODE_QUADS, context->getPlainShader(), q, nullptr, nullptr, nullptr);
    batcher().add(RenderBatcher::MODE_QUADS, context->getPlainShader(), q, nullptr, nullptr, nullptr);
    EXPECT_EQ(batcher().getVertexCount(), 12);
    // Drops the 12 vertices without drawing them and also clears the batch's shader.
    batcher().discard();
    EXPECT_EQ(batcher().getVertexCount(), 0);
    EXPECT_EQ(batcher().getShader(), nullptr);
}

// A failing draw must not leave its quad behind, or each later flush would fail on it again. The
// same image is therefore drawn once more with the default shader to show that the batcher
// recovered.
TEST_F(BatcherTest, AFlushThatThrowsLeavesTheBatcherEmptyAndDrawing) {
    lang::Ptr<gr::Image> image = solid(rgb(0, 0, 255));
    // Works on a clone, so the eight extra textures don't stay in the sprite shader that other
    // drawing uses.
    lang::Ptr<gr::Shader> full(context->getSpriteShader()->clone());
    lang::Ptr<gr::Texture> t(context->createTexture(1, 1, 0, SurfaceFormat::A8B8G8R8, 0));
    for (int i = 0; i < 8; ++i) full->setTexture(("T" + std::to_string(i)).c_str(), t.get());
    const math::float3 corners[4] = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}, {64, 64, 0}};
    const math::float2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Adding the quad succeeds; the exception comes from the flush, when the textures are bound.
    image->drawQuad(context.get(), corners, uv, full.get());
    EXPECT_THROW(context->flush(), gr::GraphicsException);  // "BASEMAP" would be a ninth texture
    EXPECT_TRUE(batcher().isEnabled());
    EXPECT_EQ(batcher().getVertexCount(), 0);
    context->clear(0xFF000000, true, false, false);
    image->drawQuad(context.get(), corners, uv, nullptr);
    context->flush();
    EXPECT_EQ(capture().at(10, 10), rgb(0, 0, 255));
}

// A vertex attribute without an enabled array takes the current value of its location, which is GL
// state that outlives a draw. The batcher therefore has to set such values itself for each layout.
TEST_F(BatcherTest, AnAttributeTheVerticesLackIsSetAgainWhateverAnEarlierDrawLeftThere) {
    // Not-a-number left at every attribute location, as another program's
    // draw or direct GL calls can leave it.
    GLint locations = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &locations);
    ASSERT_GT(locations, 0);
    const auto junk = [locations] {
        // Not-a-number survives arithmetic, so a leftover value can't give the right colour by
        // chance.
        for (GLint i = 0; i < locations; ++i) glVertexAttrib4f(GLuint(i), NAN, NAN, NAN, NAN);
    };
    context->clear(0xFF000000, true, false, false);
    junk();
    // A fill has colours of its own but no saturation per vertex.
    context->fillRect(0xFF336699, 0, 0, 32, 32, 0);
    context->flush();
    GLint program = 0;
    // The flush leaves its program current, which lets the test ask for the attribute's location.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    ASSERT_NE(program, 0);
    const GLint saturation = glGetAttribLocation(GLuint(program), "DT_TEX1");
    ASSERT_GE(saturation, 0);
    GLfloat value[4] = {};
    glGetVertexAttribfv(GLuint(saturation), GL_CURRENT_VERTEX_ATTRIB, value);
    // The expected first and last components match GL's own initial value for an attribute, (0, 0,
    // 0, 1).
    EXPECT_EQ(value[0], 0.0f);
    EXPECT_EQ(value[3], 1.0f);
    // An image without colours: white, whatever was left.
    junk();
    lang::Ptr<gr::Image> image = solid(rgb(200, 100, 50));
    image->drawRegion(context.get(), 32, 0, 0, 0, 4, 4, 32, 32);
    context->flush();
    const testing_support::Picture shot = capture();
    // The fill's colour is given as ARGB, so 0xFF336699 has red 0x33, green 0x66 and blue 0x99.
    EXPECT_EQ(shot.at(16, 16), rgb(0x33, 0x66, 0x99));
    EXPECT_EQ(shot.at(48, 16), rgb(200, 100, 50));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// In blend mode 0 the alpha effect is taken when either the colour's alpha byte or the state's
// alpha is below full. Mode 1 takes it even for an opaque colour, while modes 2 and 7 stay with
// the plain effect even for a translucent one.
TEST_F(BatcherTest, FillRectChoosesItsEffectByBlendMode) {
    struct Case {
        uint32_t argb;
        float alpha;
        int blendMode;
        const char* effect;
    };
    const Case cases[] = {
        {0xFF336699, 1.0f, 0, "2d-vertexcolor"},       {0xFF336699, 0.5f, 0, "2d-vertexcolor-alpha"},
        {0x80336699, 1.0f, 0, "2d-vertexcolor-alpha"}, {0xFF336699, 1.0f, 1, "2d-vertexcolor-alpha"},
        {0x80336699, 1.0f, 2, "2d-vertexcolor"},       {0x80336699, 0.5f, 7, "2d-vertexcolor"},
    };
    for (const Case& c : cases) {
        context->getRenderState().alpha = c.alpha;
        context->fillRect(c.argb, 0, 0, 10, 10, c.blendMode);
        EXPECT_EQ(batchShader(), c.effect) << std::hex << c.argb << " " << c.alpha << " " << c.blendMode;
        // Empties the batch so that the next case can't be judged by the shader of this one.
        batcher().discard();
    }
    context->getRenderState().alpha = 1;
}

// Clip x is x / 32 - 1 on this target, so the two borders are treated differently: a shape
// starting exactly at 1 is dropped, one ending exactly at -1 is kept.
TEST_F(BatcherTest, ShapesAreCulledOutsideTheClipSquare) {
    // 64 pixels wide: x = 64 gives clip x 1 (culled), a shape ending at x = 0 has maxX -1 (drawn).
    context->fillRect(0xFFFFFFFF, 64, 10, 5, 5, 0);
    EXPECT_EQ(batcher().getVertexCount(), 0);
    context->fillRect(0xFFFFFFFF, -5, 10, 5, 5, 0);
    EXPECT_EQ(batcher().getVertexCount(), 6);
    batcher().discard();
    context->drawLine(0xFFFFFFFF, 5, 5, 5, 5, 3);
    EXPECT_EQ(batcher().getVertexCount(), 0) << "both ends equal";
    context->fillCircle(0xFFFFFFFF, 20, 20, 0);
    // 16 quads of 6 vertices are 96. A zero radius is not handled like a line of zero length,
    // which adds nothing.
    EXPECT_EQ(batcher().getVertexCount(), 96) << "a circle of radius 0 is 16 degenerate quads";
    batcher().discard();
    // The circle's left edge is at 190, clip x about 4.9, far beyond the right border.
    context->fillCircle(0xFFFFFFFF, 200, 20, 10);
    EXPECT_EQ(batcher().getVertexCount(), 0);
    // A width at the edge of its type is held to a size that converts.
    context->getRenderState().scaleX = 1e30f;
    context->drawLine(0xFFFFFFFF, 0, 0, 10, 10, 2147483647);
    context->getRenderState().scaleX = 1;
    EXPECT_EQ(batcher().getVertexCount(), 6);
    batcher().discard();
}

// INT_MAX - INT_MIN is 4294967295, which overflows a 32-bit int, so the direction of the line
// can't be computed in int.
TEST_F(BatcherTest, ALineBetweenTheEndsOfTheIntRangeCrossesTheScreen) {
    // The ends differ by more than an int holds, either way round.
    context->drawLine(0xFFFFFFFF, 47, INT_MAX, 47, INT_MIN, 2);
    EXPECT_EQ(batcher().getVertexCount(), 6) << "the band crosses the screen: not culled";
    batcher().discard();
    context->clear(0xFF000000, true, false, false);
    context->drawLine(0xFFFFFFFF, INT_MIN, 31, INT_MAX, 31, 2);
    const testing_support::Picture shot = capture();
    // Samples eight columns from 0 to 63, so a line that stops short of either side is noticed.
    for (int x = 0; x < 64; x += 9) EXPECT_EQ(shot.at(x, 31), rgb(255, 255, 255)) << "row 31 at x " << x;
    // A pixel away from the line shows that the huge coordinates didn't fill the whole target.
    EXPECT_EQ(shot.at(10, 10), rgb(0, 0, 0));
}

// A line's width is scaled along the axis it extends across: 3 * 1 for the horizontal line, 3 * 2
// for the vertical one. Positions scale as well, so the horizontal line spans x 4 to 56 and the
// vertical one is centred on x = 20.
TEST_F(BatcherTest, LineWidthsFollowTheScreenScale) {
    context->clear(0xFF000000, true, false, false);
    context->getRenderState().scaleX = 2;
    context->getRenderState().scaleY = 1;
    context->drawLine(0xFFFFFFFF, 2, 10, 28, 10, 3);   // horizontal: 3 pixels (sy)
    context->drawLine(0xFFFFFFFF, 10, 20, 10, 50, 3);  // vertical: 6 pixels (sx)
    context->getRenderState().scaleX = 1;
    const testing_support::Picture shot = capture();
    // Counts white pixels on a scan across the line. The flag names the line being measured: a
    // vertical line is scanned along row at, a horizontal one along column at.
    auto thickness = [&](bool vertical, int at) {
        int n = 0;
        for (int i = 0; i < 64; ++i) n += (vertical ? shot.at(i, at) : shot.at(at, i)) == rgb(255, 255, 255);
        return n;
    };
    // Column 30 is clear of the vertical line around x = 20, and row 35 is clear of the horizontal
    // line at y = 10, so each scan meets one line.
    EXPECT_EQ(thickness(false, 30), 3);  // the column x = 30 crosses the horizontal line
    EXPECT_EQ(thickness(true, 35), 6);   // the row y = 35 crosses the vertical line
    EXPECT_TRUE(matchesGolden(shot, "line-widths.png"));
}

// The matrix sends an offset (x, y) to (-y, x). The corner at (20, 0) goes to (0, 20) and the one
// at (0, 4) to (-4, 0), so the rectangle covers x 28 to 32 and y 8 to 28.
TEST_F(BatcherTest, ARotatedStateTurnsARectangleAboutThePivotButNotACircleRadius) {
    gr::Context::RenderState& s = context->getRenderState();
    const float a = float(M_PI / 2);
    s.m00 = std::cos(a);
    s.m01 = std::sin(a);
    s.m10 = -std::sin(a);
    s.m11 = std::cos(a);
    // The angle is kept beside the four matrix entries, so a test that fills the state by hand
    // sets both to the same rotation.
    s.angle = a;
    s.pivotX = 0;
    s.pivotY = 0;
    context->clear(0xFF000000, true, false, false);
    // 20 wide, 4 high at (32, 8), turned a quarter about its top-left corner: it hangs down from (32, 8).
    context->fillRect(0xFF00FF00, 32, 8, 20, 4, 0);
    context->fillCircle(0xFFFF0000, 16, 48, 6);
    const testing_support::Picture shot = capture();
    EXPECT_EQ(shot.at(30, 20), rgb(0, 255, 0));
    // This pixel lies inside the rectangle as it would be without rotation, so black proves that
    // it was turned.
    EXPECT_EQ(shot.at(40, 9), rgb(0, 0, 0));
    EXPECT_EQ(shot.at(16, 48), rgb(255, 0, 0));
    // This point and the next are 5 pixels from the centre along different axes, inside the radius
    // of 6, so the circle kept its place and size.
    EXPECT_EQ(shot.at(21, 48), rgb(255, 0, 0));
    EXPECT_EQ(shot.at(16, 43), rgb(255, 0, 0));
    *&s = gr::Context::RenderState();
}

// The choice depends on the pixels a region really uses and on the state's alpha, not on the image
// format alone. Each call that changes the shader starts a new batch, so batchShader() reports the
// latest choice.
TEST_F(BatcherTest, ImagesWithTransparentPixelsOrAnAlphaStateTakeTheAlphaSprite) {
    lang::Ptr<gr::Image> opaque = solid(rgb(1, 2, 3));
    // The top byte 0x80 makes every pixel about half transparent.
    lang::Ptr<gr::Image> alpha = solid(0x80030201u, SurfaceFormat::A8B8G8R8);
    lang::Ptr<gr::Image> opaqueAlpha = solid(rgb(1, 2, 3), SurfaceFormat::A8B8G8R8);
    opaque->drawRegion(context.get(), 0, 0, 0, 0, 4, 4, 4, 4);
    EXPECT_EQ(batchShader(), "2d-sprite");
    alpha->drawRegion(context.get(), 0, 0, 0, 0, 4, 4, 4, 4);
    EXPECT_EQ(batchShader(), "2d-sprite-alpha");
    // Pixels with an alpha channel that are all opaque need no blending.
    opaqueAlpha->drawRegion(context.get(), 0, 0, 1, 1, 2, 2, 4, 4);  // away from the edges it repeats across
    EXPECT_EQ(batchShader(), "2d-sprite");
    opaqueAlpha->drawRegion(context.get(), 0, 0, 0, 0, 4, 4, 4, 4);  // across them: the far side is opaque too
    EXPECT_EQ(batchShader(), "2d-sprite");
    context->getRenderState().alpha = 0.5f;
    opaque->drawRegion(context.get(), 0, 0, 0, 0, 4, 4, 4, 4);
    EXPECT_EQ(batchShader(), "2d-sprite-alpha");
    const math::float3 corners[4] = {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}, {8, 8, 0}};
    const math::float2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    opaque->drawQuad(context.get(), corners, uv, nullptr);
    EXPECT_EQ(batchShader(), "2d-sprite") << "drawQuad's choice ignores the state's alpha";
    context->getRenderState().alpha = 1;
    // Starts the mirrored cases from an empty batch, so that the counts below refer to them alone.
    batcher().discard();
    // A mirrored region (negative width) is drawn, culled only when wholly outside.
    opaque->drawRegion(context.get(), 10, 0, 0, 0, 4, 4, -8, 4);
    EXPECT_EQ(batcher().getVertexCount(), 6);
    // Spans x -9 to -1, wholly left of the target, so the count stays at the 6 vertices of the
    // previous region, which spans 2 to 10.
    opaque->drawRegion(context.get(), -1, 0, 0, 0, 4, 4, -8, 4);
    EXPECT_EQ(batcher().getVertexCount(), 6);
}

}  // namespace
