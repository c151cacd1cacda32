// Line-of-fire tests with 300 soldiers of two sides in the simulation manager's controller list,
// spread over a 200 m square: each call walks the whole list, as the AI's calls do. Placing the
// soldiers is set-up and left out of the timing.
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/maths/random.h"
#include "framework/managers/sim_data_mgr.h"
#include "framework/messages/message_mgr.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/world/placed_node.h"

namespace {

// Times two line-of-fire queries of the simulation manager over one prepared scene. Each benchmark
// builds its own world before its loop starts: the constructor points the framework globals at its
// members, places the soldiers and draws a table of shooter and target pairs. The loop then only
// steps through that table, so no random numbers are drawn while the clock runs. The globals
// belong to whichever world is alive, so two worlds must not exist at once.
constexpr int32_t kFireBenchSoldiers = 300;
constexpr int32_t kFireBenchCalls = 1024;
constexpr float kFireBenchSpread = 200.0f;

class FireBenchSoldier final : public OruSimController {
public:
    // The base class gets the address of a member, which stays valid because the node lives
    // exactly as long as the soldier.
    FireBenchSoldier() : OruSimController(KvString("soldier")) { mSceneNode = &mNode; }
    bool IsHuman() const override { return true; }
    int32_t GetCompanyIndex() const override { return mCompany; }
    KvVector3 GetViewPoint() override { return GetWorldPosition() + KvVector3(0.0f, 0.0f, 1.6f); }
    KvVector3 GetSightPoint() override { return GetViewPoint(); }

    TsPlacedNode mNode;
    int32_t mCompany = 0;
};

class FireBenchWorld {
public:
    FireBenchWorld() {
        mMessages.Initialize();
        gKvGameMessageMgr = &mMessages;
        gKvClock = &mClock;
        gKvSimDataMgr = &mSimData;
        mSim.Initialize();
        mSim.ResetMission(false);
        for (int32_t k = 0; k < kFireBenchSoldiers; ++k) {
            // The controller list holds the soldier's one reference and releases it.
            auto* soldier = new FireBenchSoldier();
            soldier->SetId(1 + k);
            // Even and odd soldiers take opposite sides, 150 each, so both are mixed over the
            // whole square.
            soldier->mCompany = k % 2;
            soldier->mNode.mPosition =
                KvVector3(mRandom.NextUnit() * kFireBenchSpread, mRandom.NextUnit() * kFireBenchSpread, 0.0f);
            // The position went straight into the node, past the controller, so the controller is
            // told before GetViewPoint reads its world position below.
            soldier->MarkTransformDirty();
            mSim.AppendController(soldier);
            mSoldiers.push_back(soldier);
        }
        for (int32_t k = 0; k < kFireBenchCalls; ++k) {
            // Scaling by 299 keeps the index inside the list even for a draw of exactly 1; a draw
            // of 0.5 gives 149. Shooter and target are drawn independently and may be the same
            // soldier.
            const int32_t shooter = static_cast<int32_t>(mRandom.NextUnit() * (kFireBenchSoldiers - 1));
            const int32_t target = static_cast<int32_t>(mRandom.NextUnit() * (kFireBenchSoldiers - 1));
            mCalls.push_back({mSoldiers[static_cast<size_t>(shooter)],
                              mSoldiers[static_cast<size_t>(target)]->GetViewPoint()});
        }
    }
    ~FireBenchWorld() {
        gKvSimDataMgr = nullptr;
        gKvClock = nullptr;
        gKvGameMessageMgr = nullptr;
    }
    FireBenchWorld(const FireBenchWorld&) = delete;
    FireBenchWorld& operator=(const FireBenchWorld&) = delete;

    struct Call {
        FireBenchSoldier* mShooter;
        KvVector3 mTarget;
    };
    OruSimulationMgr& Sim() { return mSim; }
    const std::vector<Call>& Calls() const { return mCalls; }

private:
    // Members are destroyed in reverse order, so the simulation goes before the messages, clock
    // and data it was set up with.
    OruMessageMgr mMessages;
    KvClock mClock;
    KvSimDataMgr mSimData;
    OruSimulationMgr mSim;
    // The fixed seed gives both benchmarks the same layout and the same calls.
    KvRandom mRandom{0x4c4f};
    std::vector<FireBenchSoldier*> mSoldiers;
    std::vector<Call> mCalls;
};

void BM_LineOfFireClear(benchmark::State& state) {
    FireBenchWorld world;
    int64_t blocked = 0;
    size_t i = 0;
    for (auto _ : state) {
        // The index wraps at the table's end: iteration 1024 repeats call 0.
        const FireBenchWorld::Call& call = world.Calls()[i++ % world.Calls().size()];
        const bool clear = world.Sim().IsLineOfFireClear(call.mShooter, call.mTarget, 0.5f);
        blocked += clear ? 0 : 1;
        benchmark::DoNotOptimize(clear);
    }
    state.SetItemsProcessed(state.iterations());
    // A plain total over the whole run, so it grows with the iteration count; divide by the
    // iterations for the blocked share.
    state.counters["blocked"] = benchmark::Counter(static_cast<double>(blocked));
}
BENCHMARK(BM_LineOfFireClear);

void BM_LineOfFireClearByAngle(benchmark::State& state) {
    FireBenchWorld world;
    size_t i = 0;
    for (auto _ : state) {
        const FireBenchWorld::Call& call = world.Calls()[i++ % world.Calls().size()];
        benchmark::DoNotOptimize(
            world.Sim().IsLineOfFireClearByAngle(call.mShooter, call.mTarget, 0.05f, 4.0f));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineOfFireClearByAngle);

} // namespace
