/*
 * Brings up, runs and takes down everything the game draws with: the displays, the windows, the
 * renderer, the world's main camera and the overlay camera. Initialize works in a fixed order,
 * since each step reads what the one before left: settings, displays, window, renderer, cameras. A
 * dedicated server passes through the same steps with no window and a headless renderer, and a
 * process without a display draws off-screen. After that a frame opens in ApplyStateRenderSettings
 * and closes in EndFrame, while messages move the main camera's clip distances. The renderer is
 * also published through the global gKvRenderer, which is set and cleared here.
 */
#include "display/display_mgr.h"

#include <cmath>
#include <string>

#include "display/display_switches.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/streams/binary_writer.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/options/options.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_search.h"
#include "platform/graphics/gl_context.h"
#include "platform/window/window.h"
#include "render/camera/camera.h"
#include "render/device/display_query.h"
#include "render/device/gl_renderer.h"
#include "render/device/headless_renderer.h"
#include "render/images/bmp_image.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "scene/world/bucket_draw_queue.h"
#include "scene/world/world_camera.h"
#include "scene/world/world_interface.h"
#include "state/game_state_mgr.h"

// Null until CreateRenderer has made a GL renderer, and null again after DestroyRenderer. On a
// dedicated server it is not set at all, so readers must allow for null.
KvSurface* gKvWhiteSurface = nullptr;

namespace {

// Borrowed, and shared by every manager in the process. When set, it makes ChooseDisplays take the
// off-screen path even if a display exists.
PlatGLContext* gDisplayOffscreenContext = nullptr;

constexpr float kOverlayNearClip = 1.0f;
constexpr float kOverlayFarClip = 1000.0f;

KvOptions* DisplayOptions() {
    return gKvGameStateMgr ? gKvGameStateMgr->GetOptions() : nullptr;
}

} // namespace

// A window passed in stays the caller's: it is not put in mOpenedWindows, so CloseWindows neither
// destroys it nor forgets it. With one given, CreateGameWindow opens none.
KvDisplayMgr::KvDisplayMgr(PlatWindow* window)
    : mGameWindow(window), mWorldInterface(std::make_unique<KvWorldInterface>()) {
    KvRegisterDisplayCommands();
}

KvDisplayMgr::~KvDisplayMgr() {
    mOverlayCamera.reset();
    // The camera's lights are the renderer's light manager's: it goes first.
    mMainCamera.reset();
    // The main camera holds a bare pointer to this queue, so the queue may go only after the
    // camera.
    mDrawQueue.reset();
    DestroyRenderer();
    mWorldInterface.reset();
    // The renderer was created on the game window, so the windows close only once it is destroyed.
    CloseWindows();
    // Video stops last, after the windows that live on it, and only if this manager started it.
    if (mVideoStarted) {
        PlatStopVideo();
    }
}

// Call before Initialize: the context is read while the displays are chosen and again when the
// renderer is made.
void KvDisplayMgr::UseOffscreenContext(PlatGLContext* context) {
    gDisplayOffscreenContext = context;
}

// Both pointers are borrowed and must outlive their use here. ChooseDisplays keeps them only when
// both are set; with one missing it picks its own pair, except on a dedicated server, which needs
// none.
void KvDisplayMgr::UseDisplays(IKvDisplayQuery* displays, PlatWindowOpener* windows) {
    mDisplays = displays;
    mWindows = windows;
}

// Without a game state manager the answer is false, so the process is treated as an ordinary game.
bool KvDisplayMgr::IsDedicatedServer() const {
    return gKvGameStateMgr && gKvGameStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
}

// Zero means success. The first failing code is returned at once, and the near distance handler is
// then not registered.
int32_t KvDisplayMgr::RegisterHandlers() {
    if (int32_t code =
            RegisterHandler<KvDisplayMgr>(kMsgID_ViewDistance, this, &KvDisplayMgr::HandleFarDistance, 0)) {
        return code;
    }
    return RegisterHandler<KvDisplayMgr>(kMsgID_NearDistance, this, &KvDisplayMgr::HandleNearDistance, 0);
}

