#pragma once

#include <GLES2/gl2.h>

#include "engine/gr/gles2/GL_State.h"

namespace gr::gles2 {

class GL_Shader_Platform;

// The process-wide GL values of the back end: the current state (what has
// been sent to GL), the default framebuffer id and the current program
// object. Every state call of the back end goes through here and reaches GL
// only when the value differs from the recorded one (or is forced). The
// cache is never read back from GL.
//
// After restore() or reset(), and when a new context is made (reset()),
// the whole recorded state is sent to GL again (sync()), so the cache and GL
// agree and later calls may rely on the cache. Rendering thread only.
class GL_StateCache {
public:
    static GL_State& current();

    // glEnable / glDisable only when the recorded value differs.
    static void setCapability(GLenum capability, bool enabled);
    static void setCullFace(GLenum face, bool force = false);
    static void setDepthMask(bool enabled, bool force = false);
    static void setDepthFunc(GLenum func, bool force = false);
    static void setBlendFunc(GLenum source, GLenum destination, bool force = false);
    static void useProgram(GLuint program, bool force = false);
    static void setBlendEquation(GLenum mode, bool force = false);
    static void setFrontFace(GLenum mode);
    static void setClearColor(float r, float g, float b, float a);
    // The rectangle is recorded as (x, y, x + width, y + height); returns
    // whether glViewport was called.
    static bool setViewport(int x, int y, int width, int height);
    // Negative sizes count as 0; returns whether glScissor was called.
    static bool setScissor(int x, int y, int width, int height);

    // Texture units 0..7; another unit throws gr::GraphicsException (the
    // cache has eight bindings).
    static void setActiveTexture(int unit);
    // Makes the unit active and binds the 2D texture to it.
    static void bindTexture(int unit, GLuint texture);
    // Binds on the active unit.
    static void bindTexture(GLuint texture);
    static GLuint boundTexture(int unit);
    static int activeUnit();
    // GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER.
    static void bindBuffer(GLenum target, GLuint buffer);

    // A GL object is gone: bindings and the program that name it are
    // recorded as 0 (GL drops them itself when the object is deleted).
    static void forgetTexture(GLuint texture);
    static void forgetBuffer(GLuint buffer);
    static void forgetProgram(GLuint program);

    // Named states.
    static GL_State save() { return current(); }
    // The saved state becomes current and is sent to GL whole.
    static void restore(const GL_State& state);
    // A default state becomes current and is sent to GL whole (also the way
    // a new context starts).
    static void reset();
    // Sends every recorded value to GL: the real capabilities, the pass
    // values, the viewport and scissor (unless never set), the texture
    // bindings of all units, the buffers, the front face and the clear
    // colour. Names of objects that no longer exist are recorded as 0.
    static void sync();

    // Written by the GL view (or the headless host) when it makes the screen framebuffer.
    static GLuint& defaultFramebuffer();
    // Set while a pass is begun; the primitive draw takes its attribute locations from it.
    static GL_Shader_Platform*& currentProgramObject();
};

}  // namespace gr::gles2
