#pragma once

#include <GLES2/gl2.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/gr/BaseTexture.h"
#include "engine/gr/VertexFormat.h"
#include "engine/lang/Object.h"
#include "engine/math/float4.h"
#include "engine/math/float4x4.h"

namespace gr::gles2 {

// One linked GLSL program with its two shaders, its attribute locations (by
// the vertex-format attribute names "DT_POSITION" ...), its active uniforms
// and a cache of the values last uploaded per uniform location, so that an
// unchanged value costs no GL call (matrix arrays are not cached). Passes
// share it; the last one to let go deletes the GL objects.
class GL_Shader_Platform : public lang::Object {
public:
    GL_Shader_Platform();
    ~GL_Shader_Platform() override;
    GL_Shader_Platform(const GL_Shader_Platform&) = delete;
    GL_Shader_Platform& operator=(const GL_Shader_Platform&) = delete;

    // source ends in a NUL byte (passed to GL without it). A failure deletes
    // the shader object and throws gr::GraphicsException
    // "Failed to compile vertex shader: {0}\n\n{1}" (fragment: "...fragment
    // shader...") with the file name and the compiler's log.
    static GLuint compileVertexShader(const std::vector<char>& source, const std::string& fileName);
    static GLuint compileFragmentShader(const std::vector<char>& source, const std::string& fileName);

    // The program owns these from now on (a shader it held before is deleted).
    void setVertexShader(GLuint id);
    void setFragmentShader(GLuint id);
    GLuint getVertexShader() const { return m_vertexShader; }
    GLuint getFragmentShader() const { return m_fragmentShader; }
    GLuint getProgram() const { return m_program; }

    // Links the two shaders, reads the attribute locations and the uniforms
    // (whole names, an array under its base name). Throws
    // gr::GraphicsException "Failed to link shader!\n\n{0}" with the log.
    void link(GLuint vertexShader, GLuint fragmentShader);

    // -1 when the program has no such attribute.
    int getAttributeLocation(int attribute) const {
        return attribute >= 0 && attribute < VertexFormat::ATTRIBUTE_COUNT ? m_attributes[attribute] : -1;
    }
    // -1 when the program has no such uniform.
    GLint getUniformLocation(const char* name) const;
    const std::vector<std::pair<GLint, std::string>>& getUniforms() const { return m_uniforms; }

    // Uploads; a location of -1 does nothing.
    void setFloat(GLint location, float value);
    void setFloat(const char* name, float value) { setFloat(getUniformLocation(name), value); }
    void setVector(GLint location, const math::float4& value);
    void setVector(const char* name, const math::float4& value) { setVector(getUniformLocation(name), value); }
    // Sent transposed (rows of the engine's matrices become GL's columns).
    void setMatrix(GLint location, const math::float4x4& value);
    void setMatrix(const char* name, const math::float4x4& value) { setMatrix(getUniformLocation(name), value); }
    // Each matrix sent transposed, as setMatrix does; every time.
    void setMatrixArray(const char* name, const math::float4x4* matrices, int count);
    // Binds the texture to the unit (0..7) through the state cache and points
    // the sampler at the unit.
    void setTexture(GLint location, BaseTexture* texture, int unit);
    void setTexture(const char* name, BaseTexture* texture, int unit) {
        setTexture(getUniformLocation(name), texture, unit);
    }

private:
    static GLuint compile(GLenum type, const std::vector<char>& source, const std::string& fileName);
    void deleteObjects();

    int m_attributes[VertexFormat::ATTRIBUTE_COUNT];
    GLuint m_vertexShader = 0;
    GLuint m_fragmentShader = 0;
    GLuint m_program = 0;
    std::vector<std::pair<GLint, std::string>> m_uniforms;
    std::map<GLint, float> m_floats;
    std::map<GLint, math::float4> m_vectors;
    std::map<GLint, math::float4x4> m_matrices;
    std::map<GLint, int> m_samplers;
    std::vector<math::float4x4> m_transposed;  // kept, so a steady frame allocates nothing
};

}  // namespace gr::gles2
