#pragma once

#include <cstdint>
#include <memory>

#include "render/device/display_query.h"
#include "render/device/gl_device.h"
#include "render/renderer/renderer.h"

class KvColorMesh;
class KvGLCrossFade;
class KvGLDrawDevice;
class KvRendererFlatDrawHost;
class PlatGLContext;
struct KvFont;
struct PlatEvent;

// One usable display mode of a display.
struct KvGLModeInfo {
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mFormat = kKvFormatUnknown;
    // 0x40 hardware, 0x20 software vertex processing.
    uint32_t mVertexProcessing = 0;
};

// One display the device may be made on, with its sorted usable modes.
struct KvGLAdapterInfo {
    static constexpr uint32_t kMaxModes = 150;

    std::string mDescription;
    uint32_t mOrdinal = 0;
    bool mHardwareTransform = false;
    uint8_t mCanRenderWindowed = 0;
    uint32_t mDefaultMode = 0;
    uint32_t mModeCount = 0;
    KvGLModeInfo mModes[kMaxModes];
};

// The renderer on the OpenGL device: in a window of its own, or into an off-screen frame that
// can be read back. It draws into a back buffer of the chosen colour and depth formats and
// presents it to the window (or to an off-screen front buffer).
class KvGLRenderer : public KvRenderer {
public:
    // Flags of Create.
    static constexpr uint32_t kFullScreen = 0x1;
    static constexpr uint32_t kOverdrawView = 0x10;
    // Draw off-screen instead of into a window.
    static constexpr uint32_t kOffscreen = 0x100;
    static constexpr uint32_t kMaxAdapters = 10;
    static constexpr uint32_t kHardwareVertexProcessing = 0x40;
    static constexpr uint32_t kSoftwareVertexProcessing = 0x20;
    static constexpr uint32_t kDeviceTextUnits = 90;
    static constexpr uint32_t kFrameRateTextUnits = 40;

    // `context`, when given, is an off-screen context to draw in that the caller keeps.
    explicit KvGLRenderer(uint32_t width = 640, uint32_t height = 480, PlatGLContext* context = nullptr);
    ~KvGLRenderer() override;

    // Lists the displays, makes the context, the frame and the device, lists the surface formats
    // and becomes the device the surfaces ask. A failure part way releases what was made.
    bool Create(PlatWindow* window, uint32_t deviceFlags) override;
    void Destroy() override;
    // The frame is made again in the chosen formats (the context too, when it is the renderer's
    // own); the device textures are given back and the surfaces upload again from their staging
    // copies. A failure is logged and retried once with D16 depth; a second failure is logged and
    // changes nothing else. False when the device is not back.
    bool Reset();
    // The old name of Reset.
    bool ResetDevice() { return Reset(); }
    // False, with the old size kept, when the device could not be reset in the new mode.
    bool SetMode(uint32_t width, uint32_t height, uint32_t colorBits, uint32_t depthBits, bool vsync);
    // GL tells nothing of free texture memory, so the streaming queue's budget is a setting, taken
    // when the device is made.
    static void SetTextureBudget(uint32_t bytes);
    static uint32_t GetTextureBudget();
    // What the window reports, handed on by the display: *handled is set false, since the game
    // goes on with every event. A window shown again while the renderer is inactive shows the
    // last frame again; once the window has a new client size the back buffer takes it, through
    // a reset between the two hooks. True.
    bool HandleWindowMessage(bool* handled, int32_t* result, const PlatEvent& event) override;
    // Sized in our own shader.
    bool SupportsPointSprites() const override { return true; }
    uint32_t GetColorDepthCode() const override { return mDrawDevice ? mColorClass : 0; }
    // In a window what the last present showed is the back buffer, which nothing touches before
    // the next frame's clear; off-screen it is the front buffer the present copied to.
    bool CopyFrame(bool presented, bool sixteenBit, KvFramePixels& frame, std::string* error) const override;
    bool DrawCrossFade(const KvCrossFadeQuad& quad) override;
    // The flags Create was given; the bits it does not read are kept as they came.
    uint32_t GetCreateFlags() const { return mCreateFlags; }
    // The displays Create lists; the caller keeps it. Null gives SDL's, or the off-screen one.
    void SetDisplayQuery(IKvDisplayQuery* query) { mInjectedQuery = query; }

    uint32_t GetWidth() const override { return mBackBufferWidth; }
    uint32_t GetHeight() const override { return mBackBufferHeight; }
    uint32_t GetColorBits() const { return FormatColorBits(mBackBufferFormat); }
    // The 24-bit formats count as 32 here.
    uint32_t GetDepthBits() const;
    static uint32_t FormatColorBits(uint32_t format);
    static uint32_t FormatDepthBits(uint32_t format);
    uint32_t GetBackBufferFormat() const { return mBackBufferFormat; }
    uint32_t GetDepthFormat() const { return mDepthFormat; }
    bool IsVSync() const { return mVSync; }
    bool SetSuspended(bool suspended);
    bool IsSuspended() const { return mSuspended != 0; }
    bool IsWindowed() const { return mWindowed != 0; }
    bool IsActive() const { return mActive != 0; }
    uint32_t GetColorClass() const { return mColorClass; }
    bool IsOverdrawViewOn() const { return mOverdrawView != 0; }
    void GetModes(const KvGLModeInfo** modes, uint32_t* count) const;
    uint32_t GetAdapterCount() const { return mAdapterCount; }
    const KvGLAdapterInfo& GetAdapter(uint32_t index) const { return mAdapters[index % kMaxAdapters]; }
    uint32_t GetCurrentAdapter() const { return mCurrentAdapter; }
    bool CheckDepthFormat(uint32_t adapterFormat, uint32_t bits) const;
    const char16_t* GetDeviceText() const { return mDeviceText; }
    const char16_t* GetFrameRateText() const { return mFrameRateText; }