int32_t KvDisplayMgr::Initialize(const char* title, bool forceWindowed) {
    if (int32_t code = KvManager::Initialize()) {
        mDisplayInitialised = 0;
        return code;
    }
    // Must come before ChooseDisplays, which sizes the off-screen display from mWidth and mHeight
    // and may clear mFullScreen; run later, it would overwrite that choice.
    LoadSettings();
    std::string error;
    const bool chosen = ChooseDisplays(&error);
    // Applied after the settings are read and before the window is made, so it overrides the
    // player's full-screen option for this run without changing the option itself.
    if (forceWindowed) {
        mFullScreen = 0;
    }
    if (!chosen || !CreateGameWindow(title)) {
        // CreateGameWindow logs its own failures, so only a failed choice of displays is reported
        // here.
        if (!chosen) {
            KvLog("KvDisplayMgr::Initialize() ERROR: could not create window");
            KvLog("KvDisplayMgr::Initialize: ", error);
        }
        CloseWindows();
        return -1;
    }
    if (!CreateRenderer()) {
        CloseWindows();
        return -1;
    }
    CreateMainCamera();
    CreateOverlayCamera();
    // Set only when every step has succeeded; until then HandleWindowMessage keeps events away
    // from the renderer.
    mDisplayInitialised = 1;
    return 0;
}

bool KvDisplayMgr::ChooseDisplays(std::string* error) {
    // Also true on a second call after a successful choice, so the displays are not queried anew.
    if (mWindows && mDisplays) {
        return true;
    }
    // Succeeds with mWindows and mDisplays possibly null; CreateGameWindow and CreateRenderer both
    // return for a server before they would use them.
    if (IsDedicatedServer()) {
        return true;
    }
    // A frame nobody sees has no full screen: one display of the frame's size, one window record.
    if (gDisplayOffscreenContext || !PlatGLContext::ProcessHasDisplay()) {
        if (!gDisplayOffscreenContext) {
            KvLog("KvDisplayMgr::Initialize: no display to open a window on, drawing off-screen");
        }
        mOwnDisplays = std::make_unique<KvOffscreenDisplayQuery>(mWidth, mHeight);
        mDisplays = mOwnDisplays.get();
        mWindows = &PlatUnseenWindows();
        mFullScreen = 0;
        return true;
    }
    // The flag is tested first so that video is not started twice, which the single stop in the
    // destructor would not balance.
    if (!mVideoStarted && !PlatStartVideo(error)) {
        return false;
    }
    mVideoStarted = true;
    mOwnDisplays = std::make_unique<KvSDLDisplayQuery>();
    mDisplays = mOwnDisplays.get();
    mWindows = &PlatDesktopWindows();
    return true;
}

void KvDisplayMgr::LoadSettings() {
    const KvOptions* options = DisplayOptions();
    // Full screen needs all three: not a server, options present, and the option on. Missing
    // options therefore mean a window.
    mFullScreen = !IsDedicatedServer() && options && options->mFullScreen ? 1 : 0;
    // The engine layer applies the chosen resolution once the window is open.
    mWidth = kStartWidth;
    mHeight = kStartHeight;
    mUsePrimaryDisplay = options ? options->mUsePrimaryDisplay : 0;
    mUseDisplayDeviceGuid = options ? options->mUseDisplayDeviceGuid : 0;
}

