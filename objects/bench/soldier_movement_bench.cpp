// The soldiers' frame step on the synthetic 300-room map: 100 soldiers running through their
// rooms, sliding along the walls and pushing past each other, as the simulation manager steps
// them once a frame. Building the map and placing the soldiers is set-up and left out of the
// timing. The world's BM_RelinkSoldiersPerFrame (world/bench) is the yardstick: its soldiers only
// move and relink, so the difference is what the sub-steps, floor walks and contacts cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/human/human_motion.h"
#include "foundation/maths/maths.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/world/fake_world_interface.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kMoveBenchRooms = 300;
constexpr int32_t kMoveBenchSoldiers = 100;
constexpr uint64_t kFrameMs = 16;
// Every so many frames each soldier turns a quarter, so that none stands against a wall for good.
constexpr int32_t kTurnEvery = 60;

class MoveBenchWorld {
public:
    MoveBenchWorld() : mMap(TsSyntheticRoomsMap(kMoveBenchRooms)), mBytes(TsSynthMapBytes(mMap)) {
        gKvClock = &mClock;
        mClock.Reset();
        mWorld.mLoadResult = true;
        TsDescribeSynthMap(mMap, mWorld);
        mLoaded = mLoader.LoadMapBytes(KvFileName("bench.map"), mBytes.data(), mBytes.size());
        for (KvSimRoom* room : gKvSimScene->mRooms) {
            room->BuildBounds();
        }
        mLoaded = mLoaded && mLoader.LoadRoomsAndTransitionLines();
        gKvSimScene->Derive();
        PlaceSoldiers();
    }

    ~MoveBenchWorld() {
        mSoldiers.clear();
        KvSimScene::Destroy();
        gKvClock = nullptr;
    }
    MoveBenchWorld(const MoveBenchWorld&) = delete;
    MoveBenchWorld& operator=(const MoveBenchWorld&) = delete;

    // Three soldiers to a room in every room but a few, each running a heading of its own.
    void PlaceSoldiers() {
        const int32_t rooms = gKvSimScene->mRooms.GetCount();
        for (int32_t k = 0; k < kMoveBenchSoldiers && rooms > 0; ++k) {
            const KvSimRoom* room = gKvSimScene->mRooms[(k / 3) % rooms];
            const KvVector3 centre = (room->mBounds.mMin + room->mBounds.mMax) * 0.5f;
            auto human = std::make_unique<SimHuman>(KvString("runner"));
            human->SetId(k + 1);
            human->mCompanyIndex = k % 2;
            const float a = static_cast<float>(k % 3) * 2.0f;
            if (!human->TeleportTo(KvVector3(centre.x + std::cos(a), centre.y + std::sin(a), 0.0f))) {
                continue;
            }
            human->SetHeading(std::fmod(static_cast<float>(k) * 2.39996f, kTwoPi));
            human->mState.mActionFlags = SimHuman::kInputForward | SimHuman::kInputRun;
            mSoldiers.push_back(std::move(human));
        }
    }

    void Frame() {
        mTime.AdvanceMs(kFrameMs);
        mClock.Update();
        const bool turn = ++mFrames % kTurnEvery == 0;
        for (const auto& soldier : mSoldiers) {
            if (turn) {
                soldier->TurnTo(soldier->mState.mHeading + kHalfPi);
            }
            soldier->Update();
        }
    }

    bool Ready() const { return mLoaded && mSoldiers.size() == kMoveBenchSoldiers; }

    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    TsSynthMap mMap;
    std::vector<uint8_t> mBytes;
    TsFakeWorldInterface mWorld;
    KvSimMAPLoader mLoader;
    bool mLoaded = false;
    int64_t mFrames = 0;
    std::vector<std::unique_ptr<SimHuman>> mSoldiers;
};

// One frame: the step of every soldier.
void BM_SoldierFrameStep(benchmark::State& state) {
    MoveBenchWorld world;
    if (!world.Ready()) {
        state.SkipWithError("the map or the soldiers did not set up");
        return;
    }
    for (auto _ : state) {
        world.Frame();
    }
    state.SetItemsProcessed(state.iterations() * kMoveBenchSoldiers);
    state.counters["soldiers"] = kMoveBenchSoldiers;
    // Per cent of a 16 ms frame; the target is under 5 for the 100.
    state.counters["percent_of_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.016 / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SoldierFrameStep)->Unit(benchmark::kMicrosecond);

} // namespace
