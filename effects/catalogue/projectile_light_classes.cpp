// The projectile lights: lights that travel from a start to an end point. Classes 3 and 4 are
// driven by their makers (class 3 is the effects manager's shadow projector).
#include "effects/catalogue/effect_classes.h"

namespace {

struct ProjectileLightClasses {
    static constexpr const char* kFiles[] = {
        "projectile_light_effect1.kvb", "projectile_light_effect2.kvb", "white.kvb", "vehicleshadow.kvb",
        "ProjectileLightEffect5.kvb",
    };
    static inline EffectClassBases sBases[std::size(kFiles)];

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        LoadEffectClassTexture<ProjectileLightClasses, I>(manager, surfaceBase, modelBase);
    }
};

EffectInstance* CreateTravellingLight(EffectManager& manager, const ProjectileLightArgs& args) {
    ProjectileLightInstance* instance = manager.GetPool<ProjectileLightInstance>().Create();
    instance->Fill(args);
    return instance;
}

// Its maker's alone: never saved, and off the live list, so the catalogue neither steps nor
// releases it.
EffectInstance* CreateOwnedLight(EffectManager& manager, const ProjectileLightArgs& args) {
    EffectInstance* instance = CreateTravellingLight(manager, args);
    instance->SetEnabled(0);
    manager.GetPool<ProjectileLightInstance>().Unlist(instance);
    return instance;
}

} // namespace

bool RegisterProjectileLightClasses(EffectManager& manager) {
    using Classes = ProjectileLightClasses;
    EffectFamily<ProjectileLightArgs>& family = manager.GetProjectileLights();
    return manager.RegisterClass(family, &Classes::Load<0>, &CreateTravellingLight, &RestoreNothing) &&
           manager.RegisterClass(family, &Classes::Load<1>, &CreateTravellingLight, &RestoreNothing) &&
           manager.RegisterClass(family, &Classes::Load<2>, &CreateTravellingLight, &RestoreNothing) &&
           manager.RegisterClass(family, &Classes::Load<3>, &CreateOwnedLight, &RestoreNothing) &&
           manager.RegisterClass(family, &Classes::Load<4>, &CreateOwnedLight, &RestoreNothing);
}
