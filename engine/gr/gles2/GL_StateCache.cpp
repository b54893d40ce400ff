/*
 * Keeps one process-wide copy of the GL state and filters state calls against it. Each setter
 * compares the wanted value with the record, returns if they match, and otherwise records it and
 * calls GL. This holds only while all changes to this state pass through here, since nothing is
 * read back to correct the record. The forget functions keep it true when objects are deleted, and
 * restore() and reset() replace it whole and let sync() replay it to GL.
 */
#include "engine/gr/gles2/GL_StateCache.h"

#include <string>

#include "engine/gr/GraphicsException.h"
#include "engine/gr/gles2/gl.h"

namespace gr::gles2 {

namespace {

// Built on first use, so it is ready whenever the first caller arrives, even during static
// initialisation.
GL_State& state() {
    static GL_State s;
    return s;
}

bool& capability(GLenum cap) {
    // A capability not yet in the map is added as false, so disabling it first makes no GL call.
    return state().capabilities[cap];
}

// The capabilities of the map that OpenGL ES 2 knows; the others are keys
// only (enabling them is an invalid enum in ES).
bool isRealCapability(GLenum cap) {
    switch (cap) {
        case GL_CULL_FACE:
        case GL_POLYGON_OFFSET_FILL:
        case GL_SAMPLE_ALPHA_TO_COVERAGE:
        case GL_SAMPLE_COVERAGE:
        case GL_SCISSOR_TEST:
        case GL_STENCIL_TEST:
        case GL_DEPTH_TEST:
        case GL_BLEND:
        case GL_DITHER:
            return true;
        default:
            return false;
    }
}

// The rectangle a new GL_State starts with, used by sync() to tell "never set" from a real one.
// The scissor starts with the same values, so one constant serves both.
const Rect kUnset = GL_State().viewport;

}  // namespace

GL_State& GL_StateCache::current() {
    return state();
}

void GL_StateCache::setCapability(GLenum cap, bool enabled) {
    bool& recorded = capability(cap);
    // Only the map is compared and updated. The record's own cullingEnabled, depthTestEnabled and
    // blendingEnabled fields are left alone, so the current state of these switches has to be read
    // from the map.
    if (recorded == enabled) return;
    recorded = enabled;
    if (enabled)
        gl::Enable(cap);
    else
        gl::Disable(cap);
}

void GL_StateCache::setCullFace(GLenum face, bool force) {
    GL_State& s = state();
    if (!force && s.cullFace == face) return;
    s.cullFace = face;
    gl::CullFace(face);
}

void GL_StateCache::setDepthMask(bool enabled, bool force) {
    GL_State& s = state();
    if (!force && s.depthWritesEnabled == enabled) return;
    s.depthWritesEnabled = enabled;
    gl::DepthMask(enabled ? GL_TRUE : GL_FALSE);
}

void GL_StateCache::setDepthFunc(GLenum func, bool force) {
    GL_State& s = state();
    if (!force && s.depthFunc == func) return;
    s.depthFunc = func;
    gl::DepthFunc(func);
}

void GL_StateCache::setBlendFunc(GLenum source, GLenum destination, bool force) {
    GL_State& s = state();
    // Both factors travel in one GL call, so a change in either sends the pair.
    if (!force && s.blendSource == source && s.blendDestination == destination) return;
    s.blendSource = source;
    s.blendDestination = destination;
    gl::BlendFunc(source, destination);
}

void GL_StateCache::useProgram(GLuint program, bool force) {
    GL_State& s = state();
    if (!force && s.program == program) return;
    s.program = program;
    gl::UseProgram(program);
}

void GL_StateCache::setBlendEquation(GLenum mode, bool force) {
    GL_State& s = state();
    if (!force && s.blendEquation == mode) return;
    s.blendEquation = mode;
    gl::BlendEquation(mode);
}

void GL_StateCache::setFrontFace(GLenum mode) {
    GL_State& s = state();
    if (s.frontFace == mode) return;
    s.frontFace = mode;
    gl::FrontFace(mode);
}

void GL_StateCache::setClearColor(float r, float g, float b, float a) {
    float* c = state().clearColor;
    if (c[0] == r && c[1] == g && c[2] == b && c[3] == a) return;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
    gl::ClearColor(r, g, b, a);
}

bool GL_StateCache::setViewport(int x, int y, int width, int height) {
    // Stored as edges: x 10, y 20, width 100, height 50 become (10, 20, 110, 70). The sums are
    // made in 64 bits so that large arguments cannot overflow a signed int.
    const Rect wanted(x, y, int32_t(int64_t(x) + width), int32_t(int64_t(y) + height));
    Rect& recorded = state().viewport;
    if (recorded == wanted) return false;
    recorded = wanted;
    gl::Viewport(x, y, width, height);
    return true;
}

bool GL_StateCache::setScissor(int x, int y, int width, int height) {
    // GL rejects a negative size with an error and keeps its old box, while the cache would
    // already have recorded the new one. Zero gives a valid box that lets no pixel through.
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    const Rect wanted(x, y, int32_t(int64_t(x) + width), int32_t(int64_t(y) + height));
    Rect& recorded = state().scissor;
    if (recorded == wanted) return false;
    recorded = wanted;
    gl::Scissor(x, y, width, height);
    return true;
}

void GL_StateCache::setActiveTexture(int unit) {
    // Checked before anything is recorded, because the unit later indexes the eight-entry binding
    // array.
    if (unit < 0 || unit >= GL_State::TEXTURE_UNITS)
        throw GraphicsException(lang::Format("Texture unit {0} is out of range: {1} units are supported",
                                             std::to_string(unit), std::to_string(GL_State::TEXTURE_UNITS)));
    GL_State& s = state();
    const GLenum wanted = GLenum(GL_TEXTURE0 + unit);
    if (s.activeTexture == wanted) return;
    s.activeTexture = wanted;
    gl::ActiveTexture(wanted);
}

int GL_StateCache::activeUnit() {
    return int(state().activeTexture - GL_TEXTURE0);
}

void GL_StateCache::bindTexture(int unit, GLuint texture) {
    // The unit stays active afterwards, so a following one-argument bindTexture() goes to the same
    // unit.
    setActiveTexture(unit);
    bindTexture(texture);
}

void GL_StateCache::bindTexture(GLuint texture) {
    const int unit = activeUnit();
    // The record is a public field and may name a unit outside the array. Unit 0 is made active
    // then, and the repeated call finds a valid index, so it recurses only once.
    if (unit < 0 || unit >= GL_State::TEXTURE_UNITS) {
        setActiveTexture(0);
        return bindTexture(texture);
    }
    GLuint& recorded = state().boundTextures[unit];
    if (recorded == texture) return;
    recorded = texture;
    gl::BindTexture(GL_TEXTURE_2D, texture);
}

GLuint GL_StateCache::boundTexture(int unit) {
    if (unit < 0 || unit >= GL_State::TEXTURE_UNITS) return 0;
    return state().boundTextures[unit];
}

void GL_StateCache::bindBuffer(GLenum target, GLuint buffer) {
    GL_State& s = state();
    // Any target other than the element array is recorded in the array-buffer slot, so only the
    // two known targets may be passed.
    GLuint& recorded = target == GL_ELEMENT_ARRAY_BUFFER ? s.elementArrayBuffer : s.arrayBuffer;
    if (recorded == buffer) return;
    recorded = buffer;
    gl::BindBuffer(target, buffer);
}

void GL_StateCache::forgetTexture(GLuint texture) {
    if (!texture) return;
    // GL may hand the freed name out again. If a unit still recorded it, binding the new texture
    // of that name would look unchanged and be skipped.
    for (GLuint& bound : state().boundTextures)
        if (bound == texture) bound = 0;
}

void GL_StateCache::forgetBuffer(GLuint buffer) {
    if (!buffer) return;
    GL_State& s = state();
    if (s.arrayBuffer == buffer) s.arrayBuffer = 0;
    if (s.elementArrayBuffer == buffer) s.elementArrayBuffer = 0;
}

void GL_StateCache::forgetProgram(GLuint program) {
    // Called before glDeleteProgram; with the program out of use, the deletion then takes effect
    // at once.
    if (program && state().program == program) {
        // GL keeps a deleted program in use until another is used.
        state().program = 0;
        gl::UseProgram(0);
    }
}

void GL_StateCache::restore(const GL_State& saved) {
    state() = saved;
    sync();
}

// The new record is compared with nothing: sync() sends it unconditionally, which is needed
// because a new context shares no state with the old record.
void GL_StateCache::reset() {
    state() = GL_State();
    sync();
}

void GL_StateCache::sync() {
    GL_State& s = state();
    for (auto& [cap, enabled] : s.capabilities) {
        if (!isRealCapability(cap)) continue;
        if (enabled)
            gl::Enable(cap);
        else
            gl::Disable(cap);
    }
    gl::CullFace(s.cullFace);
    gl::DepthMask(s.depthWritesEnabled ? GL_TRUE : GL_FALSE);
    gl::DepthFunc(s.depthFunc);
    gl::BlendFunc(s.blendSource, s.blendDestination);
    // A saved state may name objects deleted since it was saved. Using such a name would be an
    // error, so it is replaced by 0 in the record as well.
    if (s.program && !gl::IsProgram(s.program)) s.program = 0;
    gl::UseProgram(s.program);
    gl::BlendEquation(s.blendEquation);
    // The starting rectangle is only a marker; sending it would replace the viewport that the
    // context chose for its surface.
    if (s.viewport != kUnset) gl::Viewport(s.viewport.left, s.viewport.top, s.viewport.width(), s.viewport.height());
    if (s.scissor != kUnset) gl::Scissor(s.scissor.left, s.scissor.top, s.scissor.width(), s.scissor.height());
    // Binding each unit in turn moves GL's active unit and leaves the last one selected, so the
    // recorded unit is selected again after the loop.
    const GLenum active = s.activeTexture;
    for (int unit = 0; unit < GL_State::TEXTURE_UNITS; ++unit) {
        GLuint& bound = s.boundTextures[unit];
        if (bound && !gl::IsTexture(bound)) bound = 0;
        gl::ActiveTexture(GLenum(GL_TEXTURE0 + unit));
        gl::BindTexture(GL_TEXTURE_2D, bound);
    }
    if (active < GL_TEXTURE0 || active >= GLenum(GL_TEXTURE0 + GL_State::TEXTURE_UNITS)) s.activeTexture = GL_TEXTURE0;
    gl::ActiveTexture(s.activeTexture);
    if (s.arrayBuffer && !gl::IsBuffer(s.arrayBuffer)) s.arrayBuffer = 0;
    if (s.elementArrayBuffer && !gl::IsBuffer(s.elementArrayBuffer)) s.elementArrayBuffer = 0;
    gl::BindBuffer(GL_ARRAY_BUFFER, s.arrayBuffer);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.elementArrayBuffer);
    gl::FrontFace(s.frontFace);
    gl::ClearColor(s.clearColor[0], s.clearColor[1], s.clearColor[2], s.clearColor[3]);
}

// Returns a reference so that the code creating the screen framebuffer can store its id; until
// then it is 0.
GLuint& GL_StateCache::defaultFramebuffer() {
    static GLuint id = 0;
    return id;
}

GL_Shader_Platform*& GL_StateCache::currentProgramObject() {
    static GL_Shader_Platform* program = nullptr;
    return program;
}

}  // namespace gr::gles2
