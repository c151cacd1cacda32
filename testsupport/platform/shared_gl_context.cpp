#include "testsupport/platform/shared_gl_context.h"

#include <cstdlib>
#include <memory>

#include "platform/graphics/gl_context.h"

PlatGLContext* TsSharedGLContext(std::string* error) {
    static std::string sError;
    static std::unique_ptr<PlatGLContext> sContext = [] {
        // The same rasterizer on every machine, GPU or not, so read-back pixels compare exactly.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("EGL_PLATFORM", "surfaceless", 0);
        return PlatGLContext::CreateOffscreen(&sError);
    }();
    if (sContext) {
        sContext->MakeCurrent();
    } else if (error) {
        *error = sError;
    }
    return sContext.get();
}
