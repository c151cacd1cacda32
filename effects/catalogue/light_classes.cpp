// The lights: textures projected as light.
#include "effects/catalogue/effect_classes.h"

namespace {

struct LightClasses {
    static constexpr const char* kFiles[] = {
        "white.kvb", "white.kvb", "white.kvb", "spotlight.kvb", "white.kvb", "white.kvb", "white.kvb",
    };
    static inline EffectClassBases sBases[std::size(kFiles)];

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        LoadEffectClassTexture<LightClasses, I>(manager, surfaceBase, modelBase);
    }
};

} // namespace

bool RegisterLightClasses(EffectManager& manager) {
    return RegisterEffectClasses<LightClasses>(manager, manager.GetLights(),
                                               &CreatePooledEffect<LightInstance, LightArgs>, &RestoreNothing,
                                               std::make_index_sequence<std::size(LightClasses::kFiles)>());
}
