#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/game_info_mgr.h"
#include "net/oru_network_mgr.h"
#include "platform/window/window.h"
#include "render/device/gl_renderer.h"
#include "render/device/gl_texture_mgr.h"
#include "render/device/headless_renderer.h"
#include "render/device/texture_device.h"
#include "render/renderer/renderer.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/platform/temp_dir.h"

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
        mLog.Contains("OruDisplayMgr::Initialize: no display to open a window on, drawing off-screen"));
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr) << mLog.Text();
    EXPECT_EQ(DrawClearFrame(renderer, 0xFFCC2211u), 0xFFCC2211u);
    TsStopGame();
    ExpectGlobalsCleared();
}

// A named video driver that gives no OpenGL window: the game says so and runs without drawing.
TEST_F(DisplayRendererGameTest, RendererThatCannotBeMadeLeavesAGameThatDrawsNothing) {
    ScopedEnvironment environment;
    environment.Set("SDL_VIDEODRIVER", "dummy");

    ASSERT_EQ(StartGame(""), 0);
    EXPECT_TRUE(mLog.Contains("KvGLRenderer::Create: no OpenGL context: "));
    EXPECT_TRUE(mLog.Contains(
        "OruDisplayMgr::Initialize: no OpenGL renderer could be made, nothing will be drawn\n"));
    EXPECT_NE(dynamic_cast<KvHeadlessRenderer*>(gKvRenderer), nullptr);
    EXPECT_EQ(gIKvTextureDevice, &KvDefaultTextureDevice::Instance());
    gOruGameMgr->Start();
    gOruGameMgr->Update();
    EXPECT_TRUE(gKvRenderer->Clear(0));
    TsStopGame();
    ExpectGlobalsCleared();
}

} // namespace
