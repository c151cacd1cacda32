// Shots through the synthetic 300-room map with 100 soldiers in it, on the server: each shot is a
// message 405 whose trace posts its results, which the real message manager hands straight to the
// impact handlers (hits, penetration, bullet holes, near misses). Building the map and the
// soldiers is set-up and left out of the timing.
#include <benchmark/benchmark.h>
#include <cfloat>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "data/files/gun_file.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/sim_data_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_mgr.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/world/placed_node.h"
#include "testsupport/world/synthetic_map.h"
#include "world/render/world_object.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kShotBenchRooms = 300;
constexpr int32_t kShotBenchSoldiers = 100;
// The shots are planned once and fired round and round, so a run of more than 4096 iterations
// repeats the same list from its start.
constexpr int32_t kShotBenchShots = 4096;
// The factory registration and the object records both use this number, and they have to agree for
// a soldier to come out.
constexpr uint16_t kShotBenchClass = 57;
constexpr uint16_t kShotBenchGun = 7;
constexpr float kShotBenchRoomMargin = 1.5f;

// A standing soldier with one rifle; a bullet keeps a quarter of its energy through him once.
class ShotBenchSoldier final : public OruSimController {
public:
    // The node is a member, so the pointer given to the base lasts exactly as long as the soldier;
    // a copied soldier would still point into the original.
    ShotBenchSoldier() : OruSimController(KvString("soldier")) {
        mSceneNode = &mNode;
        mCollision3DKind = kCollisionCylinder;
        mCylinder3DRadius = 0.35f;
        mCylinder3DHeight = 1.8f;
    }
    bool IsHuman() const override { return true; }
    int32_t GetKitItemDataId(int32_t index) const override { return index == 0 ? kShotBenchGun : -1; }
    bool CanFireItem(int32_t index) const override { return index == 0; }
    KvVector3 GetMuzzlePosition(int32_t) override { return GetWorldPosition() + KvVector3(0, 0, 1.5f); }
    KvVector3 GetPartPosition(uint32_t) override { return GetWorldPosition() + KvVector3(0, 0, 1.2f); }
    uint32_t GetPartCount() const override { return 1; }
    int32_t GetCompanyIndex() const override { return mCompany; }
    // Energy goes in and out through the reference, and the new value is fixed, not a share: 1.0
    // and 0.6 both leave as 0.25. That 0.25 is not above 0.5, so a second soldier in the line
    // brings it to 0.
    void ApplyShotHit(OruSimController*, int32_t, uint32_t, float, const KvVector3&, const KvVector3&,
                      const KvVector3&, const KvVector3&, float& energy) override {
        ++mHits;
        energy = energy > 0.5f ? 0.25f : 0.0f;
    }

    TsPlacedNode mNode;
    int32_t mCompany = 0;
    int64_t mHits = 0;
};

// The factory takes a plain KvObject, reached here by way of KvGameObject; PlaceSoldiers gets the
// soldier back with a dynamic cast.
KvObject* ShotBenchCreateSoldier() {
    return static_cast<KvGameObject*>(new ShotBenchSoldier());
}

class ShotBenchData final : public OruDefaultDataMgr {
public:
    ShotBenchData() {
        mGun.mMaxRange = 1000.0f;
        mGun.mProjectileCount = 1;
        mGun.mProjectileSpread = 0.01f;
    }
    // The interface hands out a mutable gun from a const method, hence the cast. The pointer is to
    // the member, so it lasts as long as this manager; other ids get null.
    GunFile* GetGun(uint16_t id) const override {
        return id == kShotBenchGun ? const_cast<GunFile*>(&mGun) : nullptr;
    }
    GunFile mGun;
};

// Counts what the shots posted, after the simulation's own handlers have run.
class ShotBenchTally {
public:
    void OnSurface(KvGameMessage*) { ++mSurface; }
    void OnController(KvGameMessage*) { ++mController; }
    void OnMiss(KvGameMessage*) { ++mMiss; }
    void OnHole(KvGameMessage*) { ++mHoles; }
    // Running totals, not cleared between runs: the benchmark copies them beforehand and reports
    // the difference.
    int64_t mSurface = 0;
    int64_t mController = 0;
    int64_t mMiss = 0;
    int64_t mHoles = 0;
};

// A planned shot: the shooter's object id, not his index in the list, and an aim that PlanShots
// has brought to unit length.
struct ShotBenchShot {
    int32_t mShooter = 0;
    KvVector3 mMuzzle;
    KvVector3 mAim;
};

