#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "display/model_textures.h"
#include "display/oru_display_mgr.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/light_halo_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/images/image.h"
#include "render/lights/light.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "scene/objects/node.h"
#include "simulation/simulation_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "world/rooms/sim_room.h"

namespace {

// The sample data has the truck's record but no model of it: the sample box, shown by the real
// display, stands in as its lamp, with a light below its node.
class HeadlightTruckModels final : public OruDefaultDisplayMgr {
public:
    IKvNode* LoadPobModel(const KvString& fileName) override {
        return fileName.EqualsChars("Truck_Cargo") ? mTruck : nullptr;
    }
    // What the vehicle asks of its model while it is made goes to the real display.
    void CollectLightNodes(IKvNode* node, const KvString& text, std::vector<IKvNode*>& out) override {
        gOruDisplayMgr->CollectLightNodes(node, text, out);
    }
    IKvNode* mTruck = nullptr;
};

// A night picture of a day texture, one bright colour, naming the day texture it stands for.
std::string NightFile(const char* dayName) {
    std::vector<uint8_t> raw(4 * 4 * 4, 255);
    KvImage image;
    image.SetA4R4G4B4(raw.data(), 4, 4, 4);
    image.mProperties.mHasLinkedName = 1;
    image.mProperties.mLinkedName = KvString(dayName);
    KvBinaryWriter out;
    image.Write(out);
    const std::vector<uint8_t> bytes = out.Take();
    return std::string(bytes.begin(), bytes.end());
}

int HeadlightGlow(uint32_t argb) {
    return static_cast<int>((argb >> 16) & 255) + static_cast<int>((argb >> 8) & 255) +
           static_cast<int>(argb & 255);
}

// The training mission drawn off-screen by the game's own frame, a cargo truck with one headlight
// put in its walled court, the mission played by day or at night.
class VehicleHeadlightsGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        mRoot.Write("data/textures/crate_night.kvb", NightFile("crate.kvb"));
        mRoot.Write("data/textures/bricks_night.kvb", NightFile("bricks.kvb"));
        ASSERT_NO_FATAL_FAILURE(StartDrawnYard());
        RunFrame();
    }
    void RunFrame() {
        mClock.AdvanceMs(20);
        gOruGameMgr->Update();
    }
    // The truck made and through its first frames of the mission under way, at night or by day;
    // its right headlight out of its light list first when `rightOut` (as the list of a saved
    // truck whose right lamp was shot out holds).
    void PlayTruck(bool night, bool rightOut = false) {
        auto* node = dynamic_cast<KvNode*>(gIOruDisplayMgr->LoadPobModel(KvString("box.qob")));
        ASSERT_NE(node, nullptr) << mLog.Text();
        auto light = std::make_unique<KvLight>();
        light->mName = "headlight_left";
        node->AddChild(std::move(light));
        auto right = std::make_unique<KvNode>();
        right->mName = "lamp_right";
        right->SetLocalPosition(KvVector3(0.0f, -1.5f, 0.0f));
        ASSERT_TRUE(right->LoadModel(KvString("debris_chunk.qob"), 0)) << mLog.Text();
        auto rightLight = std::make_unique<KvLight>();
        rightLight->mName = "headlight_right";
        right->AddChild(std::move(rightLight));
        mRight = right.get();
        mRightLamp = right->FindFirstDrawable(0);
        ASSERT_NE(mRightLamp, nullptr);
        ASSERT_FALSE(mRightLamp->mSubMeshes.empty());
        mRightLamp->mMountPoints.push_back({KvString("[hl]"), KvVector3(), KvQuaternion(), nullptr});
        node->AddChild(std::move(right));
        mModels.mTruck = node;
        mLamp = node->FindFirstDrawable(0);
        ASSERT_NE(mLamp, nullptr);
        ASSERT_FALSE(mLamp->mSubMeshes.empty());
        // The lamp's glow stands on its front face.
        mLamp->mMountPoints.push_back(
            {KvString("[hl]"), KvVector3(0.5f, 0.0f, 0.5f), KvQuaternion(), nullptr});

        KvGameMessage* flag = KvGameMessage::Create(kMsgID_SetSimFlag);
        flag->AddBool(night);
        gKvGameMessageMgr->Post(flag, 0);
        flag->RemoveRef();
        RunFrame();
        ASSERT_EQ(gIOruSimulationMgr->GetEnvironmentFlag(), night ? 1 : 0);

        SetupFileVehicleEntry entry;
        entry.mVaskId = 50;
        entry.mName = KvString("Cargo Truck");
        entry.mFile = KvFileName("truck_cargo.vcl");
        entry.mPos = KvVector3(-15.0f, -12.0f, 0.5f);
        OruSimulationMgr* simulation = gOruGameMgr->GetManagers().mSimulationMgr.get();
        ASSERT_NE(simulation, nullptr);
        IOruDisplayMgr* shown = gIOruDisplayMgr;
        gIOruDisplayMgr = &mModels;
        const bool created = simulation->CreateVehicle(entry, SetupFile(), 0);
        gIOruDisplayMgr = shown;
        ASSERT_TRUE(created) << mLog.Text();
        for (int32_t id = 0; id < 512 && !mTruck; ++id) {
            mTruck = dynamic_cast<SimGroundVehicle*>(gKvGameObjectMgr->GetObject(id));
        }
        ASSERT_NE(mTruck, nullptr);
        ASSERT_EQ(mTruck->GetSceneNode(), node);
        // A lamp shows its day texture until the vehicle's first frame.
        EXPECT_TRUE(OruSubMeshShows(*mLamp->mSubMeshes[0], KvString("crate.kvb")));
        EXPECT_TRUE(OruSubMeshShows(*mRightLamp->mSubMeshes[0], KvString("bricks.kvb")));
        ASSERT_EQ(mTruck->mLights.GetCount(), 2);
        if (rightOut) {
            mTruck->mLights.SetSize(1);
        }

        gOruStateMgr->ChangeState(uint32_t{kKvMainStateInMission} << 24);
        ASSERT_TRUE(KvIsInMission());
        KvGameMessage* replicate = KvGameMessage::Create(kMsgID_SetReplication);
        replicate->AddBool(true);
        gKvGameMessageMgr->Post(replicate, 0);
        replicate->RemoveRef();
        RunFrame();
        ASSERT_TRUE(gIOruSimulationMgr->AreObjectsActive());
        RunFrame();
    }
    // The halos that follow the lamps' nodes.
    std::vector<LightHaloInstance*> LampHalos() {
        std::vector<LightHaloInstance*> halos;
        EffectManager& catalogue = gOruEffectsMgr->GetEffectManager();
        for (EffectInstance* at = catalogue.GetPool<LightHaloInstance>().GetLive().Begin(); at;
             at = at->mNextLive) {
            auto* halo = static_cast<LightHaloInstance*>(at);
            if (static_cast<IKvNode*>(halo->mOwner) == mModels.mTruck || halo->mOwner == mRight) {
                halos.push_back(halo);
            }
        }
        return halos;
    }
    // The lamp's glow on the drawn frame, summed over a square of pixels round its middle.
    int64_t DrawnLamp(const char* tag) {
        const KvVector3 at = mTruck->GetPosition() + KvVector3(0.0f, 0.0f, 0.5f);
        const KvVector3 eye = at + KvVector3(-3.0f, -3.0f, 2.0f);
        gIOruDisplayMgr->SetCameraPosition(eye);
        gIOruDisplayMgr->SetCameraLookDirection(at - eye);
        gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
        gIOruDisplayMgr->SetFieldOfView(0.7853982f);
        gIOruDisplayMgr->SetCameraRoom(mTruck->mRoom ? mTruck->mRoom->mRenderRoom : nullptr);
        RunFrame();
        RunFrame();
        TsDumpFrame(*mRenderer, tag, true);
        return SumPresentedAround(at, 10, HeadlightGlow);
    }

    // Outlives the game, which the fixture's tear-down ends with the truck in it.
    HeadlightTruckModels mModels;
    SimGroundVehicle* mTruck = nullptr;
    KvGeometryObject* mLamp = nullptr;
    KvNode* mRight = nullptr;
    KvGeometryObject* mRightLamp = nullptr;
};

