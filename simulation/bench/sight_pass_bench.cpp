// The awareness sight pass on the synthetic 50-room map: soldiers of two companies and eight
// vehicles spread over the rooms, every ordered pair examined once every two frames with one
// sight ray where range and view allow. One iteration is one frame's update; the map and the
// bodies are set-up and left out of the timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "foundation/maths/random.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/sim_data_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_mgr.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "testsupport/world/placed_node.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kSightBenchRooms = 50;
// The whole pool is made once, and a run with fewer soldiers uses the front of it.
constexpr int32_t kSightBenchMostSoldiers = 200;
constexpr int32_t kSightBenchVehicles = 8;
constexpr uint16_t kSightBenchClass = 57;
constexpr float kSightBenchRoomMargin = 1.5f;

// A mission in play: the awareness keeps its lists only then.
class SightBenchState final : public OruDefaultStateMgr {
public:
    uint8_t GetLevel3() const override { return 6; }
};

// A soldier or a vehicle standing in a room, looking one way.
class SightBenchBody final : public OruSimController {
public:
    SightBenchBody() : OruSimController(KvString("body")) {
        mSceneNode = &mNode;
        mCollision3DKind = kCollisionCylinder;
        mCylinder3DRadius = 0.35f;
        mCylinder3DHeight = 1.8f;
        // The cosine of 45 degrees, so the body sees 45 degrees to either side of its aim.
        mViewCosine = 0.7071f;
    }
    // Soldier and vehicle are one class told apart by the flag, which MakeBodies sets before the
    // body is handed to the simulation.
    bool IsHuman() const override { return !mVehicle; }
    bool IsVehicle() const override { return mVehicle; }
    bool IsInSimulation() const override { return true; }
    KvVector3 GetAimDirection() override { return mAim; }
    KvVector3 GetSightPoint() override { return GetWorldPosition() + KvVector3(0.0f, 0.0f, 1.6f); }

    TsPlacedNode mNode;
    KvVector3 mAim{1.0f, 0.0f, 0.0f};
    bool mVehicle = false;
};

KvObject* SightBenchCreateBody() {
    return static_cast<KvGameObject*>(new SightBenchBody());
}

class SightBenchWorld {
public:
    // The state manager is in place before the simulation is initialised, the handlers are
    // registered before the spotting distance is posted, and the bodies come last because they are
    // placed by the bounds of loaded rooms.
    SightBenchWorld() : mMap(TsSyntheticRoomsMap(kSightBenchRooms)), mBytes(TsSynthMapBytes(mMap)) {
        mMessages.Initialize();
        gKvGameMessageMgr = &mMessages;
        gKvClock = &mClock;
        gKvSimDataMgr = &mSimData;
        gIOruDataMgr = &mData;
        gIOruStateMgr = &mState;
        mSim.Initialize();
        mSim.RegisterHandlers();
        gOruSimulationMgr = &mSim;
        gKvObjectFactory = &mFactory;
        mFactory.Register(kSightBenchClass, &SightBenchCreateBody);
        mSim.ResetMission(false);
        KvGameMessage* spot = KvGameMessage::Create(kMsgID_SpottingDistance);
        spot->AddFloat(350.0f);
        spot->SetRecipients(1);
        mMessages.Post(spot, 0);
        spot->RemoveRef();

        mWorld.mLoadResult = true;
        TsDescribeSynthMap(mMap, mWorld);
        mLoaded = mLoader.LoadMapBytes(KvFileName("bench.map"), mBytes.data(), mBytes.size());
        for (KvSimRoom* room : gKvSimScene->mRooms) {
            room->BuildBounds();
        }
        mLoaded = mLoaded && mLoader.LoadRoomsAndTransitionLines();
        gKvSimScene->Derive();
        // The map and its objects count as loaded.
        KvGameMessage* ready = KvGameMessage::Create(kMsgID_AddSlot62);
        // Handed straight to the simulation and not posted, so it needs no recipients.
        mSim.ProcessMessage(ready);
        ready->RemoveRef();
        MakeBodies();
    }

    // UseSoldiers indexes the list up to the count it is given, so a short list has to stop the
    // benchmark here.
    bool Ready() const { return mLoaded && mSoldiers.size() == kSightBenchMostSoldiers; }

