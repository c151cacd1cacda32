// The billboards: camera-facing textured quads.
#include "effects/catalogue/effect_classes.h"

namespace {

struct BillboardClasses {
    static constexpr const char* kFiles[] = {
        "white.kvb",
        "billboard_effect2.kvb",
        "billboard_effect3.kvb",
        "tsrn_under.kvb",
        "white.kvb",
        "white.kvb",
        "billboard_effect7.kvb",
        "billboard_effect8.kvb",
        "white.kvb",
        "billboard_effect10.kvb",
    };
    static inline EffectClassBases sBases[std::size(kFiles)];

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        LoadEffectClassTexture<BillboardClasses, I>(manager, surfaceBase, modelBase);
    }
};

} // namespace

bool RegisterBillboardClasses(EffectManager& manager) {
    return RegisterEffectClasses<BillboardClasses>(
        manager, manager.GetBillboards(), &CreatePooledEffect<BillboardInstance, BillboardArgs>,
        &RestoreNothing, std::make_index_sequence<std::size(BillboardClasses::kFiles)>());
}