// The server of a single-player game: every recipient group is this machine's.
class ShotBenchWorld {
public:
    // The order matters. The message manager is initialised before anything is registered on it or
    // posted to it, the soldier class is known to the factory before PlaceSoldiers asks for
    // records, the rooms have their bounds before soldiers are placed by them, and PlanShots reads
    // the positions of soldiers already standing.
    ShotBenchWorld() : mMap(TsSyntheticRoomsMap(kShotBenchRooms)), mBytes(TsSynthMapBytes(mMap)) {
        mMessages.Initialize();
        // The globals point at members of this object, so it has to outlive every use of them.
        gKvGameMessageMgr = &mMessages;
        gKvClock = &mClock;
        gKvSimDataMgr = &mSimData;
        gIOruDataMgr = &mData;
        mSim.Initialize();
        mSim.RegisterHandlers();
        gKvObjectFactory = &mFactory;
        mFactory.Register(kShotBenchClass, &ShotBenchCreateSoldier);
        mSim.ResetMission(false);
        KvGameMessage* on = KvGameMessage::Create(kMsgID_SetReplication);
        on->AddBool(true);
        on->SetRecipients(1);
        mMessages.Post(on, 0);
        on->RemoveRef();
        RegisterTally(kMsgID_SurfaceHit, &ShotBenchTally::OnSurface);
        RegisterTally(kMsgID_ControllerHit, &ShotBenchTally::OnController);
        RegisterTally(kMsgID_ShotMiss, &ShotBenchTally::OnMiss);
        RegisterTally(kMsgID_BulletHole, &ShotBenchTally::OnHole);

        mWorld.mLoadResult = true;
        TsDescribeSynthMap(mMap, mWorld);
        mLoaded = mLoader.LoadMapBytes(KvFileName("bench.map"), mBytes.data(), mBytes.size());
        // PlaceSoldiers works from these boxes, so they are built before it runs.
        for (KvSimRoom* room : gKvSimScene->mRooms) {
            room->BuildBounds();
        }
        // A failed first stage skips this one, and its failure is kept.
        mLoaded = mLoaded && mLoader.LoadRoomsAndTransitionLines();
        gKvSimScene->Derive();
        PlaceSoldiers();
        PlanShots();
    }

    // PlaceSoldiers passes over records it could not make, so a short list shows up here and the
    // benchmark stops instead of timing a thinner map.
    bool Ready() const {
        return mLoaded && mSim.AreObjectsActive() && mSoldiers.size() == kShotBenchSoldiers;
    }

    // Parameters are told apart by position, so shooter, char, muzzle and aim have to stay in this
    // order. The reference from Create is given back once the message is posted.
    void Fire(const ShotBenchShot& shot) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_Shot);
        message->AddLong(shot.mShooter);
        message->AddChar(0);
        message->AddFloat3(shot.mMuzzle.x, shot.mMuzzle.y, shot.mMuzzle.z);
        message->AddFloat3(shot.mAim.x, shot.mAim.y, shot.mAim.z);
        message->SetRecipients(1);
        mMessages.Post(message, 0);
        message->RemoveRef();
    }
    // The noise records would age out over the seconds the shots stand for.
    void ForgetStimuli() { mSim.GetAwarenessMgr()->AgeNoises(FLT_MAX); }

    const std::vector<ShotBenchShot>& Shots() const { return mShots; }
    const ShotBenchTally& Tally() const { return mTally; }
    int64_t Hits() const {
        int64_t hits = 0;
        for (const ShotBenchSoldier* soldier : mSoldiers) {
            hits += soldier->mHits;
        }
        return hits;
    }

