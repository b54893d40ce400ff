/*
 * Compiles GLSL sources, links them into a program and uploads uniform values to it. The static
 * compile functions return shader ids; link() builds the program from two of them and reads its
 * attribute and uniform tables, while setVertexShader() and setFragmentShader() hand the ids over
 * for later deletion. The setters then look a location up, compare the value with the one last
 * sent and call GL only on a change. They write to whichever program GL has in use, so this
 * program must be made current through GL_StateCache before they are called.
 */
#include "engine/gr/gles2/GL_Shader_Platform.h"

#include <algorithm>
#include <cstring>

#include "engine/gr/GraphicsException.h"
#include "engine/gr/gles2/GL_State.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "engine/gr/gles2/gl.h"

namespace gr::gles2 {

namespace {

// The info log of a shader or program object, through its two GL queries.
template <class GetIv, class GetLog>
std::string infoLog(GLuint object, GetIv getIv, GetLog getLog) {
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return std::string();
    // GL's reported length counts the closing NUL but the written count does not: a 20-character
    // log gives length 21 and written 20, so the string is cut back to 20. The clamp keeps the
    // resize inside the buffer whatever the driver reports.
    std::string log(size_t(length), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, log.data());
    log.resize(size_t(std::clamp<GLsizei>(written, 0, length)));
    return log;
}

std::string shaderLog(GLuint shader) {
    return infoLog(shader, gl::GetShaderiv, gl::GetShaderInfoLog);
}

std::string programLog(GLuint program) {
    return infoLog(program, gl::GetProgramiv, gl::GetProgramInfoLog);
}

}  // namespace

GL_Shader_Platform::GL_Shader_Platform() {
    std::fill(std::begin(m_attributes), std::end(m_attributes), -1);
}

GL_Shader_Platform::~GL_Shader_Platform() {
    // The current program object is a plain pointer that owns nothing, so it must be cleared here
    // or the next draw would read attribute locations from a destroyed object.
    if (GL_StateCache::currentProgramObject() == this) GL_StateCache::currentProgramObject() = nullptr;
    deleteObjects();
}

// Every id is set to 0 once deleted, so a second call does nothing. Shaders go before the program
// because detaching needs a program that still exists.
void GL_Shader_Platform::deleteObjects() {
    if (m_vertexShader) {
        // GL only marks an attached shader for deletion; detaching it first lets the delete take
        // effect at once.
        if (m_program) gl::DetachShader(m_program, m_vertexShader);
        gl::DeleteShader(m_vertexShader);
        m_vertexShader = 0;
    }
    if (m_fragmentShader) {
        if (m_program) gl::DetachShader(m_program, m_fragmentShader);
        gl::DeleteShader(m_fragmentShader);
        m_fragmentShader = 0;
    }
    if (m_program) {
        // Must come before the delete: a program in use would only be marked for deletion, and the
        // cache would go on recording its id.
        GL_StateCache::forgetProgram(m_program);
        gl::DeleteProgram(m_program);
        m_program = 0;
    }
}

GLuint GL_Shader_Platform::compile(GLenum type, const std::vector<char>& source, const std::string& fileName) {
    const GLuint shader = gl::CreateShader(type);
    const GLchar* text = source.data();
    // The closing NUL is left out of the count, so a vector of 11 bytes is passed as 10
    // characters. An empty vector gives 0 instead of wrapping below zero.
    const GLint length = source.empty() ? 0 : GLint(source.size() - 1);
    gl::ShaderSource(shader, 1, &text, &length);
    gl::CompileShader(shader);
    GLint status = GL_FALSE;
    gl::GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return shader;
    // The log belongs to the shader object and has to be read before that object is deleted.
    const std::string log = shaderLog(shader);
    gl::DeleteShader(shader);
    const char* pattern = type == GL_VERTEX_SHADER ? "Failed to compile vertex shader: {0}\n\n{1}"
                                                   : "Failed to compile fragment shader: {0}\n\n{1}";
    throw GraphicsException(lang::Format(pattern, fileName, log));
}

GLuint GL_Shader_Platform::compileVertexShader(const std::vector<char>& source, const std::string& fileName) {
    return compile(GL_VERTEX_SHADER, source, fileName);
}

GLuint GL_Shader_Platform::compileFragmentShader(const std::vector<char>& source, const std::string& fileName) {
    return compile(GL_FRAGMENT_SHADER, source, fileName);
}

void GL_Shader_Platform::setVertexShader(GLuint id) {
    // Setting the id already held must not delete it, hence the comparison. Passing 0 deletes the
    // held shader and leaves none.
    if (m_vertexShader && m_vertexShader != id) {
        if (m_program) gl::DetachShader(m_program, m_vertexShader);
        gl::DeleteShader(m_vertexShader);
    }
    m_vertexShader = id;
}

void GL_Shader_Platform::setFragmentShader(GLuint id) {
    if (m_fragmentShader && m_fragmentShader != id) {
        if (m_program) gl::DetachShader(m_program, m_fragmentShader);
        gl::DeleteShader(m_fragmentShader);
    }
    m_fragmentShader = id;
}

// The new program is built in a local and replaces m_program only after a successful link, so a
// failed link leaves the old program, its tables and its cached values as they were. The two
// shader ids are not stored here.
void GL_Shader_Platform::link(GLuint vertexShader, GLuint fragmentShader) {
    const GLuint program = gl::CreateProgram();
    gl::AttachShader(program, fragmentShader);
    gl::AttachShader(program, vertexShader);
    gl::LinkProgram(program);
    GLint status = GL_FALSE;
    gl::GetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        const std::string log = programLog(program);
        gl::DeleteProgram(program);
        throw GraphicsException(lang::Format("Failed to link shader!\n\n{0}", log));
    }
    gl::ValidateProgram(program);
    GLint validated = GL_FALSE;
    gl::GetProgramiv(program, GL_VALIDATE_STATUS, &validated);

