/*
 * Checks the display manager from opening its windows to writing its screenshots. The fixture
 * swaps in its own options, working folder and off-screen GL context, and puts the globals and the
 * folder back afterwards. Start builds a manager on a display double that serves as both the
 * display list and the window opener, and records what was opened and how many windows are still
 * open. DrawFrame then clears a frame to a known colour, which the screenshot tests read back from
 * the BMP in the working folder. Mostly one table of cases drives a test, with the manager rebuilt
 * for a new case, so leftovers from the previous case matter.
 */
#include "display/display_mgr.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "platform/window/window.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/device/headless_renderer.h"
#include "render/images/bmp_image.h"
#include "render/renderer/renderer.h"
#include "scene/world/world_camera.h"
#include "state/game_state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/full_disk.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/render/display_double.h"

namespace {

// Every display offers the mode a full-screen device starts in, in its desktop's format.
TsDisplayDouble::Display MakeDisplay(const char* name, const char* device, KvDisplayBounds bounds,
                                     uint32_t desktopFormat = kKvFormatX8R8G8B8) {
    TsDisplayDouble::Display display;
    display.mName = name;
    display.mDevice = device;
    display.mBounds = bounds;
    // The desktop covers the whole of the display's bounds, while the one mode offered is 640 x
    // 480, the size the manager opens at.
    display.mDesktop = {bounds.mWidth, bounds.mHeight, desktopFormat, 60};
    display.mModes = {{640, 480, desktopFormat, 60}};
    return display;
}

// A display manager in a folder of its own under a state manager of its own, drawing off-screen
// on the shared context; the displays and windows are the double's unless a test takes the
// default ones.
class KvDisplayMgrTest : public ::testing::Test {
protected:
    // The order matters: the context, the state manager and its options must be in place before a
    // test calls Start, which reads them. The working folder changes because screenshots are
    // written under relative names.
    void SetUp() override {
        std::string error;
        ASSERT_NE(TsSharedGLContext(&error), nullptr) << error;
        KvDisplayMgr::UseOffscreenContext(TsSharedGLContext(nullptr));
        mPreviousState = gKvGameStateMgr;
        gKvGameStateMgr = &mState;
        mState.CreateOptions();
        // Tests that don't choose a mode run windowed, whatever the options start with.
        mState.GetOptions()->mFullScreen = 0;
        // This display sits at 0,0, which makes it the primary one; a full-screen start fails
        // without a display there.
        mDisplays.mDisplays = {MakeDisplay("test display", "test device", {0, 0, 1024, 768})};
        ASSERT_NE(getcwd(mStartFolder, sizeof mStartFolder), nullptr);
        ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
    }
    // The manager goes first, while the shared context and this test's state manager are still the
    // current ones. The folder is left before the fixture's members, mFolder among them, are
    // destroyed.
    void TearDown() override {
        mDisplay.reset();
        KvDisplayMgr::UseOffscreenContext(nullptr);
        gKvGameStateMgr = mPreviousState;
        EXPECT_EQ(chdir(mStartFolder), 0);
    }
    // Returns what Initialize returns: 0, or -1 when no window or renderer could be made. A
    // manager left from an earlier call is destroyed by the assignment, after the new one is
    // constructed but before it is initialised, so the old windows no longer count when the new
    // ones open.
    int32_t Start(bool forceWindowed = false) {
        mDisplay = std::make_unique<KvDisplayMgr>();
        mDisplay->UseDisplays(&mDisplays, &mDisplays);
        return mDisplay->Initialize("Tessaryne", forceWindowed);
    }
    // Null when the manager has no renderer or has one that isn't the GL renderer, such as a
    // dedicated server's. Needs a manager in mDisplay.
    KvGLRenderer* Renderer() const { return dynamic_cast<KvGLRenderer*>(mDisplay->GetRenderer()); }
    // A frame cleared to `color` (ARGB), shown or not.
    void DrawFrame(uint32_t color, bool show) {
        // The colour must be set before ApplyStateRenderSettings, which does the clearing. Without
        // EndFrame the new colour stays in the back buffer and the last shown frame keeps its old
        // one.
        Renderer()->mClearColor = color;
        mDisplay->ApplyStateRenderSettings();
        if (show) {
            mDisplay->EndFrame();
        }
    }

    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    KvGameStateMgr mState;
    KvGameStateMgr* mPreviousState = nullptr;
    // Passed to the manager by pointer, so it has to outlive mDisplay; being declared earlier, it
    // is destroyed later.
    TsDisplayDouble mDisplays;
    TsTempDir mFolder;
    char mStartFolder[4096] = {};
    // Declared last so that it is the first member destroyed, should TearDown not have emptied it.
    std::unique_ptr<KvDisplayMgr> mDisplay;
};

// Runs Initialize for windowed, full-screen, forced windowed and server starts and compares the
// double's record of opened windows with the table. A start that should work is then taken down in
// two steps: Terminate lets go of the windows, and destroying the manager closes them.
TEST_F(KvDisplayMgrTest, TheWindowsGoWhereTheOptionsAndTheDisplaysPutThem) {
    const KvDisplayBounds side{1920, 0, 1280, 1024};
    const KvDisplayBounds main{0, 0, 1920, 1080};
    // In `opened` a window reads as title, position, size and, where it applies, "full screen", in
    // the order of opening. A window that was opened and closed again still appears there, as in
    // the case without a display at the origin.
    const struct Case {
        const char* name;
        uint8_t fullScreen;
        bool forceWindowed;
        bool server;
        std::vector<TsDisplayDouble::Display> displays;
        int32_t result;
        std::vector<std::string> opened;
        // The one of `opened` that is the game window; -1 for none.
        int32_t gameWindow;
        std::vector<std::string> logged;
    } cases[] = {
        {"windowed on the primary display",
         0,
         false,
         false,
         {MakeDisplay("side", "card B", side), MakeDisplay("main", "card A", main)},
         0,
         {"Tessaryne 50,50 640x480"},
         0,
         {}},
        {"full screen over two displays",
         1,
         false,
         false,
         {MakeDisplay("side", "card B", side), MakeDisplay("main", "card A", main)},
         0,
         {"Tessaryne 1920,0 1280x1024 full screen", "Tessaryne 0,0 1920x1080 full screen"},
         1,
         {"KvDisplayMgr::CreateGameWindow: Creating a 1280x1024 window at 1920,0 on monitor side attached to "
          "card B\n",
          "KvDisplayMgr::CreateGameWindow: Creating a 1920x1080 window at 0,0 on monitor main attached to "
          "card A\n",
          "KvDisplayMgr::CreateGameWindow: Game running on primary display main attached to card A\n"}},
        {"full screen asked, windowed forced",
         1,
         true,
         false,
         {MakeDisplay("main", "card A", main)},
         0,
         {"Tessaryne 50,50 640x480"},
         0,
         {}},
        {"full screen with no display at the origin",
         1,
         false,
         false,
         {MakeDisplay("side", "card B", side)},
         -1,
         {"Tessaryne 1920,0 1280x1024 full screen"},
         -1,
         {"KvDisplayMgr::Initialize() ERROR: could not create (fullscreen) window\n"}},
        {"a dedicated server with full screen in its options",
         1,
         false,
         true,
         {MakeDisplay("main", "card A", main)},
         0,
         {},
         -1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that a line logged by an earlier case can't satisfy this one.
        mLog.Clear();
        mDisplays.mDisplays = c.displays;
        mDisplays.mOpened.clear();
        mState.GetOptions()->mFullScreen = c.fullScreen;
        mState.SetModeFlag(kStateFlag_AutoServe, c.server);
        EXPECT_EQ(Start(c.forceWindowed), c.result) << mLog.Text();
        EXPECT_EQ(mDisplays.mOpened, c.opened);
        for (const std::string& line : c.logged) {
            EXPECT_TRUE(mLog.Contains(line)) << line << mLog.Text();
        }
        // Full screen needs the option set, no forced windowing and no dedicated server; one of
        // these failing is enough for a windowed start.
        const bool fullScreen = c.fullScreen && !c.forceWindowed && !c.server;
        EXPECT_EQ(mDisplay->IsFullScreen(), fullScreen);
        if (c.result != 0) {
            EXPECT_EQ(mDisplay->GetWindow(), nullptr);
            EXPECT_EQ(mDisplays.mOpenWindows, 0) << "every window it opened is closed again";
            EXPECT_EQ(mDisplay->GetRenderer(), nullptr);
            EXPECT_EQ(gKvRenderer, nullptr);
            // The failed manager stays in mDisplay until the next Start replaces it.
            continue;
        }
        ASSERT_NE(mDisplay->GetRenderer(), nullptr);
        EXPECT_EQ(gKvRenderer, mDisplay->GetRenderer());
        // The display's size is the starting 640 x 480 even when the game window covers 1920 x
        // 1080.
        EXPECT_EQ(mDisplay->GetWidth(), 640);
        EXPECT_EQ(mDisplay->GetHeight(), 480);
        if (c.server) {
            // A server still gets a renderer object, so callers find a non-null pointer, but it is
            // the headless one and no window is behind it.
            EXPECT_NE(dynamic_cast<KvHeadlessRenderer*>(mDisplay->GetRenderer()), nullptr);
            EXPECT_EQ(mDisplay->GetWindow(), nullptr);
            EXPECT_EQ(mDisplays.mOpenWindows, 0);
            continue;
        }
        ASSERT_NE(Renderer(), nullptr);
        EXPECT_EQ((Renderer()->GetCreateFlags() & KvGLRenderer::kFullScreen) != 0, fullScreen);
        PlatWindow* game = mDisplay->GetWindow();
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->GetTitle(), "Tessaryne");
        EXPECT_TRUE(game->IsShown());
        EXPECT_TRUE(game->IsInFront());
        // A copy, because Terminate empties the manager's own list and the windows are looked at
        // afterwards.
        const std::vector<PlatWindow*> windows = mDisplay->GetFullScreenWindows();
        // The list holds full-screen windows alone: a windowed game has a game window and still an
        // empty list.
        ASSERT_EQ(windows.size(), fullScreen ? c.opened.size() : 0u);
        if (fullScreen) {
            // The game window is the one on the display at 0,0, not the first opened: with the
            // side display listed first it is number 1.
            EXPECT_EQ(windows[static_cast<size_t>(c.gameWindow)], game);
        }
        mDisplay->Terminate();
        EXPECT_EQ(mDisplay->GetWindow(), nullptr);
        EXPECT_TRUE(mDisplay->GetFullScreenWindows().empty());
        for (PlatWindow* window : windows) {
            EXPECT_TRUE(window->IsMinimised()) << "closed by Terminate";
        }
        // `game` can still be used here, since Terminate forgets the pointer but the manager owns
        // the window until it is destroyed.
        EXPECT_EQ(game->IsMinimised(), fullScreen) << "a windowed game's window stays as it is";
        EXPECT_EQ(mDisplays.mOpenWindows, static_cast<int32_t>(c.opened.size()))
            << "the renderer still draws in the game window";
        mDisplay.reset();
        EXPECT_EQ(mDisplays.mOpenWindows, 0);
        EXPECT_EQ(gKvRenderer, nullptr);
    }
    mState.SetModeFlag(kStateFlag_AutoServe, false);
}

// Stops Initialize at different points, before the first window, between two windows and after the
// windows but before a renderer, and expects the same empty state each time.
TEST_F(KvDisplayMgrTest, AWindowOrRendererFailingPartWayLeavesNoWindowAndNoRenderer) {
    const KvDisplayBounds main{0, 0, 1920, 1080};
    const KvDisplayBounds side{1920, 0, 1280, 1024};
    TsDisplayDouble::Display unusable = MakeDisplay("main", "card A", main);
    // Without a usable format the window still opens and making the renderer is what fails.
    unusable.mUsableFormats.clear();
    const struct Case {
        const char* name;
        uint8_t fullScreen;
        std::vector<TsDisplayDouble::Display> displays;
        // Number, from 0, of the first window the double refuses; -1 refuses none. With 1, the
        // side display's window opens and the main display's is refused, so there is one window to
        // clean up.
        int32_t refuseFrom;
        const char* logged;
    } cases[] = {
        {"the window is refused",
         0,
         {MakeDisplay("main", "card A", main)},
         0,
         "KvDisplayMgr::Initialize() ERROR: could not create window\n"
         "KvDisplayMgr::CreateGameWindow: the test refuses the window\n"},
        {"the primary display's window is refused after the other's opened",
         1,
         {MakeDisplay("side", "card B", side), MakeDisplay("main", "card A", main)},
         1,
         "KvDisplayMgr::CreateGameWindow: no window on monitor main: the test refuses the window\n"
         "KvDisplayMgr::Initialize() ERROR: could not create (fullscreen) window\n"},
        {"no display takes a renderer",
         0,
         {unusable},
         -1,
         "KvDisplayMgr::CreateRenderer: no renderer could be made\n"},
        {"no display takes a full-screen renderer",
         1,
         {unusable},
         -1,
         "KvDisplayMgr::CreateRenderer: no renderer could be made\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.Clear();
        mDisplays.mDisplays = c.displays;
        mDisplays.mRefuseFrom = c.refuseFrom;
        mState.GetOptions()->mFullScreen = c.fullScreen;
        EXPECT_EQ(Start(), -1);
        // The expected text can span two lines, so this also checks that they are logged directly
        // after one another in that order.
        EXPECT_NE(mLog.Text().find(c.logged), std::string::npos) << mLog.Text();
        EXPECT_EQ(mDisplays.mOpenWindows, 0);
        EXPECT_EQ(mDisplay->GetWindow(), nullptr);
        EXPECT_TRUE(mDisplay->GetFullScreenWindows().empty());
        EXPECT_EQ(mDisplay->GetRenderer(), nullptr);
        EXPECT_EQ(gKvRenderer, nullptr);
        EXPECT_EQ(mDisplay->GetMainCamera(), nullptr);
        EXPECT_FALSE(mDisplay->IsDisplayInitialised());
        // A window message arriving after a failed start is still answered with true, although
        // there is no renderer to pass it to.
        EXPECT_TRUE(mDisplay->HandleWindowMessage({PlatEventKind::Exposed, false, 0}));
    }
    mDisplays.mRefuseFrom = -1;
}

TEST_F(KvDisplayMgrTest, WithoutADisplayTheGameDrawsOffscreenInAWindowNobodySees) {
    mState.GetOptions()->mFullScreen = 1;
    // UseDisplays isn't called, so Initialize has to choose the displays and the window opener by
    // itself.
    mDisplay = std::make_unique<KvDisplayMgr>();
    ASSERT_EQ(mDisplay->Initialize("Tessaryne", false), 0) << mLog.Text();
    ASSERT_NE(mDisplay->GetWindow(), nullptr);
    // No native window means that nothing was opened on a desktop.
    EXPECT_EQ(mDisplay->GetWindow()->GetNativeWindow(), nullptr);
    EXPECT_FALSE(mDisplay->IsFullScreen()) << "a frame nobody sees has no full screen";
    ASSERT_NE(Renderer(), nullptr);
    EXPECT_NE(Renderer()->GetCreateFlags() & KvGLRenderer::kOffscreen, 0u);
    DrawFrame(0xFF204060u, true);
    // The last pixel of the 640 x 480 frame, so the clear reached its far corner.
    EXPECT_EQ(Renderer()->ReadPresentedPixel(639, 479), 0xFF204060u);
}

// SDL's desktop (its off-screen driver gives real windows without a display server): the game
// window is SDL's, the renderer draws in it, and a screenshot holds what it showed.
TEST_F(KvDisplayMgrTest, OnTheDesktopTheRendererDrawsInTheGameWindowOfSDL) {
    const char* old = std::getenv("SDL_VIDEODRIVER");
    // Copied because the text getenv points to may change once setenv is called; afterwards `old`
    // only tells whether the variable was set.
    const std::string saved = old ? old : "";
    // SDL reads this when its video starts, so it has to be set before Initialize.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Drops the context SetUp shared, otherwise the renderer would draw there and not in SDL's
    // window.
    KvDisplayMgr::UseOffscreenContext(nullptr);
    for (const uint8_t fullScreen : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
        mLog.Clear();
        mState.GetOptions()->mFullScreen = fullScreen;
        mDisplay = std::make_unique<KvDisplayMgr>();
        ASSERT_EQ(mDisplay->Initialize("Tessaryne", false), 0) << mLog.Text();
        PlatWindow* window = mDisplay->GetWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_NE(window->GetNativeWindow(), nullptr);
        EXPECT_EQ(window->GetPlace().mFullScreen, fullScreen != 0);
        // Windowed goes to kWindowX, 50; full screen starts at the display's left edge, 0.
        EXPECT_EQ(window->GetPlace().mX, fullScreen ? 0 : 50);
        EXPECT_EQ(mDisplay->GetFullScreenWindows().size(), fullScreen ? 1u : 0u);
        EXPECT_EQ(mLog.Contains("KvDisplayMgr::CreateGameWindow: Game running on primary display "),
                  fullScreen != 0);
        ASSERT_NE(Renderer(), nullptr);
        EXPECT_EQ(Renderer()->GetCreateFlags() & KvGLRenderer::kOffscreen, 0u);
        DrawFrame(0xFF3366CCu, true);
        mDisplay->TakeScreenshot();
        KvBmpImage image;
        // The number matches the pass: the windowed pass, 0, writes ScreenShot0.bmp, and the
        // full-screen pass finds that name taken and writes ScreenShot1.bmp.
        const std::vector<uint8_t> bytes =
            TsReadFileBytes(mFolder.File("ScreenShot" + std::to_string(fullScreen) + ".bmp"));
        KvBinaryReader in(bytes.data(), bytes.size(), "screenshot");
        ASSERT_EQ(image.Read(in), KvBmpImage::kBmpOk) << mLog.Text();
        ASSERT_EQ(image.GetWidth(), 640u);
        // The middle pixel, row 240 and column 320, at three bytes a pixel.
        const uint8_t* p = image.mPixels.data() + (size_t{240} * 640 + 320) * 3;
        EXPECT_EQ(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0], 0x3366CCu);
        // Destroyed inside the loop so that the next pass starts with no manager left, and the
        // last one is gone before the driver variable is restored.
        mDisplay.reset();
    }
    if (old) {
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    } else {
        // A variable that wasn't set before is removed again, not left behind empty.
        unsetenv("SDL_VIDEODRIVER");
    }
}

TEST_F(KvDisplayMgrTest, TheCamerasStartAsTheDisplayMakesThemAndOnlyTheWorldsTakesTheDistances) {
    // Lets posted messages through to the manager's handlers; recording them alone would leave the
    // cameras as they are.
    mMessages.SetPassThrough(true);
    ASSERT_EQ(Start(), 0);
    KvCamera* world = mDisplay->GetMainCamera();
    KvCamera* overlay = mDisplay->GetOverlayCamera();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(world, mDisplay->GetWorldCamera());
    for (KvCamera* camera : {world, overlay}) {
        EXPECT_FLOAT_EQ(camera->mViewport.mRight, 640.0f);
        EXPECT_FLOAT_EQ(camera->mViewport.mBottom, 480.0f);
        // Pi / 4 radians, half of the quarter turn that the overlay camera spans.
        EXPECT_FLOAT_EQ(camera->mFieldOfView, 0.7853982f);
        EXPECT_FLOAT_EQ(camera->mFarClip, 1000.0f);
    }
    EXPECT_FLOAT_EQ(world->mNearClip, 0.1f);
    EXPECT_FLOAT_EQ(world->mAspect, 640.0f / 480.0f);
    EXPECT_FLOAT_EQ(overlay->mNearClip, 1.0f);
    // Copied before the first message, to show at each step that the overlay camera's projection
    // stays as it was.
    const KvMatrix44 overlayProjection = overlay->mProjectionMatrix;

    // The steps build on each other: the far distance of 350 set first is still expected in the
    // rows after it, and so is the near distance of 0.5 from the second.
    const struct {
        uint16_t id;
        // False sends the value as an integer. The 20 in the last step would do as a far distance,
        // so it is the parameter's type that gets the message dropped.
        bool asFloat;
        float value;
        float nearAfter;
        float farAfter;
        const char* logged;
    } steps[] = {
        {kMsgID_ViewDistance, true, 350.0f, 0.1f, 350.0f, nullptr},
        {kMsgID_NearDistance, true, 0.5f, 0.5f, 350.0f, nullptr},
        {kMsgID_ViewDistance, true, -3.0f, 0.5f, 350.0f,
         "KvDisplayMgr::HandleFarDistance: a far distance of -3 is refused, it stays 350\n"},
        {kMsgID_NearDistance, true, 0.0f, 0.5f, 350.0f,
         "KvDisplayMgr::HandleNearDistance: a near distance of 0 is refused, it stays 0.5\n"},
        {kMsgID_ViewDistance, false, 20.0f, 0.5f, 350.0f,
         "KvDisplayMgr::HandleFarDistance: message 109 lacks its parameters, dropped\n"},
    };
    for (const auto& step : steps) {
        mLog.Clear();
        const KvMatrix44 before = world->mProjectionMatrix;
        KvGameMessage* message = KvGameMessage::Create(step.id);
        if (step.asFloat) {
            message->AddFloat(step.value);
        } else {
            message->AddInt(static_cast<int32_t>(step.value));
        }
        gKvGameMessageMgr->Post(message, 0);
        // Gives up the test's own reference once the message is posted.
        message->RemoveRef();
        EXPECT_FLOAT_EQ(world->mNearClip, step.nearAfter) << step.id << " " << step.value;
        EXPECT_FLOAT_EQ(world->mFarClip, step.farAfter) << step.id << " " << step.value;
        if (step.logged) {
            EXPECT_TRUE(mLog.Contains(step.logged)) << mLog.Text();
            // This element depends on the near and far distances, so a refused distance leaves it
            // as it was and an accepted one changes it.
            EXPECT_EQ(world->mProjectionMatrix.m[10], before.m[10]);
        } else {
            EXPECT_NE(world->mProjectionMatrix.m[10], before.m[10]) << "the projection is rebuilt";
        }
        EXPECT_FLOAT_EQ(overlay->mNearClip, 1.0f);
        EXPECT_FLOAT_EQ(overlay->mFarClip, 1000.0f);
        EXPECT_EQ(overlay->mProjectionMatrix.m[10], overlayProjection.m[10]);
    }
}

TEST_F(KvDisplayMgrTest, WindowMessagesWaitForTheDisplayAndTheChangeIsAnnouncedTwice) {
    // A second manager that is not initialised, kept apart from the fixture's; it must answer the
    // message without a renderer.
    KvDisplayMgr display;
    const PlatEvent resized{PlatEventKind::Resized, false, 0, 320, 200};
    EXPECT_TRUE(display.HandleWindowMessage(resized)) << "no renderer is asked before Initialize";
    EXPECT_EQ(display.GetRenderer(), nullptr);

    ASSERT_EQ(Start(), 0);
    // After Initialize the same event does reach the renderer, whose frame goes from 640 x 480 to
    // 320 x 200.
    EXPECT_TRUE(mDisplay->HandleWindowMessage(resized));
    EXPECT_EQ(Renderer()->GetWidth(), 320u) << "the renderer took the window's new size";
    EXPECT_EQ(Renderer()->GetHeight(), 200u);

    // Drops what starting the display may have recorded, so that the count of two belongs to
    // PostDisplayChanged.
    mMessages.Clear();
    mDisplay->PostDisplayChanged();
    ASSERT_EQ(mMessages.Messages().size(), 2u);
    // The order counts: the progress message is posted before the one that redraws the screens.
    const uint16_t ids[] = {kMsgID_DisplayProgress, kMsgID_RedrawScreens};
    for (size_t i = 0; i < 2; ++i) {
        const TsRecordedMessage& posted = mMessages.Messages()[i];
        EXPECT_EQ(posted.operation, "Post");
        EXPECT_EQ(posted.id, ids[i]);
        EXPECT_EQ(posted.ParamCount(), 0);
        EXPECT_EQ(posted.recipients, KvGroupMask(1, 0));
    }
}

// Screenshots off-screen: what the file holds is read back by the BMP reader.
class KvDisplayScreenshotTest : public KvDisplayMgrTest {
protected:
    // The picture's 24-bit pixel at (x, y) from the top left, as 0xRRGGBB.
    static uint32_t PixelOf(const KvBmpImage& image, uint32_t x, uint32_t y) {
        // Pixels are stored row by row as blue, green, red with no gap between rows. In a picture
        // 640 wide, (5, 5) starts at byte (5 * 640 + 5) * 3 = 9615.
        const uint8_t* p = image.mPixels.data() + (size_t{y} * image.GetWidth() + x) * 3;
        return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    static bool ReadPicture(const std::string& path, KvBmpImage& image) {
        const std::vector<uint8_t> bytes = TsReadFileBytes(path);
        KvBinaryReader in(bytes.data(), bytes.size(), path);
        // The reader must also end exactly at the file's end, so a picture with stray bytes behind
        // it fails.
        return image.Read(in) == KvBmpImage::kBmpOk && in.AtEnd();
    }
};

// Takes one screenshot per case and compares the whole picture, which shows the name chosen, the
// buffer read, the colour conversion and the padding together.
TEST_F(KvDisplayScreenshotTest, TheNextFreeNameGetsTheFrameInTheDisplaysDepthWithPaddedRows) {
    const struct Case {
        const char* name;
        uint32_t desktopFormat;
        uint8_t fullScreen;
        // How many names, from ScreenShot0.bmp on, exist beforehand; with four taken the next free
        // one is ScreenShot4.bmp.
        int32_t taken;
        // The frame's size; a width off a multiple of 4 pads each row with black.
        int32_t width;
        int32_t height;
        // Shown, then cleared again without showing.
        uint32_t shown;
        // Still in the back buffer when the screenshot is taken, so a windowed game gets this
        // colour and a full-screen game gets `shown`.
        uint32_t drawn;
        const char* file;
        // At 16 bits the low bits are lost and come back as zeros: red 0x33 keeps 5 bits and
        // becomes 0x30, green 0x66 keeps 6 and becomes 0x64, blue 0xCC keeps 5 and becomes 0xC8,
        // giving 0x3064C8.
        uint32_t expected;
    } cases[] = {
        {"32-bit, four taken", kKvFormatX8R8G8B8, 0, 4, 318, 200, 0xFF102030u, 0xFF3366CCu, "ScreenShot4.bmp",
         0x3366CCu},
        {"16-bit converts from R5G6B5", kKvFormatR5G6B5, 0, 0, 640, 480, 0xFF102030u, 0xFF3366CCu,
         "ScreenShot0.bmp", 0x3064C8u},
        {"full screen takes what was shown", kKvFormatX8R8G8B8, 1, 1, 640, 480, 0xFF804020u, 0xFF3366CCu,
         "ScreenShot1.bmp", 0x804020u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pictures from the previous case would otherwise take names and shift the number expected
        // here.
        for (const auto& entry : std::filesystem::directory_iterator(mFolder.Path())) {
            std::filesystem::remove_all(entry.path());
        }
        for (int32_t n = 0; n < c.taken; ++n) {
            mFolder.Write("ScreenShot" + std::to_string(n) + ".bmp", "older");
        }
        mDisplays.mDisplays = {MakeDisplay("main", "card A", {0, 0, 1024, 768}, c.desktopFormat)};
        mState.GetOptions()->mFullScreen = c.fullScreen;
        ASSERT_EQ(Start(), 0) << mLog.Text();
        // The manager opens at 640 x 480, so another frame size is reached through a resize
        // message, as from a real window.
        if (c.width != 640 || c.height != 480) {
            mDisplay->HandleWindowMessage({PlatEventKind::Resized, false, 0, c.width, c.height});
        }
        DrawFrame(c.shown, true);
        DrawFrame(c.drawn, false);
        mDisplay->TakeScreenshot();
        KvBmpImage image;
        ASSERT_TRUE(ReadPicture(mFolder.File(c.file), image)) << mLog.Text();
        // Rounds up to a multiple of 4: 318 gives 321 / 4 = 80, times 4 is 320, so two black
        // columns end each row. 640 stays 640.
        const auto padded = static_cast<uint32_t>((c.width + 3) / 4 * 4);
        ASSERT_EQ(image.GetWidth(), padded);
        ASSERT_EQ(image.GetHeight(), static_cast<uint32_t>(c.height));
        EXPECT_EQ(image.GetBitCount(), 24u);
        // Mismatches are counted and reported once; checking pixel by pixel could print 64000
        // failures for a 320 x 200 picture.
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < image.GetHeight(); ++y) {
            for (uint32_t x = 0; x < padded; ++x) {
                const uint32_t want = x < static_cast<uint32_t>(c.width) ? c.expected : 0u;
                wrong += PixelOf(image, x, y) != want ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0u) << "first pixel " << std::hex << PixelOf(image, 0, 0);
        for (int32_t n = 0; n < c.taken; ++n) {
            EXPECT_EQ(mFolder.Read("ScreenShot" + std::to_string(n) + ".bmp"), "older");
        }
        mDisplay.reset();
    }
}

TEST_F(KvDisplayScreenshotTest, ADepthWithoutAFormatOrADiskWithoutRoomLeavesNoFile) {
    // A dedicated server's renderer has no frame at all.
    mState.SetModeFlag(kStateFlag_AutoServe, true);
    ASSERT_EQ(Start(), 0);
    mDisplay->TakeScreenshot();
    mState.SetModeFlag(kStateFlag_AutoServe, false);
    EXPECT_TRUE(std::filesystem::is_empty(mFolder.Path()));
    // This prefix also matches lines starting with "KvDisplayMgr::", so the manager must have
    // logged nothing under its name, neither at the start nor for the screenshot.
    EXPECT_FALSE(mLog.Contains("KvDisplayMgr:")) << "nothing to say about a depth without a format";

    TsFullDisk disk;
    // The screenshot's name is relative, so the working folder decides which disk it is written
    // to.
    ASSERT_EQ(chdir(disk.Path().c_str()), 0);
    ASSERT_EQ(Start(), 0);
    DrawFrame(0xFF3366CCu, true);
    // Filled after the start and the drawing, so that the picture is what runs out of room.
    disk.Fill();
    mDisplay->TakeScreenshot();
    EXPECT_TRUE(mLog.Contains("KvDisplayMgr: Could not write ScreenShot0.bmp, no screenshot was taken\n"))
        << mLog.Text();
    // Only the disk's own filler is there.
    for (const auto& entry : std::filesystem::directory_iterator(disk.Path())) {
        EXPECT_EQ(entry.path().filename().string(), ".filler") << entry.path() << " is a part of a picture";
    }
    // The manager is destroyed and the disk's folder left before `disk` goes at the end of this
    // test; TearDown would come too late for that.
    mDisplay.reset();
    ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
}

// Takes the names 0 to 98, so the search finds no free one and settles on the last,
// ScreenShot98.bmp.
TEST_F(KvDisplayScreenshotTest, WithEveryNameTakenTheLastIsOverwritten) {
    for (int32_t n = 0; n < KvDisplayMgr::kScreenshotNames; ++n) {
        mFolder.Write("ScreenShot" + std::to_string(n) + ".bmp", "older");
    }
    ASSERT_EQ(Start(), 0);
    DrawFrame(0xFF3366CCu, true);
    mDisplay->TakeScreenshot();
    KvBmpImage image;
    ASSERT_TRUE(ReadPicture(mFolder.File("ScreenShot98.bmp"), image));
    EXPECT_EQ(PixelOf(image, 5, 5), 0x3366CCu);
    // The neighbour and the first name keep their old content, so a single file was replaced at
    // the end of the range.
    EXPECT_EQ(mFolder.Read("ScreenShot97.bmp"), "older");
    EXPECT_EQ(mFolder.Read("ScreenShot0.bmp"), "older");
    // The numbering doesn't run on past the 99 names.
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("ScreenShot99.bmp")));
}

} // namespace
