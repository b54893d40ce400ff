#pragma once

#include <GLES2/gl2.h>

#include <map>
#include <string>

#include "engine/gr/Rect.h"

namespace gr::gles2 {

// The render-state record of the GL back end (a plain copyable value). Each
// effect pass owns one, filled from its render-state lines and applied when
// the pass begins; the process-wide current state (GL_StateCache) mirrors
// what has been sent to GL. The viewport, scissor, bindings, front face and
// clear colour mean something only in the current state.
class GL_State {
public:
    static constexpr int TEXTURE_UNITS = 8;

    GL_State();

    // One render-state line of an effect pass ("EnableBlending", "TRUE").
    // Keys and values are case-sensitive and compared whole. Throws
    // gr::GraphicsException "Unsupported key \"{0}\"" or
    // "Unsupported value \"{0}\""; the record is unchanged then.
    void setValue(const std::string& key, const std::string& value);

    // Applies culling, cull face, depth test, depth writes, depth function,
    // blending, blend factors, program and blend equation, in that order,
    // through the current state: each is sent only when it differs from
    // what the current state records, or (all but the three capabilities)
    // when force is set.
    void begin(bool force) const;

    bool cullingEnabled = true;
    GLenum cullFace = GL_BACK;
    bool depthTestEnabled = true;
    bool depthWritesEnabled = true;
    GLenum depthFunc = GL_LESS;
    bool blendingEnabled = false;
    GLenum blendEquation = GL_FUNC_ADD;
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = GL_ZERO;
    GLuint program = 0;
    // Keys looked up that are missing are added as false.
    std::map<GLenum, bool> capabilities;
    // Values no real call produces, so the first real call reaches GL.
    Rect viewport = Rect(-10000, -10000, 10000, 10000);
    Rect scissor = Rect(-10000, -10000, 10000, 10000);
    GLenum activeTexture = GL_TEXTURE0;
    GLuint boundTextures[TEXTURE_UNITS] = {};
    GLenum frontFace = GL_CCW;
    GLuint arrayBuffer = 0;
    GLuint elementArrayBuffer = 0;
    float clearColor[4] = {0, 0, 0, 0};
};

}  // namespace gr::gles2
