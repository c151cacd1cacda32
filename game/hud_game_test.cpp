#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/display_switches.h"
#include "display/hud/hud_primitives.h"
#include "display/hud/progress_indicator.h"
#include "display/hud/reticle.h"
#include "display/hud/soldier_panel.h"
#include "display/hud/weapon_panel.h"
#include "display/oru_display_mgr.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "scene/world/sky.h"
#include "scene/world/world_camera.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game.h"
#include "testsupport/game/running_game_fixture.h"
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
    // The yard as a player starts it, with the TOE's team leader, his rifleman, in his hands;
    // null when the mission does not come to run.
    SimHuman* PlayTheYard() {
        TsCopySampleData(mRoot);
        StartGameOffscreen("-mission training_yard.mis -toe alpha_company.toe");
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        for (int frame = 0; frame < 100; ++frame) {
            RunFrame();
            const uint32_t controlled = gOruStateMgr->GetControlledObjectId();
            if (gOruSimulationMgr->IsMissionStarted() && controlled != 0xFFFFFFFFu) {
                return dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(static_cast<int32_t>(controlled)));
            }
        }
        return nullptr;
    }
    void Key(const SimHuman& soldier, uint16_t id, bool pressed) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddLong(soldier.GetId());
        key->AddBool(pressed);
        KvPostToLocalPlayer(key);
    }
    void DumpFrame(const char* name) const {
        if (const auto* renderer = dynamic_cast<const KvGLRenderer*>(gKvRenderer)) {
            TsDumpPresentedPng(*renderer, name);
        }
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

// How far apart the left and right pips stand: across the reticle's mesh, and between the
// outermost reticle-coloured pixels of the presented frame's middle row.
struct HudPipSpan {
    float mMesh = 0.0f;
    int mPixels = 0;
};

HudPipSpan MeasurePips(const OruHudReticle& reticle) {
    HudPipSpan span;
    const auto& vertices = reticle.GetBaseMesh().mVertices;
    // The left pip is quad 1, the right quad 3; their outer corners.
    span.mMesh = (vertices[13].mPosition.x - vertices[4].mPosition.x) * 640.0f;
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    int first = -1;
    int last = -1;
    for (uint32_t x = 200; renderer && x < 440; ++x) {
        // The player's reticle colour (255, 214, 17) on a white texel.
        const uint32_t p = renderer->ReadPresentedPixel(x, 240);
        const int r = static_cast<int>((p >> 16) & 0xFF);
        const int g = static_cast<int>((p >> 8) & 0xFF);
        const int b = static_cast<int>(p & 0xFF);
        if (r > 200 && g > 150 && g < 235 && b < 80) {
            first = first < 0 ? static_cast<int>(x) : first;
            last = static_cast<int>(x);
        }
    }
    span.mPixels = first < 0 ? 0 : last - first;
    return span;
}

TEST_F(HudGameTest, TheRiflemansReticleOpensWhileHeRunsAndHisPanelShowsHisFireTeam) {
    TsRecordingFontMgr fonts;
    SimHuman* rifleman = PlayTheYard();
    ASSERT_NE(rifleman, nullptr) << mLog.Text();
    ASSERT_TRUE(rifleman->GetInventory()->IsFirearm(static_cast<int8_t>(rifleman->GetCurrentSlot())));
    for (int frame = 0; frame < 60; ++frame) {
        RunFrame();
    }
    ASSERT_EQ(gOruSimulationMgr->GetSimCamera()->GetMode(), SimCamera::kModeFirstPerson) << mLog.Text();
    OruHudReticle* reticle = gOruDisplayMgr->GetReticle();
    ASSERT_NE(reticle, nullptr) << "the simulation camera makes the reticle";
    EXPECT_EQ(reticle->GetMode(), OruHudReticle::kModeFirearm) << "the rifle's own reticle";
    const HudPipSpan settled = MeasurePips(*reticle);
    const float settledSpread = rifleman->GetAimSpreadFraction();
    const KvVector3 standing = rifleman->GetPosition();
    DumpFrame("hud_reticle_settled");

    Key(*rifleman, kMsgID_Run, true);
    Key(*rifleman, kMsgID_MoveForward, true);
    for (int frame = 0; frame < 20; ++frame) {
        RunFrame();
    }
    const HudPipSpan running = MeasurePips(*reticle);
    DumpFrame("hud_reticle_running");
    Key(*rifleman, kMsgID_MoveForward, false);
    Key(*rifleman, kMsgID_Run, false);
    EXPECT_GT((rifleman->GetPosition() - standing).Length(), 1.0f) << "he ran";
    EXPECT_GT(rifleman->GetAimSpreadFraction(), settledSpread);
    EXPECT_GT(running.mMesh, settled.mMesh) << "the pips stand further apart while he runs";
    EXPECT_GT(settled.mPixels, 0) << "the pips are drawn";
    EXPECT_GT(running.mPixels, settled.mPixels);

    // The soldier panel and the progress ring belong to the display, which draws the panel.
    OruHudSoldierPanel* panel = gOruDisplayMgr->GetSoldierPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsBuilt());
    EXPECT_EQ(panel->GetViewedId(), rifleman->GetId());
    ASSERT_NE(gOruDisplayMgr->GetProgressIndicator(), nullptr);
    EXPECT_FALSE(gOruDisplayMgr->GetProgressIndicator()->IsVisible());
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    HudRect plate;
    HudSnapRectBottomLeft(plate, HudDesignRect(-0.5f, 418.5f, 206.5f, 466.5f));
    // The top row, drawn half a pixel on, from the art's opaque rim.
    const uint32_t rim = renderer->ReadPresentedPixel(100, static_cast<uint32_t>(plate.mTop * 480.0f + 0.5f));
    EXPECT_EQ(rim & 0xFFFFFFu, 0xF2AE5Du) << "the plate's rim in the panel colour";
    const KvWString shown = OruHudSoldierPanel::ShownName(rifleman->GetDisplayName(), false);
    EXPECT_EQ(panel->GetNameText(), shown);
}

