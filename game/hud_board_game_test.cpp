/*
 * Runs a hosted multiplayer game off-screen and checks what the HUD draws while the leaderboard
 * key is held and where the mini map's lines fall. The fixture drives the game through messages,
 * each posted to the local player and followed by one frame, so its effect is in place before the
 * next step. A recording font manager collects the texts drawn, and the test compares them before,
 * during and after the key press. The frame dumps are for the eye and decide nothing.
 */
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/hud/leaderboard.h"
#include "display/hud/map_overlay.h"
#include "display/oru_display_mgr.h"
#include "effects/manager/oru_effects_mgr.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "render/device/gl_renderer.h"
#include "simulation/sim_mini_map.h"
#include "simulation/simulation_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/lobby_network_mgr.h"
#include "testsupport/render/recording_font_mgr.h"

namespace {

// A hosted game of the lobby's two slots on the sample training yard, drawn off-screen, with the
// server's player watching Ann.
class HudBoardGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        TsDropSampleRotation(mRoot);
        EnterFolder();
        // The lobby's network manager goes in before the game starts, so that setup, start and
        // every later frame run on it.
        OruGameMgr::Create()->GetManagers().mNetworkMgr = std::make_unique<TsLobbyNetworkMgr>();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen("-server"));
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        PostAndRun(KvGameMessage::Create(kMsgID_CreateMPToe));
        // Only the upper half of the state is replaced; the lower 16 bits are kept, so a state
        // ending in 0x0003 becomes 0x06020003.
        gOruStateMgr->ChangeState(0x06020000u | (gKvGameStateView->GetGameState() & 0xFFFFu));
        ASSERT_TRUE(gOruStateMgr->IsMultiplayer());
        KvGameMessage* select = KvGameMessage::Create(kMsgID_LoadMission);
        select->AddStr("training_yard.mis");
        select->AddBool(false);
        PostAndRun(select);
        // The mission is chosen by the message before and loaded by this one, with a frame between
        // them.
        KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadMissionFile);
        load->AddStr("training_yard.mis");
        PostAndRun(load);
        // The yard's rain would move the pixels the frames show.
        if (gOruEffectsMgr) {
            gOruEffectsMgr->SetWeather(0);
        }
    }
    // Takes over the caller's reference: the message must not be used after the call.
    void PostAndRun(KvGameMessage* message) {
        message->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->Post(message, 0);
        message->RemoveRef();
        Frame();
    }
    void Frame() {
        mClock.AdvanceMs(50);
        gOruGameMgr->Update();
    }
    // Goes through ids 0 to 256 and returns the first soldier whose object name matches, or null.
    // The cast turns empty ids and other kinds of object into null, which are skipped.
    SimHuman* FindSoldier(const char* name) const {
        for (int32_t id = 0; id <= 256; ++id) {
            auto* soldier = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
            if (soldier && std::string(soldier->KvSimController::mName.Chars()) == name) {
                return soldier;
            }
        }
        return nullptr;
    }
    // The frame run here already sees the key's new state.
    void Key(uint16_t id, bool pressed) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddBool(pressed);
        PostAndRun(key);
    }
    void DumpFrame(const char* name) const {
        if (const auto* renderer = dynamic_cast<const KvGLRenderer*>(gKvRenderer)) {
            TsDumpPresentedPng(*renderer, name);
        }
    }
};

TEST_F(HudBoardGameTest, TheHeldKeyShowsTheBoardInsteadOfTheMessagesAndTheMapHoldsTheMiniMapsLines) {
    SimHuman* ann = FindSoldier("_Ann");
    ASSERT_NE(ann, nullptr) << mLog.Text();
    KvGameMessage* watch = KvGameMessage::Create(kMsgID_ControlledObject);
    watch->AddLong(ann->GetId());
    PostAndRun(watch);
    TsRecordingFontMgr fonts;
    gOruDisplayMgr->AddHudMessage(KvWString("Stand by"));
    // The board is searched for the display name, not for the object name "_Ann" that found her.
    const std::string shownName = ann->GetDisplayName().ToKvString().Chars();
    ASSERT_FALSE(shownName.empty());
    const auto drawn = [&fonts](const std::string& text) { return !fonts.Find(text).empty(); };
    // The board writes names at design column 50 of either half; the soldier panel writes his too.
    const auto onBoard = [&fonts](const std::string& name) {
        for (const auto& placed : fonts.Find(name)) {
            // Positions are fractions of the 640 wide design: 50 gives 0.078125 and 370, which is
            // 320 further, gives 0.578125.
            if (std::fabs(placed.mX - 50.0f / 640.0f) < 1e-5f ||
                std::fabs(placed.mX - 370.0f / 640.0f) < 1e-5f) {
                return true;
            }
        }
        return false;
    };

    fonts.mNormalized.clear();
    Frame();
    EXPECT_TRUE(drawn("Stand by")) << "the message list before the key";
    EXPECT_FALSE(onBoard(shownName));

    Key(kMsgID_Leaderboard, true);
    // Key has already run a frame, so its texts are cleared and the checks see only the frame that
    // follows.
    fonts.mNormalized.clear();
    Frame();
    EXPECT_TRUE(gOruDisplayMgr->GetLeaderboard()->IsShown());
    EXPECT_TRUE(onBoard(shownName)) << "Ann is on the board";
    EXPECT_FALSE(drawn("Stand by")) << "the board takes the list's place";
    DumpFrame("hud_board_held");

    Key(kMsgID_Leaderboard, false);
    fonts.mNormalized.clear();
    Frame();
    EXPECT_TRUE(drawn("Stand by")) << "the list is back the frame after the release";
    EXPECT_FALSE(onBoard(shownName));

    // The mini map fits its lines into the HUD map's rectangle.
    const SimMiniMap* map = gOruSimulationMgr->GetMiniMap();
    ASSERT_NE(map, nullptr);
    const OruHudMapOverlay* overlay = gOruDisplayMgr->GetMapOverlay();
    ASSERT_NE(overlay, nullptr);
    // Without a line the loop below would pass having checked nothing.
    ASSERT_GT(map->GetLineVertexCount(), 0) << "the watched soldier's floor plan";
    for (int32_t i = 0; i < map->GetLineVertexCount(); ++i) {
        const KvVector3& v = map->GetLineVertices()[i];
        // The slack of 1e-5 allows for float rounding at the rectangle's edges.
        ASSERT_GE(v.x, overlay->GetLeft() - 1e-5f) << i;
        ASSERT_LE(v.x, overlay->GetRight() + 1e-5f) << i;
        ASSERT_GE(v.y, overlay->GetTop() - 1e-5f) << i;
        ASSERT_LE(v.y, overlay->GetBottom() + 1e-5f) << i;
    }
    EXPECT_GT(overlay->GetLineBuildCount(), 0u) << "the overlay drew them";
    DumpFrame("hud_board_map");
}

} // namespace
