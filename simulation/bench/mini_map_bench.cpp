// The mini map's frame on the synthetic 300-room map: the watched soldier stands in the first
// room, every room's box is projected and culled, the rooms in view give their walls and door
// lines, and the shot lines fill the segment buffer to its 5,000 end points. One iteration is
// one frame's update; the map is set up once and left out of the timing.
#include <benchmark/benchmark.h>

#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/sim_data_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_mgr.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "simulation/sim_mini_map.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "testsupport/world/placed_node.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kMiniMapBenchRooms = 300;
constexpr uint16_t kMiniMapBenchClass = 57;
// Serves both as the id the soldier is created with and as the id the state manager reports as
// observed; the two have to agree for the map to follow this soldier.
constexpr int32_t kMiniMapBenchWatched = 1;

class MiniMapBenchState final : public OruDefaultStateMgr {
public:
    uint8_t GetLevel3() const override { return 6; }
    uint32_t GetObservedObjectId() const override { return kMiniMapBenchWatched; }
};

class MiniMapBenchDisplay final : public IOruDisplayMgr {
public:
    OruInventoryModel* LoadInventoryItemModel(const KvString&, uint8_t, uint8_t) override { return nullptr; }
    void ReleaseInventoryItemModel(OruInventoryModel*) override {}
    int32_t GetWidth() const override { return 640; }
    float GetCameraZoom() const override { return 0.0f; }
    // The order is top, left, right, bottom. All four are floats, so a swapped pair would still
    // compile.
    bool GetMapRect(float& top, float& left, float& right, float& bottom) const override {
        top = 0.05f;
        left = 0.7f;
        right = 0.95f;
        bottom = 0.3f;
        return true;
    }
};

class MiniMapBenchBody final : public OruSimController {
public:
    MiniMapBenchBody() : OruSimController(KvString("body")) { mSceneNode = &mNode; }
    bool IsHuman() const override { return true; }
    bool IsInSimulation() const override { return true; }
    TsPlacedNode mNode;
};

KvObject* MiniMapBenchCreateBody() {
    return static_cast<KvGameObject*>(new MiniMapBenchBody());
}

class MiniMapBenchWorld {
public:
    // The bytes are made from mMap, which works because mMap is declared before mBytes and so is
    // initialised first.
    MiniMapBenchWorld() : mMap(TsSyntheticRoomsMap(kMiniMapBenchRooms)), mBytes(TsSynthMapBytes(mMap)) {
        mMessages.Initialize();
        gKvGameMessageMgr = &mMessages;
        gKvClock = &mClock;
        gKvSimDataMgr = &mSimData;
        gIOruDataMgr = &mData;
        gIOruStateMgr = &mState;
        gIOruDisplayMgr = &mDisplay;
        mSim.Initialize();
        mSim.RegisterHandlers();
        gOruSimulationMgr = &mSim;
        gKvObjectFactory = &mFactory;
        // The class has to be registered before CreateObjectRecord asks for it by number further
        // down.
        mFactory.Register(kMiniMapBenchClass, &MiniMapBenchCreateBody);
        mSim.ResetMission(false);
        mWorld.mLoadResult = true;
        TsDescribeSynthMap(mMap, mWorld);
        mLoaded = mLoader.LoadMapBytes(KvFileName("bench.map"), mBytes.data(), mBytes.size());
        // Each room's bounds are built before the transition lines are read and the scene is
        // derived.
        for (KvSimRoom* room : gKvSimScene->mRooms) {
            room->BuildBounds();
        }
        // When the bytes failed to load, the short circuit skips this read and the flag stays
        // false.
        mLoaded = mLoaded && mLoader.LoadRoomsAndTransitionLines();
        gKvSimScene->Derive();
        auto* objects = static_cast<KvGameObjectMgr*>(mSim.GetGameObjectMgr());
        // The cast gives null if no object was made or it is of another type; the placing below is
        // then skipped and Ready reports false.
        mWatched = dynamic_cast<MiniMapBenchBody*>(
            objects->CreateObjectRecord(kMiniMapBenchClass, kMiniMapBenchWatched, 0));
        if (mWatched && gKvSimScene->mRooms.GetCount() > 0) {
            KvSimRoom* room = gKvSimScene->mRooms[0];
            mWatched->mNode.mPosition = KvVector3(5.0f, 5.0f, 0.0f);
            mWatched->MarkTransformDirty();
            mWatched->SetRoom(room);
            // A room without levels leaves this null, which Ready also treats as a failed set-up.
            mWatched->mLevel = room->mLevels.GetCount() > 0 ? room->mLevels[0] : nullptr;
            // The soldier joins the simulation only once its position, room and level are set.
            mSim.AddController(mWatched);
        }
    }
    bool Ready() const { return mLoaded && mWatched && mWatched->mLevel; }
    SimMiniMap& Map() { return *mSim.GetMiniMap(); }

private:
    TsSynthMap mMap;
    std::vector<uint8_t> mBytes;
    OruMessageMgr mMessages;
    KvClock mClock;
    KvSimDataMgr mSimData;
    OruDefaultDataMgr mData;
    MiniMapBenchState mState;
    MiniMapBenchDisplay mDisplay;
    OruSimulationMgr mSim;
    KvObjectFactory mFactory;
    TsFakeWorldInterface mWorld;
    KvSimMAPLoader mLoader;
    MiniMapBenchBody* mWatched = nullptr;
    bool mLoaded = false;
};

// Made once and never torn down: the process ends with the benchmark.
MiniMapBenchWorld& MiniMapBenchTheWorld() {
    // Built on the first call, so the repeated runs the benchmark library makes to settle its
    // iteration count share one loaded map.
    static MiniMapBenchWorld* world = new MiniMapBenchWorld();
    return *world;
}

void BM_MiniMapFrame(benchmark::State& state) {
    MiniMapBenchWorld& world = MiniMapBenchTheWorld();
    if (!world.Ready()) {
        state.SkipWithError("the map or the watched soldier did not load");
        return;
    }
    SimMiniMap& map = world.Map();
    for (auto _ : state) {
        map.Update();
        // Runs on the map's own count instead of a fixed number of lines, because the walls and
        // doors from Update may already take part of the buffer. It ends only if AddLine keeps
        // raising that count.
        for (int32_t i = 0; map.GetLineVertexCount() < SimMiniMap::kMaxLineVertices; ++i) {
            // The start height cycles through 20 values in half steps: i = 19 gives 9.5, and i =
            // 20 starts again at 0.
            const float y = static_cast<float>(i % 20) * 0.5f;
            map.AddLine(0.0f, y, 4.0f, y + 1.0f, SimMiniMap::kStyleShot, true);
        }
        benchmark::DoNotOptimize(map.GetLineVertices());
    }
    // Read after the loop, so it shows the last frame's fill, which is at least kMaxLineVertices.
    state.counters["end_points"] = static_cast<double>(map.GetLineVertexCount());
}
BENCHMARK(BM_MiniMapFrame)->Unit(benchmark::kMicrosecond);

} // namespace