// Where the yard is drawn bare: above the panels and the map, below the reticle and the labels.
std::vector<uint32_t> WorldStrip(const KvGLRenderer& renderer) {
    std::vector<uint32_t> strip;
    for (uint32_t y = 290; y < 370; y += 4) {
        for (uint32_t x = 0; x < 640; x += 4) {
            strip.push_back(renderer.ReadPresentedPixel(x, y));
        }
    }
    return strip;
}

// Nine in ten of the strip's pixels are no longer the clear colour.
bool FillsTheView(const KvGLRenderer& renderer, const std::vector<uint32_t>& strip) {
    size_t drawn = 0;
    for (uint32_t pixel : strip) {
        drawn += (pixel & 0xFFFFFFu) != (renderer.mClearColor & 0xFFFFFFu) ? 1 : 0;
    }
    return drawn > strip.size() * 9 / 10;
}

// The soldier panel's top row, drawn half a pixel on, from the art's opaque rim.
uint32_t SoldierPanelRimRow() {
    HudRect plate;
    HudSnapRectBottomLeft(plate, HudDesignRect(-0.5f, 418.5f, 206.5f, 466.5f));
    return static_cast<uint32_t>(plate.mTop * 480.0f + 0.5f);
}

// The reticle's outermost pixels on the middle row, in its colour on a white texel.
std::pair<int, int> ReticleSpan(const KvGLRenderer& renderer) {
    int first = -1;
    int last = -1;
    for (uint32_t x = 200; x < 440; ++x) {
        const uint32_t p = renderer.ReadPresentedPixel(x, 240);
        const int r = static_cast<int>((p >> 16) & 0xFF);
        const int g = static_cast<int>((p >> 8) & 0xFF);
        const int b = static_cast<int>(p & 0xFF);
        if (r > 200 && g > 150 && g < 235 && b < 80) {
            first = first < 0 ? static_cast<int>(x) : first;
            last = static_cast<int>(x);
        }
    }
    return {first, last};
}

// Pixels of the debugging names' green, above the map's own green marks.
size_t DebugLabelPixels(const KvGLRenderer& renderer) {
    size_t count = 0;
    for (uint32_t y = 0; y < 370; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            const uint32_t p = renderer.ReadPresentedPixel(x, y);
            const int r = static_cast<int>((p >> 16) & 0xFF);
            const int g = static_cast<int>((p >> 8) & 0xFF);
            const int b = static_cast<int>(p & 0xFF);
            count += r < 60 && g > 200 && b > 90 && b < 170 ? 1 : 0;
        }
    }
    return count;
}

