#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/interfaces/display_mgr_interface.h"
#include "testsupport/platform/temp_dir.h"

class KvCamera;
class KvGLRenderer;

// The frame the interface's drawing tests draw into, and the colour it is cleared to.
inline constexpr uint32_t kTsUIFrameWidth = 160;
inline constexpr uint32_t kTsUIFrameHeight = 120;
inline constexpr uint32_t kTsUIFrameBlack = 0xFF000000u;

// Stands in as the display for its lifetime, with the display's overlay camera over a frame of
// the given size.
class TsUIDisplay final : public OruDefaultDisplayMgr {
public:
    TsUIDisplay(uint32_t width, uint32_t height);
    ~TsUIDisplay();
    TsUIDisplay(const TsUIDisplay&) = delete;
    TsUIDisplay& operator=(const TsUIDisplay&) = delete;

    KvCamera* GetOverlayCamera() const override { return mCamera.get(); }
    int32_t GetWidth() const override { return mWidth; }
    int32_t GetHeight() const override { return mHeight; }

private:
    IOruDisplayMgr* mPrevious;
    int32_t mWidth;
    int32_t mHeight;
    std::unique_ptr<KvCamera> mCamera;
};

// An off-screen frame the interface draws into: an OpenGL renderer of its size on the shared
// context, the overlay camera over it, and a game folder whose "data\textures" the components
// find their textures in by bare name. The working folder is the game folder while it lives.
class TsUIFrame {
public:
    TsUIFrame();
    ~TsUIFrame();
    TsUIFrame(const TsUIFrame&) = delete;
    TsUIFrame& operator=(const TsUIFrame&) = delete;

    // False, with the reason, when no OpenGL renderer can be made.
    bool Open(uint32_t width, uint32_t height, std::string* error);
    // A picture of ARGB pixels, top row first, as a 32-bit KVB texture in data\textures; found by
    // its name (".kvb") once the sources are scanned.
    void WriteTexture(const std::string& name, uint32_t width, uint32_t height,
                      const std::vector<uint32_t>& argb);
    // The data sources again, after the textures are written.
    void ScanSources();
    // The frame cleared to opaque black.
    void BeginFrame();
    uint32_t Pixel(uint32_t x, uint32_t y) const;
    std::vector<uint32_t> Pixels() const;
    // Writes the frame as "<tag>.png" into the folder TESS_UI_FRAME_DUMP names, when it is set.
    void Dump(const std::string& tag) const;
    KvGLRenderer* GetRenderer() const { return mRenderer.get(); }
    const TsTempDir& GetFolder() const { return mDir; }

private:
    TsTempDir mDir;
    std::string mOldFolder;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    std::unique_ptr<KvGLRenderer> mRenderer;
    std::unique_ptr<TsUIDisplay> mDisplay;
};