bool KvDisplayMgr::CreateGameWindow(const char* title) {
    // A dedicated server shows nothing.
    if (mGameWindow || IsDedicatedServer()) {
        return true;
    }
    if (!mWindows || !mDisplays) {
        KvLog("KvDisplayMgr::Initialize() ERROR: could not create window");
        return false;
    }
    std::string error;
    if (!mFullScreen) {
        std::unique_ptr<PlatWindow> window =
            mWindows->Open(title, {kWindowX, kWindowY, mWidth, mHeight, false}, &error);
        if (!window) {
            KvLog("KvDisplayMgr::Initialize() ERROR: could not create window");
            KvLog("KvDisplayMgr::CreateGameWindow: ", error);
            return false;
        }
        window->Show();
        window->BringToFront();
        // mGameWindow is a bare pointer into what mOpenedWindows owns. Moving the unique_ptr does
        // not move the window, so the pointer stays good until CloseWindows.
        mGameWindow = window.get();
        mOpenedWindows.push_back(std::move(window));
        return true;
    }
    // Full screen covers every display with a window of its own, but the game runs in the one at
    // 0,0. With monitors at 0,0 and 1920,0 both get a window and the first becomes mGameWindow.
    for (uint32_t display = 0; display < mDisplays->GetDisplayCount(); ++display) {
        KvDisplayBounds bounds;
        if (!mDisplays->GetDisplayBounds(display, &bounds) || bounds.mWidth == 0 || bounds.mHeight == 0) {
            continue;
        }
        const std::string monitor = mDisplays->GetDisplayName(display);
        const std::string device = mDisplays->GetDisplayDevice(display);
        KvLog("KvDisplayMgr::CreateGameWindow: Creating a ", bounds.mWidth, "x", bounds.mHeight,
              " window at ", bounds.mX, ",", bounds.mY, " on monitor ", monitor, " attached to ", device);
        std::unique_ptr<PlatWindow> window =
            mWindows->Open(title,
                           {bounds.mX, bounds.mY, static_cast<int32_t>(bounds.mWidth),
                            static_cast<int32_t>(bounds.mHeight), true},
                           &error);
        // One monitor without a window is tolerated; what counts is whether the display at 0,0 got
        // one, which is checked after the loop.
        if (!window) {
            KvLog("KvDisplayMgr::CreateGameWindow: no window on monitor ", monitor, ": ", error);
            continue;
        }
        mFullScreenWindows.push_back(window.get());
        if (!mGameWindow && bounds.mX == 0 && bounds.mY == 0) {
            mGameWindow = window.get();
            KvLog("KvDisplayMgr::CreateGameWindow: Game running on primary display ", monitor,
                  " attached to ", device);
        }
        window->Show();
        mOpenedWindows.push_back(std::move(window));
    }
    if (!mGameWindow) {
        KvLog("KvDisplayMgr::Initialize() ERROR: could not create (fullscreen) window");
        // Windows opened on the other monitors must not stay up without a game window, so all of
        // them are closed again.
        CloseWindows();
        return false;
    }
    mGameWindow->BringToFront();
    return true;
}

bool KvDisplayMgr::CreateRenderer() {
    if (mRenderer) {
        return true;
    }
    if (IsDedicatedServer()) {
        mRenderer = std::make_unique<KvHeadlessRenderer>();
        // The headless renderer is created without a window and published like the real one, so
        // code that goes through gKvRenderer finds a renderer on a server too.
        mRenderer->Create(nullptr, 0);
        gKvRenderer = mRenderer.get();
        return true;
    }
    if (!mGameWindow) {
        KvLog("KvDisplayMgr::CreateRenderer: there is no window to draw into");
        return false;
    }
    // 0x8 as the game always passed it; the overdraw view with "+stencil"; 0x20 for the primary
    // display, else 0x40 (the renderer reads neither).
    uint32_t flags = 0x8;
    if (gKvGameStateMgr && gKvGameStateMgr->IsModeFlagSet(kStateFlag_Stencil)) {
        flags |= KvGLRenderer::kOverdrawView;
    }
    if (mFullScreen) {
        flags |= KvGLRenderer::kFullScreen;
    }
    // Exactly one of the two bits is set: a plain window on the primary display gives 0x8 | 0x20 =
    // 0x28, otherwise 0x8 | 0x40 = 0x48.
    flags |= mUsePrimaryDisplay ? 0x20u : 0x40u;
    const auto width = static_cast<uint32_t>(mWidth);
    const auto height = static_cast<uint32_t>(mHeight);
    std::unique_ptr<KvGLRenderer> renderer;
    // A null native window marks an unseen window. The off-screen context may itself be null here,
    // when the process simply has no display.
    if (mGameWindow->GetNativeWindow()) {
        renderer = std::make_unique<KvGLRenderer>(width, height);
    } else {
        // A window nobody sees: the frame is drawn off-screen.
        renderer = std::make_unique<KvGLRenderer>(width, height, gDisplayOffscreenContext);
        flags |= KvGLRenderer::kOffscreen;
    }
    renderer->SetDisplayQuery(mDisplays);
    // On failure the local unique_ptr destroys the half-made renderer, and neither mRenderer nor
    // gKvRenderer has been touched.
    if (!renderer->Create(mGameWindow, flags)) {
        KvLog("KvDisplayMgr::CreateRenderer: no renderer could be made");
        return false;
    }
    mRenderer = std::move(renderer);
    gKvRenderer = mRenderer.get();
    // The material state keeps no default texture: its first stage would select the white
    // picture over an untextured draw's own colours.
    if (KvTextureMgr* textures = mRenderer->GetTextureMgr()) {
        textures->mFallbackFileName = KvFileName("white.kvb");
        // This reference is held for the renderer's whole life and given back in DestroyRenderer.
        gKvWhiteSurface = textures->AcquireSurface(KvFileName("white.kvb"), 3, 1);
    }
    return true;
}