// The simulation camera draws the whole frame of the yard: the world, the panels' cells where
// their snapped rectangles put them, the reticle at the centre and the labels last. Hiding the HUD
// takes the panels away and leaves the world as it was, and the reticle with it.
TEST_F(HudGameTest, TheCameraDrawsTheYardWithItsPanelsReticleAndLabelsAndTheHudKeyTakesOnlyThePanels) {
    const KvDisplaySwitches switches = gKvDisplaySwitches;
    gKvDisplaySwitches.mDebugNames = 1;
    gKvDisplaySwitches.mRangeReadout = 1;
    SimHuman* rifleman = PlayTheYard();
    ASSERT_NE(rifleman, nullptr) << mLog.Text();
    for (int frame = 0; frame < 40; ++frame) {
        RunFrame();
    }
    ASSERT_EQ(gOruSimulationMgr->GetSimCamera()->GetMode(), SimCamera::kModeFirstPerson) << mLog.Text();
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    const KvWorldCamera* eye = gOruDisplayMgr->GetWorldCamera();
    ASSERT_TRUE(eye && eye->mCurrentRoom);
    EXPECT_STREQ(eye->mCurrentRoom->GetName().Chars(), "3") << "the court, where the yard starts him";
    // The same moment again, as the frame with the HUD hidden will be drawn.
    gOruGameMgr->Update();
    DumpFrame("frame_yard_hud");
    const std::vector<uint32_t> world = WorldStrip(*renderer);
    EXPECT_TRUE(FillsTheView(*renderer, world)) << "the yard fills the view";
    const uint32_t plateY = SoldierPanelRimRow();
    EXPECT_EQ(renderer->ReadPresentedPixel(100, plateY) & 0xFFFFFFu, 0xF2AE5Du) << "the soldier panel's rim";
    HudRect icon;
    HudSnapRectBottomRight(icon, HudDesignRect(473.5f, 443.5f, 524.5f, 462.5f));
    const uint32_t iconX = static_cast<uint32_t>((icon.mLeft + icon.mRight) * 320.0f);
    const uint32_t iconY = static_cast<uint32_t>((icon.mTop + icon.mBottom) * 240.0f);
    EXPECT_EQ(renderer->ReadPresentedPixel(iconX, iconY) & 0xFFFFFFu, 0xF2AE5Du) << "the rifle's icon";
    const std::pair<int, int> reticle = ReticleSpan(*renderer);
    ASSERT_GT(reticle.second, reticle.first) << "the reticle is drawn";
    const size_t labels = DebugLabelPixels(*renderer);
    EXPECT_GT(labels, 20u) << "the soldiers in view carry their names";
    EXPECT_NEAR((reticle.first + reticle.second) / 2.0, 320.0, 1.5) << "about the centre";

    KvGameMessage* hide = KvGameMessage::Create(kMsgID_ToggleActionInterface);
    hide->AddBool(true);
    KvPostToLocalPlayer(hide);
    // The same moment again, so the rain stands where it fell.
    gOruGameMgr->Update();
    ASSERT_FALSE(gOruDisplayMgr->IsHudVisible());
    DumpFrame("frame_yard_no_hud");
    EXPECT_NE(renderer->ReadPresentedPixel(100, plateY) & 0xFFFFFFu, 0xF2AE5Du) << "no soldier panel";
    EXPECT_NE(renderer->ReadPresentedPixel(iconX, iconY) & 0xFFFFFFu, 0xF2AE5Du) << "no weapon panel";
    EXPECT_EQ(WorldStrip(*renderer), world) << "the same world's pixels";
    EXPECT_EQ(ReticleSpan(*renderer), reticle) << "the reticle stays";
    EXPECT_EQ(DebugLabelPixels(*renderer), labels) << "and so do the debugging names";
    gKvDisplaySwitches = switches;
}

