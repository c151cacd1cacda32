#include "testsupport/display/ui_frame.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "display/display_mgr.h"
#include "foundation/streams/binary_writer.h"
#include "framework/mods/mods_system.h"
#include "platform/files/path.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/images/image.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/objects/scene_object.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/png_file.h"

TsUIDisplay::TsUIDisplay(uint32_t width, uint32_t height)
    : mPrevious(gIOruDisplayMgr), mWidth(static_cast<int32_t>(width)), mHeight(static_cast<int32_t>(height)),
      mCamera(KvDisplayMgr::MakeOverlayCamera(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
    gIOruDisplayMgr = this;
}

TsUIDisplay::~TsUIDisplay() {
    // Displays may nest, but must then be destroyed in reverse order, or this would put back one
    // that is already gone.
    gIOruDisplayMgr = mPrevious;
}

TsUIFrame::TsUIFrame() {
    // Makes both folder levels now, because the file stream in WriteTexture creates no folders.
    std::filesystem::create_directories(mDir.File("data/textures"));
    mOldFolder = PlatGetCurrentFolder();
    PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
    ScanSources();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
}

TsUIFrame::~TsUIFrame() {
    // The display goes before the renderer, so its camera is freed and the old display is back
    // while the renderer still exists.
    mDisplay.reset();
    // A renderer that someone else has installed since Open is left alone.
    if (gKvRenderer == mRenderer.get()) {
        gKvRenderer = nullptr;
    }
    mRenderer.reset();
    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = nullptr;
    KvModsSystem::Destroy();
    // The process leaves the temporary folder here, before the member mDir is destroyed after this
    // body.
    PlatSetCurrentFolder(mOldFolder);
}

bool TsUIFrame::Open(uint32_t width, uint32_t height, std::string* error) {
    PlatGLContext* context = TsSharedGLContext(error);
    if (!context) {
        return false;
    }
    mWidth = width;
    mHeight = height;
    mRenderer = std::make_unique<KvGLRenderer>(width, height, context);
    if (!mRenderer->Create(nullptr, KvGLRenderer::kOffscreen)) {
        *error = "the off-screen renderer could not be made";
        // The global is set only after Create succeeds, so a failure leaves nothing pointing at
        // the freed renderer.
        mRenderer.reset();
        return false;
    }
    gKvRenderer = mRenderer.get();
    mRenderer->mClearColor = 0xFF000000u;
    mRenderer->mShowFrameRate = 0;
    mDisplay = std::make_unique<TsUIDisplay>(width, height);
    return true;
}

void TsUIFrame::WriteTexture(const std::string& name, uint32_t width, uint32_t height,
                             const std::vector<uint32_t>& argb) {
    // The converter gets no length, so argb must hold width * height pixels. A pixel 0x80112233 is
    // stored as 80 33 22 11.
    std::vector<uint8_t> raw;
    for (uint32_t p : argb) {
        // Each pixel as the converter takes it: alpha, blue, green, red.
        raw.insert(raw.end(), {static_cast<uint8_t>(p >> 24), static_cast<uint8_t>(p),
                               static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16)});
    }
    KvImage image;
    image.SetA8R8G8B8(raw.data(), 4, width, height);
    KvBinaryWriter bytes;
    image.Write(bytes);
    std::ofstream out(mDir.File("data/textures/" + name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.Data()), static_cast<std::streamsize>(bytes.Size()));
}

void TsUIFrame::ScanSources() {
    // Each scan starts from a new mods system, so pointers to the previous one must not be kept.
    KvModsSystem::Destroy();
    KvModsSystem* mods = KvModsSystem::Create();
    mods->AddMod(KvString("origmiss"), true);
    mods->EnableModByName(KvString("origmiss"));
    mods->SetCurrentMod(KvString("origmiss"));
    mods->ScanMods();
}

void TsUIFrame::BeginFrame() {
    mRenderer->BeginFrame();
    mRenderer->Clear(0);
}

uint32_t TsUIFrame::Pixel(uint32_t x, uint32_t y) const {
    return mRenderer->ReadPixel(x, y);
}

// Pixel (x, y) lands at index y * mWidth + x: in a frame 160 wide, (3, 2) is at 323.
std::vector<uint32_t> TsUIFrame::Pixels() const {
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t{mWidth} * mHeight);
    for (uint32_t y = 0; y < mHeight; ++y) {
        for (uint32_t x = 0; x < mWidth; ++x) {
            pixels.push_back(Pixel(x, y));
        }
    }
    return pixels;
}

void TsUIFrame::Dump(const std::string& tag) const {
    if (const char* folder = std::getenv("TESS_UI_FRAME_DUMP")) {
        TsWritePng(std::string(folder) + "/" + tag + ".png", mWidth, mHeight, Pixels());
    }
}
