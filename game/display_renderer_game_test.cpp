#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "foundation/streams/binary_reader.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/managers/input_device.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_info_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "platform/window/window.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/device/gl_texture_mgr.h"
#include "render/device/headless_renderer.h"
#include "render/device/texture_device.h"
#include "render/images/bmp_image.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "scene/world/world_scene.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/platform/temp_dir.h"
#include "world/scene/sim_scene.h"

namespace {

// Sets environment variables for one test and puts back what was there.
class ScopedEnvironment {
public:
    ~ScopedEnvironment() {
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }
    // Null unsets the variable.
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        mSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

// The real game manager in a folder of its own; its display manager makes the renderer.
class DisplayRendererGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
    }
    // A frame as the display manager begins one, cleared to `color` (ARGB); the pixel read back.
    static uint32_t DrawClearFrame(KvGLRenderer* renderer, uint32_t color) {
        renderer->mClearColor = color;
        EXPECT_TRUE(renderer->BeginFrame());
        EXPECT_TRUE(renderer->Clear(0));
        const uint32_t pixel = renderer->ReadPixel(17, 300);
        EXPECT_TRUE(renderer->EndFrame(nullptr, true));
        return pixel;
    }
    void ExpectGlobalsCleared() {
        EXPECT_EQ(gKvRenderer, nullptr);
        EXPECT_EQ(gIKvTextureDevice, &KvDefaultTextureDevice::Instance());
    }
};

TEST_F(DisplayRendererGameTest, DedicatedServerDrawsNothingEvenWhereOpenGLIsOffered) {
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen("-autoserve"));
    ASSERT_NE(gOruDisplayMgr, nullptr);
    EXPECT_EQ(gKvRenderer, gOruDisplayMgr->GetRenderer());
    EXPECT_NE(dynamic_cast<KvHeadlessRenderer*>(gKvRenderer), nullptr);
    // No device was made: the surfaces still ask the default one, and no format list was logged.
    EXPECT_EQ(gIKvTextureDevice, &KvDefaultTextureDevice::Instance());
    EXPECT_FALSE(mLog.Contains("SURFACE FORMATS"));
    EXPECT_FALSE(mLog.Contains("KvGLRenderer::Create"));
    ASSERT_NE(gKvRenderer->GetModelCache(), nullptr);

    gOruGameMgr->Start();
    gOruGameMgr->Update();
    gOruGameMgr->Update();
    EXPECT_EQ(gKvRenderer->mFrameCounter, 2u) << "a server's frames begin and end, and draw nothing";
    EXPECT_EQ(gKvRenderer->GetDrawDevice(), nullptr);
    EXPECT_EQ(gKvRenderer->GetMaterialState(), nullptr);
    EXPECT_EQ(gKvRenderer->GetTextureMgr(), nullptr);
    TsStopGame();
    ExpectGlobalsCleared();
}

TEST_F(DisplayRendererGameTest, OffscreenGameDrawsFramesThatReadBack) {
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(gKvRenderer, gOruDisplayMgr->GetRenderer());
    EXPECT_NE(gIKvTextureDevice, &KvDefaultTextureDevice::Instance());
    EXPECT_TRUE(mLog.Contains("SURFACE FORMATS\n"));
    EXPECT_TRUE(mLog.Contains("Format D3DFMT_A8R8G8B8 Supported\n"));

    gOruGameMgr->Start();
    // The game's own frames: each pass of the main loop begins, clears and shows one.
    const uint32_t colors[] = {0xFF3366CCu, 0xFF00FF00u, 0xFF000000u};
    for (uint32_t color : colors) {
        renderer->mClearColor = color;
        gOruGameMgr->Update();
        EXPECT_EQ(renderer->ReadPixel(17, 300), color);
    }
    EXPECT_EQ(renderer->mFrameCounter, 3u);
    EXPECT_EQ(renderer->mAltStatsLayout, 1) << "no mission is played";
    EXPECT_NE(renderer->GetDrawDevice(), nullptr);
    EXPECT_NE(renderer->GetMaterialState(), nullptr);
    EXPECT_NE(renderer->GetFogState(), nullptr);
    EXPECT_NE(dynamic_cast<KvGLTextureMgr*>(renderer->GetTextureMgr()), nullptr);
    EXPECT_EQ(renderer->mShowFrameRate, 0);
    EXPECT_EQ(renderer->mFrameCounter, 3u);
    TsStopGame();
    ExpectGlobalsCleared();
}

