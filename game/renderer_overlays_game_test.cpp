/*
 * Drives the real game on an off-screen context and checks what the renderer draws, what it
 * releases on a device reset and which overlay texts it queues. Window events are pushed by hand
 * and take effect when PumpGameEvents runs. Meshes make their vertex buffers when drawn, lose them
 * in a reset and get new ones at the next draw, so the tests look at the buffer ids around each
 * step. For the overlays, a recording font manager stands in and its list is read after a single
 * update.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "framework/console/console.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "platform/window/window.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/objects/color_mesh.h"
#include "render/objects/device_binding.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/point_list.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/recording_font_mgr.h"
#include "ui/framework/font_mgr.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

// The real game drawing off-screen in the tests' shared context.
class RendererOverlaysGameTest : public TsRunningGameTest {
protected:
    // The off-screen context must be in place before StartGame, which is where the renderer comes
    // from. The cast then makes sure that it is the GL renderer, whose pixels and flags the tests
    // read.
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        std::string error;
        PlatGLContext* context = TsSharedGLContext(&error);
        ASSERT_NE(context, nullptr) << error;
        OruDisplayMgr::UseOffscreenContext(context);
        ASSERT_EQ(StartGame(""), 0) << mLog.Text();
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
    }
    // Every text the renderer handed the font manager in the last frame.
    std::vector<std::string> QueuedTexts() const {
        std::vector<std::string> texts;
        for (const TsRecordingFontMgr::Text& text : mFonts->mTexts) {
            texts.push_back(text.mText);
        }
        return texts;
    }
    // Clears the list before the update, so that it holds the texts of this one frame. Like
    // QueuedTexts, it needs mFonts to be set.
    void Frame() {
        mFonts->mTexts.clear();
        gOruGameMgr->Update();
    }
    // Matches a part of a text, as the lines also carry figures that change from run to run.
    static bool HasText(const std::vector<std::string>& texts, const std::string& part) {
        for (const std::string& text : texts) {
            if (text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Borrowed from the game, which owns the renderer.
    KvGLRenderer* mRenderer = nullptr;
    // Null until a test creates it; creating it is all that is needed for the renderer's texts to
    // arrive here.
    std::unique_ptr<TsRecordingFontMgr> mFonts;
};

TEST_F(RendererOverlaysGameTest, AColourMeshIsDrawnTheSameAfterTheWindowLosesAndRegainsFocus) {
    EXPECT_EQ(gIKvFontMgr, static_cast<IKvFontMgr*>(gOruUIMgr->GetFontMgr()))
        << "the UI's font manager is wired in";
    gOruGameMgr->Start();
    gOruGameMgr->Update();

    KvCamera* camera = gOruDisplayMgr->GetMainCamera();
    ASSERT_NE(camera, nullptr);
    camera->mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
    // The probes are where the panel falls for a plain camera of near clip 1 that draws at once;
    // the display's world camera clips nearer and sorts.
    camera->mNearClip = 1.0f;
    camera->mSorted = 0;
    // Applies the up vector and clip distance set above before anything is drawn with them.
    camera->UpdateTransform();
    auto panel = std::make_unique<KvColorMesh>();
    panel->SetVertexCount(4);
    // The corners come out as fractions of the frame: 0.25 to 0.75 of 640 is 160 to 480, and of
    // 480 is 120 to 360. The panel is centred, so the direction in which y runs does not affect
    // the probes.
    const KvVector3 corners[4] = {
        {0.25f, 0.75f, 0.0f}, {0.75f, 0.75f, 0.0f}, {0.75f, 0.25f, 0.0f}, {0.25f, 0.25f, 0.0f}};
    for (uint32_t i = 0; i < 4; ++i) {
        panel->mVertices[i].mPosition = corners[i];
    }
    panel->SetPackedColorAll(0xFF3060A0u);
    panel->SetTriangleCount(2);
    // The two triangles, 0-2-3 and 0-1-2, meet along the diagonal from corner 0 to corner 2 and
    // fill the square.
    panel->SetTriangle(0, 0, 2, 3, KvVector3(0.0f, 0.0f, 1.0f), 0.0f);
    panel->SetTriangle(1, 0, 1, 2, KvVector3(0.0f, 0.0f, 1.0f), 0.0f);
    panel->mPrimitiveCount = 2;
    panel->UpdateTransform();
    // Leaves the frame open: the probes read the picture before EndFrame, which is called at the
    // end of the test. The clear colour is the opaque black that the outer probes expect.
    const auto drawFrame = [&]() {
        mRenderer->mClearColor = 0xFF000000u;
        mRenderer->BeginFrame();
        mRenderer->Clear(0);
        camera->ApplyToRenderer();
        panel->Draw(camera, 3);
    };
    struct Probe {
        uint32_t mX;
        uint32_t mY;
        uint32_t mColor;
    };
    // The 640 x 480 frame: the panel covers [160, 480) x [120, 360).
    const Probe probes[] = {{160, 120, 0xFF3060A0u}, {479, 359, 0xFF3060A0u}, {159, 120, 0xFF000000u},
                            {480, 200, 0xFF000000u}, {300, 119, 0xFF000000u}, {300, 360, 0xFF000000u}};
    drawFrame();
    for (const Probe& p : probes) {
        EXPECT_EQ(mRenderer->ReadPixel(p.mX, p.mY), p.mColor) << p.mX << ", " << p.mY;
    }

    // Pumped apart from the focus gain, so that the suspended state in between can be seen.
    PlatPushEvent({PlatEventKind::FocusLost, false, 0});
    ASSERT_TRUE(PumpGameEvents());
    EXPECT_TRUE(mRenderer->IsSuspended());
    PlatPushEvent({PlatEventKind::FocusGained, true, 0});
    ASSERT_TRUE(PumpGameEvents());
    EXPECT_FALSE(mRenderer->IsSuspended());
    EXPECT_EQ(panel->mVertexBuffer, 0u) << "the dynamic buffers were released for the reset";
    // Every registered binding has to name the renderer's present device after the reset; the
    // class name tells which one does not.
    for (const KvDeviceBinding* binding : KvDeviceBinding::All()) {
        EXPECT_EQ(binding->Get(), mRenderer->GetDrawDevice()) << binding->GetClassName();
    }
    drawFrame();
    EXPECT_NE(panel->mVertexBuffer, 0u);
    for (const Probe& p : probes) {
        EXPECT_EQ(mRenderer->ReadPixel(p.mX, p.mY), p.mColor) << "after the reset: " << p.mX << ", " << p.mY;
    }
    mRenderer->EndFrame(camera, true);
}

TEST_F(RendererOverlaysGameTest, TheWindowsEventsReachTheRendererAndResetsReleaseTheEffectsBuffers) {
    // 0x79 keeps the bits 0x40, 0x20, 0x10, 0x08 and 0x01. Equality with 0x48 thus asks for 0x40
    // and 0x08 and demands that 0x20, 0x10 and 0x01 be clear, while the remaining bits are not
    // looked at.
    EXPECT_EQ(mRenderer->GetCreateFlags() & 0x79u, 0x48u) << "0x8, and 0x40 without the primary display";
    gOruGameMgr->Start();
    gOruGameMgr->Update();
    KvCamera* camera = gOruDisplayMgr->GetMainCamera();
    ASSERT_NE(camera, nullptr);
    KvPointList rain;
    rain.mCulling = 0;
    rain.SetPointCount(4);
    rain.SetLiveCount(4);
    KvEffectMesh glass;
    glass.mCulling = 0;
    glass.SetVertexCount(3);
    glass.SetTriangleCount(1);
    glass.SetTriangle(0, 0, 1, 2);
    glass.SetLiveCount(1);
    // Both have to be drawn once, because without a buffer the reset would have nothing to
    // release.
    rain.Draw(camera, 2);
    glass.Draw(camera, 2);
    ASSERT_NE(rain.mVertexBuffer, 0u);
    ASSERT_NE(glass.mVertexBuffer, 0u);

    // Both events wait in the queue and are handled by one pump, unlike in the previous test, so
    // losing and regaining focus at once must still release the buffers.
    PlatPushEvent({PlatEventKind::FocusLost, false, 0});
    PlatPushEvent({PlatEventKind::FocusGained, true, 0});
    ASSERT_TRUE(PumpGameEvents());
    EXPECT_EQ(rain.mVertexBuffer, 0u) << "released before the reset";
    EXPECT_EQ(glass.mVertexBuffer, 0u);
    rain.Draw(camera, 2);
    EXPECT_NE(rain.mVertexBuffer, 0u) << "made again at the next draw";

    // The last two values are the new width and height, which the renderer must take over while
    // staying active.
    PlatPushEvent({PlatEventKind::Resized, false, 0, 320, 240});
    ASSERT_TRUE(PumpGameEvents());
    EXPECT_EQ(mRenderer->GetWidth(), 320u);
    EXPECT_EQ(mRenderer->GetHeight(), 240u);
    EXPECT_TRUE(mRenderer->IsActive());
}

TEST_F(RendererOverlaysGameTest, ConsoleCommandsSwitchThePagesAndTheFrameRateLineOnAndOff) {
    gOruGameMgr->Start();
    // The frame-rate line shows in a mission only.
    gOruStateMgr->ChangeState(uint32_t{kKvMainStateInMission} << 24);
    ASSERT_TRUE(KvIsInMission());
    mFonts = std::make_unique<TsRecordingFontMgr>();
    Frame();
    // The baseline: with nothing switched on, no text is queued, so later texts come from the
    // commands.
    EXPECT_TRUE(QueuedTexts().empty());

    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    // Each command flips its own display, so the same three, given again further down, must bring
    // back the empty list.
    for (const char* command : {"perf", "ToggleShowLevelStats", "ToggleShowFrameRate"}) {
        EXPECT_TRUE(console->ExecuteText(false, command)) << command;
    }
    Frame();
    std::vector<std::string> texts = QueuedTexts();
    EXPECT_TRUE(HasText(texts, "Level Geometry:")) << ::testing::PrintToString(texts);
    EXPECT_TRUE(HasText(texts, "Models Drawn: ")) << ::testing::PrintToString(texts);
    EXPECT_FALSE(HasText(texts, "Total:")) << "its page is not shown and nothing is over budget";
    // One frame over the up-time of the test's clock.
    EXPECT_TRUE(HasText(texts, " fps (640x480x32)")) << ::testing::PrintToString(texts);
    EXPECT_TRUE(HasText(texts, "HAL (hw vp): ")) << ::testing::PrintToString(texts);

    for (const char* command : {"perf", "ToggleShowLevelStats", "ToggleShowFrameRate"}) {
        EXPECT_TRUE(console->ExecuteText(false, command)) << command;
    }
    Frame();
    EXPECT_TRUE(QueuedTexts().empty()) << ::testing::PrintToString(QueuedTexts());
}

} // namespace
