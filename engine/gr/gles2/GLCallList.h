#pragma once

// Every OpenGL ES 2 entry point the back end calls: X(name, return type,
// (parameters), (arguments)). gl.h turns the list into counted wrappers.
#define TESSEL_GL_CALLS(X)                                                                                   \
    X(ActiveTexture, void, (GLenum texture), (texture))                                                     \
    X(AttachShader, void, (GLuint program, GLuint shader), (program, shader))                               \
    X(BindBuffer, void, (GLenum target, GLuint buffer), (target, buffer))                                   \
    X(BindFramebuffer, void, (GLenum target, GLuint framebuffer), (target, framebuffer))                    \
    X(BindRenderbuffer, void, (GLenum target, GLuint renderbuffer), (target, renderbuffer))                 \
    X(BindTexture, void, (GLenum target, GLuint texture), (target, texture))                                \
    X(BlendEquation, void, (GLenum mode), (mode))                                                           \
    X(BlendFunc, void, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                                \
    X(BufferData, void, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),                   \
      (target, size, data, usage))                                                                          \
    X(BufferSubData, void, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),             \
      (target, offset, size, data))                                                                         \
    X(CheckFramebufferStatus, GLenum, (GLenum target), (target))                                            \
    X(Clear, void, (GLbitfield mask), (mask))                                                               \
    X(ClearColor, void, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                         \
    X(CompileShader, void, (GLuint shader), (shader))                                                       \
    X(CompressedTexImage2D, void,                                                                           \
      (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border,      \
       GLsizei imageSize, const void* data),                                                                \
      (target, level, internalformat, width, height, border, imageSize, data))                              \
    X(CopyTexImage2D, void,                                                                                 \
      (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height,  \
       GLint border),                                                                                       \
      (target, level, internalformat, x, y, width, height, border))                                         \
    X(CreateProgram, GLuint, (), ())                                                                        \
    X(CreateShader, GLuint, (GLenum type), (type))                                                          \
    X(CullFace, void, (GLenum mode), (mode))                                                                \
    X(DeleteBuffers, void, (GLsizei n, const GLuint* buffers), (n, buffers))                                \
    X(DeleteFramebuffers, void, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))                 \
    X(DeleteProgram, void, (GLuint program), (program))                                                     \
    X(DeleteRenderbuffers, void, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))              \
    X(DeleteShader, void, (GLuint shader), (shader))                                                        \
    X(DeleteTextures, void, (GLsizei n, const GLuint* textures), (n, textures))                             \
    X(DepthFunc, void, (GLenum func), (func))                                                               \
    X(DepthMask, void, (GLboolean flag), (flag))                                                            \
    X(DetachShader, void, (GLuint program, GLuint shader), (program, shader))                               \
    X(Disable, void, (GLenum cap), (cap))                                                                   \
    X(DisableVertexAttribArray, void, (GLuint index), (index))                                              \
    X(DrawArrays, void, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                    \
    X(DrawElements, void, (GLenum mode, GLsizei count, GLenum type, const void* indices),                   \
      (mode, count, type, indices))                                                                         \
    X(Enable, void, (GLenum cap), (cap))                                                                    \
    X(EnableVertexAttribArray, void, (GLuint index), (index))                                               \
    X(Finish, void, (), ())                                                                                 \
    X(Flush, void, (), ())                                                                                  \
    X(FramebufferRenderbuffer, void,                                                                        \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),                   \
      (target, attachment, renderbuffertarget, renderbuffer))                                               \
    X(FramebufferTexture2D, void,                                                                           \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),                    \
      (target, attachment, textarget, texture, level))                                                      \
    X(FrontFace, void, (GLenum mode), (mode))                                                               \
    X(GenBuffers, void, (GLsizei n, GLuint* buffers), (n, buffers))                                         \
    X(GenFramebuffers, void, (GLsizei n, GLuint* framebuffers), (n, framebuffers))                          \
    X(GenRenderbuffers, void, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers))                       \
    X(GenTextures, void, (GLsizei n, GLuint* textures), (n, textures))                                      \
    X(GetActiveUniform, void,                                                                               \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type,           \
       GLchar* name),                                                                                       \
      (program, index, bufSize, length, size, type, name))                                                  \
    X(GetAttribLocation, GLint, (GLuint program, const GLchar* name), (program, name))                      \
    X(GetError, GLenum, (), ())                                                                             \
    X(GetIntegerv, void, (GLenum pname, GLint* data), (pname, data))                                        \
    X(GetProgramInfoLog, void, (GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog),         \
      (program, bufSize, length, infoLog))                                                                  \
    X(GetProgramiv, void, (GLuint program, GLenum pname, GLint* params), (program, pname, params))          \
    X(GetRenderbufferParameteriv, void, (GLenum target, GLenum pname, GLint* params),                       \
      (target, pname, params))                                                                              \
    X(GetShaderInfoLog, void, (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog),           \
      (shader, bufSize, length, infoLog))                                                                   \
    X(GetShaderiv, void, (GLuint shader, GLenum pname, GLint* params), (shader, pname, params))             \
    X(GetString, const GLubyte*, (GLenum name), (name))                                                     \
    X(GetUniformLocation, GLint, (GLuint program, const GLchar* name), (program, name))                     \
    X(IsBuffer, GLboolean, (GLuint buffer), (buffer))                                                       \
    X(IsProgram, GLboolean, (GLuint program), (program))                                                    \
    X(IsTexture, GLboolean, (GLuint texture), (texture))                                                    \
    X(LinkProgram, void, (GLuint program), (program))                                                       \
    X(PixelStorei, void, (GLenum pname, GLint param), (pname, param))                                       \
    X(ReadPixels, void,                                                                                     \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),          \
      (x, y, width, height, format, type, pixels))                                                          \
    X(RenderbufferStorage, void, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),     \
      (target, internalformat, width, height))                                                              \
    X(Scissor, void, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))              \
    X(ShaderSource, void, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length), \
      (shader, count, string, length))                                                                      \
    X(TexImage2D, void,                                                                                     \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,       \
       GLenum format, GLenum type, const void* pixels),                                                     \
      (target, level, internalformat, width, height, border, format, type, pixels))                         \
    X(TexParameteri, void, (GLenum target, GLenum pname, GLint param), (target, pname, param))              \
    X(TexSubImage2D, void,                                                                                  \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,             \
       GLenum format, GLenum type, const void* pixels),                                                     \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                               \
    X(Uniform1f, void, (GLint location, GLfloat v0), (location, v0))                                        \
    X(Uniform1i, void, (GLint location, GLint v0), (location, v0))                                          \
    X(Uniform4f, void, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3),                    \
      (location, v0, v1, v2, v3))                                                                           \
    X(UniformMatrix4fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),   \
      (location, count, transpose, value))                                                                  \
    X(UseProgram, void, (GLuint program), (program))                                                        \
    X(ValidateProgram, void, (GLuint program), (program))                                                   \
    X(VertexAttrib4f, void, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (index, x, y, z, w))  \
    X(VertexAttribPointer, void,                                                                            \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),   \
      (index, size, type, normalized, stride, pointer))                                                     \
    X(Viewport, void, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
