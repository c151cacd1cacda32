// The projectile effect: the tracer.
#include "effects/catalogue/effect_classes.h"

namespace {

struct ProjectileEffectClasses {
    static constexpr const char* kFiles[] = {
        "projectile_effect1.kvb",
    };
    static inline EffectClassBases sBases[std::size(kFiles)];

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        LoadEffectClassTexture<ProjectileEffectClasses, I>(manager, surfaceBase, modelBase);
    }
};

} // namespace

bool RegisterProjectileEffectClasses(EffectManager& manager) {
    return RegisterEffectClasses<ProjectileEffectClasses>(
        manager, manager.GetProjectileEffects(),
        &CreatePooledEffect<ProjectileEffectInstance, ProjectileEffectArgs>, &RestoreNothing,
        std::make_index_sequence<std::size(ProjectileEffectClasses::kFiles)>());
}
