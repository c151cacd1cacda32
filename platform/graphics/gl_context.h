#pragma once

#include <memory>
#include <string>

#include <cstdint>

class PlatWindow;

// An OpenGL 3.3 core context, current on the thread that made it, with its functions loaded. The
// off-screen one draws into framebuffers of its user's own and has no window; the windowed one
// draws into a desktop window, which its owner keeps open while the context lives, and shows each
// frame with SwapBuffers.
class PlatGLContext {
public:
    ~PlatGLContext();
    PlatGLContext(const PlatGLContext&) = delete;
    PlatGLContext& operator=(const PlatGLContext&) = delete;

    // Null, with the reason in `error`, when no display offers a 3.3 core context.
    static std::unique_ptr<PlatGLContext> CreateOffscreen(std::string* error);
    // A context in a desktop window; null, with the reason, for a window nobody sees or one that
    // has no 3.3 core context to give.
    static std::unique_ptr<PlatGLContext> CreateInWindow(const PlatWindow& window, std::string* error);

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
    // The size in pixels of what the window shows; false for an off-screen context.
    bool GetDrawableSize(int32_t& width, int32_t& height) const;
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
    // SDL's window, not ours, and our context in it for a windowed one.
    void* mWindow = nullptr;
    void* mWindowContext = nullptr;
    std::string mRendererName;
    std::string mVersionText;
};
