/*
 * Plays a sample mission off-screen in the running game and checks a breakable window twice over:
 * in the game's own objects and in the pixels shown. Shots and the shooter's creation go in as
 * posted messages, and a frame is run before their results are read. Show sets the camera and
 * returns the frame it gave, PaneArea cuts the pane's rectangle out of it, and Dark counts the
 * crack's lines there. PaneArea projects through the camera as it stands, so Show must have placed
 * that camera first. A save and load then has to bring back the same crack.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/display_mgr.h"
#include "effects/manager/glass_crack.h"
#include "effects/manager/oru_effects_mgr.h"
#include "framework/console/console.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "game/oru_game_mgr.h"
#include "objects/scenery/sim_glass.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/renderer/renderer.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/fixed_gun_shooter.h"
#include "testsupport/game/running_game.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/render/png_file.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// The size Show reads back. PaneArea indexes the same pixels with this width as the row length, so
// both must go on using one value.
constexpr uint32_t kFrameW = 640;
constexpr uint32_t kFrameH = 480;
// Ties the factory entry to the create message in PlaceShooter: both must carry the same number
// for the message to make a shooter.
constexpr uint16_t kWindowShooterClass = 252;

// The training mission under way, drawn off-screen, seen from inside the house looking at the pane
// of its east window, which is an object of the sample map.
class WindowPaneGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        // A fatal assertion inside a helper returns from that helper alone; the wrapper makes
        // SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(StartSampleMission("training_yard.mis"));
        ASSERT_NE(gOruEffectsMgr, nullptr);
        gOruEffectsMgr->SetWeather(0);
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        // The state's id goes in the top byte of the word, leaving the low 24 bits zero.
        gOruStateMgr->ChangeState(uint32_t{kKvMainStateInMission} << 24);
        ASSERT_TRUE(KvIsInMission());
        KvGameMessage* replicate = KvGameMessage::Create(kMsgID_SetReplication);
        replicate->AddBool(true);
        gKvGameMessageMgr->Post(replicate, 0);
        // Create hands over a reference that is given back once the message is posted; the frame
        // after it lets the game act on the message.
        replicate->RemoveRef();
        RunFrame();
    }
    void RunFrame() {
        // The clock moves before the update, so each frame sees a time 20 ms later than the last,
        // or 50 frames to a second of game time.
        mClock.AdvanceMs(20);
        gOruGameMgr->Update();
    }
    // Tries the ids in rising order and returns the first glass, or null when there is none up to
    // 4096. An id that gives null or an object of another class fails the cast and is passed over.
    SimGlass* FindPane() const {
        for (int32_t id = 0; id <= 4096; ++id) {
            if (auto* glass = dynamic_cast<SimGlass*>(gKvGameObjectMgr->GetObject(id))) {
                return glass;
            }
        }
        return nullptr;
    }
    // One game frame from inside the house, facing the window; the frame as the game showed it.
    std::vector<uint32_t> Show(const SimGlass& pane, const char* tag) {
        gIOruDisplayMgr->SetCameraPosition(kEye);
        // Gives (2.95, 0, 0): the eye and the pane's centre share y and z, so the view runs level
        // along +x.
        gIOruDisplayMgr->SetCameraLookDirection(kPaneCentre - kEye);
        gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
        // Pi / 4, which is 45 degrees in radians.
        gIOruDisplayMgr->SetFieldOfView(0.7853982f);
        (void)pane;
        // The game's camera draws from the room it stands in, which follows the player's soldier
        // when there is one: this mission's player has none, so it is put in the house.
        KvSimRoom* house = gKvSimScene ? gKvSimScene->FindRoomAt(kEye) : nullptr;
        if (SimCamera* view = gOruSimulationMgr->GetSimCamera()) {
            view->SetPosition(kEye);
            view->SetRoom(house);
        }
        gIOruDisplayMgr->SetCameraRoom(house ? house->mRenderRoom : nullptr);
        RunFrame();
        // Filled row by row, so pixel (x, y) lands at y * 640 + x, as PaneArea expects; (10, 2) is
        // element 1290.
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < kFrameH; ++y) {
            for (uint32_t x = 0; x < kFrameW; ++x) {
                pixels.push_back(mRenderer->ReadPresentedPixel(x, y));
            }
        }
        // The variable's value is put straight before the tag, so a folder needs its closing
        // slash: "out/" gives "out/window_intact.png".
        if (const char* prefix = std::getenv("TESS_FRAME_DUMP")) {
            TsWritePng(std::string(prefix) + tag + ".png", kFrameW, kFrameH, pixels);
        }
        return pixels;
    }
    // The window's part of the frame: the pixels within the pane's projected outline.
    std::vector<uint32_t> PaneArea(const std::vector<uint32_t>& frame) const {
        float low[4];
        float high[4];
        KvCamera* camera = gOruDisplayMgr->GetMainCamera();
        // Two opposite corners are enough, as the view is square on to the pane: (-0.05, 6.9,
        // 1.95) and (-0.05, 5.1, 1.05), a rectangle 1.8 wide and 0.9 high about the centre.
        camera->ProjectToScreen(kPaneCentre + KvVector3(0.0f, 0.9f, 0.45f), low);
        camera->ProjectToScreen(kPaneCentre + KvVector3(0.0f, -0.9f, -0.45f), high);
        std::vector<uint32_t> area;
        // Which corner comes out left or upper depends on the projection, so the smaller and
        // larger of each coordinate are taken.
        const auto x0 = static_cast<uint32_t>(std::lround(std::fmin(low[0], high[0])));
        const auto x1 = static_cast<uint32_t>(std::lround(std::fmax(low[0], high[0])));
        const auto y0 = static_cast<uint32_t>(std::lround(std::fmin(low[1], high[1])));
        const auto y1 = static_cast<uint32_t>(std::lround(std::fmax(low[1], high[1])));
        // The far edges are left out and clipped to the frame, which keeps the index inside the
        // pixels.
        for (uint32_t y = y0; y < y1 && y < kFrameH; ++y) {
            for (uint32_t x = x0; x < x1 && x < kFrameW; ++x) {
                area.push_back(frame[y * kFrameW + x]);
            }
        }
        return area;
    }
    // The crack's lines: dark where the glass is pale.
    static size_t Dark(const std::vector<uint32_t>& pixels) {
        size_t dark = 0;
        for (uint32_t p : pixels) {
            const uint32_t r = (p >> 16) & 0xFF;
            const uint32_t g = (p >> 8) & 0xFF;
            const uint32_t b = p & 0xFF;
            // Red, green and blue must all be under their limits of 96, 96 and 112. 0xFF505868
            // (80, 88, 104) counts, while 0xFF606060 does not, since 96 is not below 96.
            dark += r < 0x60 && g < 0x60 && b < 0x70 ? 1 : 0;
        }
        return dark;
    }
    // A gun in the pane's room that shoots along +x.
    TsFixedGunShooter* PlaceShooter(SimGlass& pane) {
        // Static, so it is set before the shooter is made; a negative value means no gun was
        // found, and null goes back to the test.
        TsFixedGunShooter::sGun = TsStraightestBulletGun();
        if (TsFixedGunShooter::sGun < 0) {
            return nullptr;
        }
        // The create message names the class by number, so the factory must know that number
        // before the message is handled.
        gKvObjectFactory->Register(kWindowShooterClass, &TsFixedGunShooter::Create);
        // The id is chosen here and sent along, which is how the new object can be found again
        // after the frame.
        const int32_t shooterId = gKvGameObjectMgr->AllocateObjectId();
        KvGameMessage* create = KvGameMessage::Create(kMsgID_CreateGameObject);
        create->AddUShort(kWindowShooterClass);
        create->AddLong(shooterId);
        create->AddChar(KvLocalPlayerSlot());
        gKvGameMessageMgr->Post(create, 0);
        create->RemoveRef();
        RunFrame();
        auto* shooter = dynamic_cast<TsFixedGunShooter*>(gKvGameObjectMgr->GetObject(shooterId));
        if (shooter) {
            shooter->SetRoom(pane.mRoom);
        }
        return shooter;
    }
    void Shoot(TsFixedGunShooter& shooter, const KvVector3& from) {
        // Values are added in a fixed order: shooter's id, a zero char, start point, direction. A
        // shot from (-2, 6, 1.5) flies along +x and meets the pane's plane at (-0.05, 6, 1.5).
        KvGameMessage* shot = KvGameMessage::Create(kMsgID_Shot);
        shot->AddLong(shooter.GetId());
        shot->AddChar(0);
        shot->AddFloat3(from.x, from.y, from.z);
        shot->AddFloat3(1.0f, 0.0f, 0.0f);
        gKvGameMessageMgr->Post(shot, 0);
        shot->RemoveRef();
        RunFrame();
    }

    static inline const KvVector3 kPaneCentre{-0.05f, 6.0f, 1.5f};
    static inline const KvVector3 kEye{-3.0f, 6.0f, 1.5f};
    KvGLRenderer* mRenderer = nullptr;
};

// The sample map's house window is breakable glass with its own collision mesh. A shot from inside
// cracks it where the frame shows the pane, a second shot adds an impact, and a save loaded again
// brings the crack back drawn as before.
TEST_F(WindowPaneGameTest, AShotCracksTheHouseWindowASecondAddsAnImpactAndASaveKeepsTheCrack) {
    SimGlass* pane = FindPane();
    ASSERT_NE(pane, nullptr) << "the map's pane is an object of the mission " << mLog.Text();
    ASSERT_NE(pane->GetSceneNode(), nullptr);
    EXPECT_TRUE(pane->GetSceneNode()->GetName().EqualsChars("4_window_pane<glass>"));
    ASSERT_EQ(pane->mCollisionModels.GetCount(), 1) << "its collision mesh " << mLog.Text();
    ASSERT_NE(pane->mRoom, nullptr);
    ASSERT_EQ(gKvSimScene->FindRoomAt(kEye), pane->mRoom) << "the pane stands in the house";
    const std::vector<uint32_t> intact = Show(*pane, "window_intact");

    TsFixedGunShooter* shooter = PlaceShooter(*pane);
    ASSERT_NE(shooter, nullptr) << mLog.Text();
    Shoot(*shooter, KvVector3(-2.0f, 6.0f, 1.5f));
    ASSERT_TRUE(pane->IsDestroyed()) << "the shot struck the pane " << mLog.Text();
    ASSERT_EQ(gOruEffectsMgr->GetGlassCracks().size(), 1u) << mLog.Text();
    // A reference to the crack in the manager's list, used for the second shot too, but not after
    // the list is emptied below.
    GlassCrack& crack = *gOruEffectsMgr->GetGlassCracks().front();
    EXPECT_EQ(crack.mObjectId, static_cast<uint32_t>(pane->GetId()));
    ASSERT_EQ(crack.GetImpactCount(), 1u);
    EXPECT_NEAR((crack.GetImpact(0).mWorldPoint - KvVector3(-0.05f, 6.0f, 1.5f)).Length(), 0.0f, 0.05f);
    EXPECT_TRUE(gIOruEffectsMgr->IsGlassIntact(pane->GetId())) << "cracked, no shard down yet";
    const std::vector<uint32_t> cracked = Show(*pane, "window_cracked");
    // Every Show uses the same view, so the pane's rectangle is the same size in each frame and
    // one count serves both comparisons.
    const size_t paneSize = PaneArea(intact).size();
    ASSERT_GT(paneSize, 10000u) << "the pane fills a good part of the frame";
    EXPECT_LT(Dark(PaneArea(intact)), paneSize / 100) << "the whole pane is clear glass";
    EXPECT_GT(Dark(PaneArea(cracked)), paneSize / 10) << "the crack's lines cross the pane";

    // Half a unit aside and 0.3 up from the centre, still within the pane's half sizes of 0.9 and
    // 0.45, so the same pane is hit.
    Shoot(*shooter, KvVector3(-2.0f, 6.5f, 1.8f));
    ASSERT_EQ(crack.GetImpactCount(), 2u) << "the second shot adds an impact " << mLog.Text();
    EXPECT_NEAR((crack.GetImpact(1).mWorldPoint - KvVector3(-0.05f, 6.5f, 1.8f)).Length(), 0.0f, 0.05f);
    shooter->SetRoom(nullptr);
    const std::vector<uint32_t> before = Show(*pane, "window_second_hit");
    // Copied out now, because the crack they come from leaves the list before the loaded one is
    // compared with them.
    const uint32_t shards = crack.GetShardCount();
    const float started = crack.mStartTime;
    const KvVector3 second = crack.GetImpact(1).mWorldPoint;

    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame window.sav"));
    // With the list emptied, a crack found after the load can only have come from the save.
    gOruEffectsMgr->GetGlassCracks().clear();
    // The checks for load errors must see the load's own messages and no earlier ones.
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame window.sav"));
    EXPECT_FALSE(mLog.Contains("the load fails")) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("the crack is dropped")) << mLog.Text();
    ASSERT_EQ(gOruEffectsMgr->GetGlassCracks().size(), 1u) << mLog.Text();
    const GlassCrack& loaded = *gOruEffectsMgr->GetGlassCracks().front();
    ASSERT_EQ(loaded.GetImpactCount(), 2u);
    EXPECT_EQ(loaded.GetImpact(1).mWorldPoint, second);
    EXPECT_EQ(loaded.GetShardCount(), shards);
    EXPECT_EQ(loaded.mStartTime, started);
    // Looked up afresh, so the test does not lean on the pointer held from before the load.
    pane = FindPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->IsDestroyed());
    // Behind the crack's blended glass the sky and the foliage are those of the loaded game; the
    // crack's own lines are where they were.
    const std::vector<uint32_t> after = Show(*pane, "window_loaded");
    const auto lines = static_cast<double>(Dark(PaneArea(before)));
    // Allows 2 percent either way: with 5000 dark pixels before, the loaded frame may show 4900 to
    // 5100.
    EXPECT_NEAR(static_cast<double>(Dark(PaneArea(after))), lines, lines * 0.02) << "the loaded crack shows";
}

} // namespace
