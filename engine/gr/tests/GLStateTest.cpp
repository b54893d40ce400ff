/*
 * Checks the render state record, the cache that filters state calls to GL, and the queries for
 * extensions and limits. A GL_State is filled from text keys and values, and begin() sends GL what
 * differs from the cache, or nearly everything when forced. The tests compare three views of this:
 * the cache's answers, the number of GL calls since a snapshot, and values read back from GL
 * itself. The cache is static, so expected call counts hold only for the cache state a test starts
 * from.
 */
#include <gtest/gtest.h>

#include "engine/gr/GraphicsException.h"
#include "engine/gr/gles2/GLCallCounter.h"
#include "engine/gr/gles2/GLExtensions.h"
#include "engine/gr/gles2/GLOverrides.h"
#include "engine/gr/gles2/GL_State.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "engine/gr/tests/GLTestSupport.h"

using gr::gles2::GL_State;
using gr::gles2::GL_StateCache;
using gr::gles2::GLCallCounter;

namespace {

// The first value of a state; room for four, since some (GL_VIEWPORT,
// GL_SCISSOR_BOX) have that many.
GLint glInt(GLenum name) {
    GLint v[4] = {};
    glGetIntegerv(name, v);
    return v[0];
}

// Needs no GL context, as it only turns text into fields of a record, so it uses TEST without the
// fixture.
TEST(GLStateValuesTest, KeysAndValues) {
    struct Row {
        const char* key;
        const char* value;
        const char* error;  // "" when accepted
    };
    // Keys and values are case-sensitive, and the accepted set depends on the key:
    // SRC_ALPHA_SATURATE is taken as a source factor but refused as a destination. The reverse
    // subtract equation is accepted with underscores or with spaces.
    const Row rows[] = {
        {"EnableCulling", "FALSE", ""},
        {"CullFace", "FRONT_AND_BACK", ""},
        {"CullFace", "NONE", "Unsupported value \"NONE\""},
        {"EnableDepthTest", "FALSE", ""},
        {"EnableDepthMask", "FALSE", ""},
        {"DepthFunc", "GEQUAL", ""},
        {"DepthFunc", "LESS_EQUAL", "Unsupported value \"LESS_EQUAL\""},
        {"EnableBlending", "TRUE", ""},
        {"EnableBlending", "true", "Unsupported value \"true\""},
        {"BlendEquation", "FUNC_SUBTRACT", ""},
        {"BlendEquation", "FUNC_REVERSE_SUBTRACT", ""},
        {"BlendEquation", "FUNC REVERSE SUBTRACT", ""},
        {"BlendFuncSrc", "SRC_ALPHA_SATURATE", ""},
        {"BlendFuncSrc", "SRC_COLOR", "Unsupported value \"SRC_COLOR\""},
        {"BlendFuncDst", "ONE_MINUS_SRC_COLOR", ""},
        {"BlendFuncDst", "DST_COLOR", "Unsupported value \"DST_COLOR\""},
        {"BlendFuncDst", "SRC_ALPHA_SATURATE", "Unsupported value \"SRC_ALPHA_SATURATE\""},
        {"enableblending", "TRUE", "Unsupported key \"enableblending\""},
        {"Program", "1", "Unsupported key \"Program\""},
    };
    for (const Row& row : rows) {
        // A new record for each row, so no row depends on values set by an earlier one. The error
        // text stays empty when nothing is thrown, which matches the accepted rows.
        GL_State state;
        std::string error;
        try {
            state.setValue(row.key, row.value);
        } catch (const gr::GraphicsException& e) {
            error = e.what();
        }
        EXPECT_EQ(error, row.error) << row.key << " = " << row.value;
    }
    GL_State s;
    s.setValue("BlendEquation", "FUNC_REVERSE_SUBTRACT");
    s.setValue("DepthFunc", "NOTEQUAL");
    s.setValue("CullFace", "FRONT");
    EXPECT_EQ(s.blendEquation, GLenum(GL_FUNC_REVERSE_SUBTRACT));
    EXPECT_EQ(s.depthFunc, GLenum(GL_NOTEQUAL));
    EXPECT_EQ(s.cullFace, GLenum(GL_FRONT));
    // A refused value leaves the record as it was.
    EXPECT_THROW(s.setValue("CullFace", "BACKWARDS"), gr::GraphicsException);
    EXPECT_EQ(s.cullFace, GLenum(GL_FRONT));
}

TEST(GLStateValuesTest, HasExtensionIsAWholeWordSearch) {
    const std::string ext = "GL_OES_texture_npot GL_EXT_x GL_OES_texture_npot_2 GL_LAST";
    EXPECT_TRUE(gr::gles2::hasExtension(ext, "GL_OES_texture_npot"));
    // This is the start of a listed name, which a plain substring search would wrongly find. The
    // next check has the same trap with only the longer name in the list.
    EXPECT_FALSE(gr::gles2::hasExtension(ext, "GL_OES_texture_np"));
    EXPECT_FALSE(gr::gles2::hasExtension("GL_OES_texture_npot_2", "GL_OES_texture_npot"));
    // The last name has no space after it, so the end of the string must count as a word boundary
    // too.
    EXPECT_TRUE(gr::gles2::hasExtension(ext, "GL_LAST"));
    EXPECT_TRUE(gr::gles2::hasExtension(ext, "GL_EXT_x"));
    // A substring search finds an empty name anywhere, so it has to be refused separately, as does
    // a null name below.
    EXPECT_FALSE(gr::gles2::hasExtension(ext, ""));
    EXPECT_FALSE(gr::gles2::hasExtension(ext, "GL_EXT_x GL_LAST"));
    EXPECT_FALSE(gr::gles2::hasExtension(ext, nullptr));
}

// Adds nothing to the base fixture; it gives the tests that need a GL context a suite name of
// their own.
class GLStateTest : public gr_test::GLTest {};

TEST_F(GLStateTest, OverridesReplaceWhatTheDeviceReports) {
    // What this machine's driver says, kept in the log so a driver change is seen.
    std::printf("GL: %s | %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("npot %d, etc1 %d, arb vbo %d, oes vbo %d, pvrtc %d, max texture %d\n",
                gr::gles2::hasExtension("GL_OES_texture_npot"),
                gr::gles2::hasExtension("GL_OES_compressed_ETC1_RGB8_texture"),
                gr::gles2::hasExtension("GL_ARB_vertex_buffer_object"),
                gr::gles2::hasExtension("GL_OES_vertex_buffer_object"),
                gr::gles2::hasExtension("GL_IMG_texture_compression_pvrtc"), gr::gles2::getMaxTextureSize());
    EXPECT_EQ(gr::gles2::getMaxTextureSize(), glInt(GL_MAX_TEXTURE_SIZE));
    {
        // Both answers are replaced only while this object lives. The text stands in for the
        // driver's whole extension list and is not added to it, so GL_OES_texture_npot is missing
        // inside the block whatever the driver offers.
        gr::gles2::GLOverrides::Scope scope(std::string("GL_OES_vertex_buffer_object GL_X"), 512);
        EXPECT_EQ(gr::gles2::getMaxTextureSize(), 512);
        EXPECT_TRUE(gr::gles2::hasExtension("GL_OES_vertex_buffer_object"));
        EXPECT_FALSE(gr::gles2::hasExtension("GL_OES_texture_npot"));
    }
    // The driver's own limit is back once the scope ends, so neither the override nor its 512 may
    // linger in a stored value.
    EXPECT_EQ(gr::gles2::getMaxTextureSize(), glInt(GL_MAX_TEXTURE_SIZE));
}

TEST_F(GLStateTest, ADefaultPassCullsBackFacesAndDepthTestsWithoutBlending) {
    // Moves several settings away from their defaults first. Otherwise the second begin() could
    // pass by sending nothing, with GL merely happening to hold the right values.
    GL_State custom;
    custom.setValue("EnableCulling", "FALSE");
    custom.setValue("EnableBlending", "TRUE");
    custom.setValue("DepthFunc", "ALWAYS");
    custom.setValue("BlendFuncSrc", "SRC_ALPHA");
    custom.begin(false);
    // An untouched record still describes a complete state, so it must undo what the custom one
    // changed.
    GL_State().begin(false);
    // Read back from GL itself, not from the cache.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(glInt(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_EQ(glInt(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glInt(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(glInt(GL_BLEND_DST_RGB), GL_ZERO);
    EXPECT_EQ(glInt(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLStateTest, ASecondIdenticalBeginIssuesNoGLCall) {
    GL_State pass;
    pass.setValue("EnableBlending", "TRUE");
    pass.setValue("BlendFuncSrc", "SRC_ALPHA");
    pass.setValue("BlendFuncDst", "ONE_MINUS_SRC_ALPHA");
    // Depth testing is already off in a reset cache, so this setting causes no call and does not
    // appear in the count below.
    pass.setValue("EnableDepthTest", "FALSE");
    GLCallCounter::Snapshot before = GLCallCounter::snapshot();
    // Source and destination factors travel in one BlendFunc call, so two changed values count
    // once.
    pass.begin(false);
    // A reset cache has every capability off: culling and blending are turned on.
    EXPECT_EQ(GLCallCounter::describeSince(before), "BlendFunc x1, Enable x2");
    before = GLCallCounter::snapshot();
    // The cache now equals the record, so nothing is sent.
    pass.begin(false);
    EXPECT_EQ(GLCallCounter::since(before), 0u) << GLCallCounter::describeSince(before);
    // Force sends every value again except the three capabilities.
    before = GLCallCounter::snapshot();
    // Forcing is for when the cache may not match GL. The capabilities are left out even then, so
    // they rely on GL and the cache already agreeing, which the last two checks confirm.
    pass.begin(true);
    EXPECT_EQ(GLCallCounter::describeSince(before),
              "BlendEquation x1, BlendFunc x1, CullFace x1, DepthFunc x1, DepthMask x1, UseProgram x1");
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(GLStateTest, ResetAndRestoreBringGLInLineWithTheCache) {
    GL_State blending;
    blending.setValue("EnableBlending", "TRUE");
    blending.begin(false);
    // The state is saved by value, so the reset below does not alter it.
    const GL_State saved = GL_StateCache::save();
    ASSERT_TRUE(glIsEnabled(GL_BLEND));

    // After a reset the cache says "no blending"; GL is told so at once.
    GL_StateCache::reset();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLCallCounter::Snapshot before = GLCallCounter::snapshot();
    GL_State().begin(false);
    // The reset has already disabled blending in GL, so a default pass finds nothing to switch
    // off.
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::Disable), 0u);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Restoring the saved state turns blending back on in GL too.
    GL_StateCache::restore(saved);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    before = GLCallCounter::snapshot();
    // No call at all means the restored cache matches this record in full, not only in its
    // blending flag.
    blending.begin(false);
    EXPECT_EQ(GLCallCounter::since(before), 0u) << GLCallCounter::describeSince(before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLStateTest, ViewportScissorAndBindingsAreCached) {
    GLCallCounter::Snapshot before = GLCallCounter::snapshot();
    // The setters return true when the value differed from the cache and was sent, and false when
    // the call was skipped.
    EXPECT_TRUE(GL_StateCache::setViewport(0, 0, 32, 16));
    EXPECT_FALSE(GL_StateCache::setViewport(0, 0, 32, 16));
    EXPECT_TRUE(GL_StateCache::setViewport(0, 16, 32, 16));  // directly above: another call
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::Viewport), 2u);
    // glInt gives only the first of the four values, here x, which is 0 in both viewports.
    EXPECT_EQ(glInt(GL_VIEWPORT), 0);

    // GL rejects a negative width with an error, so it is raised to 0 before the call.
    EXPECT_TRUE(GL_StateCache::setScissor(10, 10, -5, 3));
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 0);
    // The comparison uses the corrected box: -5 and -7 both become 0, so this equals the cached
    // one and is not sent.
    EXPECT_FALSE(GL_StateCache::setScissor(10, 10, -7, 3));  // also width 0

