#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/hud/hud_primitives.h"
#include "display/hud/weapon_panel.h"
#include "display/oru_display_mgr.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/sim_human.h"
#include "render/device/gl_renderer.h"
#include "simulation/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/render/png_file.h"
#include "testsupport/render/recording_font_mgr.h"

namespace {

// The training yard drawn off-screen in first person behind the instructor's eyes.
class HudGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
    }
    void RunFrame() {
        mClock.AdvanceMs(50);
        gOruGameMgr->Update();
    }
    SimHuman* FindRifleman() const {
        for (int32_t id = 0; id <= 256; ++id) {
            auto* human = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
            if (human && human->GetInventory()->IsFirearm(0)) {
                return human;
            }
        }
        return nullptr;
    }
};

TEST_F(HudGameTest, TheViewedRiflemansWeaponPanelAndTheGamesMessagesAreDrawnOverTheYard) {
    TsCopySampleData(mRoot);
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    gOruGameMgr->Start();
    gOruGameMgr->Reset(0);
    TsLoadMissionFile("training_yard.mis");
    RunFrame();
    SimHuman* rifleman = FindRifleman();
    ASSERT_NE(rifleman, nullptr) << mLog.Text();
    KvGameMessage* control = KvGameMessage::Create(kMsgID_ControlledObject);
    control->AddLong(rifleman->GetId());
    KvPostToLocalPlayer(control);
    TsRecordingFontMgr fonts;
    KvGameMessage* line = KvGameMessage::Create(kMsgID_TextLine);
    line->AddUInt(0xFFFFFFFFu);
    line->AddStr("Stand by");
    KvPostToLocalPlayer(line);
    for (int frame = 0; frame < 4; ++frame) {
        fonts.mNormalized.clear();
        RunFrame();
    }
    ASSERT_EQ(gOruSimulationMgr->GetSimCamera()->GetMode(), SimCamera::kModeFirstPerson) << mLog.Text();
    ASSERT_NE(gOruDisplayMgr->GetWeaponPanel(), nullptr) << "the camera hands the display its selection";

    // The rifle's icon in the panel colour in slot 0, its rounds in font 3, the line in yellow.
    HudRect icon;
    HudSnapRectBottomRight(icon, HudDesignRect(473.5f, 443.5f, 524.5f, 462.5f));
    const uint32_t pixel =
        renderer->ReadPresentedPixel(static_cast<uint32_t>((icon.mLeft + icon.mRight) * 320.0f),
                                     static_cast<uint32_t>((icon.mTop + icon.mBottom) * 240.0f));
    EXPECT_EQ(pixel & 0xFFFFFFu, 0xF2AE5Du) << "the rifle's icon, tinted orange";
    const std::string rounds = std::to_string(rifleman->GetInventory()->GetRounds(0));
    ASSERT_EQ(fonts.Find(rounds).size(), 1u) << rounds;
    EXPECT_EQ(fonts.Find(rounds)[0].mFont, fonts.GetFont(3));
    ASSERT_EQ(fonts.Find("Stand by").size(), 1u);
    EXPECT_EQ(fonts.Find("Stand by")[0].mArgb, 0xFFFFFF00u);

    if (const char* folder = std::getenv("TESS_UI_FRAME_DUMP")) {
        std::vector<uint32_t> frame;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                frame.push_back(renderer->ReadPresentedPixel(x, y));
            }
        }
        TsWritePng(std::string(folder) + "/hud_training_yard.png", 640, 480, frame);
    }
}

} // namespace
