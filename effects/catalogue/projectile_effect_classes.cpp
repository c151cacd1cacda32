// The projectile effect: the tracer.
#include "effects/catalogue/effect_classes.h"
#include "effects/catalogue/projectile_effect_instance.h"

namespace {

struct ProjectileEffectClasses {
    static constexpr const char* kFiles[] = {
        "projectile_effect1.kvb",
    };
    // Static, so every manager shares these slots. Load fills a slot; Create and Restore only read
    // it and rely on Load having run.
    static inline EffectClassAnimation sAnimations[std::size(kFiles)];

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        LoadEffectClassAnimation(manager, kFiles[I], surfaceBase, modelBase, sAnimations[I]);
    }

    template <size_t I>
    static EffectInstance* Create(EffectManager& manager, const ProjectileEffectArgs& args) {
        // The pool keeps the instance; callers only borrow the pointer.
        ProjectileEffectInstance* instance = manager.GetPool<ProjectileEffectInstance>().Create();
        instance->Begin(manager, args, sAnimations[I]);
        return instance;
    }

    template <size_t I> static void Restore(EffectManager& manager, EffectInstance& instance) {
        static_cast<ProjectileEffectInstance&>(instance).Restore(manager, sAnimations[I]);
    }
};

} // namespace

bool RegisterProjectileEffectClasses(EffectManager& manager) {
    return manager.RegisterClass(manager.GetProjectileEffects(), &ProjectileEffectClasses::Load<0>,
                                 &ProjectileEffectClasses::Create<0>, &ProjectileEffectClasses::Restore<0>);
}
