// The soldier AI's frame on the synthetic 300-room map: one soldier to a room, in platoons of
// three fire teams of six, each walking to and fro between two points of its room. Every control
// the AIs change goes out as an input message through the real message manager and reaches its
// human's own handler, as in the game. Building the map, the humans and the tree is set-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ai/behaviors/engage_threat_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/behaviors/open_fight_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "ai/behaviors/team_engagement_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/core/ai_path.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_perception.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "ai/vehicle/ai_vehicle.h"
#include "data/files/gun_file.h"
#include "data/files/inventory.h"
#include "data/files/vehicle_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "objects/weapons/sim_projectile.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/framework/recording_object_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/world/fake_world_interface.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kSoldierBenchRooms = 300;
constexpr int32_t kSoldierBenchSoldiers = 300;
constexpr int32_t kSoldierBenchTeamSize = 6;
constexpr int32_t kSoldierBenchTeams = 3;
constexpr uint64_t kSoldierBenchFrameMs = 16;
constexpr int32_t kSidesPerCompany = 40;
constexpr int32_t kSidesSoldiers = 4 * kSidesPerCompany;
constexpr int32_t kSidesBystanders = 41;
constexpr int32_t kSidesTrucks = 8;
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

// The rifle the companies carry: full automatic only, magazines of thirty. The humans do not
// run their own frames here, so a gun whose fire option the AI had to change would never be
// ready.
class SoldierBenchArmoury final : public OruDefaultDataMgr {
public:
    SoldierBenchArmoury() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        mRifle.mMagazineCapacity = 30;
        mRifle.mWeaponMotionType = 1;
        SelectiveOption automatic;
        automatic.mRateOfFire = 600;
        automatic.mRoundsPerPull = 1;
        automatic.mFullAuto = 1;
        mRifle.mSelectiveOptions.Add(automatic);
    }
    ~SoldierBenchArmoury() { gIOruDataMgr = mPrevious; }
    SoldierBenchArmoury(const SoldierBenchArmoury&) = delete;
    SoldierBenchArmoury& operator=(const SoldierBenchArmoury&) = delete;
    GunFile* GetGun(uint16_t id) const override {
        return id == kRifle ? const_cast<GunFile*>(&mRifle) : nullptr;
    }

    static constexpr uint16_t kRifle = 1;

