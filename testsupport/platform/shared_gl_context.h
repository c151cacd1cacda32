#pragma once

#include <string>

class PlatGLContext;

// The one off-screen OpenGL context of a test process, made on first use on Mesa's software
// rasterizer and kept current until the process ends: starting llvmpipe costs most of a second.
// Null, with the reason in `error`, when it cannot be made; the caller fails the test.
PlatGLContext* TsSharedGLContext(std::string* error);
