#include <benchmark/benchmark.h>

#include "effects/manager/oru_effects_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "render/materials/layered_material.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "state/default_state_mgr.h"
#include "testsupport/effects/particle_prototypes.h"

namespace {

constexpr int kImpactsAFrame = 1000;
// Earth: a hole and the dust of particle class 31.
constexpr uint16_t kEarthImpact = 2 << 8;
constexpr float kImpactParticle[9] = {1.0f, 0, 0, 0, 0, 0, 0, 0, 0};

class ImpactBenchState final : public OruDefaultStateMgr {
public:
    OruOptions* GetOruOptions() const override { return &mOptions; }
    mutable OruOptions mOptions;
};

// A message manager with room for every game id, as the game sets its own up.
class ImpactBenchMessages final : public KvGameMessageMgr {
public:
    ImpactBenchMessages() { SetMaxId(515); }
};

// The effects manager with its pools and particle classes, the real message manager and one room.
class ImpactBenchWorld {
public:
    ImpactBenchWorld() : mPreviousState(gIOruStateMgr) {
        gIOruStateMgr = &mState;
        mState.mOptions.mBulletHoleMax = 200;
        mState.mOptions.mParticleDetail = 2;
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mMessages.Initialize();
        gKvGameMessageMgr = &mMessages;
        gKvWorldScene = &mScene;
        mRoom = mScene.CreateRoom();
        mRoom->mNode.UpdateTransform();
        mEffects.Initialize();
        TsGiveParticlePrototypes(mEffects.GetEffectManager());
        mEffects.LoadResources();
    }
    ~ImpactBenchWorld() {
        mEffects.Terminate();
        gKvWorldScene = nullptr;
        gKvGameMessageMgr = nullptr;
        gKvMakeSceneMaterial = nullptr;
        gIOruStateMgr = mPreviousState;
    }
    static KvVector3 Point(int i) { return KvVector3(10.0f, 0.001f * static_cast<float>(i), 1.0f); }

    ImpactBenchState mState;
    ImpactBenchMessages mMessages;
    KvWorldScene mScene;
    KvWorldRoom* mRoom = nullptr;
    OruEffectsMgr mEffects;
    IOruStateMgr* mPreviousState;
};

// A frame of 1,000 bullet impacts, each a message built, posted and dispatched to the manager's
// handler, which places the hole and makes the dust.
void BM_ImpactsByMessage(benchmark::State& state) {
    ImpactBenchWorld world;
    for (auto _ : state) {
        for (int i = 0; i < kImpactsAFrame; ++i) {
            const KvVector3 p = ImpactBenchWorld::Point(i);
            KvGameMessage* hole = KvGameMessage::Create(kMsgID_BulletHole);
            hole->AddFloat3(p.x, p.y, p.z);
            hole->AddFloat3(-1.0f, 0.0f, 0.0f);
            hole->AddUShort(kEarthImpact);
            hole->AddULong(0);
            world.mMessages.Post(hole, 0);
            hole->RemoveRef();
        }
        if (world.mEffects.GetEffectManager().GetPool<ParticleEffectInstance>().GetLiveCount() == 0) {
            state.SkipWithError("the impacts made no effects");
            break;
        }
        world.mEffects.GetEffectManager().ReleaseAllInstances(false);
    }
    state.SetItemsProcessed(state.iterations() * kImpactsAFrame);
}
BENCHMARK(BM_ImpactsByMessage)->Unit(benchmark::kMicrosecond);

// The yardstick: the same holes and dust made by calling the manager directly.
void BM_ImpactsByDirectCalls(benchmark::State& state) {
    ImpactBenchWorld world;
    const KvVector3 normal(-1.0f, 0.0f, 0.0f);
    for (auto _ : state) {
        for (int i = 0; i < kImpactsAFrame; ++i) {
            const KvVector3 p = ImpactBenchWorld::Point(i);
            world.mEffects.PlaceBulletHole(p, normal, 2, &world.mRoom->mNode);
            benchmark::DoNotOptimize(
                world.mEffects.CreateParticleEffect(p, normal, 31, nullptr, nullptr, kImpactParticle));
        }
        world.mEffects.GetEffectManager().ReleaseAllInstances(false);
    }
    state.SetItemsProcessed(state.iterations() * kImpactsAFrame);
}
BENCHMARK(BM_ImpactsByDirectCalls)->Unit(benchmark::kMicrosecond);

} // namespace
