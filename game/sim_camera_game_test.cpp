/*
 * Drives the simulation's camera on a mission server whose map has two synthetic rooms, by
 * messages, console commands and plain frames. A test loads the mission first and then takes the
 * camera from the simulation manager. The auto-serve flag decides whether a frame also hands the
 * display a view: RunShownFrames lifts it for its own frames, while a bare RunFrame leaves it as
 * it is. The display's mPositionCount and the camera's update count tell the two cases apart.
 * Bookmarks and their page are static in SimCamera, so they are shared by the tests.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "framework/console/console.h"
#include "framework/managers/state_flags.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/world/synthetic_map.h"

namespace {

// Setup only starts the server; each test calls LoadMission itself before it asks for the camera
// or the soldiers.
class SimCameraGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(2)); }

    // The frames drawn as on a machine with a screen; a dedicated server steps no view.
    void RunShownFrames(int count) {
        // The old value is put back afterwards, not a fixed one, so the helper also works when the
        // flag was already off.
        const bool dedicated = gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
        gIOruStateMgr->SetModeFlag(kStateFlag_AutoServe, false);
        for (int i = 0; i < count; ++i) {
            RunFrame();
        }
        gIOruStateMgr->SetModeFlag(kStateFlag_AutoServe, dedicated);
    }
    // The cast gives null for an object that is no SimHuman, and the caller's comparison with the
    // soldier then fails.
    SimHuman* Controlled() const {
        return dynamic_cast<SimHuman*>(
            gKvGameObjectMgr->GetObject(static_cast<int32_t>(gIOruStateMgr->GetControlledObjectId())));
    }
};

TEST_F(SimCameraGameTest, TheCameraFollowsTheControlledSoldierAndHandsTheDisplayItsView) {
    LoadMission();
    SimCamera* camera = gOruSimulationMgr->GetSimCamera();
    ASSERT_NE(camera, nullptr);
    // A dedicated server plays no soldier of its own: it is handed the mission's first one.
    ASSERT_FALSE(Soldiers().empty()) << mLog.Text();
    KvGameMessage* control = KvGameMessage::Create(kMsgID_ControlledObject);
    control->AddLong(Soldiers()[0]->GetId());
    PostAndRun(control);
    SimHuman* soldier = Controlled();
    ASSERT_EQ(soldier, Soldiers()[0]) << mLog.Text();
    RunFrame();
    EXPECT_EQ(camera->GetFollowed(), soldier) << "message 24 of the control change";
    ASSERT_NE(gOruDisplayMgr, nullptr);
    // Copied as a number, because `view` below is a reference and shows the count after the
    // frames.
    const uint32_t before = gOruDisplayMgr->GetCameraView().mPositionCount;
    RunShownFrames(3);
    const OruCameraView& view = gOruDisplayMgr->GetCameraView();
    EXPECT_EQ(view.mPositionCount, before + 3u) << "once a frame";
    EXPECT_EQ(camera->GetMode(), SimCamera::kModeFirstPerson);
    EXPECT_EQ(view.mPosition.x, soldier->GetEyePoint().x);
    EXPECT_EQ(view.mPosition.y, soldier->GetEyePoint().y);
    // x and y must match the eye exactly, while the height may be above it but not below.
    EXPECT_GE(view.mPosition.z, soldier->GetEyePoint().z);
    EXPECT_EQ(view.mDirection, soldier->GetAimDirection());
    EXPECT_EQ(view.mLetterbox, 0);
    EXPECT_EQ(view.mWorldScene, 1) << "the map's scene is what the camera shows";
}

TEST_F(SimCameraGameTest, TheConsoleShakesAndRumblesTheCamera) {
    LoadMission();
    SimCamera* camera = gOruSimulationMgr->GetSimCamera();
    ASSERT_NE(camera, nullptr);
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    struct Case {
        const char* line;
        float duration;
    };
    // Only all three numbers count; anything else is the default second.
    const Case cases[] = {{"boom", 1.0f}, {"boom 0.3 2", 1.0f}, {"boom 0.3 2 0.2", 2.0f}};
    // The shakes follow each other with no frame between them, so each command has to replace the
    // one still running. "boom 0.3 2 0.2" lasts 2, its second number; "boom 0.3 2" lacks the third
    // and lasts 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(console->ExecuteText(false, c.line));
        EXPECT_TRUE(camera->IsShaking());
        EXPECT_FLOAT_EQ(camera->GetShakeDuration(), c.duration);
    }
    ASSERT_TRUE(console->ExecuteText(false, "rumbleon"));
    EXPECT_TRUE(camera->IsRumbling());
    EXPECT_FLOAT_EQ(camera->GetRumbleStrength(), 0.1f);
    ASSERT_TRUE(console->ExecuteText(false, "rumbleoff"));
    EXPECT_FALSE(camera->IsRumbling()) << "the running rumble stops, whatever its handle";
}

TEST_F(SimCameraGameTest, TheConsolesCameraScriptsWriteAndReadBackTheBookmarks) {
    LoadMission();
    SimCamera* camera = gOruSimulationMgr->GetSimCamera();
    ASSERT_NE(camera, nullptr);
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    // A ghost view stored under the page's third key.
    SimCamera::Bookmarks().clear();
    // The page is set to 1 here and to 4 before the load, so the 1 read at the end can only come
    // from the file.
    SimCamera::SetBookmarkPage(1);
    camera->SetMode(SimCamera::kModeGhost);
    camera->SetPosition(KvVector3(4.0f, 5.0f, 1.5f));
    KvGameMessage* record = KvGameMessage::Create(kMsgID_RecordBookmarks);
    record->AddBool(true);
    PostAndRun(record);
    // The messages count from the first key, so adding 2 means the third one, found again as
    // Bookmarks()[2].
    KvGameMessage* store = KvGameMessage::Create(kMsgID_CameraBookmarkFirst + 2);
    store->AddBool(false);
    PostAndRun(store);
    // A single store makes the list nine entries long, and the file must bring back all nine.
    ASSERT_EQ(SimCamera::Bookmarks().size(), 9u) << mLog.Text();

    ASSERT_TRUE(console->ExecuteText(false, "savecamerascript MyShots"));
    // "MyShots" is written in lower case, and the load further down uses that spelling.
    EXPECT_TRUE(std::filesystem::exists(mRoot.File("myshots.csp"))) << mLog.Text();
    ASSERT_TRUE(console->ExecuteText(false, "cameraturnspeed 90"));
    // The console takes degrees and the camera keeps radians: 90 becomes half of pi, about
    // 1.5707964.
    EXPECT_NEAR(camera->GetTurnSpeed(), 1.5707964f, 1e-5f);
    ASSERT_TRUE(console->ExecuteText(false, "cameraspeed 7.5"));
    EXPECT_FLOAT_EQ(camera->GetSpeed(), 7.5f);

    // Nothing may be left in memory, or the checks after the load would pass without the file.
    SimCamera::Bookmarks().clear();
    SimCamera::SetBookmarkPage(4);
    ASSERT_TRUE(console->ExecuteText(false, "loadcamerascript myshots"));
    ASSERT_EQ(SimCamera::Bookmarks().size(), 9u) << mLog.Text();
    EXPECT_EQ(SimCamera::Bookmarks()[2].mMode, SimCamera::kModeGhost);
    EXPECT_FLOAT_EQ(SimCamera::Bookmarks()[2].mPosition.y, 5.0f);
    EXPECT_EQ(SimCamera::GetBookmarkPage(), 1);
    // A path is no camera script name: nothing is written outside the game's folder.
    ASSERT_TRUE(console->ExecuteText(false, "savecamerascript ..\\outside"));
    EXPECT_TRUE(mLog.Contains("is not a plain file name"));
    // The list is static and would otherwise carry over into a later test in the same process.
    SimCamera::Bookmarks().clear();
}

TEST_F(SimCameraGameTest, ADedicatedServerStepsTheCameraWithoutAView) {
    LoadMission();
    SimCamera* camera = gOruSimulationMgr->GetSimCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe));
    // Both counts are taken before the frames: the camera's must grow while the display's stays
    // the same.
    const int32_t steps = camera->GetUpdateCount();
    const uint32_t views = gOruDisplayMgr->GetCameraView().mPositionCount;
    RunFrame();
    RunFrame();
    EXPECT_GT(camera->GetUpdateCount(), steps);
    EXPECT_EQ(gOruDisplayMgr->GetCameraView().mPositionCount, views);
}

} // namespace
