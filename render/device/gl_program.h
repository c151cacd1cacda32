#pragma once

#include <epoxy/gl.h>

// The program of a vertex and a fragment shader, both compiled and linked; 0 when either does
// not compile or they do not link, which is logged under `owner` ("<owner>: a shader does not
// compile: <log>", "<owner>: the shaders do not link"). The shaders are not kept.
GLuint KvGLBuildProgram(const char* owner, const char* vertexSource, const char* fragmentSource);
