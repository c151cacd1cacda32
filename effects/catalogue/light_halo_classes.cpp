// The light halos: glows around lights.
#include "effects/catalogue/effect_classes.h"

namespace {

struct LightHaloClasses {
    static constexpr const char* kFiles[] = {
        "lighthalo_effect1.kvb",
        "lighthalo_effect2.kvb",
        "white.kvb",
    };
    static inline EffectClassBases sBases[std::size(kFiles)];

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        LoadEffectClassTexture<LightHaloClasses, I>(manager, surfaceBase, modelBase);
    }
};

} // namespace

bool RegisterLightHaloClasses(EffectManager& manager) {
    return RegisterEffectClasses<LightHaloClasses>(
        manager, manager.GetLightHalos(), &CreatePooledEffect<LightHaloInstance, LightHaloArgs>,
        &RestoreNothing, std::make_index_sequence<std::size(LightHaloClasses::kFiles)>());
}
