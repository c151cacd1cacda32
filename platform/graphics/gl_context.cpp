/*
 * Makes OpenGL contexts in two ways, through EGL without a window or through SDL in a window
 * someone else owns, and takes them down again. A non-null mWindow selects the SDL path in the
 * methods that serve both kinds; otherwise the EGL handles are used. The off-screen contexts share
 * a count per EGL display, raised at creation and lowered in the destructor, which decides when
 * the display is terminated. A factory that fails part way returns null and leaves the cleanup to
 * that same destructor, so each handle is stored as soon as it exists.
 */
#include "platform/graphics/gl_context.h"

#include <SDL2/SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/window/window.h"

namespace {

// Writes the low 16 bits as four hex digits, highest first: 0x3001 gives 3, 0, 0, 1 at shifts 12,
// 8, 4 and 0. Leading zeros stay, and higher bits are dropped.
std::string Hex(EGLint value) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += kDigits[(static_cast<unsigned>(value) >> shift) & 0xF];
    }
    return text;
}

// Mesa's surfaceless platform needs neither a display server nor a device node; the default
// display is tried after it for drivers without that platform.
EGLDisplay OpenDisplay(bool* surfaceless) {
    *surfaceless = false;
    // Asked without a display, this looks at the client extensions, the ones that can be known
    // before a display is open.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor)) {
            *surfaceless = true;
            return display;
        }
    }
    // From here on `surfaceless` stays false, which makes CreateOffscreen find out whether a
    // pbuffer is needed.
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0;
    EGLint minor = 0;
    if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor)) {
        return display;
    }
    return EGL_NO_DISPLAY;
}

// Mesa unloads its driver when the last display on it is terminated and loads it again for the
// next context, which a device reset or a test making one context after another pays each time;
// and what the driver allocated for its lifetime is then only reachable through a module that is
// gone, so the leak checker reports it. Once loaded, the driver stays for the process's life.
void KeepGraphicsDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // The walk covers each module loaded at this moment, so it finds a driver only once a
            // context has brought it in. Returning 0 keeps the walk going.
            const char* name = info->dlpi_name;
            if (name && std::strstr(name, "_dri.so")) {
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

// EGL hands every caller of one platform the same display, and terminating it takes every
// context on it along: it is terminated when the last context made on it goes.
std::map<EGLDisplay, int>& DisplayUsers() {
    // Nothing locks this map, so off-screen contexts must be made and destroyed one at a time.
    static std::map<EGLDisplay, int> users;
    return users;
}

// glGetString gives null when it fails, and a std::string must not be built from null.
const char* GlText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Shared by CreateOffscreen and Recreate, so a context made again has the same version and profile
// as the first.
const EGLint kContextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};

} // namespace

// Also runs for a context whose creation failed half way, hence the check on each handle. The SDL
// window is left alone because it belongs to its owner, but it must still exist here.
PlatGLContext::~PlatGLContext() {
    if (mWindow) {
        if (mWindowContext) {
            SDL_GL_MakeCurrent(static_cast<SDL_Window*>(mWindow), nullptr);
            SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mWindowContext));
        }
        return;
    }
    EGLDisplay display = static_cast<EGLDisplay>(mDisplay);
    if (display == EGL_NO_DISPLAY) {
        return;
    }
    // A context that is still current is only marked for deletion, so it is released from this
    // thread first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (mContext) {
        eglDestroyContext(display, static_cast<EGLContext>(mContext));
    }
    if (mSurface) {
        eglDestroySurface(display, static_cast<EGLSurface>(mSurface));
    }
    auto& users = DisplayUsers();
    // With two contexts on one display the first to go takes the count from 2 to 1 and the display
    // stays; the second takes it to 0 and terminates it.
    if (--users[display] <= 0) {
        users.erase(display);
        eglTerminate(display);
    }
}

std::unique_ptr<PlatGLContext> PlatGLContext::CreateOffscreen(std::string* error) {
    // The message, with its EGL error, is built before `context` goes out of scope, so the
    // destructor's own EGL calls cannot replace the error reported.
    auto fail = [error](const std::string& why) {
        if (error) {
            *error = why;
        }
        return std::unique_ptr<PlatGLContext>();
    };
    bool surfaceless = false;
    EGLDisplay display = OpenDisplay(&surfaceless);
    if (display == EGL_NO_DISPLAY) {
        return fail("no EGL display could be opened (" + Hex(eglGetError()) + ")");
    }
    std::unique_ptr<PlatGLContext> context(new PlatGLContext());
    context->mDisplay = display;
    // Counted before anything below can fail, because the destructor takes one off for any context
    // that has a display.
    ++DisplayUsers()[display];
    // EGL starts each thread on OpenGL ES; without this the context below would be asked for from
    // the wrong API.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        return fail("the EGL display offers no desktop OpenGL (" + Hex(eglGetError()) + ")");
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // The call can succeed and match nothing, so the number of configurations is checked too.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1) {
        return fail("no EGL configuration draws with OpenGL (" + Hex(eglGetError()) + ")");
    }
    context->mConfig = config;
    EGLContext egl = eglCreateContext(display, config, EGL_NO_CONTEXT, kContextAttributes);
    if (egl == EGL_NO_CONTEXT) {
        return fail("no OpenGL 3.3 core context could be made (" + Hex(eglGetError()) + ")");
    }
    context->mContext = egl;
    // Without the surfaceless platform a context needs some surface to be current on.
    if (!surfaceless && !epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context")) {
        // One pixel is enough: the surface only lets the context become current, and drawing goes
        // to the user's framebuffers.
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
        if (surface == EGL_NO_SURFACE) {
            return fail("no EGL pbuffer could be made (" + Hex(eglGetError()) + ")");
        }
        context->mSurface = surface;
    }
    if (!context->MakeCurrent()) {
        return fail("the OpenGL context could not be made current (" + Hex(eglGetError()) + ")");
    }
    // The version is major times ten plus minor, so 3.3 is 33. It is read from the current
    // context, which is why MakeCurrent comes first.
    if (epoxy_gl_version() < 33) {
        return fail(std::string("the OpenGL context is older than 3.3: ") + GlText(GL_VERSION));
    }
    KeepGraphicsDriversLoaded();
    context->mRendererName = GlText(GL_RENDERER);
    context->mVersionText = GlText(GL_VERSION);
    return context;
}

