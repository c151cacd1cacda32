#pragma once

#include <memory>
#include <string>

// An OpenGL 3.3 core context, current on the thread that made it, with its functions loaded. The
// off-screen one draws into framebuffers of its user's own and has no window.
class PlatGLContext {
public:
    ~PlatGLContext();
    PlatGLContext(const PlatGLContext&) = delete;
    PlatGLContext& operator=(const PlatGLContext&) = delete;

    // Null, with the reason in `error`, when no display offers a 3.3 core context.
    static std::unique_ptr<PlatGLContext> CreateOffscreen(std::string* error);

    bool MakeCurrent();
    // The GL_RENDERER and GL_VERSION texts, for the log.
    const std::string& GetRendererName() const { return mRendererName; }
    const std::string& GetVersionText() const { return mVersionText; }

private:
    PlatGLContext() = default;

    void* mDisplay = nullptr;
    void* mContext = nullptr;
    void* mSurface = nullptr;
    std::string mRendererName;
    std::string mVersionText;
};
