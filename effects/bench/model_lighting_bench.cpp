// A frame of lighting 100 soldiers standing in one room of the crate-rooms map, which 30 lamps and
// the sun light: each soldier's strongest two lights are chosen, with the room's ambient. With the
// sun's shadow ray cast for every soldier (a refresh) against the same frame between refreshes,
// when each keeps the answer of his last ray. The kept answer is meant to make the frame at least
// five times cheaper.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/manager/oru_effects_mgr.h"
#include "foundation/maths/maths.h"
#include "render/lights/projector_light.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"
#include "scene/world/world_room.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/world/crate_rooms_map.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int kModels = 100;
constexpr int kLamps = 30;

struct LightingBenchRoom {
    LightingBenchRoom() {
        InitFastSqrtTables();
        mSim.Initialize();
        mPreviousSim = gIOruSimulationMgr;
        gIOruSimulationMgr = &mSim;
        mEffects.Initialize();
        mPreviousScene = gKvSimScene;
        gKvSimScene = mMap.mScene.get();
        mSimRoom = mMap.Room(3, 4);
        // The soldiers name their room by its id.
        if (gKvSimScene->FindRoomById(mSimRoom->mId) != mSimRoom) {
            mSimRoom = gKvSimScene->FindRoomById(mSimRoom->mId);
        }
        mSimRoom->mRenderRoom = &mRoom;
        const KvVector3 low = mSimRoom->mBounds.mMin;
        const KvVector3 high = mSimRoom->mBounds.mMax;
        const auto at = [&](float u, float v, float h) {
            return KvVector3(low.x + (high.x - low.x) * u, low.y + (high.y - low.y) * v, low.z + h);
        };
        AddLight(LightData::kAmbient, KvVector3(), KvVector3());
        AddLight(LightData::kSun, KvVector3(), KvVector3(0.3f, 0.2f, -0.93f));
        // Lamps under the ceiling in a 6 x 5 grid, each reaching a few of the soldiers.
        for (int i = 0; i < kLamps; ++i) {
            const float u = (static_cast<float>(i % 6) + 0.5f) / 6.0f;
            const float v = (static_cast<float>(i / 6) + 0.5f) / 5.0f;
            LightData& lamp = AddLight(LightData::kPoint, at(u, v, 2.6f), KvVector3());
            lamp.GetRendererLight()->mLocalSphere.mRadius = 3.0f;
            lamp.GetRendererLight()->UpdateTransform();
        }
        // The soldiers stand in a 10 x 10 grid over the floor, a sphere round each.
        for (int i = 0; i < kModels; ++i) {
            const float u = (static_cast<float>(i % 10) + 0.5f) / 10.0f;
            const float v = (static_cast<float>(i / 10) + 0.5f) / 10.0f;
            auto model = std::make_unique<KvNode>();
            model->mWorldSphere = KvSphere(at(u, v, 0.9f), 0.9f);
            mModels.push_back(std::move(model));
        }
        mCaches.assign(kModels, 0);
    }
    ~LightingBenchRoom() {
        mSimRoom->mRenderRoom = nullptr;
        gKvSimScene = mPreviousScene;
        gIOruSimulationMgr = mPreviousSim;
    }
    LightData& AddLight(uint32_t kind, const KvVector3& position, const KvVector3& direction) {
        auto light = std::make_unique<LightData>();
        light->mKind = kind;
        light->mPosition = position;
        light->mDirection = direction;
        light->mRange = 0.12f;
        light->mColor = KvColor(0.4f, 0.4f, 0.35f, 1.0f);
        light->CreateRendererLight();
        mRoom.AddMapLight(light.get(), true);
        mLights.push_back(std::move(light));
        return *mLights.back();
    }
    float Frame(bool refreshSun) {
        float total = 0.0f;
        for (int i = 0; i < kModels; ++i) {
            const KvVector3 point = mModels[i]->mWorldSphere.mCenter;
            total += mEffects.GatherHumanLights(mModels[i].get(), nullptr, true, false, mSimRoom->mId, point,
                                                2, refreshSun, &mCaches[i]);
        }
        return total;
    }

    TsCrateRoomsMap mMap;
    OruSimulationMgr mSim;
    IOruSimulationMgr* mPreviousSim = nullptr;
    KvSimScene* mPreviousScene = nullptr;
    OruEffectsMgr mEffects;
    KvWorldRoom mRoom;
    KvSimRoom* mSimRoom = nullptr;
    std::vector<std::unique_ptr<LightData>> mLights;
    std::vector<std::unique_ptr<KvNode>> mModels;
    std::vector<uint8_t> mCaches;
};

void LightingFrames(benchmark::State& state, bool refreshSun) {
    LightingBenchRoom room;
    // The soldiers' first frame casts every ray, so both runs keep the same answers.
    room.Frame(true);
    size_t lit = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(room.Frame(refreshSun));
    }
    for (const auto& model : room.mModels) {
        lit += model->mLights.size();
    }
    state.counters["lights_per_model"] = static_cast<double>(lit) / kModels;
    state.SetItemsProcessed(state.iterations() * kModels);
}

void BM_SunRayEveryModel(benchmark::State& state) {
    LightingFrames(state, true);
}
void BM_SunAnswerKept(benchmark::State& state) {
    LightingFrames(state, false);
}

} // namespace

BENCHMARK(BM_SunRayEveryModel);
BENCHMARK(BM_SunAnswerKept);