private:
    // The handler keeps the address of the tally member, and the -100 is what places it after the
    // simulation's own handlers.
    void RegisterTally(uint16_t id, void (ShotBenchTally::*function)(KvGameMessage*)) {
        mMessages.RegisterProcessor(id, new KvGameMessageHandler<ShotBenchTally>(&mTally, function), -100, 1);
    }

    // Two soldiers of the two companies in every sixth room, somewhere on its floor.
    void PlaceSoldiers() {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim.GetGameObjectMgr());
        const int32_t rooms = gKvSimScene->mRooms.GetCount();
        // Soldiers k and k+1, for even k, share a room: 0 and 1 stand in room 0, 2 and 3 in room
        // 6, and 98 and 99 in room 294, so 300 rooms are enough without wrapping. An empty map
        // ends the loop before the remainder would divide by zero.
        for (int32_t k = 0; k < kShotBenchSoldiers && rooms > 0; ++k) {
            KvSimRoom* room = gKvSimScene->mRooms[((k / 2) * 6) % rooms];
            // The room's box reaches past its walls; the floor lies at z 0.
            const KvBoundingBox& box = room->mBounds;
            // The margin comes off both sides, and the placing below keeps one more unit clear. A
            // box from 0 to 13 in x gives a size of 10 and positions from 2.5 to 10.5.
            const KvVector3 size =
                box.mMax - box.mMin - KvVector3(2 * kShotBenchRoomMargin, 2 * kShotBenchRoomMargin, 0);
            auto* soldier =
                dynamic_cast<ShotBenchSoldier*>(objects->CreateObjectRecord(kShotBenchClass, 1 + k, 0));
            if (!soldier) {
                continue;
            }
            // Neighbours in the list are enemies in the same room, which is what PlanShots counts
            // on when it picks a target.
            soldier->mCompany = k % 2;
            soldier->mNode.mPosition = KvVector3(
                box.mMin.x + kShotBenchRoomMargin + 1.0f + mRandom.NextUnit() * (size.x - 2.0f),
                box.mMin.y + kShotBenchRoomMargin + 1.0f + mRandom.NextUnit() * (size.y - 2.0f), 0.0f);
            // The position was written straight into the node, so the controller has to be told
            // that its world transform is out of date before anyone asks for it.
            soldier->MarkTransformDirty();
            // The link is made from both ends: the soldier knows his room, and the room lists him.
            soldier->SetRoom(room);
            room->LinkController(soldier);
            mSim.AddController(soldier);
            mSoldiers.push_back(soldier);
        }
    }

    // Every soldier in turn: a third aimed at the enemy in his room, the rest level or a little up
    // or down in any heading, so that walls, floors, doors, soldiers and the open sky all come up.
    void PlanShots() {
        // With 100 soldiers the turn comes round every 100 shots, and 3 does not divide 100, so
        // each man fires both kinds: soldier 0 has shots 0 (aimed), 100 and 200 (free), then 300
        // (aimed).
        for (int32_t i = 0; i < kShotBenchShots && !mSoldiers.empty(); ++i) {
            ShotBenchSoldier* shooter = mSoldiers[static_cast<size_t>(i) % mSoldiers.size()];
            ShotBenchShot shot;
            shot.mShooter = shooter->GetId();
            shot.mMuzzle = shooter->GetMuzzlePosition(0);
            if (i % 3 == 0) {
                // Flipping the lowest bit pairs 6 with 7 and 7 with 6. The remainder below matters
                // for an odd count: of three soldiers, 2 would become 3, and wraps to 0.
                const size_t enemy = (static_cast<size_t>(i) % mSoldiers.size()) ^ 1u;
                shot.mAim = mSoldiers[enemy % mSoldiers.size()]->GetPartPosition(0) - shot.mMuzzle;
            } else {
                const float heading = 6.2831853f * mRandom.NextUnit();
                // This is the rise over a horizontal length of 1, from -0.3 to 0.3, so the
                // steepest shot is about 17 degrees off level.
                const float pitch = 0.6f * (mRandom.NextUnit() - 0.5f);
                shot.mAim = KvVector3(std::cos(heading), std::sin(heading), pitch);
            }
            // Normalising divides by the length, so an aim with almost none is replaced by the x
            // axis first.
            if (shot.mAim.LengthSquared() < 1e-6f) {
                shot.mAim = KvVector3(1.0f, 0.0f, 0.0f);
            }
            shot.mAim.Normalize();
            mShots.push_back(shot);
        }
    }

    TsSynthMap mMap;
    std::vector<uint8_t> mBytes;
    OruMessageMgr mMessages;
    KvClock mClock;
    KvSimDataMgr mSimData;
    ShotBenchData mData;
    OruSimulationMgr mSim;
    KvObjectFactory mFactory;
    TsFakeWorldInterface mWorld;
    KvSimMAPLoader mLoader;
    ShotBenchTally mTally;
    // The fixed seed gives the same places and the same shots in every run, which keeps results
    // comparable.
    KvRandom mRandom{0x5407};
    std::vector<ShotBenchSoldier*> mSoldiers;
    std::vector<ShotBenchShot> mShots;
    bool mLoaded = false;
};

// Made once and never torn down: the process ends with the benchmark.
ShotBenchWorld& ShotBenchTheWorld() {
    // The benchmark library may call the function several times while it settles on an iteration
    // count; the static spares each call the set-up.
    static ShotBenchWorld* world = new ShotBenchWorld();
    return *world;
}

void BM_ServerShots(benchmark::State& state) {
    ShotBenchWorld& world = ShotBenchTheWorld();
    if (!world.Ready()) {
        state.SkipWithError("the map or the soldiers did not load");
        return;
    }
    // Seeded on every call, so that draws from the global generator during the shots start from
    // the same point each time.
    GetGlobalRandom().Seed(43);
    // This has to be a copy, since the tally goes on counting; the later one can be a reference to
    // the live totals.
    const ShotBenchTally before = world.Tally();
    const int64_t hitsBefore = world.Hits();
    const std::vector<ShotBenchShot>& shots = world.Shots();
    size_t next = 0;
    for (auto _ : state) {
        world.Fire(shots[next]);
        // The wrap back to the first shot is also where the noises are dropped, inside the timing
        // but once in 4096 shots.
        next = next + 1 == shots.size() ? 0 : next + 1;
        if (next == 0) {
            world.ForgetStimuli();
        }
    }
    const ShotBenchTally& after = world.Tally();
    const double n = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    // The library divides a rate counter by the elapsed time; the counters below are averages per
    // shot.
    state.counters["shots_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["surface"] = static_cast<double>(after.mSurface - before.mSurface) / n;
    state.counters["soldier"] = static_cast<double>(after.mController - before.mController) / n;
    state.counters["miss"] = static_cast<double>(after.mMiss - before.mMiss) / n;
    state.counters["holes"] = static_cast<double>(after.mHoles - before.mHoles) / n;
    state.counters["hits"] = static_cast<double>(world.Hits() - hitsBefore) / n;
}
BENCHMARK(BM_ServerShots);

} // namespace
