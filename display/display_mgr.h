#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/input_device.h"
#include "framework/managers/manager.h"

class IKvDisplayQuery;
class KvBucketDrawQueue;
class KvCamera;
class KvGameMessage;
class KvRenderer;
class KvSurface;
class KvWorldCamera;
class KvWorldInterface;
class PlatGLContext;
class PlatWindow;
class PlatWindowOpener;

// The framework's display manager: the game window (in full screen one window on every display,
// so no other monitor shows the desktop behind the game), the renderer that draws into it, the
// world camera and the overlay camera that screen-space drawing goes through, the fog settings,
// the display's size and the screenshots. A dedicated server opens no window and draws nothing.
class KvDisplayMgr : public KvManager, public IKvDisplayMgr, public IKvDisplaySize {
public:
    // Where the window of a windowed game goes, and the size every game opens at.
    static constexpr int32_t kWindowX = 50;
    static constexpr int32_t kWindowY = 50;
    static constexpr int32_t kStartWidth = 640;
    static constexpr int32_t kStartHeight = 480;
    // "ScreenShot0.bmp" to "ScreenShot98.bmp".
    static constexpr int32_t kScreenshotNames = 99;

    // `window`, when given, is the game window, which the caller keeps; otherwise Initialize opens
    // the windows.
    explicit KvDisplayMgr(PlatWindow* window = nullptr);
    ~KvDisplayMgr() override;
    KvDisplayMgr(const KvDisplayMgr&) = delete;
    KvDisplayMgr& operator=(const KvDisplayMgr&) = delete;

    KvManager* AsManager() override { return this; }
    uint16_t GetClassId() const override { return kClassId_KvDisplayMgr; }
    const char* GetClassName() const override { return "Display"; }

    // The manager's steps, the settings, the window, the renderer and the two cameras. A window or
    // renderer that cannot be made is logged and gives -1, with every window closed and no
    // renderer left.
    using KvManager::Initialize;
    int32_t Initialize(const char* title, bool forceWindowed) override;
    bool HandleWindowMessage(const PlatEvent& event) override;
    PlatWindow* GetWindow() const override { return mGameWindow; }
    int32_t GetWidth() const override { return mWidth; }
    int32_t GetHeight() const override { return mHeight; }
    int32_t GetDisplayWidth() const override { return mWidth; }
    int32_t GetDisplayHeight() const override { return mHeight; }
    bool IsFullScreen() const override { return mFullScreen != 0; }
    bool IsWindowed() const override { return mFullScreen == 0; }
    void SetFog(bool on, uint32_t red, uint32_t green, uint32_t blue, float start, float end) override;
    uint32_t GetFrameCount() const override;
    void PostDisplayChanged() override;
    float GetCameraZoom() const override;
    // A windowed game's back buffer in its own depth (16-bit R5G6B5 or 32-bit; any other depth
    // takes none), a full-screen game's last shown frame; written whole or not at all.
    void TakeScreenshot() override;
    void ApplyStateRenderSettings() override;
    void EndFrame() override;
    // Closes (minimises) every full-screen window and forgets the game window; the windows
    // themselves go with the manager, after the renderer drawing in them.
    void Terminate() override;
    int32_t RegisterHandlers() override;

    // The steps of Initialize.
    // Full screen from the options, except on a dedicated server; the size back to 640 x 480.
    void LoadSettings();
    bool CreateGameWindow(const char* title);
    bool CreateRenderer();
    void CreateMainCamera();
    void CreateOverlayCamera();
    // Both cameras take the display's size.
    void UpdateCameraViewports();
    void SetInitialised() { mDisplayInitialised = 1; }
    bool IsDisplayInitialised() const { return mDisplayInitialised != 0; }

    // The displays that Initialize places the windows on and the opener it opens them with,
    // kept by the caller; null for the desktop's through SDL (or a frame nobody sees when the
    // process has no display).
    void UseDisplays(IKvDisplayQuery* displays, PlatWindowOpener* windows);
    // The display managers made from now on draw off-screen in `context`, which the caller keeps
    // current and alive; null gives them their own choice again. Tests share one context so.
    static void UseOffscreenContext(PlatGLContext* context);

    // Null before Initialize and after a failed one.
    KvRenderer* GetRenderer() const { return mRenderer.get(); }
    KvCamera* GetMainCamera() const;
    KvWorldCamera* GetWorldCamera() const { return mMainCamera.get(); }
    KvCamera* GetOverlayCamera() const { return mOverlayCamera.get(); }
    // The overlay camera over a frame of that size: at the origin, a quarter turn wide, drawing
    // from 1 to 1000, looking along x with z up so the flat meshes' unit square is the frame.
    static std::unique_ptr<KvCamera> MakeOverlayCamera(int32_t width, int32_t height);
    // The one world interface, made with the manager and kept until it goes; the wiring points
    // gKvWorldInterface at it.
    KvWorldInterface* GetKvWorldInterface() const { return mWorldInterface.get(); }
    // Every window opened for full screen, the game window among them; emptied by Terminate.
    const std::vector<PlatWindow*>& GetFullScreenWindows() const { return mFullScreenWindows; }

    bool IsFogOn() const { return mFogOn != 0; }
    void GetFogColor(int32_t& red, int32_t& green, int32_t& blue) const;
    float GetFogStart() const { return mFogStart; }
    float GetFogEnd() const { return mFogEnd; }
    // Kept for the engine layer.
    void SetEngineValue(int32_t value) { mEngineValue = value; }
    int32_t GetEngineValue() const { return mEngineValue; }

protected:
    // A new display size, once the renderer took it.
    void SetSize(int32_t width, int32_t height);

private:
    void HandleFarDistance(KvGameMessage* message);
    void HandleNearDistance(KvGameMessage* message);
    // Picks the desktop or an unseen frame when nothing was given; false when the desktop's
    // video cannot start.
    bool ChooseDisplays(std::string* error);
    bool IsDedicatedServer() const;
    // Every window this manager opened goes; the given game window stays its owner's.
    void CloseWindows();
    void DestroyRenderer();

    PlatWindow* mGameWindow;
    uint8_t mDisplayInitialised = 0;
    int32_t mWidth = kStartWidth;
    int32_t mHeight = kStartHeight;
    uint8_t mFullScreen = 0;
    uint8_t mUsePrimaryDisplay = 0;
    uint8_t mUseDisplayDeviceGuid = 0;
    uint8_t mFogOn = 0;
    int32_t mFogColor[3] = {255, 255, 255};
    float mFogStart = 0.0f;
    float mFogEnd = 100.0f;
    int32_t mEngineValue = 0;
    std::vector<PlatWindow*> mFullScreenWindows;

    IKvDisplayQuery* mDisplays = nullptr;
    PlatWindowOpener* mWindows = nullptr;
    // Set when the displays were chosen here rather than given.
    std::unique_ptr<IKvDisplayQuery> mOwnDisplays;
    bool mVideoStarted = false;
    // The windows opened here; they outlive the renderer, whose context draws in one of them.
    std::vector<std::unique_ptr<PlatWindow>> mOpenedWindows;
    std::unique_ptr<KvRenderer> mRenderer;
    std::unique_ptr<KvWorldInterface> mWorldInterface;
    std::unique_ptr<KvBucketDrawQueue> mDrawQueue;
    std::unique_ptr<KvWorldCamera> mMainCamera;
    std::unique_ptr<KvCamera> mOverlayCamera;
};

// "white.kvb", which the texture manager also loads in place of a texture file that cannot be
// loaded; null without a renderer that draws.
extern KvSurface* gKvWhiteSurface;