    // The first `soldiers` soldiers and the vehicles are the simulation's controllers.
    void UseSoldiers(int32_t soldiers) {
        // Everyone is taken out first, so that going from 200 soldiers to 64 leaves none of the
        // other 136 behind. The count must not exceed the size of the soldier list.
        for (SightBenchBody* body : mAll) {
            mSim.RemoveController(body);
        }
        for (int32_t i = 0; i < soldiers; ++i) {
            mSim.AddController(mSoldiers[static_cast<size_t>(i)]);
        }
        for (SightBenchBody* vehicle : mVehicles) {
            mSim.AddController(vehicle);
        }
        // Done after the controllers are final, so the awareness starts afresh on the new set.
        Awareness().Reset();
    }
    AwarenessMgr& Awareness() { return *mSim.GetAwarenessMgr(); }

private:
    void MakeBodies() {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim.GetGameObjectMgr());
        const int32_t rooms = gKvSimScene->mRooms.GetCount();
        for (int32_t k = 0; k < kSightBenchMostSoldiers + kSightBenchVehicles && rooms > 0; ++k) {
            // 7 and 50 have no common factor, so any 50 bodies in a row fall in 50 different
            // rooms: k of 7 gives room 49, k of 8 gives room 6. The 200 soldiers come to four a
            // room.
            KvSimRoom* room = gKvSimScene->mRooms[(k * 7) % rooms];
            const KvBoundingBox& box = room->mBounds;
            const KvVector3 size =
                box.mMax - box.mMin - KvVector3(2 * kSightBenchRoomMargin, 2 * kSightBenchRoomMargin, 0);
            auto* body =
                dynamic_cast<SightBenchBody*>(objects->CreateObjectRecord(kSightBenchClass, 1 + k, 0));
            if (!body) {
                continue;
            }
            // Bodies in the same room are 50 apart in k, so with 50 rooms they share a company,
            // and enemies stand in different rooms.
            body->mCompanyIndex = k % 2;
            // The vehicles are the last eight, k from 200 to 207.
            body->mVehicle = k >= kSightBenchMostSoldiers;
            const float heading = 6.2831853f * mRandom.NextUnit();
            // Level and already of unit length, being the cosine and sine of one angle.
            body->mAim = KvVector3(std::cos(heading), std::sin(heading), 0.0f);
            body->mNode.mPosition = KvVector3(
                box.mMin.x + kSightBenchRoomMargin + 1.0f + mRandom.NextUnit() * (size.x - 2.0f),
                box.mMin.y + kSightBenchRoomMargin + 1.0f + mRandom.NextUnit() * (size.y - 2.0f), 0.0f);
            body->MarkTransformDirty();
            body->SetRoom(room);
            // The eye is straight above the feet, so its room is the body's own.
            body->mEyeRoom = room;
            room->LinkController(body);
            (body->mVehicle ? mVehicles : mSoldiers).push_back(body);
            // Both kinds go in here as well, so that UseSoldiers can clear them in one pass.
            mAll.push_back(body);
        }
    }

    TsSynthMap mMap;
    std::vector<uint8_t> mBytes;
    OruMessageMgr mMessages;
    KvClock mClock;
    KvSimDataMgr mSimData;
    OruDefaultDataMgr mData;
    SightBenchState mState;
    OruSimulationMgr mSim;
    KvObjectFactory mFactory;
    TsFakeWorldInterface mWorld;
    KvSimMAPLoader mLoader;
    // A fixed seed, so places and headings are the same in every run and the check counts can be
    // compared.
    KvRandom mRandom{0x51647};
    std::vector<SightBenchBody*> mSoldiers;
    std::vector<SightBenchBody*> mVehicles;
    std::vector<SightBenchBody*> mAll;
    bool mLoaded = false;
};

// Made once and never torn down: the process ends with the benchmark.
SightBenchWorld& SightBenchTheWorld() {
    // Both soldier counts run on this one world, which is why each run first sets its controllers
    // anew.
    static SightBenchWorld* world = new SightBenchWorld();
    return *world;
}

// The 64-soldier frame is to stay under 10 % of a 16 ms frame (1.6 ms).
void BM_AwarenessSightPass(benchmark::State& state) {
    SightBenchWorld& world = SightBenchTheWorld();
    if (!world.Ready()) {
        state.SkipWithError("the map or the bodies did not load");
        return;
    }
    world.UseSoldiers(static_cast<int32_t>(state.range(0)));
    AwarenessMgr& awareness = world.Awareness();
    // One update outside the timing takes the first-frame work that follows the reset, and the
    // count is read only after it.
    awareness.Update();
    const uint64_t before = awareness.GetSightCheckCount();
    for (auto _ : state) {
        awareness.Update();
    }
    const double checks = static_cast<double>(awareness.GetSightCheckCount() - before);
    state.counters["checks_per_s"] = benchmark::Counter(checks, benchmark::Counter::kIsRate);
    // For scale, 64 soldiers and 8 vehicles make 72 x 71 = 5112 ordered pairs, about 2556 of them
    // due in a frame.
    state.counters["checks_per_frame"] = checks / static_cast<double>(state.iterations());
}
// Times are shown in microseconds, so the 1.6 ms limit for 64 soldiers reads as 1600.
BENCHMARK(BM_AwarenessSightPass)->Arg(64)->Arg(kSightBenchMostSoldiers)->Unit(benchmark::kMicrosecond);

} // namespace
