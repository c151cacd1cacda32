#include "testsupport/platform/shared_gl_context.h"

#include <cstdlib>
#include <memory>

#include <epoxy/gl.h>

#include "platform/graphics/gl_context.h"

#if defined(__SANITIZE_ADDRESS__)
#define TS_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TS_LEAK_CHECKED 1
#endif
#endif
#ifdef TS_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Mesa's software rasterizer keeps a few bytes from its first draw to the end of the process,
// which the leak checker reports as lost. One triangle drawn here while the checker looks away
// makes that first draw, so the tests' own draws are checked as strictly as all other code.
void DrawFirstTriangle() {
#ifdef TS_LEAK_CHECKED
    __lsan_disable();
#endif
    const char* const vertexSource = "#version 330 core\n"
                                     "layout(location = 0) in vec3 p;\n"
                                     "void main() { gl_Position = vec4(p, 1.0); }\n";
    const char* const fragmentSource = "#version 330 core\n"
                                       "out vec4 o;\n"
                                       "void main() { o = vec4(1.0); }\n";
    const GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vertex, 1, &vertexSource, nullptr);
    glCompileShader(vertex);
    const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fragment, 1, &fragmentSource, nullptr);
    glCompileShader(fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glUseProgram(program);
    GLuint framebuffer = 0;
    GLuint color = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    const float triangle[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &color);
    glDeleteFramebuffers(1, &framebuffer);
#ifdef TS_LEAK_CHECKED
    __lsan_enable();
#endif
}

} // namespace

PlatGLContext* TsSharedGLContext(std::string* error) {
    static std::string sError;
    static std::unique_ptr<PlatGLContext> sContext = [] {
        // The same rasterizer on every machine, GPU or not, so read-back pixels compare exactly.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("EGL_PLATFORM", "surfaceless", 0);
        std::unique_ptr<PlatGLContext> context = PlatGLContext::CreateOffscreen(&sError);
        if (context) {
            DrawFirstTriangle();
        }
        return context;
    }();
    if (sContext) {
        sContext->MakeCurrent();
    } else if (error) {
        *error = sError;
    }
    return sContext.get();
}
