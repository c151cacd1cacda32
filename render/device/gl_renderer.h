#pragma once

#include <cstdint>
#include <memory>

#include "render/device/gl_device.h"
#include "render/renderer/renderer.h"

class KvGLDrawDevice;
class PlatGLContext;

// The renderer on the OpenGL device: in a window of its own, or into an off-screen framebuffer
// that can be read back.
class KvGLRenderer : public KvRenderer {
public:
    // Device flag of Create: draw off-screen instead of into a window.
    static constexpr uint32_t kOffscreen = 1;

    // `context`, when given, is an off-screen context to draw in that the caller keeps.
    explicit KvGLRenderer(uint32_t width = 640, uint32_t height = 480, PlatGLContext* context = nullptr);
    ~KvGLRenderer() override;

    // Makes the context, the frame and the device, lists the surface formats and becomes the
    // device the surfaces ask. A failure part way releases what was made.
    bool Create(PlatWindow* window, uint32_t deviceFlags) override;
    void Destroy() override;
    // A device reset: the device textures are given back and the GL context is destroyed and made
    // again, with the frame and device parts; the surfaces keep their staging copies, and queueing
    // them again uploads from those. False, with the renderer destroyed, when no context comes back.
    bool ResetDevice();
    // GL tells nothing of free texture memory, so the streaming queue's budget is a setting, taken
    // when the device is made.
    static void SetTextureBudget(uint32_t bytes);
    static uint32_t GetTextureBudget();
    uint32_t GetWidth() const override { return mWidth; }
    uint32_t GetHeight() const override { return mHeight; }
    bool EndFrame(KvCamera* camera, bool present) override;
    bool Clear(uint32_t ignored) override;

    // The off-screen frame's pixel at (x, y), counted from the top left, as ARGB; 0 without one.
    uint32_t ReadPixel(uint32_t x, uint32_t y) const;
    bool IsCreated() const { return mDevice != nullptr; }
    KvGLDrawDevice* GetGLDrawDevice() const { return mDrawDevice.get(); }

protected:
    // The drawing device the parts are made on; a test may give a double.
    virtual std::unique_ptr<KvGLDrawDevice> MakeDrawDevice(uint32_t frameHeight);

private:
    bool MakeFrame();
    bool MakeDeviceParts();
    void ReleaseFrame();

    uint32_t mWidth;
    uint32_t mHeight;
    PlatGLContext* mBorrowedContext;
    std::unique_ptr<PlatGLContext> mOwnContext;
    PlatGLContext* mContext = nullptr;
    bool mOffscreen = false;
    uint32_t mFramebuffer = 0;
    uint32_t mColorBuffer = 0;
    uint32_t mDepthBuffer = 0;
    std::unique_ptr<KvGLDevice> mDevice;
    std::unique_ptr<KvGLDrawDevice> mDrawDevice;
};