std::unique_ptr<PlatGLContext> PlatGLContext::CreateInWindow(const PlatWindow& window, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) {
            *error = why;
        }
        return std::unique_ptr<PlatGLContext>();
    };
    auto* native = static_cast<SDL_Window*>(window.GetNativeWindow());
    if (!native) {
        return fail("the window is not on a desktop");
    }
    std::unique_ptr<PlatGLContext> context(new PlatGLContext());
    // Set before the context is made, so that a failure below still sends the destructor down the
    // window path.
    context->mWindow = native;
    // SDL makes the new context current itself, so no MakeCurrent follows.
    SDL_GLContext gl = SDL_GL_CreateContext(native);
    if (!gl) {
        return fail(std::string("the window has no OpenGL 3.3 core context: ") + SDL_GetError());
    }
    context->mWindowContext = gl;
    if (epoxy_gl_version() < 33) {
        return fail(std::string("the window's OpenGL context is older than 3.3: ") + GlText(GL_VERSION));
    }
    KeepGraphicsDriversLoaded();
    context->mRendererName = GlText(GL_RENDERER);
    context->mVersionText = GlText(GL_VERSION);
    return context;
}

// One of the three variables is enough; one that is set but empty counts as unset.
bool PlatGLContext::ProcessHasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

void PlatGLContext::SwapBuffers() {
    if (mWindow) {
        SDL_GL_SwapWindow(static_cast<SDL_Window*>(mWindow));
    }
}

// SDL reports success as 0 and EGL as EGL_TRUE; both become true here. Without a pbuffer the
// context is made current on no surface.
bool PlatGLContext::MakeCurrent() {
    if (mWindow) {
        return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(mWindow),
                                  static_cast<SDL_GLContext>(mWindowContext)) == 0;
    }
    EGLSurface surface = mSurface ? static_cast<EGLSurface>(mSurface) : EGL_NO_SURFACE;
    return eglMakeCurrent(static_cast<EGLDisplay>(mDisplay), surface, surface,
                          static_cast<EGLContext>(mContext)) == EGL_TRUE;
}

// Keeps the display, configuration, pbuffer or window and replaces only the context, so the
// display's user count does not change. Whoever calls it must create all GL objects anew.
bool PlatGLContext::Recreate(std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (mWindow) {
        auto* window = static_cast<SDL_Window*>(mWindow);
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mWindowContext));
        mWindowContext = SDL_GL_CreateContext(window);
        if (!mWindowContext) {
            return fail(std::string("the window has no OpenGL 3.3 core context: ") + SDL_GetError());
        }
        return true;
    }
    auto display = static_cast<EGLDisplay>(mDisplay);
    // After a failed attempt off screen mContext is null, so another call ends here.
    if (display == EGL_NO_DISPLAY || !mContext) {
        return fail("there is no context to make again");
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(mContext));
    mContext = eglCreateContext(display, static_cast<EGLConfig>(mConfig), EGL_NO_CONTEXT, kContextAttributes);
    if (mContext == EGL_NO_CONTEXT) {
        mContext = nullptr;
        return fail("no OpenGL 3.3 core context could be made (" + Hex(eglGetError()) + ")");
    }
    if (!MakeCurrent()) {
        return fail("the OpenGL context could not be made current (" + Hex(eglGetError()) + ")");
    }
    return true;
}

void PlatGLContext::ResizeWindow(int32_t width, int32_t height) {
    if (mWindow) {
        SDL_SetWindowSize(static_cast<SDL_Window*>(mWindow), width, height);
    }
}

// Counts pixels, which can be more than the window's own units on a high-density screen. Both
// outputs are left untouched when the answer is false.
bool PlatGLContext::GetDrawableSize(int32_t& width, int32_t& height) const {
    if (!mWindow) {
        return false;
    }
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(mWindow), &width, &height);
    return true;
}

void PlatGLContext::SetMinimumWindowSize(int32_t width, int32_t height) {
    if (mWindow) {
        SDL_SetWindowMinimumSize(static_cast<SDL_Window*>(mWindow), width, height);
    }
}
