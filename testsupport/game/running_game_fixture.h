#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "effects/manager/oru_effects_mgr.h"
#include "game/oru_game_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "platform/sockets/udp_socket.h"
#include "platform/window/window.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "scene/world/world_scene.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/game/running_game.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/platform/temp_dir.h"

// A test of the real game manager in a folder of its own, which is the working folder while the
// test runs; the game is taken down at the end. A fixture built on it calls these SetUp and
// TearDown first and last.
class TsRunningGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatClearEvents();
        ASSERT_NE(getcwd(mStartFolder, sizeof mStartFolder), nullptr);
    }
    void TearDown() override {
        TsStopGame();
        // A test that drew off-screen leaves no context to the next one's game.
        OruDisplayMgr::UseOffscreenContext(nullptr);
        PlatClearEvents();
        EXPECT_EQ(chdir(mStartFolder), 0);
    }
    void EnterFolder() { ASSERT_EQ(chdir(mRoot.Path().c_str()), 0); }
    int32_t StartGame(const char* commandLine) { return TsStartGame(mClock, commandLine); }
    // The game drawing for real, off-screen on the shared GL context (call under
    // ASSERT_NO_FATAL_FAILURE).
    void StartGameOffscreen(const char* commandLine = "") {
        std::string error;
        PlatGLContext* context = TsSharedGLContext(&error);
        ASSERT_NE(context, nullptr) << error;
        OruDisplayMgr::UseOffscreenContext(context);
        ASSERT_EQ(StartGame(commandLine), 0) << mLog.Text();
    }
    // A mission of the sample data loaded in a game drawing off-screen, or started with
    // `commandLine` when it names one (call under ASSERT_NO_FATAL_FAILURE).
    void StartSampleMission(const char* mission, const char* commandLine = "") {
        TsCopySampleData(mRoot);
        EnterFolder();
        if (std::string(commandLine).empty()) {
            ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        } else {
            ASSERT_EQ(StartGame(commandLine), 0) << mLog.Text();
        }
        gOruGameMgr->Start();
        gOruGameMgr->Reset(0);
        TsLoadMissionFile(mission);
        ASSERT_NE(gKvWorldScene, nullptr) << mLog.Text();
    }
    // The training yard loaded in a game drawing off-screen, its rain stopped so that compared
    // frames differ only by what the test does (call under ASSERT_NO_FATAL_FAILURE).
    void StartDrawnYard() {
        ASSERT_NO_FATAL_FAILURE(StartSampleMission("training_yard.mis"));
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        ASSERT_NE(gOruEffectsMgr, nullptr);
        gOruEffectsMgr->SetWeather(0);
    }
    // A dedicated server of the real managers whose ports keep to the loopback, set up, started
    // and through its first frame, for peers of a test to join.
    void StartLoopbackServer() { ASSERT_EQ(TsStartLoopbackServer(mClock), 0) << mLog.Text(); }
    // `weigh` summed over the presented frame's pixels within `reach` of the point's place on the
    // main camera's screen; pixels off the frame count for nothing.
    template <typename Weigh>
    int64_t SumPresentedAround(const KvVector3& point, int reach, Weigh weigh) const {
        float screen[4];
        gOruDisplayMgr->GetMainCamera()->ProjectToScreen(point, screen);
        const int cx = static_cast<int>(std::lround(screen[0]));
        const int cy = static_cast<int>(std::lround(screen[1]));
        int64_t sum = 0;
        for (int y = cy - reach; y <= cy + reach; ++y) {
            for (int x = cx - reach; x <= cx + reach; ++x) {
                if (x >= 0 && y >= 0 && x < 640 && y < 480) {
                    sum += weigh(
                        mRenderer->ReadPresentedPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
                }
            }
        }
        return sum;
    }

    TsTempDir mRoot;
    char mStartFolder[4096] = {};
    TsFakeTimeSource mClock{1000000000ull};
    TsLogCapture mLog;
    // Set by StartDrawnYard.
    KvGLRenderer* mRenderer = nullptr;
};
