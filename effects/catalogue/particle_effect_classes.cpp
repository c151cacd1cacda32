// The particle effects: class i plays a copy of the particle model "particle_effect<i + 1>.pob".
#include <cstdio>

#include "effects/catalogue/effect_classes.h"

namespace {

struct ParticleEffectClasses {
    static constexpr size_t kCount = 59;
    static inline EffectClassBases sBases[kCount];

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        sBases[I] = {surfaceBase, modelBase};
        char name[32];
        std::snprintf(name, sizeof name, "particle_effect%02u.pob", static_cast<unsigned>(I + 1));
        manager.AddSharedModel(KvString(name));
    }
};

EffectInstance* CreateParticleEffectClass(EffectManager& manager, const ParticleEffectArgs& args) {
    ParticleEffectInstance* instance = manager.GetPool<ParticleEffectInstance>().Create();
    instance->Fill(args);
    return instance;
}

} // namespace

bool RegisterParticleEffectClasses(EffectManager& manager) {
    return RegisterEffectClasses<ParticleEffectClasses>(
        manager, manager.GetParticleEffects(), &CreateParticleEffectClass, &RestoreNothing,
        std::make_index_sequence<ParticleEffectClasses::kCount>());
}