void KvDisplayMgr::DestroyRenderer() {
    if (!mRenderer) {
        return;
    }
    // The white picture goes back to the texture manager while the renderer that supplies that
    // manager still exists.
    if (gKvWhiteSurface) {
        if (KvTextureMgr* textures = mRenderer->GetTextureMgr()) {
            textures->ReleaseSurface(gKvWhiteSurface);
        }
        gKvWhiteSurface = nullptr;
    }
    // Cleared only if it still names this renderer, so another one published since is left alone.
    if (gKvRenderer == mRenderer.get()) {
        gKvRenderer = nullptr;
    }
    mRenderer->Destroy();
    mRenderer.reset();
}

void KvDisplayMgr::CloseWindows() {
    // These are bare pointers to windows owned by mOpenedWindows, so they are dropped before their
    // owners.
    mFullScreenWindows.clear();
    for (const std::unique_ptr<PlatWindow>& window : mOpenedWindows) {
        // Only a window opened here is forgotten; one handed to the constructor remains the game
        // window.
        if (mGameWindow == window.get()) {
            mGameWindow = nullptr;
        }
    }
    mOpenedWindows.clear();
}

void KvDisplayMgr::CreateMainCamera() {
    // The queue is made first because the camera is given a pointer to it below.
    mDrawQueue = std::make_unique<KvBucketDrawQueue>();
    mMainCamera = std::make_unique<KvWorldCamera>();
    mMainCamera->mName = "main camera";
    mMainCamera->mSortedQueue = mDrawQueue.get();
    mMainCamera->mSorted = 1;
    mMainCamera->mFieldOfView = KvWorldCamera::kFieldOfView;
    mMainCamera->mNearClip = KvWorldCamera::kNearClip;
    mMainCamera->mFarClip = KvWorldCamera::kFarClip;
    mMainCamera->mLocalPosition = KvVector3(0.0f, 0.0f, 0.0f);
    const auto width = static_cast<float>(mWidth);
    const auto height = static_cast<float>(mHeight);
    // The rectangle takes its x range first, then its y range: 800 by 600 gives 0 to 800 and 0 to
    // 600, with an aspect of about 1.33.
    mMainCamera->mViewport = KvRect(0.0f, width, 0.0f, height);
    mMainCamera->mAspect = width / height;
    mMainCamera->UpdateTransform();
}

void KvDisplayMgr::CreateOverlayCamera() {
    mOverlayCamera = MakeOverlayCamera(mWidth, mHeight);
}

// Uses nothing of the manager but the size passed in, and the caller owns the result. The field of
// view matches the main camera's, while the clip range is the overlay's own, 1 to 1000.
std::unique_ptr<KvCamera> KvDisplayMgr::MakeOverlayCamera(int32_t width, int32_t height) {
    auto camera = std::make_unique<KvCamera>();
    camera->mName = "overlay camera";
    camera->mFieldOfView = KvWorldCamera::kFieldOfView;
    camera->mNearClip = kOverlayNearClip;
    camera->mFarClip = kOverlayFarClip;
    camera->mLocalPosition = KvVector3(0.0f, 0.0f, 0.0f);
    camera->mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
    // A size of zero or less leaves the camera's viewport and aspect at their defaults, which also
    // avoids dividing by a zero height.
    if (width > 0 && height > 0) {
        camera->mViewport = KvRect(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height));
        camera->mAspect = static_cast<float>(width) / static_cast<float>(height);
    }
    camera->UpdateTransform();
    return camera;
}

