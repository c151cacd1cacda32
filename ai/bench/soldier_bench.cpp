// The soldier AI's frame on the synthetic 300-room map: one soldier to a room, in platoons of
// three fire teams of six, each walking to and fro between two points of its room. Every control
// the AIs change goes out as an input message through the real message manager and reaches its
// human's own handler, as in the game. Building the map, the humans and the tree is set-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/ai_behavior.h"
#include "ai/ai_platoon.h"
#include "ai/ai_soldier.h"
#include "ai/ai_vehicle.h"
#include "ai/oru_ai_mgr.h"
#include "data/files/vehicle_file.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "objects/sim_ground_vehicle.h"
#include "objects/sim_human.h"
#include "objects/sim_projectile.h"
#include "testsupport/framework/recording_object_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/world/fake_world_interface.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kSoldierBenchRooms = 300;
constexpr int32_t kSoldierBenchSoldiers = 300;
constexpr int32_t kSoldierBenchTeamSize = 6;
constexpr int32_t kSoldierBenchTeams = 3;
constexpr uint64_t kSoldierBenchFrameMs = 16;
constexpr int32_t kSoldierBenchVehicles = 20;
constexpr int32_t kSoldierBenchProjectiles = 30;

// Facing each of two points a metre either side of the room's centre in turn, walking toward
// one and stepping aside before the other, running one way and walking back: four controls
// change every frame.
class SoldierBenchWalk final : public AIBehaviorOf<252, 4, 0> {
public:
    SoldierBenchWalk(const KvVector3& a, const KvVector3& b) : mEnds{a, b} {}
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override {
        (void)done, (void)push;
        mTarget ^= 1;
        soldier->mGait = mTarget ? 2 : 1;
        if (mTarget) {
            soldier->MoveToward(mEnds[mTarget], 0, nullptr);
        } else {
            soldier->FaceToward(mEnds[mTarget], 0, nullptr);
            soldier->PressSidestepLeft();
        }
        // The humans walk on the spot here: the stuck detector is kept quiet so the walk goes on.
        soldier->mStuckTime = 0.0f;
    }
    KvVector3 mEnds[2];
    int mTarget = 0;
};

// The object manager's routing, as the game does it: a message for an object id goes to that
// object's own handler.
class SoldierBenchRouter {
public:
    void OnMessage(KvGameMessage* message) {
        ++mRouted;
        if (auto* human = dynamic_cast<SimHuman*>(mObjects->GetObject(message->GetObjectIdParam()))) {
            human->ProcessMessage(message);
        }
    }
    TsRecordingObjectMgr* mObjects = nullptr;
    int64_t mRouted = 0;
};

class SoldierBenchWorld {
public:
    SoldierBenchWorld() : mMap(TsSyntheticRoomsMap(kSoldierBenchRooms)), mBytes(TsSynthMapBytes(mMap)) {
        gKvClock = &mClock;
        mClock.Reset();
        gKvGameMessageMgr = &mMessages;
        gOruAIMgr = &mAI;
        mWorld.mLoadResult = true;
        TsDescribeSynthMap(mMap, mWorld);
        mLoaded = mLoader.LoadMapBytes(KvFileName("bench.map"), mBytes.data(), mBytes.size());
        for (KvSimRoom* room : gKvSimScene->mRooms) {
            room->BuildBounds();
        }
        mLoaded = mLoaded && mLoader.LoadRoomsAndTransitionLines();
        gKvSimScene->Derive();
        mRouter.mObjects = &mObjects;
        mMessages.Initialize();
        for (uint16_t id :
             {kMsgID_MoveForward, kMsgID_MoveBackward, kMsgID_SidestepLeft, kMsgID_SidestepRight,
              kMsgID_TurnBy, kMsgID_PitchBy, kMsgID_Run, kMsgID_Shuffle, kMsgID_SetMotionStyle}) {
            mMessages.RegisterProcessor(
                id, new KvGameMessageHandler<SoldierBenchRouter>(&mRouter, &SoldierBenchRouter::OnMessage), 0,
                1);
        }
        Populate();
    }
    ~SoldierBenchWorld() {
        mMessages.UnregisterObject(KvHandlerIdentity(&mRouter));
        mAI.ResetMission();
        mTrucks.clear();
        mRounds.clear();
        mHumans.clear();
        KvSimScene::Destroy();
        gOruAIMgr = nullptr;
        gKvGameMessageMgr = nullptr;
        gKvClock = nullptr;
    }
    SoldierBenchWorld(const SoldierBenchWorld&) = delete;
    SoldierBenchWorld& operator=(const SoldierBenchWorld&) = delete;

    void Populate() {
        mAI.AddCompanyAI(0, KvString("side"));
        const int32_t perPlatoon = kSoldierBenchTeamSize * kSoldierBenchTeams;
        for (int32_t k = 0; k < kSoldierBenchSoldiers; ++k) {
            const int32_t platoon = k / perPlatoon;
            const int32_t team = (k % perPlatoon) / kSoldierBenchTeamSize;
            const int32_t member = k % kSoldierBenchTeamSize;
            if (k % perPlatoon == 0) {
                mAI.AddPlatoonAI(0, platoon, KvString("platoon"));
            }
            if (member == 0) {
                mAI.AddFireTeamAI(0, platoon, team, KvString("team"), true);
            }
            const KvSimRoom* room = gKvSimScene->mRooms[k % gKvSimScene->mRooms.GetCount()];
            const KvVector3 centre = (room->mBounds.mMin + room->mBounds.mMax) * 0.5f;
            auto human = std::make_unique<SimHuman>(KvString("walker"));
            human->SetId(k + 1);
            human->mCompanyIndex = 0;
            human->mPlatoonIndex = platoon;
            human->mTeamIndex = team;
            human->mMemberIndex = member;
            human->TeleportTo(KvVector3(centre.x, centre.y, 0.0f));
            mObjects.Add(k + 1, human.get());
            AISoldier* soldier = mAI.AddSoldierAI(0, platoon, team, member, KvString("soldier"), k + 1);
            if (soldier) {
                soldier->mBehaviors->PushFront(new SoldierBenchWalk(
                    KvVector3(centre.x - 1.0f, centre.y, 0.0f), KvVector3(centre.x + 1.0f, centre.y, 0.0f)));
                mSoldiers.push_back(soldier);
            }
            mHumans.push_back(std::move(human));
        }
    }

