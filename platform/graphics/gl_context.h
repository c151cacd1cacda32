#pragma once

#include <memory>
#include <string>

#include <cstdint>

// An OpenGL 3.3 core context, current on the thread that made it, with its functions loaded. The
// off-screen one draws into framebuffers of its user's own and has no window; the windowed one
// draws into a desktop window of its own and shows each frame with SwapBuffers.
class PlatGLContext {
public:
    ~PlatGLContext();
    PlatGLContext(const PlatGLContext&) = delete;
    PlatGLContext& operator=(const PlatGLContext&) = delete;

    // Null, with the reason in `error`, when no display offers a 3.3 core context.
    static std::unique_ptr<PlatGLContext> CreateOffscreen(std::string* error);
    // A hidden window of the given client size; null, with the reason, when the desktop has no
    // window with a 3.3 core context to give.
    static std::unique_ptr<PlatGLContext> CreateWindowed(const char* title, int32_t width, int32_t height,
                                                         std::string* error);

    // True when a window can be shown to someone: an X or Wayland display, or a video driver named
    // for SDL. Without one a window would only be SDL's own off-screen stand-in.
    static bool ProcessHasDisplay();

    bool MakeCurrent();
    // Destroys the GL context, with every object in it, and makes a new one on the same display or
    // window, current. False, with the reason, when none can be made; the context is then unusable.
    bool Recreate(std::string* error);
    // Shows the frame drawn into the window; nothing for an off-screen context.
    void SwapBuffers();
    bool HasWindow() const { return mWindow != nullptr; }
    // Gives the window a client area of this size; nothing for an off-screen context.
    void ResizeWindow(int32_t width, int32_t height);
    // The window is made hidden; this puts it on the desktop. Nothing for an off-screen context.
    void ShowWindow();
    // The smallest client area the user can drag the window to.
    void SetMinimumWindowSize(int32_t width, int32_t height);
    // The GL_RENDERER and GL_VERSION texts, for the log.
    const std::string& GetRendererName() const { return mRendererName; }
    const std::string& GetVersionText() const { return mVersionText; }

private:
    PlatGLContext() = default;

    void* mDisplay = nullptr;
    void* mContext = nullptr;
    void* mSurface = nullptr;
    void* mConfig = nullptr;
    // SDL's window and context for a windowed one.
    void* mWindow = nullptr;
    void* mWindowContext = nullptr;
    std::string mRendererName;
    std::string mVersionText;
};