    gr_test::TestTexture texture;
    before = GLCallCounter::snapshot();
    // The first bind selects unit 3 and then binds; the second finds both in the cache and sends
    // neither.
    GL_StateCache::bindTexture(3, texture.getDeviceHandle());
    GL_StateCache::bindTexture(3, texture.getDeviceHandle());
    EXPECT_EQ(GLCallCounter::describeSince(before), "ActiveTexture x1, BindTexture x1");
    EXPECT_EQ(glInt(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(GLuint(glInt(GL_TEXTURE_BINDING_2D)), texture.getDeviceHandle());
    // Units run from 0 to 7, so 8 and -1 lie just outside at either end and throw before anything
    // is bound.
    EXPECT_THROW(GL_StateCache::bindTexture(8, texture.getDeviceHandle()), gr::GraphicsException);
    EXPECT_THROW(GL_StateCache::setActiveTexture(-1), gr::GraphicsException);
    GL_StateCache::setClearColor(0.5f, 0, 0, 1);
    before = GLCallCounter::snapshot();
    GL_StateCache::setClearColor(0.5f, 0, 0, 1);
    // Counter-clockwise is GL's initial front face and no array buffer is bound here, so these two
    // calls are skipped just like the repeated clear colour.
    GL_StateCache::setFrontFace(GL_CCW);
    GL_StateCache::bindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(GLCallCounter::since(before), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLStateTest, SyncDropsNamesOfObjectsThatAreGone) {
    GLuint texture;
    glGenTextures(1, &texture);
    GL_StateCache::bindTexture(2, texture);
    // The saved state remembers the texture's name for unit 2, but does not keep the GL object
    // alive.
    const GL_State saved = GL_StateCache::save();
    GL_StateCache::bindTexture(2, 0);
    // Deleted directly in GL, so the cache hears nothing of it and the saved state still carries
    // the name.
    glDeleteTextures(1, &texture);
    // Binding a deleted name in GLES2 would silently create a new, empty texture under it. The
    // restore must therefore notice that the object is gone and bind 0, in the cache as well as in
    // GL.
    GL_StateCache::restore(saved);
    EXPECT_EQ(GL_StateCache::boundTexture(2), 0u);
    EXPECT_EQ(GLuint(glInt(GL_TEXTURE_BINDING_2D)), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
