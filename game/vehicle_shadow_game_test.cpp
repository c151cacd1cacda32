#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "display/oru_display_mgr.h"
#include "effects/catalogue/light_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "scene/world/world_interface.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/world/model_node.h"
#include "world/rooms/sim_room.h"

namespace {

// The sample data has the truck's record but no model of it: a model of the truck's size with
// nothing to draw stands in, so the ground under it stays in view.
class VehicleShadowModels final : public OruDefaultDisplayMgr {
public:
    IKvNode* LoadPobModel(const KvString& fileName) override {
        return fileName.EqualsChars("Truck_Cargo") ? &mTruck : nullptr;
    }
    TsModelNode mTruck;
};

int VehicleGroundGlow(uint32_t argb) {
    return static_cast<int>((argb >> 16) & 255) + static_cast<int>((argb >> 8) & 255) +
           static_cast<int>(argb & 255);
}

// The training mission drawn off-screen by the game's own frame, under way, a cargo truck put in
// its walled court.
class VehicleShadowGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDrawnYard());
        RunFrame();
    }
    void RunFrame() {
        mClock.AdvanceMs(20);
        gOruGameMgr->Update();
    }
    SimGroundVehicle* CreateTruck(const KvVector3& at) {
        SetupFileVehicleEntry entry;
        entry.mVaskId = 50;
        entry.mName = KvString("Cargo Truck");
        entry.mFile = KvFileName("truck_cargo.vcl");
        entry.mPos = at;
        OruSimulationMgr* simulation = gOruGameMgr->GetManagers().mSimulationMgr.get();
        IOruDisplayMgr* shown = gIOruDisplayMgr;
        gIOruDisplayMgr = &mModels;
        const bool created = simulation && simulation->CreateVehicle(entry, SetupFile(), 0);
        gIOruDisplayMgr = shown;
        if (!created) {
            return nullptr;
        }
        for (int32_t id = 0; id < 512; ++id) {
            if (auto* truck = dynamic_cast<SimGroundVehicle*>(gKvGameObjectMgr->GetObject(id))) {
                return truck;
            }
        }
        return nullptr;
    }
    // The ground round the point, summed over a square of pixels.
    int64_t GroundAround(const KvVector3& point) const {
        return SumPresentedAround(point, 30, VehicleGroundGlow);
    }

    // Outlives the game, which the fixture's tear-down ends with the truck in it.
    VehicleShadowModels mModels;
    SimGroundVehicle* mTruck = nullptr;
};

// With vehicle shadows on, the truck's frame asks for its shadow, the shadow projector throws it
// on the ground under the truck and the ground darkens there; with them off it shows bare.
TEST_F(VehicleShadowGameTest, ATrucksShadowIsThrownOnTheGroundUnderIt) {
    OruOptions* options = gIOruStateMgr->GetOruOptions();
    ASSERT_NE(options, nullptr);
    const int32_t detail = options->mVehicleShadowDetail;
    options->mVehicleShadowDetail = 0;
    mTruck = CreateTruck(KvVector3(-15.0f, -12.0f, 0.5f));
    ASSERT_NE(mTruck, nullptr) << mLog.Text();
    ASSERT_EQ(mTruck->GetSceneNode(), &mModels.mTruck);
    // The mission under way, its objects taking part.
    gOruStateMgr->ChangeState(uint32_t{kKvMainStateInMission} << 24);
    ASSERT_TRUE(KvIsInMission());
    gOruEffectsMgr->SetWeather(0);
    KvGameMessage* replicate = KvGameMessage::Create(kMsgID_SetReplication);
    replicate->AddBool(true);
    gKvGameMessageMgr->Post(replicate, 0);
    replicate->RemoveRef();
    RunFrame();
    ASSERT_TRUE(gIOruSimulationMgr->AreObjectsActive());
    const KvVector3 under(mTruck->GetPosition().x, mTruck->GetPosition().y, 0.0f);
    const KvVector3 eye = under + KvVector3(-2.0f, -2.0f, 4.0f);
    gIOruDisplayMgr->SetCameraPosition(eye);
    gIOruDisplayMgr->SetCameraLookDirection(under - eye);
    gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetFieldOfView(0.7853982f);
    gIOruDisplayMgr->SetCameraRoom(mTruck->mRoom ? mTruck->mRoom->mRenderRoom : nullptr);
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "vehicle_shadow_off", true);
    const int64_t bare = GroundAround(under);
    ProjectileLightInstance* projector = gOruEffectsMgr->GetShadowProjector();
    ASSERT_NE(projector, nullptr);

    options->mVehicleShadowDetail = 1;
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "vehicle_shadow_on", true);
    const int64_t shaded = GroundAround(under);
    options->mVehicleShadowDetail = detail;
    EXPECT_GT(projector->mIndexCount, 0u) << "the projector clipped the ground under the truck";
    EXPECT_LT(shaded, bare - 2000) << shaded << " against " << bare;
}

} // namespace