    if (m_program) {
        GL_StateCache::forgetProgram(m_program);
        gl::DeleteProgram(m_program);
    }
    m_program = program;
    // A fresh program starts with its own uniform values and may give the same location to another
    // uniform. A value kept from the old program could match the next one set and wrongly suppress
    // its upload.
    m_floats.clear();
    m_vectors.clear();
    m_matrices.clear();
    m_samplers.clear();

    for (int a = 0; a < VertexFormat::ATTRIBUTE_COUNT; ++a)
        m_attributes[a] = gl::GetAttribLocation(program, VertexFormat::getAttributeName(a));

    m_uniforms.clear();
    GLint count = 0, maxLength = 0;
    gl::GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    gl::GetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    // The buffer holds the longest active name whole, so every uniform is
    // found under its full name.
    std::vector<GLchar> name(size_t(std::max<GLint>(maxLength, 1) + 1), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        std::fill(name.begin(), name.end(), '\0');
        gl::GetActiveUniform(program, GLuint(i), GLsizei(name.size()), &length, &size, &type, name.data());
        std::string text = length > 0 ? std::string(name.data(), size_t(std::min<GLsizei>(length, GLsizei(name.size()))))
                                      : std::string(name.data());
        // GL reports an array as "name[0]"; the part from the bracket on is dropped, so a uniform
        // "bones[0]" is listed and looked up as "bones". The location is that of its first
        // element.
        const size_t bracket = text.find('[');
        if (bracket != std::string::npos) text.resize(bracket);
        const GLint location = gl::GetUniformLocation(program, text.c_str());
        m_uniforms.emplace_back(location, std::move(text));
    }
}

// Compares whole names in a linear search, so a name with an index such as "bones[0]" is not
// found. A null name gives -1, which the setters ignore.
GLint GL_Shader_Platform::getUniformLocation(const char* name) const {
    if (!name) return -1;
    for (const auto& [location, uniform] : m_uniforms)
        if (uniform == name) return location;
    return -1;
}

void GL_Shader_Platform::setFloat(GLint location, float value) {
    if (location == -1) return;
    // A location missing from the map has not been set since the last link, so its first value is
    // sent even when it is zero.
    auto it = m_floats.find(location);
    if (it != m_floats.end() && it->second == value) return;
    m_floats[location] = value;
    gl::Uniform1f(location, value);
}

void GL_Shader_Platform::setVector(GLint location, const math::float4& value) {
    if (location == -1) return;
    auto it = m_vectors.find(location);
    if (it != m_vectors.end() && it->second == value) return;
    m_vectors[location] = value;
    gl::Uniform4f(location, value.x, value.y, value.z, value.w);
}

void GL_Shader_Platform::setMatrix(GLint location, const math::float4x4& value) {
    if (location == -1) return;
    auto it = m_matrices.find(location);
    // The comparison uses the matrix as the caller passed it; only a changed matrix pays for the
    // transpose.
    if (it != m_matrices.end() && it->second == value) return;
    m_matrices[location] = value;
    const math::float4x4 transposed = value.transpose();
    gl::UniformMatrix4fv(location, 1, GL_FALSE, transposed.m);
}

void GL_Shader_Platform::setMatrixArray(const char* name, const math::float4x4* matrices, int count) {
    const GLint location = getUniformLocation(name);
    if (location == -1 || count <= 0 || !matrices) return;
    // GL ES cannot transpose on upload: each matrix is turned as setMatrix does.
    m_transposed.resize(size_t(count));
    for (int i = 0; i < count; ++i) m_transposed[size_t(i)] = matrices[i].transpose();
    // The vector's elements lie one after another, so the pointer to the first matrix serves as
    // the start of all count matrices.
    gl::UniformMatrix4fv(location, count, GL_FALSE, m_transposed[0].m);
}

void GL_Shader_Platform::setTexture(GLint location, BaseTexture* texture, int unit) {
    if (location == -1) return;
    // The binding comes before the sampler check because the texture may change while the unit
    // stays the same. It also leaves this unit active, and a unit outside the cache's range throws
    // here before the sampler is recorded.
    GL_StateCache::bindTexture(unit, texture ? GLuint(texture->getDeviceHandle()) : 0);
    auto it = m_samplers.find(location);
    if (it != m_samplers.end() && it->second == unit) return;
    m_samplers[location] = unit;
    gl::Uniform1i(location, unit);
}

}  // namespace gr::gles2