    void SetGamma(float gamma) override;
    float GetGamma() const { return mGamma; }
    bool SupportsGamma() const;
    // The ramp the last SetGamma sent, the same for red, green and blue.
    const uint16_t* GetGammaRamp() const { return mGammaRamp; }
    void SetAmbient(const KvColor* color);

    bool BeginFrame() override;
    bool EndFrame(KvCamera* camera, bool presentViewportOnly) override;
    bool Clear(uint32_t ignored) override;
    bool ClearDepth(uint32_t ignored);

    // The text at pixel (x, y) through the font manager, in the renderer's "default" font.
    void DrawTextW(float x, float y, const KvColor* color, const char16_t* text);
    void DrawText(float x, float y, const KvColor* color, const char* text);
    void UpdateFrameRate();
    void DrawDangerSign(KvCamera* camera);
    // Counts in the stencil buffer how often each pixel is drawn from here on.
    void BeginOverdrawCount();
    // Paints every pixel by the band of the highest set bit of its count.
    void DrawOverdrawView(KvCamera* camera);
    void DrawStatistics();
    void ResetFrameStatistics();

    // The back buffer's pixel at (x, y), counted from the top left, as ARGB; 0 without one.
    uint32_t ReadPixel(uint32_t x, uint32_t y) const;
    // The same of what the last present showed; off-screen only.
    uint32_t ReadPresentedPixel(uint32_t x, uint32_t y) const;
    bool IsCreated() const { return mDevice != nullptr; }
    KvGLDrawDevice* GetGLDrawDevice() const { return mDrawDevice.get(); }

    float mFrameRate = 0.0f;
    float mLastRateTime = 0.0f;
    float mRateElapsed = 0.0f;
    float mBlinkPhase = 0.0f;
    uint8_t mDangerFlag = 0;
    // Called around the reset that follows a resize of the window, when set.
    using ResetHook = void (*)();
    ResetHook mBeforeResetHook = nullptr;
    ResetHook mAfterResetHook = nullptr;
    uint8_t mAutoDepthDefault = 1;
    uint32_t mDefaultDepthFormat = kKvFormatD16;

protected:
    // The drawing device the parts are made on; a test may give a double.
    virtual std::unique_ptr<KvGLDrawDevice> MakeDrawDevice(uint32_t frameHeight);
    // The back buffer in the current formats; false when the framebuffer cannot be made so.
    virtual bool MakeFrame();

private:
    bool EnumerateAdapters();
    bool InitDevice();
    bool MakeDeviceParts();
    void BindDevice();
    void ReleaseFrame();
    bool ResetOnce();
    // After a refused reset: the frame of the old mode is made again if it went.
    void RecoverFromFailedReset();
    void Present(KvCamera* camera, bool viewportOnly);
    void SetColorClassFromFormat();
    IKvDisplayQuery* Query() const;
    void BuildFlatQuad(KvColorMesh& mesh, const float positions[4][3]);

    uint32_t mWidth;
    uint32_t mHeight;
    PlatGLContext* mBorrowedContext;
    std::unique_ptr<PlatGLContext> mOwnContext;
    std::unique_ptr<KvGLCrossFade> mCrossFade;
    PlatGLContext* mContext = nullptr;
    bool mOffscreen = false;
    IKvDisplayQuery* mInjectedQuery = nullptr;
    std::unique_ptr<IKvDisplayQuery> mOwnQuery;
    uint32_t mCreateFlags = 0;
    uint8_t mSuspended = 0;
    uint8_t mActive = 0;
    uint8_t mWindowed = 1;
    uint32_t mAdapterCount = 0;
    std::unique_ptr<KvGLAdapterInfo[]> mAdapters;
    uint32_t mCurrentAdapter = 0;
    KvDisplayModeDesc mDesktopMode;
    uint32_t mColorClass = 1;
    uint32_t mBackBufferWidth = 0;
    uint32_t mBackBufferHeight = 0;
    uint32_t mBackBufferFormat = kKvFormatUnknown;
    uint32_t mDepthFormat = kKvFormatD16;
    bool mVSync = false;
    uint8_t mOverdrawView = 0;
    float mGamma = 0.5f;
    uint16_t mGammaRamp[256] = {};
    char16_t mFrameRateText[kFrameRateTextUnits] = {};
    char16_t mDeviceText[kDeviceTextUnits] = {};
    uint32_t mFrameCount = 0;
    float mSavedMipLodBias = 0.0f;
    uint32_t mFramebuffer = 0;
    uint32_t mColorBuffer = 0;
    uint32_t mDepthBuffer = 0;
    uint32_t mFrontFramebuffer = 0;
    uint32_t mFrontColorBuffer = 0;
    std::unique_ptr<KvGLDevice> mDevice;
    std::unique_ptr<KvGLDrawDevice> mDrawDevice;
    std::unique_ptr<KvRendererFlatDrawHost> mFlatHost;
    KvSurface* mDangerSurface = nullptr;
    std::unique_ptr<KvColorMesh> mDangerMesh;
    std::unique_ptr<KvColorMesh> mOverdrawMesh;
    std::unique_ptr<KvFont> mTextFont;
};