// CI's case: no display at all, and no context handed in, so the game makes its own off-screen one.
TEST_F(DisplayRendererGameTest, WithoutDisplayTheGameDrawsOffscreenInItsOwnContext) {
    ScopedEnvironment environment;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        environment.Set(name, nullptr);
    }
    // The same software rasterizer as every other drawing test.
    environment.Set("LIBGL_ALWAYS_SOFTWARE", "1");
    environment.Set("GALLIUM_DRIVER", "llvmpipe");

    ASSERT_EQ(StartGame(""), 0);
    EXPECT_TRUE(
        mLog.Contains("KvDisplayMgr::Initialize: no display to open a window on, drawing off-screen"));
    ASSERT_NE(gOruDisplayMgr->GetWindow(), nullptr);
    EXPECT_EQ(gOruDisplayMgr->GetWindow()->GetNativeWindow(), nullptr) << "a window nobody sees";
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr) << mLog.Text();
    EXPECT_EQ(DrawClearFrame(renderer, 0xFFCC2211u), 0xFFCC2211u);
    TsStopGame();
    ExpectGlobalsCleared();
}

// A named video driver that gives no OpenGL window: the game says so and does not start, and
// leaves no window and no renderer behind.
TEST_F(DisplayRendererGameTest, AGameWhoseWindowCannotBeMadeDoesNotStart) {
    ScopedEnvironment environment;
    environment.Set("SDL_VIDEODRIVER", "dummy");
    const struct {
        const char* fullScreen;
        const char* logged;
    } cases[] = {
        {"FALSE", "KvDisplayMgr::Initialize() ERROR: could not create window\n"},
        {"TRUE", "KvDisplayMgr::Initialize() ERROR: could not create (fullscreen) window\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullScreen);
        mLog.Clear();
        mRoot.Write("options.xml", std::string("<OptionsFile>\n<Graphics>\n<FullScreen>") + c.fullScreen +
                                       "</FullScreen>\n</Graphics>\n</OptionsFile>\n");
        EXPECT_EQ(StartGame(""), -1);
        EXPECT_TRUE(mLog.Contains(c.logged)) << mLog.Text();
        EXPECT_TRUE(mLog.Contains("OruGameMgr::Initialize() : Could not initialize UI_MGR: -1\n"));
        ASSERT_NE(gOruDisplayMgr, nullptr);
        EXPECT_EQ(gOruDisplayMgr->GetWindow(), nullptr);
        EXPECT_TRUE(gOruDisplayMgr->GetFullScreenWindows().empty());
        EXPECT_EQ(gOruDisplayMgr->GetRenderer(), nullptr);
        EXPECT_EQ(gKvRenderer, nullptr);
        TsStopGame();
        ExpectGlobalsCleared();
    }
}

// The training mission drawn off-screen and photographed: the file holds the frame the game
// showed, pixel for pixel.
TEST_F(DisplayRendererGameTest, AScreenshotOfTheRunningGameHoldsThePresentedFrame) {
    TsCopySampleData(mRoot);
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    gOruGameMgr->Start();
    gOruGameMgr->Reset(0);
    TsLoadMissionFile("training_yard.mis");
    ASSERT_NE(gKvWorldScene, nullptr) << mLog.Text();
    KvSimRoom* indoor = gKvSimScene ? gKvSimScene->FindRoom(KvString("3")) : nullptr;
    ASSERT_NE(indoor, nullptr);
    gIOruDisplayMgr->SetCameraPosition(KvVector3(-8.0f, -0.5f, 2.0f));
    gIOruDisplayMgr->SetCameraLookDirection(KvVector3(1.0f, 0.0f, -0.25f));
    gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetCameraRoom(indoor->mRenderRoom);
    gOruGameMgr->Update();
    gOruDisplayMgr->TakeScreenshot();
    TsDumpFrame(*renderer, "screenshot", true);

    const std::string path = mRoot.File("ScreenShot0.bmp");
    TsDumpFile(path, "ScreenShot0.bmp");
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KvBinaryReader reader(bytes.data(), bytes.size(), path);
    KvBmpImage image;
    ASSERT_EQ(image.Read(reader), KvBmpImage::kBmpOk) << mLog.Text();
    ASSERT_EQ(image.GetWidth(), 640u);
    ASSERT_EQ(image.GetHeight(), 480u);
    uint32_t differing = 0;
    std::set<uint32_t> colours;
    for (uint32_t y = 0; y < 480; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            const uint8_t* p = image.mPixels.data() + (size_t{y} * 640 + x) * 3;
            const uint32_t pixel = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
            differing += pixel != (renderer->ReadPresentedPixel(x, y) & 0xFFFFFFu) ? 1 : 0;
            colours.insert(pixel);
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GE(colours.size(), 8u) << "the yard's floor, walls and sky, not a cleared frame";
}

// A new video mode is the display's new size, which both cameras and the input manager's cursor
// follow.
TEST_F(DisplayRendererGameTest, AModeChangeGivesTheDisplayAndBothCamerasTheNewSize) {
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    EXPECT_EQ(gKvDisplaySize->GetDisplayWidth(), 640);
    ASSERT_TRUE(gOruDisplayMgr->SetDisplayMode(800, 600, 32, 16)) << mLog.Text();
    EXPECT_EQ(gKvRenderer->GetWidth(), 800u);
    EXPECT_EQ(gIKvDisplayMgr->GetWidth(), 800);
    EXPECT_EQ(gKvDisplaySize->GetDisplayHeight(), 600);
    for (KvCamera* camera : {gOruDisplayMgr->GetMainCamera(), gOruDisplayMgr->GetOverlayCamera()}) {
        ASSERT_NE(camera, nullptr);
        EXPECT_FLOAT_EQ(camera->mViewport.mRight, 800.0f);
        EXPECT_FLOAT_EQ(camera->mViewport.mBottom, 600.0f);
        EXPECT_FLOAT_EQ(camera->mAspect, 800.0f / 600.0f);
    }
}

// The sample data's white picture is the display's white surface, and what the game draws in
// place of a texture file it cannot load.
TEST_F(DisplayRendererGameTest, TheSampleWhitePictureStandsInForATextureThatCannotBeLoaded) {
    TsCopySampleData(mRoot);
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    ASSERT_NE(gKvWhiteSurface, nullptr) << mLog.Text();
    EXPECT_EQ(gKvWhiteSurface->mWidth, 8u);
    KvTextureMgr* textures = gKvRenderer->GetTextureMgr();
    ASSERT_NE(textures, nullptr);
    mLog.Clear();
    KvSurface* missing = textures->AcquireSurface(KvFileName("no_such_picture.kvb"), 0, 0);
    ASSERT_NE(missing, nullptr) << mLog.Text();
    // Asked for again, it is the same stand-in, and the missing file is named once.
    EXPECT_EQ(textures->AcquireSurface(KvFileName("NO_SUCH_PICTURE.kvb"), 0, 0), missing);
    textures->ReleaseSurface(missing);
    EXPECT_EQ(mLog.Text(), "KVFILEDATA: FindFile could not find file no_such_picture.kvb\n"
                           "Cannot read no_such_picture.kvb\n");
    EXPECT_NE(missing, gKvWhiteSurface) << "a surface of its own, under its own name";
    EXPECT_EQ(missing->mName, KvString("no_such_picture"));
    EXPECT_EQ(missing->mWidth, 8u);
    ASSERT_FALSE(missing->mImages.empty());
    std::string picture = missing->mImages[0].mFileName.Chars();
    for (char& c : picture) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_NE(picture.find("white.kvb"), std::string::npos) << picture;
    textures->ReleaseSurface(missing);
}

// The loopback server of the tests is a dedicated server: no window, nothing drawn.
TEST_F(DisplayRendererGameTest, TheLoopbackServerRunsWithoutAWindowOnTheHeadlessRenderer) {
    ASSERT_NO_FATAL_FAILURE(StartLoopbackServer());
    EXPECT_EQ(gOruDisplayMgr->GetWindow(), nullptr);
    EXPECT_TRUE(gOruDisplayMgr->GetFullScreenWindows().empty());
    EXPECT_FALSE(gOruDisplayMgr->IsFullScreen());
    EXPECT_NE(dynamic_cast<KvHeadlessRenderer*>(gKvRenderer), nullptr);
    EXPECT_EQ(gKvRenderer, gOruDisplayMgr->GetRenderer());
    EXPECT_EQ(gKvWhiteSurface, nullptr);
    gOruDisplayMgr->TakeScreenshot();
    EXPECT_FALSE(std::filesystem::exists(mRoot.File("ScreenShot0.bmp")));
}

// A dedicated server of the sample data loads every effect's model without its textures, and says
// nothing of the textures it never looked for: its admin reads only what concerns him.
TEST_F(DisplayRendererGameTest, ADedicatedServerOfTheSampleDataSaysNothingOfTextures) {
    TsCopySampleData(mRoot);
    ASSERT_NO_FATAL_FAILURE(StartLoopbackServer());
    EXPECT_EQ(gKvRenderer->GetTextureMgr(), nullptr);
    EXPECT_FALSE(mLog.Contains("has no particle system")) << "the effects' models loaded\n" << mLog.Text();
    EXPECT_FALSE(mLog.Contains("Couldn't load texture")) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("Unable to find")) << mLog.Text();
}

} // namespace