private:
    GunFile mRifle;
    IOruDataMgr* mPrevious;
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
    // With `sides`, four companies of forty who see one another instead of the one of 300, and
    // that many turret trucks among them.
    explicit SoldierBenchWorld(bool sides = false, int32_t trucks = 0)
        : mMap(TsSyntheticRoomsMap(kSoldierBenchRooms)), mBytes(TsSynthMapBytes(mMap)),
          mSideTruckCount(trucks) {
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
        if (sides) {
            PopulateSides();
        } else {
            Populate();
        }
    }
    ~SoldierBenchWorld() {
        mMessages.UnregisterObject(KvHandlerIdentity(&mRouter));
        mAI.ResetMission();
        if (mSim) {
            for (const auto& human : mHumans) {
                mSim->RemoveController(human.get());
            }
            for (const auto& truck : mTrucks) {
                mSim->RemoveController(truck.get());
            }
            gOruSimulationMgr = mPreviousSim;
            gIOruSimulationMgr = mPreviousISim;
        }
        mTrucks.clear();
        mRounds.clear();
        mHumans.clear();
        mSim.reset();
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

    // Soldier k stands in room k % 80, so each room holds one of companies 0 and 1 and one of 2
    // and 3, a few metres apart. Every soldier's side knows 200 humans: the 159 others and 41
    // who stand in the rooms beyond, all seen.
    void PopulateSides() {
        mSim = std::make_unique<OruSimulationMgr>();
        mSim->Initialize();
        mPreviousSim = gOruSimulationMgr;
        mPreviousISim = gIOruSimulationMgr;
        gOruSimulationMgr = mSim.get();
        gIOruSimulationMgr = mSim.get();
        constexpr int32_t perPlatoon = kSoldierBenchTeamSize * kSoldierBenchTeams;
        for (int32_t k = 0; k < kSidesSoldiers + kSidesBystanders; ++k) {
            const bool soldier = k < kSidesSoldiers;
            const int32_t company = soldier ? k / kSidesPerCompany : 0;
            const int32_t inCompany = k % kSidesPerCompany;
            const int32_t platoon = inCompany / perPlatoon;
            const int32_t team = (inCompany % perPlatoon) / kSoldierBenchTeamSize;
            const int32_t member = inCompany % kSoldierBenchTeamSize;
            const int32_t roomIndex = soldier ? k % (kSidesSoldiers / 2) : kSidesSoldiers / 2 + k;
            const KvSimRoom* room = gKvSimScene->mRooms[roomIndex % gKvSimScene->mRooms.GetCount()];
            const KvVector3 centre = (room->mBounds.mMin + room->mBounds.mMax) * 0.5f;
            const float side = (company & 2) ? 2.0f : -2.0f;
            auto human = std::make_unique<SimHuman>(KvString("soldier"));
            human->SetId(k + 1);
            human->mCompanyIndex = soldier ? company : 4;
            human->mPlatoonIndex = platoon;
            human->mTeamIndex = team;
            human->mMemberIndex = member;
            human->TeleportTo(KvVector3(centre.x + side, centre.y, 0.0f));
            human->Update();
            mObjects.Add(k + 1, human.get());
            mSim->AddController(human.get());
            if (soldier) {
                // Rifle in hand: the weapon choice has a gun to keep ready and an engagement one
                // to fire.
                human->GetInventory()->ClearItems();
                human->GetInventory()->AddFirearmById(0, SoldierBenchArmoury::kRifle, 3);
                human->SelectItem(0);
                if (company >= mAI.GetCompanyCount()) {
                    mAI.AddCompanyAI(company, KvString("side"));
                }
                if (inCompany % perPlatoon == 0) {
                    mAI.AddPlatoonAI(company, platoon, KvString("platoon"));
                }
                if (member == 0) {
                    mAI.AddFireTeamAI(company, platoon, team, KvString("team"), true);
                }
                if (AISoldier* ai =
                        mAI.AddSoldierAI(company, platoon, team, member, KvString("soldier"), k + 1)) {
                    mSoldiers.push_back(ai);
                }
            }
            mHumans.push_back(std::move(human));
        }
        AddSideTrucks();
        AwarenessMgr* awareness = mSim->GetAwarenessMgr();
        awareness->EnsureIndexed();
        // Each truck sees the soldiers of the other sides.
        for (const auto& truck : mTrucks) {
            AwarenessList* list = awareness->GetList(truck.get());
            for (int32_t k = 0; list && k < kSidesSoldiers; ++k) {
                SimHuman* other = mHumans[static_cast<size_t>(k)].get();
                if (other->GetCompanyIndex() == truck->GetCompanyIndex()) {
                    continue;
                }
                AwarenessRecord* r = list->Add(awareness->GetRecordPool(), other->GetId());
                r->sourceId = other->GetId();
                r->position = other->GetPosition();
                r->SetKind(AwarenessRecord::kSeen);
                r->SetStimulusType(1);
                r->acquiredTime = -10.0f;
                list->PushPerceived(r);
            }
        }
        for (int32_t k = 0; k < kSidesSoldiers; ++k) {
            AwarenessList* list = awareness->GetList(mHumans[static_cast<size_t>(k)].get());
            if (!list) {
                continue;
            }
            for (const auto& other : mHumans) {
                if (other.get() == mHumans[static_cast<size_t>(k)].get()) {
                    continue;
                }
                AwarenessRecord* r = list->Add(awareness->GetRecordPool(), other->GetId());
                r->sourceId = other->GetId();
                r->position = other->GetPosition();
                r->SetKind(AwarenessRecord::kSeen);
                r->SetStimulusType(1);
                r->time = 0.0f;
                r->acquiredTime = -10.0f;
                list->PushPerceived(r);
                ++mSideEntries;
            }
        }
    }
    // The roommate of another side: soldier k's enemy in his room.
    int32_t RoommateOf(size_t k) const {
        constexpr size_t half = kSidesSoldiers / 2;
        return mHumans[k < half ? k + half : k - half]->GetId();
    }
    // Turret trucks in combat, two to a company, each in a room of the soldiers.
    void AddSideTrucks() {
        for (int32_t k = 0; k < mSideTruckCount; ++k) {
            const int32_t company = k % 4;
            const KvSimRoom* room = gKvSimScene->mRooms[(k * 9) % (kSidesSoldiers / 2)];
            const KvVector3 centre = (room->mBounds.mMin + room->mBounds.mMax) * 0.5f;
            auto truck = std::make_unique<SimGroundVehicle>(KvString("gun truck"));
            const int32_t id = 3000 + k;
            truck->SetId(id);
            truck->mCompanyIndex = company;
            truck->mVehicleData = &mTruckRecord;
            truck->mTurret = std::make_unique<SimTurret>();
            truck->mAlertLevel = 3;
            truck->mCurrentState.mPosition = KvVector3(centre.x, centre.y + 3.0f, 0.0f);
            truck->mViewPoint = truck->mCurrentState.mPosition + KvVector3(0.0f, 0.0f, 2.0f);
            truck->mPreviousState.Copy(truck->mCurrentState);
            mObjects.Add(id, truck.get());
            mSim->AddController(truck.get());
            if (AIVehicle* ai = mAI.AddVehicleAI(company, k / 4, KvString("gun truck"), id)) {
                mSideTrucks.push_back(ai);
            }
            mTrucks.push_back(std::move(truck));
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
    SoldierBenchArmoury mArmoury;
    KvSimMAPLoader mLoader;
    bool mLoaded = false;
    SoldierBenchRouter mRouter;
    std::unique_ptr<OruSimulationMgr> mSim;
    OruSimulationMgr* mPreviousSim = nullptr;
    IOruSimulationMgr* mPreviousISim = nullptr;
    std::vector<std::unique_ptr<SimHuman>> mHumans;
    std::vector<AISoldier*> mSoldiers;
    int64_t mSideEntries = 0;
    VehicleFile mTruckRecord;
    std::vector<std::unique_ptr<SimGroundVehicle>> mTrucks;
    std::vector<std::unique_ptr<SimProjectile>> mRounds;
    int32_t mVehicleAIs = 0;
    int32_t mSideTruckCount = 0;
    std::vector<AIVehicle*> mSideTrucks;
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

// Per cent of a 16 ms frame the timed loop took for each of its iterations.
benchmark::Counter SoldierBenchPercentOfFrame(benchmark::State& state) {
    return benchmark::Counter(static_cast<double>(state.iterations()) * 0.016 / 100.0,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole think of four companies of forty, rifles in hand, who see one another: the senses
// and the weapon choice are in it.
void BM_FourCompaniesThink(benchmark::State& state) {
    SoldierBenchWorld world(true);
    if (!world.mLoaded || world.mSoldiers.size() != kSidesSoldiers) {
        state.SkipWithError("the map or the soldiers did not set up");
        return;
    }
    for (auto _ : state) {
        world.Step();
        for (AISoldier* soldier : world.mSoldiers) {
            soldier->Update();
        }
    }
    state.counters["side_entries"] = static_cast<double>(world.mSideEntries) / kSidesSoldiers;
    state.counters["percent_of_frame"] = SoldierBenchPercentOfFrame(state);
}
BENCHMARK(BM_FourCompaniesThink)->Unit(benchmark::kMicrosecond);

// The four companies' think with eight turret trucks among them, each sensing, choosing its
// weapon and laying its gun on its best contact; the target is the four companies' own.
void BM_FourCompaniesThinkWithTrucks(benchmark::State& state) {
    SoldierBenchWorld world(true, kSidesTrucks);
    if (!world.mLoaded || world.mSoldiers.size() != kSidesSoldiers ||
        world.mSideTrucks.size() != static_cast<size_t>(kSidesTrucks)) {
        state.SkipWithError("the map, the soldiers or the trucks did not set up");
        return;
    }
    int64_t contacts = 0;
    for (auto _ : state) {
        world.Step();
        for (AISoldier* soldier : world.mSoldiers) {
            soldier->Update();
        }
        for (AIVehicle* truck : world.mSideTrucks) {
            truck->PathStep();
            truck->Update();
            contacts += truck->mPerception.GetContactCount();
        }
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["truck_contacts"] = static_cast<double>(contacts) / (frames * kSidesTrucks);
    state.counters["percent_of_frame"] = SoldierBenchPercentOfFrame(state);
}
BENCHMARK(BM_FourCompaniesThinkWithTrucks)->Unit(benchmark::kMicrosecond);

// The same soldiers' senses and weapon choice alone, side by side with the think above: the
// target is under 5 per cent of the frame.
void BM_FourCompaniesSenses(benchmark::State& state) {
    SoldierBenchWorld world(true);
    if (!world.mLoaded || world.mSoldiers.size() != kSidesSoldiers) {
        state.SkipWithError("the map or the soldiers did not set up");
        return;
    }
    for (auto _ : state) {
        world.Step();
        for (AISoldier* soldier : world.mSoldiers) {
            soldier->mPerception->Update();
            soldier->mWeaponControl->Update();
        }
    }
    int64_t contacts = 0;
    for (AISoldier* soldier : world.mSoldiers) {
        contacts += soldier->mPerception->GetContactCount();
    }
    state.counters["contacts_per_soldier"] = static_cast<double>(contacts) / kSidesSoldiers;
    state.counters["percent_of_frame"] = SoldierBenchPercentOfFrame(state);
}
BENCHMARK(BM_FourCompaniesSenses)->Unit(benchmark::kMicrosecond);

// Soldier k sets off 3 m north or south of where he stands, the other way from his last walk.
void WalkOnAcross(SoldierBenchWorld& world, size_t k, int& leg) {
    AISoldier* soldier = world.mSoldiers[k];
    const KvVector3 at = world.mHumans[k]->GetPosition();
    LocationBehavior* walk = LocationBehavior::Create();
    leg ^= 1;
    walk->SetLocation(KvVector3(at.x, at.y + (leg ? 3.0f : -3.0f), 0.0f), soldier->mLevel);
    soldier->mBehaviors->PushFront(walk);
}

// Companies 0 and 1 walk to and fro across their rooms; 2 and 3 engage the enemy in theirs,
// afresh whenever an engagement ends. The target is under 20 per cent of the frame.
void BM_FourCompaniesWalkAndEngage(benchmark::State& state) {
    SoldierBenchWorld world(true);
    if (!world.mLoaded || world.mSoldiers.size() != kSidesSoldiers) {
        state.SkipWithError("the map or the soldiers did not set up");
        return;
    }
    constexpr size_t half = kSidesSoldiers / 2;
    // The walkers' teams are told to advance at all costs, so a walk goes on under fire instead of
    // giving way to an engagement.
    for (size_t k = 0; k < half; ++k) {
        world.mSoldiers[k]->mFireTeam->mAutonomous = false;
        world.mSoldiers[k]->mFireTeam->mMovementROE = kMovementROEAdvanceAtAllCosts;
    }
    std::vector<int> legs(half, 0);
    const auto renew = [&](size_t k) {
        AISoldier* soldier = world.mSoldiers[k];
        if (!soldier->mBehaviors->IsEmpty()) {
            return;
        }
        if (k >= half) {
            soldier->mBehaviors->PushFront(EngageThreatBehavior::Create(world.RoommateOf(k)));
            return;
        }
        WalkOnAcross(world, k, legs[k]);
    };
    world.Step();
    for (AISoldier* soldier : world.mSoldiers) {
        soldier->Update();
    }
    // The soldiers with a walk (type 1) or an engagement (type 8) on top after their frame.
    int64_t walking = 0;
    int64_t engaging = 0;
    for (auto _ : state) {
        world.Step();
        for (size_t k = 0; k < world.mSoldiers.size(); ++k) {
            AISoldier* soldier = world.mSoldiers[k];
            renew(k);
            // The humans walk on the spot here: the stuck detector is kept quiet so the walk goes on.
            soldier->mStuckTime = 0.0f;
            soldier->Update();
            const AIBehavior* top = soldier->mBehaviors->GetTypedAt(0);
            walking += top && top->GetType() == 1 ? 1 : 0;
            engaging += top && top->GetType() == 8 ? 1 : 0;
        }
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["walking"] = static_cast<double>(walking) / frames;
    state.counters["engaging"] = static_cast<double>(engaging) / frames;
    state.counters["percent_of_frame"] = SoldierBenchPercentOfFrame(state);
}
BENCHMARK(BM_FourCompaniesWalkAndEngage)->Unit(benchmark::kMicrosecond);

// Companies 0 and 1 run for cover from their roommate of the other side, afresh whenever a run
// ends, giving their point up so each run searches again; 2 and 3 lay suppressive fire on their
// roommate for 3 s at a time. Same target as the walk and engagement: under 20 per cent.
void BM_FourCompaniesCoverAndSuppress(benchmark::State& state) {
    SoldierBenchWorld world(true);
    if (!world.mLoaded || world.mSoldiers.size() != kSidesSoldiers) {
        state.SkipWithError("the map or the soldiers did not set up");
        return;
    }
    constexpr size_t half = kSidesSoldiers / 2;
    const auto renew = [&](size_t k) {
        AISoldier* soldier = world.mSoldiers[k];
        if (!soldier->mBehaviors->IsEmpty()) {
            return;
        }
        IOruSimController* foe = AIFindController(world.RoommateOf(k));
        const KvVector3 threat = foe ? foe->GetPosition() : world.mHumans[k]->GetPosition();
        if (k < half) {
            soldier->ReleaseSpot();
            auto* run = new RunForCoverBehavior();
            run->mThreatPos = threat;
            soldier->mBehaviors->PushFront(run);
            return;
        }
        auto* suppress = new SuppressBehavior();
        suppress->mPoint = threat + KvVector3(0.0f, 0.0f, 1.0f);
        suppress->mUsePoint = 1;
        suppress->mEndTime = (gKvClock ? gKvClock->GetGameTime() : 0.0f) + 3.0f;
        soldier->mBehaviors->PushFront(suppress);
    };
    world.Step();
    for (AISoldier* soldier : world.mSoldiers) {
        soldier->Update();
    }
    for (auto _ : state) {
        world.Step();
        for (size_t k = 0; k < world.mSoldiers.size(); ++k) {
            renew(k);
            world.mSoldiers[k]->Update();
        }
    }
    state.counters["percent_of_frame"] = SoldierBenchPercentOfFrame(state);
}
BENCHMARK(BM_FourCompaniesCoverAndSuppress)->Unit(benchmark::kMicrosecond);

// The four companies walk in formation: each team's point man to and fro across his room, the
// other five keeping their places behind him, rooms apart, by walks round the walls while the way
// is blocked. Same target as the walk and engagement: under 20 per cent of the frame.
void BM_FourCompaniesFormation(benchmark::State& state) {
    SoldierBenchWorld world(true);
    if (!world.mLoaded || world.mSoldiers.size() != kSidesSoldiers) {
        state.SkipWithError("the map or the soldiers did not set up");
        return;
    }
    // Every team is told to advance at all costs, so the formation goes on under fire instead of
    // giving way to an engagement.
    for (AISoldier* soldier : world.mSoldiers) {
        soldier->mFireTeam->mAutonomous = false;
        soldier->mFireTeam->mMovementROE = kMovementROEAdvanceAtAllCosts;
    }
    std::vector<int> legs(world.mSoldiers.size(), 0);
    const auto renew = [&](size_t k) {
        AISoldier* soldier = world.mSoldiers[k];
        if (!soldier->mBehaviors->IsEmpty()) {
            return;
        }
        AISoldier* point = soldier->mFireTeam ? soldier->mFireTeam->GetMember(0) : nullptr;
        if (point && point != soldier) {
            MoveInFormationBehavior* follow = MoveInFormationBehavior::Create();
            follow->SetLeader(point);
            soldier->mBehaviors->PushFront(follow);
            return;
        }
        WalkOnAcross(world, k, legs[k]);
    };
    world.Step();
    for (AISoldier* soldier : world.mSoldiers) {
        soldier->Update();
    }
    // The humans do not move here, so each point man is given the trail a walk west to east
    // across his room would have left: his followers, rooms away, have a place to go to.
    for (AISoldier* soldier : world.mSoldiers) {
        if (soldier->mFireTeam && soldier->mFireTeam->GetMember(0) == soldier && soldier->mLevel) {
            soldier->mTrailCount = AISoldier::kTrailSize;
            for (int32_t i = 0; i < AISoldier::kTrailSize; ++i) {
                soldier->mTrailPoints[i] =
                    soldier->mPosition - KvVector3(0.5f * static_cast<float>(i + 1), 0.0f, 0.0f);
                soldier->mTrailLevels[i] = soldier->mLevel;
            }
        }
    }
    // The soldiers with a formation (type 3) on top after their frame, and those walking round a
    // wall to their place (its child a walk).
    int64_t following = 0;
    int64_t detouring = 0;
    for (auto _ : state) {
        world.Step();
        for (size_t k = 0; k < world.mSoldiers.size(); ++k) {
            AISoldier* soldier = world.mSoldiers[k];
            renew(k);
            // The humans walk on the spot here: the stuck detector is kept quiet so the walk goes on.
            soldier->mStuckTime = 0.0f;
            soldier->Update();
            const AIBehavior* top = soldier->mBehaviors->GetTypedAt(0);
            const bool follows = top && top->GetType() == 3;
            following += follows ? 1 : 0;
            detouring += follows && !top->mChildren->IsEmpty() ? 1 : 0;
        }
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["following"] = static_cast<double>(following) / frames;
    state.counters["detouring"] = static_cast<double>(detouring) / frames;
    state.counters["percent_of_frame"] = SoldierBenchPercentOfFrame(state);
}
BENCHMARK(BM_FourCompaniesFormation)->Unit(benchmark::kMicrosecond);

// Every fire team of the four companies fights in the open: each knows its soldiers' roommates
// of the other sides and is in combat, so it runs for cover, watches and goes forward by pairs,
// probing and suppressing, every soldier thinking his own frame. Same target: under 20 per cent.
void BM_FourCompaniesOpenFight(benchmark::State& state) {
    SoldierBenchWorld world(true);
    if (!world.mLoaded || world.mSoldiers.size() != kSidesSoldiers) {
        state.SkipWithError("the map or the soldiers did not set up");
        return;
    }
    std::vector<AIFireTeam*> teams;
    for (size_t k = 0; k < world.mSoldiers.size(); ++k) {
        AIFireTeam* team = world.mSoldiers[k]->mFireTeam;
        if (std::find(teams.begin(), teams.end(), team) == teams.end()) {
            teams.push_back(team);
            team->mAlertLevel = 3;
            team->mLeader = world.mSoldiers[k];
            team->GetBehaviors()->PushFront(new OpenFightBehavior());
        }
        IOruSimController* foe = AIFindController(world.RoommateOf(k));
        ThreatRecord threat;
        threat.mObjectId = static_cast<uint32_t>(world.RoommateOf(k));
        threat.mPosition = foe ? foe->GetPosition() : KvVector3();
        threat.mTime = 1.0f;
        threat.mSeen = 1;
        team->mThreats.push_back(threat);
    }
    // The fights in their advance by pairs and the soldiers suppressing, per frame.
    int64_t advancing = 0;
    int64_t suppressing = 0;
    for (auto _ : state) {
        world.Step();
        for (AIFireTeam* team : teams) {
            team->GetBehaviors()->UpdateFireTeam(team);
            const auto* fight = dynamic_cast<const OpenFightBehavior*>(team->GetBehaviors()->GetTypedAt(0));
            advancing += fight && fight->mState == OpenFightBehavior::kAdvancing ? 1 : 0;
        }
        for (AISoldier* soldier : world.mSoldiers) {
            soldier->mStuckTime = 0.0f;
            soldier->Update();
            const AIBehavior* top = soldier->mBehaviors->GetTypedAt(0);
            suppressing += top && top->GetType() == 9 ? 1 : 0;
        }
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["advancing_teams"] = static_cast<double>(advancing) / frames;
    state.counters["suppressing"] = static_cast<double>(suppressing) / frames;
    state.counters["percent_of_frame"] = SoldierBenchPercentOfFrame(state);
}
BENCHMARK(BM_FourCompaniesOpenFight)->Unit(benchmark::kMicrosecond);

// Both sides' companies in contact: every fire team fights from an engagement on top of its
// stack, pushed afresh whenever one ends, and each team's frame runs its soldiers'. Same target:
// under 20 per cent of the frame.
void BM_FourCompaniesEngagement(benchmark::State& state) {
    SoldierBenchWorld world(true);
    if (!world.mLoaded || world.mSoldiers.size() != kSidesSoldiers) {
        state.SkipWithError("the map or the soldiers did not set up");
        return;
    }
    std::vector<AIFireTeam*> teams;
    for (AISoldier* soldier : world.mSoldiers) {
        if (soldier->mFireTeam && (teams.empty() || teams.back() != soldier->mFireTeam)) {
            teams.push_back(soldier->mFireTeam);
        }
    }
    const auto renew = [](AIFireTeam* team) {
        const AIBehavior* top = team->GetBehaviors()->GetTypedAt(0);
        if (!top || top->GetType() != 31) {
            team->GetBehaviors()->PushFront(new TeamEngagementBehavior());
        }
    };
    world.Step();
    for (AISoldier* soldier : world.mSoldiers) {
        soldier->Update();
    }
    // The teams with an engagement on top after their frame, and those with a fight chosen in it.
    int64_t engaged = 0;
    int64_t fighting = 0;
    for (auto _ : state) {
        world.Step();
        for (AIFireTeam* team : teams) {
            renew(team);
            for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
                team->GetMember(i)->mStuckTime = 0.0f;
            }
            team->Update();
            const AIBehavior* top = team->GetBehaviors()->GetTypedAt(0);
            engaged += top && top->GetType() == 31 ? 1 : 0;
            fighting += top && top->GetType() == 31 && top->mChildren->GetTypedAt(0) ? 1 : 0;
        }
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["teams"] = static_cast<double>(teams.size());
    state.counters["engaged"] = static_cast<double>(engaged) / frames;
    state.counters["fighting"] = static_cast<double>(fighting) / frames;
    state.counters["percent_of_frame"] = SoldierBenchPercentOfFrame(state);
}
BENCHMARK(BM_FourCompaniesEngagement)->Unit(benchmark::kMicrosecond);

// Every fire team of the four companies moves as a team with TeamLocation: its point man walks
// to a room five along his row of the map by a searched path and the others follow in formation.
// Each team is sent on anew, there and back, once a second, the teams staggered over the second,
// so the lay-outs and path searches run all the time. The target is under 20 per cent.
void BM_FourCompaniesTeamMoves(benchmark::State& state) {
    SoldierBenchWorld world(true);
    if (!world.mLoaded || world.mSoldiers.size() != kSidesSoldiers) {
        state.SkipWithError("the map or the soldiers did not set up");
        return;
    }
    constexpr int32_t kRow = 20;
    constexpr int32_t kAlong = 5;
    constexpr int64_t kResendFrames = 60;
    const auto roomCentre = [](int32_t index) {
        const KvSimRoom* r = gKvSimScene->mRooms[index];
        const KvVector3 c = (r->mBounds.mMin + r->mBounds.mMax) * 0.5f;
        return KvVector3(c.x, c.y, 0.0f);
    };
    struct Move {
        AIFireTeam* team = nullptr;
        KvVector3 ends[2];
        int32_t leg = 0;
    };
    std::vector<Move> moves;
    for (int32_t c = 0; c < world.mAI.GetCompanyCount(); ++c) {
        for (int32_t p = 0; AIPlatoon* platoon = world.mAI.GetPlatoonAI(c, p); ++p) {
            (void)platoon;
            for (int32_t t = 0; AIFireTeam* team = world.mAI.GetFireTeamAI(c, p, t); ++t) {
                const SimHuman* first = team->GetMember(0) ? team->GetMember(0)->GetSimHuman() : nullptr;
                int32_t room = 0;
                for (int32_t r = 0; first && r < gKvSimScene->mRooms.GetCount(); ++r) {
                    room = gKvSimScene->mRooms[r] == first->mRoom ? r : room;
                }
                const int32_t column = room % kRow;
                const int32_t other =
                    room - column + (column + kAlong < kRow ? column + kAlong : column - kAlong);
                // Under orders to go on whatever they meet, so the move is not given up for a fight.
                team->mAutonomous = false;
                team->mMovementROE = kMovementROEAdvanceAtAllCosts;
                moves.push_back({team, {roomCentre(other), roomCentre(room)}, 0});
            }
        }
    }
    const auto send = [](Move& move) {
        auto* location = new TeamLocationBehavior();
        location->mTarget = move.ends[move.leg];
        move.leg ^= 1;
        move.team->GetBehaviors()->Clear();
        move.team->GetBehaviors()->PushFront(location);
    };
    for (Move& move : moves) {
        send(move);
    }
    int64_t frame = 0;
    int64_t moving = 0;
    int64_t sent = 0;
    for (auto _ : state) {
        world.Step();
        ++frame;
        for (size_t i = 0; i < moves.size(); ++i) {
            if ((frame + static_cast<int64_t>(i) * 7) % kResendFrames == 0 ||
                moves[i].team->GetBehaviors()->IsEmpty()) {
                send(moves[i]);
                ++sent;
            }
        }
        // The humans walk on the spot here: the stuck detector is kept quiet so the walks go on.
        for (AISoldier* soldier : world.mSoldiers) {
            soldier->mStuckTime = 0.0f;
        }
        for (int32_t c = 0; c < world.mAI.GetCompanyCount(); ++c) {
            world.mAI.GetCompanyAI(c)->Update();
        }
        for (const Move& move : moves) {
            const AIBehavior* top = move.team->GetBehaviors()->GetTypedAt(0);
            moving += top && top->GetType() == 30 ? 1 : 0;
        }
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["teams"] = static_cast<double>(moves.size());
    state.counters["moving_teams"] = static_cast<double>(moving) / frames;
    state.counters["moves_sent_per_frame"] = static_cast<double>(sent) / frames;
    state.counters["percent_of_frame"] = SoldierBenchPercentOfFrame(state);
}
BENCHMARK(BM_FourCompaniesTeamMoves)->Unit(benchmark::kMicrosecond);

// Whole searches of a walk's path mode on the 300-room map at its 50 steps a frame: along a row
// from its first room to its last, through 19 doorways (0), and to the next row, which no door
// reaches (1). The target: the searches 160 soldiers start in a second cost under 5 per cent of
// it.
void BM_LocationPathSearch(benchmark::State& state) {
    SoldierBenchWorld world;
    if (!world.mLoaded) {
        state.SkipWithError("the map did not set up");
        return;
    }
    const auto centre = [](int32_t room) {
        const KvSimRoom* r = gKvSimScene->mRooms[room];
        const KvVector3 c = (r->mBounds.mMin + r->mBounds.mMax) * 0.5f;
        return KvVector3(c.x, c.y, 0.0f);
    };
    const KvVector3 start = centre(0);
    const KvVector3 goal = centre(state.range(0) == 0 ? 19 : 20);
    KvSimLevel* level = gKvSimScene->FindLevelAt(KvVector3(start.x, start.y, 0.5f));
    if (!level) {
        state.SkipWithError("no level under the start");
        return;
    }
    int64_t found = 0;
    int64_t frames = 0;
    size_t doorways = 0;
    for (auto _ : state) {
        AIPath path;
        KvSimLevel* goalLevel = nullptr;
        bool done = false;
        bool ok = path.Start(start, goal, level, goalLevel, 1);
        while (ok && !done) {
            ok = path.Update(50, done);
            ++frames;
        }
        found += ok && done ? 1 : 0;
        doorways = path.GetRoute().size();
        path.Reset();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["found"] = static_cast<double>(found) / iterations;
    state.counters["frames_per_search"] = static_cast<double>(frames) / iterations;
    state.counters["doorways"] = static_cast<double>(doorways);
    state.counters["searches_per_second"] = benchmark::Counter(iterations, benchmark::Counter::kIsRate);
    state.counters["percent_for_160"] = benchmark::Counter(
        iterations / (160.0 * 100.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LocationPathSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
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
