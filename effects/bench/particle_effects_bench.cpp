#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/catalogue/effect_classes.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/particle_effect_instance.h"
#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "render/materials/layered_material.h"
#include "scene/objects/node.h"
#include "testsupport/effects/particle_prototypes.h"

namespace {

constexpr int kLiveEffects = 200;
constexpr float kFrameMs = 1000.0f / 30.0f;
// Four seconds: the emitters have reached the count they keep from then on.
constexpr int kWarmUpFrames = 120;
// A class of no forces and no extras, whose length is the one it is given.
constexpr uint32_t kPlainClass = 23;

// Every effect plays the same small emitter, so both sides step the same particles.
void PrepareCatalogue(EffectManager& catalogue) {
    InitFastSqrtTables();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    TsGiveParticlePrototypes(catalogue);
}

uint32_t LiveParticles(const ParticleSystem& system) {
    return system.mLiveCount;
}

// 200 live particle effects through the catalogue, a frame each: every type updated (the effects
// follow their clock, fade and step their emitters) and drawn.
void BM_LiveParticleEffectsFrame(benchmark::State& state) {
    EffectManager catalogue;
    PrepareCatalogue(catalogue);
    ParticleEffectArgs args;
    args.mDirection = KvVector3(0.0f, 0.0f, 1.0f);
    args.mLifetime = 1.0e9f;
    std::vector<ParticleEffectInstance*> effects;
    for (int i = 0; i < kLiveEffects; ++i) {
        args.mPosition = KvVector3(static_cast<float>(i), 0.0f, 0.0f);
        auto* effect =
            static_cast<ParticleEffectInstance*>(catalogue.CreateParticleEffect(kPlainClass, args));
        if (!effect) {
            state.SkipWithError("the class made no effect");
            return;
        }
        // Held at full strength, as the bare systems are.
        effect->mFadeInEnd = effect->mFadeOutStart = 0.0f;
        effects.push_back(effect);
    }
    float now = 0.0f;
    auto frame = [&] {
        now += kFrameMs;
        catalogue.Update(now, nullptr);
        catalogue.DrawAll(nullptr);
    };
    for (int i = 0; i < kWarmUpFrames; ++i) {
        frame();
    }
    for (auto _ : state) {
        frame();
    }
    uint64_t particles = 0;
    for (const ParticleEffectInstance* effect : effects) {
        particles += effect->GetSystem() ? LiveParticles(*effect->GetSystem()) : 0;
    }
    state.counters["live_particles"] = static_cast<double>(particles);
    if (catalogue.GetPool<ParticleEffectInstance>().GetLiveCount() != kLiveEffects || particles == 0) {
        state.SkipWithError("the effects did not all live and emit");
    }
    state.SetItemsProcessed(state.iterations() * kLiveEffects);
}
BENCHMARK(BM_LiveParticleEffectsFrame);

// The yardstick: the same 200 emitters, copies of the class's model placed as the effects place
// them, each stepped alone on the same clock.
void BM_BareParticleSystemsFrame(benchmark::State& state) {
    EffectManager catalogue;
    PrepareCatalogue(catalogue);
    std::vector<std::unique_ptr<KvNode>> nodes;
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < kLiveEffects; ++i) {
        std::unique_ptr<KvNode> node = catalogue.CloneSharedModel(ParticleEffectModelIndex(kPlainClass));
        ParticleSystem* system = node ? FindParticleSystem(node.get()) : nullptr;
        if (!system) {
            state.SkipWithError("the class has no emitter");
            return;
        }
        system->mController.restartPending = 1;
        system->mController.restartMode = 1;
        system->mController.userFlagC = 1;
        node->SetLocalPosition(KvVector3(static_cast<float>(i), 0.0f, 0.0f));
        node->UpdateTransform();
        systems.push_back(system);
        nodes.push_back(std::move(node));
    }
    float now = 0.0f;
    auto frame = [&] {
        now += kFrameMs;
        for (ParticleSystem* system : systems) {
            // The effects start on their first update, one frame in.
            system->OnControllerTime((now - kFrameMs) * 0.001f);
        }
    };
    for (int i = 0; i < kWarmUpFrames; ++i) {
        frame();
    }
    for (auto _ : state) {
        frame();
    }
    uint64_t particles = 0;
    for (const ParticleSystem* system : systems) {
        particles += LiveParticles(*system);
    }
    state.counters["live_particles"] = static_cast<double>(particles);
    if (particles == 0) {
        state.SkipWithError("the systems did not emit");
    }
    state.SetItemsProcessed(state.iterations() * kLiveEffects);
}
BENCHMARK(BM_BareParticleSystemsFrame);

} // namespace
