// What each phase of the game sets up for its screens, on the roads a player takes: the main menu,
// a mission loaded and played in the options' mode, its debriefing and the menu again at the
// menus' size, the menus' graphics let go for the mission and given back; and a replay chosen from
// the list, which ends on the list.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/input_impl.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "objects/human/sim_human.h"
#include "render/renderer/renderer.h"
#include "state/state_mgr.h"
#include "testsupport/game/menu_game_fixture.h"
#include "ui/framework/container.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/root_container.h"

namespace {

class UIPhasesGameTest : public TsMenuGameTest {
protected:
    void SetUp() override {
        TsMenuGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
    }
    std::vector<std::string> Open() const { return mDriver->OpenScreens(); }
    bool Only(const char* screen) const { return Open() == std::vector<std::string>{screen}; }
    static int32_t Meshes(const KvComponent& component) {
        int32_t count = component.GetMesh() ? 1 : 0;
        if (const auto* box = dynamic_cast<const KvContainer*>(&component)) {
            for (int32_t i = 0; i < box->GetChildCount(); ++i) {
                count += Meshes(*box->GetChild(i));
            }
        }
        return count;
    }
    // The graphics held by the screens that are not open: the menus kept for later.
    static int32_t HeldByClosedScreens() {
        const OruRootContainer& root = *gOruUIMgr->GetRootContainer();
        int32_t count = 0;
        for (int32_t i = 0; i < root.GetChildCount(); ++i) {
            const KvComponent& screen = *root.GetChild(i);
            if (!screen.HasState(KvComponent::kVisible)) {
                count += Meshes(screen);
            }
        }
        return count;
    }
    static uint32_t Width() { return gKvRenderer ? gKvRenderer->GetWidth() : 0u; }
    // The menus' keys move the arrow with the mouse; a mission's turn the soldier.
    static bool MenuKeys() {
        return KvInputImpl::GetInstance().GetBinding(KvInputImpl::kKeyMouseX).mAction == kMsgID_CursorX;
    }
    // The quick mission's yard, through its briefing, until it runs.
    void PlayYard() {
        ASSERT_TRUE(mDriver->Click({"MAIN", "CUSTOM_MISSION"}));
        ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_1"}));
        ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "ACCEPT"}));
        ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("SINGLE_BRIEFING"); }, 5)) << mLog.Text();
        ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "CONTINUE"}));
        ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("LOADING"); }, 5)) << mLog.Text();
    }
};

TEST_F(UIPhasesGameTest, TheMissionRunsInTheOptionsModeAndTheMenusComeBackAtTheirSizeWithTheirGraphics) {
    ASSERT_NO_FATAL_FAILURE(StartToMainMenu());
    OruOptions& options = *gOruStateMgr->GetOruOptions();
    options.mRecordGame = 1;
    options.mVideoWidth = 800;
    options.mVideoHeight = 600;
    EXPECT_EQ(Width(), 640u);
    const int32_t menus = HeldByClosedScreens();
    ASSERT_GT(menus, 20) << "the menus' graphics, loaded with them";

    // Loading: the menus let their graphics go, the loading screen keeps its own, the display
    // takes the options' mode.
    gOruStateMgr->SetTrainingSession(true);
    ASSERT_NO_FATAL_FAILURE(PlayYard());
    EXPECT_EQ(HeldByClosedScreens(), 0);
    EXPECT_GT(Meshes(*mDriver->Find({"LOADING"})), 0);
    EXPECT_EQ(Width(), 800u) << mLog.Text();
    ASSERT_TRUE(mDriver->FramesUntil([this] { return gOruStateMgr->GetLevel3() == 6 && Open().empty(); }, 60))
        << mLog.Text();
    EXPECT_EQ(Width(), 800u);
    EXPECT_EQ(HeldByClosedScreens(), 0) << "nothing of the menus while the mission runs";
    EXPECT_FALSE(MenuKeys());
    mDriver->WritePng("ui_phases_mission");

    // The fire team walks into the start zone and wins: the debriefing at the menus' size, worked
    // with the mouse, the training over.
    for (int32_t id = 0, placed = 0; id <= 64; ++id) {
        if (auto* soldier = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id))) {
            ASSERT_TRUE(soldier->TeleportTo(KvVector3(-7.0f - static_cast<float>(placed++), -7.0f, 0.0f)));
        }
    }
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("AFTER_ACTION"); }, 400)) << mLog.Text();
    EXPECT_EQ(Width(), 640u);
    EXPECT_TRUE(MenuKeys());
    EXPECT_FALSE(gOruStateMgr->IsTrainingSession());
    mDriver->Frame();
    mDriver->WritePng("ui_phases_after_action");

    // The shell again: every menu holds its graphics as it did.
    ASSERT_TRUE(mDriver->Click({"AFTER_ACTION", "CONTINUE"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("QUICK_MISSION"); }, 5)) << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "BACK"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("MAIN"); }, 5)) << mLog.Text();
    EXPECT_EQ(gOruStateMgr->GetState(), kGameState_Shell);
    EXPECT_EQ(Width(), 640u);
    EXPECT_EQ(HeldByClosedScreens(), menus);

    // The mission's journal as a replay of the list: played back in the options' mode, it ends on
    // the list at the menus' size.
    const std::string folder = mRoot.File("data/save/replay");
    ASSERT_TRUE(std::filesystem::exists(folder + "/defaultreplay.rpf")) << mLog.Text();
    std::filesystem::rename(folder + "/defaultreplay.rpf", folder + "/yard.rpf");
    ASSERT_TRUE(mDriver->Click({"MAIN", "REPLAYS"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("REPLAY"); }, 5)) << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"REPLAY", "BOX", "REPLAY0"}));
    ASSERT_TRUE(mDriver->Click({"REPLAY", "ACCEPT"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("LOADING"); }, 5)) << mLog.Text();
    ASSERT_TRUE(mDriver->FramesUntil(
        [] { return gOruStateMgr->GetLevel3() == 6 && gOruNetworkMgr->IsPlayingBack(); }, 60))
        << mLog.Text();
    EXPECT_EQ(Width(), 800u);
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("REPLAY"); }, 600)) << mLog.Text();
    EXPECT_EQ(gOruStateMgr->GetLevel3(), 7);
    EXPECT_EQ(Width(), 640u);
    EXPECT_TRUE(MenuKeys());
    mDriver->Frame();
    mDriver->WritePng("ui_phases_replay_over");
    EXPECT_FALSE(gOruNetworkMgr->IsPlayingBack());
}

} // namespace