void KvDisplayMgr::UpdateCameraViewports() {
    const auto width = static_cast<float>(mWidth);
    const auto height = static_cast<float>(mHeight);
    KvCamera* cameras[] = {mMainCamera.get(), mOverlayCamera.get()};
    for (KvCamera* camera : cameras) {
        // Either camera may be missing, as before Initialize has finished.
        if (camera) {
            camera->mViewport = KvRect(0.0f, width, 0.0f, height);
            camera->mAspect = width / height;
            camera->UpdateTransform();
        }
    }
}

// Only records the size. The cameras keep their old viewport and aspect until
// UpdateCameraViewports is called.
void KvDisplayMgr::SetSize(int32_t width, int32_t height) {
    mWidth = width;
    mHeight = height;
}

KvCamera* KvDisplayMgr::GetMainCamera() const {
    return mMainCamera.get();
}

bool KvDisplayMgr::HandleWindowMessage(const PlatEvent& event) {
    if (!mDisplayInitialised || !mRenderer) {
        return true;
    }
    // The renderer fills in both of these, but they are dropped here; callers see only its return
    // value.
    bool handled = false;
    int32_t result = 0;
    return mRenderer->HandleWindowMessage(&handled, &result, event);
}

// The values are just stored for others to read; nothing here passes them to the renderer or
// checks that start lies before end.
void KvDisplayMgr::SetFog(bool on, uint32_t red, uint32_t green, uint32_t blue, float start, float end) {
    mFogOn = on ? 1 : 0;
    mFogColor[0] = static_cast<int32_t>(red);
    mFogColor[1] = static_cast<int32_t>(green);
    mFogColor[2] = static_cast<int32_t>(blue);
    mFogStart = start;
    mFogEnd = end;
}

void KvDisplayMgr::GetFogColor(int32_t& red, int32_t& green, int32_t& blue) const {
    red = mFogColor[0];
    green = mFogColor[1];
    blue = mFogColor[2];
}

uint32_t KvDisplayMgr::GetFrameCount() const {
    return mRenderer ? mRenderer->mFrameCounter : 0;
}

void KvDisplayMgr::PostDisplayChanged() {
    if (!gKvGameMessageMgr) {
        return;
    }
    // Two separate messages are posted, the progress one first. The reference that Create gave is
    // released after each post.
    for (uint16_t id : {kMsgID_DisplayProgress, kMsgID_RedrawScreens}) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->SetRecipientsMode0(1);
        gKvGameMessageMgr->Post(message, 0);
        message->RemoveRef();
    }
}

float KvDisplayMgr::GetCameraZoom() const {
    return mMainCamera ? mMainCamera->mZoom : 0.0f;
}

void KvDisplayMgr::HandleFarDistance(KvGameMessage* message) {
    // The check for one float parameter comes before GetParam(0) is read, so a malformed message
    // changes nothing.
    if (!mMainCamera || !KvHasParams(message, {kClassId_KvFloat}, "KvDisplayMgr::HandleFarDistance")) {
        return;
    }
    const float distance = message->GetParam(0)->GetFloat();
    // Sent by the mission's environment and over the network: a distance no camera can draw to
    // would leave every frame empty.
    if (!std::isfinite(distance) || distance <= 0.0f) {
        KvLog("KvDisplayMgr::HandleFarDistance: a far distance of ", distance, " is refused, it stays ",
              mMainCamera->mFarClip);
        return;
    }
    mMainCamera->mFarClip = distance;
    mMainCamera->UpdateTransform();
}

