/*
 * Runs effect files through the GL shader class on a real GL context and checks what reaches GL.
 * The fixture writes two GLSL sources and an effect naming them, and load() builds a shader from
 * the effect. Tests then set parameters and run passes, with begin() giving the pass count and
 * beginPass() and endPass() enclosing the use of a program. Results are judged from the shader's
 * own getters, the state cache, counts of GL calls between two snapshots, or pixels read back. The
 * cache and counter are static and shared by the shaders, so call counts depend on what ran just
 * before.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/gr/GraphicsException.h"
#include "engine/gr/gles2/GLCallCounter.h"
#include "engine/gr/gles2/GL_Shader.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "engine/gr/tests/GLTestSupport.h"

using gr::Shader;
using gr::gles2::GL_Shader;
using gr::gles2::GL_StateCache;
using gr::gles2::GLCallCounter;

namespace {

// 51 characters, so a lookup through a buffer of 32 bytes would cut it and miss the uniform.
const char* kLongName = "A_UNIFORM_NAME_THAT_IS_LONGER_THAN_THIRTY_ONE_BYTES";

const std::string kVertex =
    "attribute vec4 DT_POSITION;\n"
    "attribute vec2 DT_TEX0;\n"
    "uniform mat4 TOTALTM;\n"
    "varying vec2 uv;\n"
    "void main() { uv = DT_TEX0; gl_Position = TOTALTM * DT_POSITION; }\n";

// Each uniform feeds gl_FragColor, because a GLSL compiler may drop unused ones and they would
// then be absent from the program's list. The factor 0.0001 keeps the extra terms invisible: two
// samplers without a texture give alpha 1 each, so 2 * 0.0001 = 0.0002, far below one 8-bit colour
// step of about 0.004. Reading lights[1] keeps the array active up to its second element.
const std::string kFragment =
    "precision mediump float;\n"
    "uniform vec4 COLOR;\n"
    "uniform float ALPHA_FACTOR;\n"
    "uniform sampler2D BASEMAP;\n"
    "uniform sampler2D BASEMAP1;\n"
    "uniform vec4 lights[2];\n"
    "uniform float " + std::string(kLongName) + ";\n"
    "varying vec2 uv;\n"
    "void main() {\n"
    "  vec4 extra = texture2D(BASEMAP, uv) + texture2D(BASEMAP1, uv) + lights[1] + vec4(" + kLongName + ");\n"
    "  gl_FragColor = vec4(COLOR.rgb, COLOR.a * ALPHA_FACTOR) + extra * 0.0001;\n"
    "}\n";

// The two techniques differ in pass count, one against two, so begin() shows which is selected.
// The first switches culling and depth testing off, so neither winding nor depth can hide what a
// test draws with it.
const std::string kEffect =
    "sort = BackToFront ;\n"
    "priority = 300 ;\n"
    "technique Default {\n"
    "  pass P0 {\n"
    "    VertexShader = v.glsl ;\n"
    "    PixelShader = f.glsl ;\n"
    "    EnableCulling = FALSE ;\n"
    "    EnableDepthTest = FALSE ;\n"
    "  }\n"
    "}\n"
    "technique Blend {\n"
    "  pass P0 { VertexShader = v.glsl ; PixelShader = f.glsl ; EnableBlending = TRUE ; }\n"
    "  pass P1 { VertexShader = v.glsl ; PixelShader = f.glsl ; BlendEquation = FUNC_REVERSE_SUBTRACT ; }\n"
    "}\n";

// The effect refers to its GLSL sources by file name, so the three files are written before a test
// body loads anything. A test wanting other sources writes more files beside these.
class GLShaderTest : public gr_test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        write("v.glsl", kVertex);
        write("f.glsl", kFragment);
        write("t.fx", kEffect);
    }

    // Builds a new shader on each call, compiling from the files as they are at that moment. A
    // faulty effect makes the constructor throw, so the caller gets an exception and no pointer.
    lang::Ptr<GL_Shader> load(const std::string& file = "t.fx") {
        return lang::Ptr<GL_Shader>(new GL_Shader(nullptr, "t", file, 0, &sorting));
    }

    // Gives the message of a failed load, or an empty string when the effect loads. The loaded
    // shader is a temporary that dies at the end of its statement, so even a successful load keeps
    // no reference here. Each call overwrites e.fx, the name that then appears in the expected
    // messages.
    std::string loadError(const std::string& effect) {
        write("e.fx", effect);
        try {
            load("e.fx");
        } catch (const gr::GraphicsException& e) {
            return e.what();
        }
        return "";
    }

    // Shaders receive a pointer to this and write to it from their setters, so it has to outlive
    // them. It does while they are locals of a test body, since the fixture is destroyed after the
    // body ends.
    gr::SortInputs sorting;
};

TEST_F(GLShaderTest, LoadsTechniquesPassesAttributesAndUniforms) {
    lang::Ptr<GL_Shader> shader = load();
    EXPECT_TRUE(shader->isValid());
    EXPECT_EQ(shader->getName(), "t");
    EXPECT_EQ(shader->getFileName(), "t.fx");
    // The effect says 300, but the priority keeps only the low 8 bits: 300 - 256 = 44.
    EXPECT_EQ(shader->getPriority(), 44);
    EXPECT_EQ(shader->getSortMode(), Shader::SORT_BACKTOFRONT);
    // ASSERT stops the test here on a wrong count, since the following lines index into the list.
    ASSERT_EQ(shader->getTechniques().size(), 2u);
    EXPECT_EQ(shader->getTechniques()[1]->getPasses().size(), 2u);
    EXPECT_EQ(shader->getTechniques()[1]->getPasses()[1]->getState().blendEquation, GLenum(GL_FUNC_REVERSE_SUBTRACT));
    gr::gles2::GL_Shader_Platform* program = shader->getTechniques()[0]->getPasses()[0]->getProgram();
    EXPECT_NE(program->getProgram(), 0u);
    // The pass's state record must carry the same GL program name as the program object, because
    // applying the state is what selects the program.
    EXPECT_EQ(shader->getTechniques()[0]->getPasses()[0]->getState().program, program->getProgram());
    EXPECT_GE(program->getAttributeLocation(gr::VertexFormat::DT_POSITION), 0);
    EXPECT_GE(program->getAttributeLocation(gr::VertexFormat::DT_TEX0), 0);
    // The vertex shader declares no DT_DIFFUSE, and a missing attribute reads as -1, as in GL.
    EXPECT_EQ(program->getAttributeLocation(gr::VertexFormat::DT_DIFFUSE), -1);
    std::vector<std::string> names;
    for (const auto& [location, name] : program->getUniforms()) names.push_back(name);
    // GL gives no fixed order for active uniforms, so the names are sorted before the comparison.
    // The order is by byte value: '_' comes after 'L', which puts the long name behind
    // ALPHA_FACTOR, and lower-case lights comes last.
    std::sort(names.begin(), names.end());
    // The array under its base name; the long name whole.
    EXPECT_EQ(names, (std::vector<std::string>{"ALPHA_FACTOR", kLongName, "BASEMAP", "BASEMAP1", "COLOR", "TOTALTM",
                                               "lights"}));
    EXPECT_NE(program->getUniformLocation(kLongName), -1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLShaderTest, TheSameUniformValueIsUploadedOnce) {
    lang::Ptr<GL_Shader> shader = load();
    shader->setFloat("ALPHA_FACTOR", 0.5f);
    // A parameter the program has no uniform for is accepted and causes no upload, so the count of
    // Uniform1f below stays at 1.
    shader->setFloat("NOT_IN_THE_PROGRAM", 1.0f);
    // The Default technique is selected after loading, and it has one pass.
    ASSERT_EQ(shader->begin(), 1);
    GLCallCounter::Snapshot before = GLCallCounter::snapshot();
    shader->beginPass(0);
    shader->endPass();
    EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::Uniform1f), 1u);

    // The same pass again with the same values: no GL call at all.
    before = GLCallCounter::snapshot();
    shader->beginPass(0);
    shader->endPass();
    // The snapshot was taken after the first endPass(), so this covers a whole begin and end. It
    // can only be zero if endPass() leaves the program selected in GL; dropping it there would
    // cost a UseProgram on each pass.
    EXPECT_EQ(GLCallCounter::since(before), 0u) << GLCallCounter::describeSince(before);
    EXPECT_EQ(GLCallCounter::stateCallsSince(before), 0u);

    before = GLCallCounter::snapshot();
    // Each value differs from the one uploaded last, 0.5 to 0.25 and back to 0.5, so both go up.
    // The comparison is with the last upload and not with older values. Matching the whole
    // description also proves that no other kind of call was made.
    shader->setFloat("ALPHA_FACTOR", 0.25f);
    shader->beginPass(0);
    shader->endPass();
    shader->setFloat("ALPHA_FACTOR", 0.5f);
    shader->beginPass(0);
    shader->endPass();
    EXPECT_EQ(GLCallCounter::describeSince(before), "Uniform1f x2");

    // Vectors and matrices likewise; matrix arrays go every time.
    shader->setVector("COLOR", math::float4(1, 0, 0, 1));
    shader->setMatrix(Shader::PARAM_TOTALTM, math::float4x4(1.0f));
    const math::float4x4 light(2.0f);
    const math::float4x4* lights[1] = {&light};
    shader->setMatrixArray("lights", lights, 1);
    // This first pass uploads the new vector and the single matrix. Only the pass after the
    // snapshot is measured, where both are unchanged and the matrix array alone is sent again.
    shader->beginPass(0);
    before = GLCallCounter::snapshot();
    shader->beginPass(0);
    EXPECT_EQ(GLCallCounter::describeSince(before), "UniformMatrix4fv x1");
    shader->endPass();
}

TEST_F(GLShaderTest, TexturesGoToUnitsInTheOrderTheyWereFirstSet) {
    lang::Ptr<GL_Shader> shader = load();
    lang::Ptr<gr_test::TestTexture> a(new gr_test::TestTexture()), b(new gr_test::TestTexture()),
        c(new gr_test::TestTexture());
    shader->setTexture("BASEMAP", a.get());
    shader->setTexture("BASEMAP1", b.get());
    // Replacing a texture keeps the unit its name was given first. BASEMAP stays on unit 0, now
    // with c, and BASEMAP1 stays on unit 1; a new entry would have put c on unit 2.
    shader->setTexture("BASEMAP", c.get());
    shader->beginPass(0);
    EXPECT_EQ(GL_StateCache::boundTexture(0), c->getDeviceHandle());
    EXPECT_EQ(GL_StateCache::boundTexture(1), b->getDeviceHandle());
    // Binding a texture to a unit is not enough: the sampler uniform must hold that unit's number.
    // It is read back from GL, starting from -1 so that a failed query cannot pass for a unit.
    GLint sampler = -1;
    glGetUniformiv(shader->getTechniques()[0]->getPasses()[0]->getProgram()->getProgram(),
                   glGetUniformLocation(shader->getTechniques()[0]->getPasses()[0]->getProgram()->getProgram(),
                                        "BASEMAP1"),
                   &sampler);
    EXPECT_EQ(sampler, 1);
    shader->endPass();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLShaderTest, ANinthTextureIsRefused) {
    lang::Ptr<GL_Shader> shader = load();
    lang::Ptr<gr_test::TestTexture> texture(new gr_test::TestTexture());
    // Fills the eight places with T0 to T7. None of these names is in the program, so the limit
    // counts the parameters set and not the samplers used.
    for (int i = 0; i < 8; ++i) shader->setTexture(("T" + std::to_string(i)).c_str(), texture.get());
    shader->setTexture("T3", nullptr);  // replacing one is fine
    try {
        shader->setTexture("T8", texture.get());
        FAIL() << "a ninth texture was taken";
    } catch (const gr::GraphicsException& e) {
        EXPECT_STREQ(e.what(), "Material \"t\" cannot take texture \"T8\": at most 8 textures");
    }
    // Setting T3 to null keeps its entry, and the refused T8 adds none, so the count stays 8.
    EXPECT_EQ(shader->getParameters().textures().size(), 8u);
    shader->beginPass(0);
    shader->endPass();
}

TEST_F(GLShaderTest, ATextureNamedByAnEffectStaysAliveWhileTheEffectOrACopyHoldsIt) {
    lang::Ptr<GL_Shader> shader = load();
    bool destroyed = false;
    {
        // The texture reports its own destruction through the flag. When this block ends the local
        // reference goes, and only the shader's reference keeps the texture alive.
        lang::Ptr<gr_test::TestTexture> mask(new gr_test::TestTexture(&destroyed));
        shader->setTexture("BASEMAP1", mask.get());
    }
    EXPECT_FALSE(destroyed);
    // The clone takes a reference of its own. Clearing the parameter in the first shader therefore
    // does not destroy the texture; dropping the clone, its last holder, does.
    lang::Ptr<Shader> copy(shader->clone());
    shader->setTexture("BASEMAP1", nullptr);
    EXPECT_FALSE(destroyed);
    copy->beginPass(0);  // binds the texture the copy still holds
    copy->endPass();
    copy = nullptr;
    EXPECT_TRUE(destroyed);
    // BASEMAP1 is the only texture parameter here, so it has unit 0, where the clone's pass bound
    // the texture now destroyed. The null entry must bind 0 there, or the cache would go on naming
    // a dead texture.
    shader->beginPass(0);
    EXPECT_EQ(GL_StateCache::boundTexture(0), 0u);
    shader->endPass();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLShaderTest, TechniquesAndCopies) {
    lang::Ptr<GL_Shader> shader = load();
    // A failed selection does not keep the previous technique: the shader becomes invalid and
    // begin() returns 0 passes until a valid choice is made. A null name counts as valid.
    EXPECT_FALSE(shader->setTechnique("Missing"));
    EXPECT_FALSE(shader->isValid());
    EXPECT_EQ(shader->begin(), 0);
    EXPECT_TRUE(shader->setTechnique(nullptr));
    EXPECT_TRUE(shader->setTechnique("Blend"));
    EXPECT_EQ(shader->begin(), 2);
    EXPECT_TRUE(shader->hasTechnique("Default"));
    EXPECT_FALSE(shader->hasTechnique(""));

    // The constant and the string address one stored value, so what is set through either is read
    // through the other.
    shader->setFloat(Shader::PARAM_TIME, 2.0f);
    EXPECT_EQ(shader->getFloat("TIME"), 2.0f);
    shader->setFloat("TIME", 3.0f);
    EXPECT_EQ(shader->getFloat("TIME"), 3.0f);
    // A parameter never set reads as zeros or null. For a matrix that means the zero matrix, not
    // the identity.
    EXPECT_EQ(shader->getMatrix("NEVER"), math::float4x4(0.0f));
    EXPECT_EQ(shader->getVector("NEVER"), math::float4(0, 0, 0, 0));
    EXPECT_EQ(shader->getTexture("NEVER"), nullptr);

    // clone() returns the base type; the cast holds because the object cloned is a GL_Shader.
    lang::Ptr<GL_Shader> copy(static_cast<GL_Shader*>(shader->clone()));
    EXPECT_EQ(copy->getFloat("TIME"), 3.0f);
    EXPECT_EQ(copy->begin(), 2);  // the selected technique is copied
    copy->setFloat("TIME", 4.0f);
    EXPECT_EQ(shader->getFloat("TIME"), 3.0f);
    // Passes are copied, programs shared.
    EXPECT_NE(copy->getTechniques()[0].get(), shader->getTechniques()[0].get());
    EXPECT_NE(copy->getTechniques()[0]->getPasses()[0].get(), shader->getTechniques()[0]->getPasses()[0].get());
    // Sharing the program spares a clone from compiling again, while separate passes and parameter
    // values let the two shaders differ.
    EXPECT_EQ(copy->getTechniques()[0]->getPasses()[0]->getProgram(),
              shader->getTechniques()[0]->getPasses()[0]->getProgram());
}

TEST_F(GLShaderTest, ASortingEffectRecordsItsSortInputs) {
    lang::Ptr<GL_Shader> shader = load();
    math::float4x4 world(1.0f);
    // Translation sits in column 3, so this is a move by 5 along x.
    world(0, 3) = 5;
    shader->setMatrix(Shader::PARAM_WORLDTM, world);
    shader->setVector(Shader::PARAM_CAMERAP, math::float4(1, 2, 3, 1));
    const math::float4x4 bone(3.0f);
    const math::float4x4* bones[2] = {&bone, &bone};
    shader->setMatrixArray(Shader::PARAM_BONEWORLDTM, bones, 2);
    EXPECT_EQ(sorting.worldTransform, world);
    EXPECT_EQ(sorting.cameraPosition, math::float4(1, 2, 3, 1));
    ASSERT_EQ(sorting.boneMatrices.size(), 2u);
    EXPECT_EQ(sorting.boneMatrices[1], bone);
    // Recording for the sorter comes on top of the normal store, so the value can still be read as
    // a parameter.
    EXPECT_EQ(shader->getMatrix("WORLDTM"), world);
    // Inside-out sorting takes no bone matrices.
    shader->setSortMode(Shader::SORT_INSIDEOUT);
    // One matrix is passed this time, so a recorded array would show size 1. The size of 2 is left
    // from the earlier call.
    shader->setMatrixArray(Shader::PARAM_BONEWORLDTM, bones, 1);
    EXPECT_EQ(sorting.boneMatrices.size(), 2u);
}

TEST_F(GLShaderTest, EnableMoveUVSetsTheTextureOffset) {
    write("m.fx", "#define ENABLE_MOVEUV\ntechnique Default { pass P { VertexShader = v.glsl ; PixelShader = f.glsl ; } }");
    lang::Ptr<GL_Shader> shader = load("m.fx");
    // The count matters because an unset vector also reads as zeros: only the single stored entry
    // proves that loading set TEX0_OFFSET.
    EXPECT_EQ(shader->getParameters().vectors().size(), 1u);
    EXPECT_EQ(shader->getVector("TEX0_OFFSET"), math::float4(0, 0, 0, 0));
}

TEST_F(GLShaderTest, CompileAndLinkFailuresNameTheFileAndLeaveNoObjects) {
    write("bad.glsl", "void main() { this is not glsl }\n");
    // This and vary3.glsl each compile alone, but v is a vec2 here and a vec3 there. The mismatch
    // appears only on linking, which is how the link error is reached.
    write("vary.glsl", "attribute vec4 DT_POSITION;\nvarying vec2 v;\nvoid main() { v = vec2(1.0); gl_Position = DT_POSITION; }\n");
    write("vary3.glsl", "precision mediump float;\nvarying vec3 v;\nvoid main() { gl_FragColor = vec4(v, 1.0); }\n");
    struct Row {
        std::string effect;
        // Only the fixed start of the message is listed, since the log after it is worded by the
        // GL driver.
        std::string prefix;
    };
    const Row rows[] = {
        {"technique T { pass P { VertexShader = bad.glsl ; PixelShader = f.glsl ; } }",
         "Error in effect: e.fx\n\nFailed to compile vertex shader: bad.glsl\n\n"},
        {"technique T { pass P { VertexShader = v.glsl ; PixelShader = bad.glsl ; } }",
         "Error in effect: e.fx\n\nFailed to compile fragment shader: bad.glsl\n\n"},
        {"technique T { pass P { VertexShader = vary.glsl ; PixelShader = vary3.glsl ; } }",
         "Error in effect: e.fx\n\nFailed to link shader!\n\n"},
        // A pass that compiled before the next one failed leaves nothing behind either.
        {"technique T { pass A { VertexShader = v.glsl ; PixelShader = f.glsl ; }\n pass B { VertexShader = v.glsl ; "
         "PixelShader = bad.glsl ; } }",
         "Error in effect: e.fx\n\nFailed to compile fragment shader: bad.glsl\n\n"},
    };
    for (const Row& row : rows) {
        // A snapshot for each row keeps a leak in one from showing up in the next.
        const GLCallCounter::Snapshot before = GLCallCounter::snapshot();
        const std::string error = loadError(row.effect);
        EXPECT_EQ(error.substr(0, row.prefix.size()), row.prefix) << error;
        EXPECT_GT(error.size(), row.prefix.size()) << "the compiler's log follows: " << row.effect;
        // A constructor that throws never gets its own destructor run, so the GL objects made up
        // to then must be released by other means. Equal counts of creates and deletes show that
        // they were, whichever step failed.
        EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::CreateShader),
                  GLCallCounter::since(before, GLCallCounter::DeleteShader))
            << row.effect;
        EXPECT_EQ(GLCallCounter::since(before, GLCallCounter::CreateProgram),
                  GLCallCounter::since(before, GLCallCounter::DeleteProgram))
            << row.effect;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLShaderTest, APassDrawsWithItsProgram) {
    lang::Ptr<GL_Shader> shader = load();
    shader->setVector("COLOR", math::float4(1, 0, 0, 1));
    shader->setFloat("ALPHA_FACTOR", 1.0f);
    // With the identity matrix, the corner positions below are already clip coordinates.
    shader->setMatrix(Shader::PARAM_TOTALTM, math::float4x4(1.0f));
    GL_StateCache::setViewport(0, 0, gl->width(), gl->height());
    GL_StateCache::setClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(shader->begin(), 1);
    shader->beginPass(0);
    // The cache names a current program object only between beginPass() and endPass(), so the
    // location is fetched inside the pass.
    const int location = GL_StateCache::currentProgramObject()->getAttributeLocation(gr::VertexFormat::DT_POSITION);
    ASSERT_GE(location, 0);
    // A triangle over the left half of the screen, from client memory.
    const float corners[] = {-1, -1, 0, 1, 0, -1, 0, 1, -1, 1, 0, 1, 0, 1, 0, 1};
    // With no buffer bound, GL takes the last argument of glVertexAttribPointer as an address in
    // client memory; with one bound it would be an offset into that buffer.
    GL_StateCache::bindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(GLuint(location));
    glVertexAttribPointer(GLuint(location), 4, GL_FLOAT, GL_FALSE, 0, corners);
    // Four corners of x, y, z, w make a strip of two triangles, covering x from -1 to 0 over the
    // full height.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The attribute still points at the local array, so it is switched off before the array goes
    // out of scope and a later draw could read it.
    glDisableVertexAttribArray(GLuint(location));
    shader->endPass();
    EXPECT_EQ(GL_StateCache::currentProgramObject(), nullptr);
    // Pixels come back with red in the lowest byte and alpha in the highest, so 0xFF0000FF is
    // opaque red and 0xFFFF0000 opaque blue.
    EXPECT_EQ(gl->readPixel(8, 32), 0xFF0000FFu);   // red on the left
    EXPECT_EQ(gl->readPixel(56, 32), 0xFFFF0000u);  // the blue clear on the right
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Draws the quad x in [-1, -0.5], y in [-1, 1] through the effect's one pass
// over a blue clear; the picture's red columns, left to right, as a string
// of 8 letters (one per 8-pixel column: R red, B blue, ? anything else).
std::string drawnColumns(GL_Shader& shader, testing_support::HeadlessGL& gl) {
    GL_StateCache::setViewport(0, 0, gl.width(), gl.height());
    GL_StateCache::setClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The ASSERT macros can only be used in functions returning void, so this helper uses EXPECT
    // and carries on after a failure.
    EXPECT_EQ(shader.begin(), 1);
    shader.beginPass(0);
    const int location = GL_StateCache::currentProgramObject()->getAttributeLocation(gr::VertexFormat::DT_POSITION);
    EXPECT_GE(location, 0);
    const float corners[] = {-1, -1, 0, 1, -0.5f, -1, 0, 1, -1, 1, 0, 1, -0.5f, 1, 0, 1};
    GL_StateCache::bindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(GLuint(location));
    glVertexAttribPointer(GLuint(location), 4, GL_FLOAT, GL_FALSE, 0, corners);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(GLuint(location));
    shader.endPass();
    std::string columns;
    // Samples the middle of each column, x = 4, 12 and so on to 60, away from the edges where a
    // quad may begin or end. The letters assume a picture 64 pixels wide.
    for (int x = 4; x < 64; x += 8) {
        const uint32_t p = gl.readPixel(x, 32);
        columns += p == 0xFF0000FFu ? 'R' : p == 0xFFFF0000u ? 'B' : '?';
    }
    return columns;
}

TEST_F(GLShaderTest, AMatrixArrayReachesTheShaderAsASingleMatrixDoes) {
    write("one.vsh", "attribute vec4 DT_POSITION;\nuniform mat4 MOVE;\n"
                     "void main() { gl_Position = MOVE * DT_POSITION; }\n");
    // Reading element 1 makes the test depend on the second matrix: an upload of only the first
    // would give another picture.
    write("array.vsh", "attribute vec4 DT_POSITION;\nuniform mat4 MOVES[2];\n"
                       "void main() { gl_Position = MOVES[1] * DT_POSITION; }\n");
    write("red.fsh", "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    // Ends with the braces that close the pass and the technique, so it has to be the last piece
    // of each effect.
    const std::string state = " EnableCulling = FALSE ; EnableDepthTest = FALSE ; } }";
    write("one.fx", "technique T { pass P { VertexShader = one.vsh ; PixelShader = red.fsh ;" + state);
    write("array.fx", "technique T { pass P { VertexShader = array.vsh ; PixelShader = red.fsh ;" + state);
    // A move of half the screen to the right, as the engine writes it (translation in column 3).
    math::float4x4 move(1.0f);
    move(0, 3) = 1.0f;
    const math::float4x4 none(1.0f);
    const math::float4x4* moves[2] = {&none, &move};

    lang::Ptr<GL_Shader> one = load("one.fx");
    one->setMatrix("MOVE", move);
    // The quad spans x from -1 to -0.5, and the move by 1 takes it to 0 to 0.5. On 64 pixels that
    // is 32 to 48, columns 4 and 5 counted from 0. A matrix arriving transposed would change w
    // instead of x and not give this picture.
    EXPECT_EQ(drawnColumns(*one, *gl), "BBBBRRBB");
    lang::Ptr<GL_Shader> array = load("array.fx");
    array->setMatrixArray("MOVES", moves, 2);
    // The same picture is expected, so arrays must reach GLSL in the same row and column order as
    // single matrices.
    EXPECT_EQ(drawnColumns(*array, *gl), "BBBBRRBB");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