// At night the truck's first frame lights its headlight: the lamp's node is in its light list, the
// lamp shows its night texture, seen bright in the drawn frame, and a halo glows at its helper.
TEST_F(VehicleHeadlightsGameTest, AtNightTheTrucksLampShowsItsNightTextureFromItsFirstFrame) {
    ASSERT_NO_FATAL_FAILURE(PlayTruck(true));
    ASSERT_EQ(mTruck->mLights.GetCount(), 2);
    EXPECT_EQ(mTruck->mLights[0], mModels.mTruck);
    EXPECT_EQ(mTruck->mLights[1], static_cast<IKvNode*>(mRight));
    EXPECT_TRUE(OruSubMeshShows(*mLamp->mSubMeshes[0], KvString("crate_night.kvb")));
    EXPECT_TRUE(OruSubMeshShows(*mRightLamp->mSubMeshes[0], KvString("bricks_night.kvb")));
    const std::vector<LightHaloInstance*> halos = LampHalos();
    ASSERT_EQ(halos.size(), 2u) << "one glow at each lamp's helper";
    const LightHaloInstance* left = halos[0]->mOwner == mRight ? halos[1] : halos[0];
    EXPECT_EQ(left->mClassIndex, 0u);
    EXPECT_LT((left->mPosition - (mTruck->GetPosition() + KvVector3(0.5f, 0.0f, 0.5f))).Length(), 1e-4f)
        << "it follows the lamp";
    const int64_t glow = DrawnLamp("vehicle_headlight_night");
    EXPECT_GT(glow, 21 * 21 * 600) << glow;
}

// By day the same truck keeps the lamp's day texture and no halo.
TEST_F(VehicleHeadlightsGameTest, ByDayTheTrucksLampKeepsItsDayTexture) {
    ASSERT_NO_FATAL_FAILURE(PlayTruck(false));
    ASSERT_EQ(mTruck->mLights.GetCount(), 2);
    EXPECT_TRUE(OruSubMeshShows(*mLamp->mSubMeshes[0], KvString("crate.kvb")));
    EXPECT_TRUE(OruSubMeshShows(*mRightLamp->mSubMeshes[0], KvString("bricks.kvb")));
    EXPECT_TRUE(LampHalos().empty());
    const int64_t glow = DrawnLamp("vehicle_headlight_day");
    EXPECT_LT(glow, 21 * 21 * 600) << glow;
}

// At night a headlight no longer in the truck's light list stays dark: its lamp shows its day
// texture again and has no halo, while the listed one lights as ever.
TEST_F(VehicleHeadlightsGameTest, AtNightALampOutOfTheLightListShowsItsDayTextureAndNoHalo) {
    ASSERT_NO_FATAL_FAILURE(PlayTruck(true, true));
    EXPECT_TRUE(OruSubMeshShows(*mLamp->mSubMeshes[0], KvString("crate_night.kvb")));
    EXPECT_TRUE(OruSubMeshShows(*mRightLamp->mSubMeshes[0], KvString("bricks.kvb")));
    const std::vector<LightHaloInstance*> halos = LampHalos();
    ASSERT_EQ(halos.size(), 1u);
    EXPECT_EQ(static_cast<IKvNode*>(halos[0]->mOwner), mModels.mTruck);
}

} // namespace
