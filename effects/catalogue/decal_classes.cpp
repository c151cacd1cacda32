// The decals: a texture projected onto the surfaces around a point.
#include "effects/catalogue/effect_classes.h"

namespace {

struct DecalClasses {
    static constexpr const char* kFiles[] = {
        "white.kvb", "white.kvb",         "decal_effect3.kvb", "white.kvb",         "white.kvb",
        "white.kvb", "decal_effect7.kvb", "white.kvb",         "decal_effect9.kvb", "decal_effect10.kvb",
    };
    static inline EffectClassBases sBases[std::size(kFiles)];

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        LoadEffectClassTexture<DecalClasses, I>(manager, surfaceBase, modelBase);
    }
};

} // namespace

bool RegisterDecalClasses(EffectManager& manager) {
    return RegisterEffectClasses<DecalClasses>(manager, manager.GetDecals(),
                                               &CreatePooledEffect<DecalInstance, DecalArgs>, &RestoreNothing,
                                               std::make_index_sequence<std::size(DecalClasses::kFiles)>());
}