void KvDisplayMgr::HandleNearDistance(KvGameMessage* message) {
    if (!mMainCamera || !KvHasParams(message, {kClassId_KvFloat}, "KvDisplayMgr::HandleNearDistance")) {
        return;
    }
    const float distance = message->GetParam(0)->GetFloat();
    // As with the far distance, NaN, infinity, zero and negative values are refused and the old
    // distance stays. The overlay camera's clip range is not affected by either message.
    if (!std::isfinite(distance) || distance <= 0.0f) {
        KvLog("KvDisplayMgr::HandleNearDistance: a near distance of ", distance, " is refused, it stays ",
              mMainCamera->mNearClip);
        return;
    }
    mMainCamera->mNearClip = distance;
    mMainCamera->UpdateTransform();
}

void KvDisplayMgr::ApplyStateRenderSettings() {
    if (!mRenderer) {
        return;
    }
    KvOptions* options = DisplayOptions();
    if (KvIsInMission()) {
        const uint8_t show = options && options->mShowFrameRate ? 1 : 0;
        mRenderer->mShowFrameRate = show;
        // The option flag mirrors what the renderer was told, in and out of a mission, so the two
        // agree after each call.
        if (options) {
            options->mDisplayFlag1 = show;
        }
        mRenderer->mAltStatsLayout = 0;
    } else {
        // Outside a mission there is no frame rate to show, and the statistics take their other
        // layout.
        mRenderer->mShowFrameRate = 0;
        mRenderer->mAltStatsLayout = 1;
        if (options) {
            options->mDisplayFlag1 = 0;
        }
    }
    // This call also opens the frame and clears it, so drawing comes after it and EndFrame closes
    // what it began. The settings above are in place before the frame starts.
    mRenderer->BeginFrame();
    mRenderer->Clear(0);
}

void KvDisplayMgr::EndFrame() {
    if (mRenderer) {
        mRenderer->EndFrame(mOverlayCamera.get(), true);
    }
}

void KvDisplayMgr::Terminate() {
    // Makes a repeated call harmless: the shutdown below runs once.
    if (IsTerminated()) {
        return;
    }
    KvManager::Terminate();
    // Full-screen windows are minimised, not destroyed: mOpenedWindows still owns them and the
    // destructor closes them after the renderer has gone.
    for (PlatWindow* window : mFullScreenWindows) {
        window->Minimise();
    }
    mFullScreenWindows.clear();
    mGameWindow = nullptr;
}

void KvDisplayMgr::TakeScreenshot() {
    if (!mRenderer) {
        return;
    }
    std::string name;
    // Takes the first number with no file: if ScreenShot0.bmp and ScreenShot1.bmp exist, the name
    // is ScreenShot2.bmp.
    for (int32_t n = 0; n < kScreenshotNames; ++n) {
        name = "ScreenShot" + std::to_string(n) + ".bmp";
        PlatFileInfo info;
        if (!PlatGetFileInfo(name, info)) {
            break;
        }
    }
    // A full-screen game takes what it showed; a windowed one its back buffer in its own depth.
    bool sixteenBit = false;
    if (!mFullScreen) {
        // Only depth codes 1 and 2 can be saved. Code 2 is copied as 16-bit pixels and code 1 as
        // 32-bit; with another code the call ends without a file or a log line.
        const uint32_t depth = mRenderer->GetColorDepthCode();
        if (depth != 1 && depth != 2) {
            return;
        }
        sixteenBit = depth == 2;
    }
    KvFramePixels frame;
    std::string error;
    if (!mRenderer->CopyFrame(mFullScreen != 0, sixteenBit, frame, &error)) {
        KvLog("KvDisplayMgr: Could not copy surface: ", error);
        return;
    }
    KvBmpImage image;
    // The conversion must match the format CopyFrame was asked for, since the buffer is plain
    // bytes. The pitch goes along because a row may be longer than its pixels.
    if (sixteenBit) {
        image.FromR5G6B5(frame.mPixels.data(), frame.mWidth, frame.mHeight, frame.mPitch);
    } else {
        image.FromX8R8G8B8(frame.mPixels.data(), frame.mWidth, frame.mHeight, frame.mPitch);
    }
    // The whole picture is built in memory first, so the file is written in one step.
    KvBinaryWriter out;
    image.Write(out);
    if (!PlatWriteFileAtomically(name, out.Data(), out.Size())) {
        KvLog("KvDisplayMgr: Could not write ", name, ", no screenshot was taken");
    }
}
