/*
 * Compiles a vertex and a fragment shader and links them into a program, logging each failure
 * under the owner's name. A context must be current, and the caller owns the program it gets.
 */
#include "render/device/gl_program.h"

#include "foundation/diagnostics/log_stream.h"

namespace {

GLuint CompileShader(const char* owner, GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[1024] = {};
        glGetShaderInfoLog(shader, sizeof text - 1, nullptr, text);
        KvLog(owner, ": a shader does not compile: ", text);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

GLuint KvGLBuildProgram(const char* owner, const char* vertexSource, const char* fragmentSource) {
    // Both shaders are compiled before either result is tested, so one call logs the errors of
    // both.
    const GLuint vertex = CompileShader(owner, GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = CompileShader(owner, GL_FRAGMENT_SHADER, fragmentSource);
    GLuint program = 0;
    if (vertex && fragment) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            KvLog(owner, ": the shaders do not link");
            glDeleteProgram(program);
            program = 0;
        }
    }
    // A shader attached to a program lives until that program goes, and GL ignores the name 0, so
    // success and failure share these two calls.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}