// The sun is looked for past the viewer's own head: over the open yard its flare shows, and low
// behind the wall at his back it is hidden.
TEST_F(HudGameTest, TheSunsFlareShowsOverTheOpenYardAndFadesBehindAWall) {
    SimHuman* rifleman = PlayTheYard();
    ASSERT_NE(rifleman, nullptr) << mLog.Text();
    auto* sky = gKvWorldScene ? dynamic_cast<KvSky*>(gKvWorldScene->mSky) : nullptr;
    ASSERT_NE(sky, nullptr);
    ASSERT_EQ(sky->mBody, KvSky::kSun);
    const KvCamera* camera = gOruDisplayMgr->GetMainCamera();
    const KvVector3 sun = sky->mBodyDirection;
    KvVector3 ahead = camera->mDirection;
    ahead.z = 0.0f;
    ahead = ahead * (1.0f / ahead.Length());
    const struct {
        const char* what;
        KvVector3 towardsSun;
        float occlusion;
        const char* frame;
    } cases[] = {
        {"over the far wall", ahead * 0.94f + KvVector3(0.0f, 0.0f, 0.34f), 0.0f, "frame_yard_sun"},
        {"low behind his back", ahead * -0.995f + KvVector3(0.0f, 0.0f, 0.1f), 1.0f, "frame_yard_sun_hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sky->mBodyDirection = c.towardsSun;
        // Looked at five times a second, and the flare fades at twice its range a second.
        for (int frame = 0; frame < 20; ++frame) {
            RunFrame();
        }
        EXPECT_EQ(sky->mSunOcclusion, c.occlusion);
        EXPECT_EQ(sky->mFlareAlpha, std::min(sky->mSunVisibility, 1.0f - c.occlusion));
        DumpFrame(c.frame);
    }

    // Turned to the yard's own sun, which stands clear above the wall: its flare comes up.
    sky->mBodyDirection = sun;
    const float turn = std::atan2(sun.y, sun.x) - std::atan2(camera->mDirection.y, camera->mDirection.x);
    for (const auto& [id, radians] : {std::pair<uint16_t, float>{kMsgID_TurnBy, turn},
                                      std::pair<uint16_t, float>{kMsgID_PitchBy, -0.5f}}) {
        KvGameMessage* look = KvGameMessage::Create(id);
        look->AddLong(rifleman->GetId());
        look->AddFloat(radians);
        KvPostToLocalPlayer(look);
    }
    for (int frame = 0; frame < 20; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(sky->mSunOcclusion, 0.0f);
    EXPECT_GT(sky->mFlareAlpha, 0.0f);
    DumpFrame("frame_yard_sun_flare");
    // The same view with the sun looked for low behind him, where the wall hides it.
    sky->mBodyDirection = KvVector3(-sun.x, -sun.y, 0.05f);
    for (int frame = 0; frame < 20; ++frame) {
        RunFrame();
    }
    sky->mBodyDirection = sun;
    EXPECT_EQ(sky->mSunOcclusion, 1.0f);
    EXPECT_EQ(sky->mFlareAlpha, 0.0f);
    DumpFrame("frame_yard_sun_flare_hidden");
}

// The scene alone: the yard's world, every room of it, with none of the HUD over it.
TEST_F(HudGameTest, TheSceneAloneIsTheYardWithoutItsHud) {
    SimHuman* rifleman = PlayTheYard();
    ASSERT_NE(rifleman, nullptr) << mLog.Text();
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    // Until the camera has settled behind his eyes.
    for (int frame = 0; frame < 20; ++frame) {
        RunFrame();
    }
    gOruDisplayMgr->RenderSceneOnly();
    DumpFrame("frame_yard_scene_only");

    EXPECT_NE(gKvWorldScene->mFlags & KvWorldScene::kDrawAllRooms, 0u);
    EXPECT_TRUE(FillsTheView(*renderer, WorldStrip(*renderer))) << "the yard fills the view";
    EXPECT_NE(renderer->ReadPresentedPixel(100, SoldierPanelRimRow()) & 0xFFFFFFu, 0xF2AE5Du)
        << "no soldier panel";
    EXPECT_EQ(ReticleSpan(*renderer), std::make_pair(-1, -1)) << "no reticle";
}

} // namespace