    // Trucks driving to and fro across every fifteenth room by their waypoints, and rounds in
    // flight among the objects (the AI reads none of them yet).
    void AddVehiclesAndProjectiles() {
        mTruckRecord.mTurningSpeed = 0.436332f;
        for (int32_t k = 0; k < kSoldierBenchVehicles; ++k) {
            const KvSimRoom* room = gKvSimScene->mRooms[(k * 15) % gKvSimScene->mRooms.GetCount()];
            const KvVector3 centre = (room->mBounds.mMin + room->mBounds.mMax) * 0.5f;
            auto truck = std::make_unique<SimGroundVehicle>(KvString("truck"));
            const int32_t id = 1000 + k;
            truck->SetId(id);
            truck->mVehicleData = &mTruckRecord;
            truck->mCurrentState.mPosition = KvVector3(centre.x, centre.y, 0.0f);
            truck->mPreviousState.Copy(truck->mCurrentState);
            mObjects.Add(id, truck.get());
            if (AIVehicle* ai = mAI.AddVehicleAI(0, k, KvString("truck"), id)) {
                ai->BeginWaypoints(false);
                ai->AddWaypoint(KvVector3(centre.x - 3.0f, centre.y - 3.0f, 0.0f));
                ai->AddWaypoint(KvVector3(centre.x + 3.0f, centre.y + 3.0f, 0.0f));
                ai->EndWaypoints();
                ++mVehicleAIs;
            }
            mTrucks.push_back(std::move(truck));
        }
        for (int32_t k = 0; k < kSoldierBenchProjectiles; ++k) {
            auto round = std::make_unique<SimProjectile>();
            round->SetId(2000 + k);
            mObjects.Add(2000 + k, round.get());
            mRounds.push_back(std::move(round));
        }
    }

    void Step() {
        mTime.AdvanceMs(kSoldierBenchFrameMs);
        mClock.Update();
    }

    bool Ready() const { return mLoaded && mSoldiers.size() == kSoldierBenchSoldiers; }

    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    KvGameMessageMgr mMessages;
    TsRecordingObjectMgr mObjects;
    OruAIMgr mAI;
    TsSynthMap mMap;
    std::vector<uint8_t> mBytes;
    TsFakeWorldInterface mWorld;
    KvSimMAPLoader mLoader;
    bool mLoaded = false;
    SoldierBenchRouter mRouter;
    std::vector<std::unique_ptr<SimHuman>> mHumans;
    std::vector<AISoldier*> mSoldiers;
    VehicleFile mTruckRecord;
    std::vector<std::unique_ptr<SimGroundVehicle>> mTrucks;
    std::vector<std::unique_ptr<SimProjectile>> mRounds;
    int32_t mVehicleAIs = 0;
};

// One platoon's think: the platoon, its three fire teams and their eighteen soldiers.
void BM_PlatoonThink(benchmark::State& state) {
    SoldierBenchWorld world;
    AIPlatoon* platoon = world.mAI.GetPlatoonAI(0, 0);
    if (!world.Ready() || !platoon) {
        state.SkipWithError("the map or the soldiers did not set up");
        return;
    }
    for (auto _ : state) {
        world.Step();
        platoon->Update();
    }
}
BENCHMARK(BM_PlatoonThink)->Unit(benchmark::kMicrosecond);

// One frame of all 300 soldier AIs with the input messages they send.
void BM_ThreeHundredSoldiersFrame(benchmark::State& state) {
    SoldierBenchWorld world;
    if (!world.Ready()) {
        state.SkipWithError("the map or the soldiers did not set up");
        return;
    }
    const int64_t before = world.mRouter.mRouted;
    for (auto _ : state) {
        world.Step();
        for (AISoldier* soldier : world.mSoldiers) {
            soldier->Update();
        }
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["messages_per_frame"] = static_cast<double>(world.mRouter.mRouted - before) / frames;
    // Per cent of a 16 ms frame; the target is under 25 for the 300.
    state.counters["percent_of_frame"] =
        benchmark::Counter(frames * 0.016 / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ThreeHundredSoldiersFrame)->Unit(benchmark::kMicrosecond);

// The AI's whole frame as its manager runs it: every company's vehicle step, then the company
// with its platoons, fire teams, 300 soldiers and 20 vehicle AIs, among 30 rounds in flight.
void BM_WholeAIFrame(benchmark::State& state) {
    SoldierBenchWorld world;
    world.AddVehiclesAndProjectiles();
    AICompany* company = world.mAI.GetCompanyAI(0);
    if (!world.Ready() || !company || world.mVehicleAIs != kSoldierBenchVehicles) {
        state.SkipWithError("the map, the soldiers or the vehicles did not set up");
        return;
    }
    for (auto _ : state) {
        world.Step();
        company->UpdateVehicles();
        company->Update();
    }
    const double frames = static_cast<double>(state.iterations());
    // Per cent of a 16 ms frame; the target is under 30 on one core.
    state.counters["percent_of_frame"] =
        benchmark::Counter(frames * 0.016 / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WholeAIFrame)->Unit(benchmark::kMicrosecond);

} // namespace
