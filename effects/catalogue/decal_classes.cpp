// The decals: a texture projected onto the surfaces around a point.
#include "effects/catalogue/decal_instance.h"
#include "effects/catalogue/effect_classes.h"

namespace {

struct DecalClasses {
    // The position is the class index, which Settings also goes by. Moving a name without changing
    // the indices there would give its texture another class's behaviour.
    static constexpr const char* kFiles[] = {
        "white.kvb", "white.kvb",         "decal_effect3.kvb", "white.kvb",         "white.kvb",
        "white.kvb", "decal_effect7.kvb", "white.kvb",         "decal_effect9.kvb", "decal_effect10.kvb",
    };
    // Shared by all managers, one slot for each class. Load<I> has to fill a slot before Create<I>
    // or Restore<I> reads it.
    static inline EffectClassAnimation sAnimations[std::size(kFiles)];

    // Indices start at 0 and the file names count from 1, so i == 2 is decal_effect3.kvb, 6 is
    // decal_effect7.kvb, and 8 and 9 are decal_effect9.kvb and decal_effect10.kvb. Index 7 uses
    // white.kvb, as do the classes that take every default branch.
    static constexpr DecalSettings Settings(size_t i) {
        DecalSettings settings;
        settings.mMode = i == 2 ? 2u : 1u;
        settings.mFrontFacesOnly = i == 2 || i == 6 || i == 8 || i == 9 ? 1u : 0u;
        // Only class 6 sets this flag, and it is also the only one with a threshold other than
        // -0.05.
        settings.mOwnFacingThreshold = i == 6 ? 1 : 0;
        settings.mFacingThreshold = i == 6 ? -0.1f : -0.05f;
        // The splashes and ripples on water fade; every other mark stays.
        settings.mPermanent = i == 8 || i == 9 ? 0 : 1;
        settings.mGrow = i == 7 ? 1 : 0;
        settings.mMarkedSurfacesOnly = i == 8 || i == 9 ? 1 : 0;
        return settings;
    }

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        LoadEffectClassAnimation(manager, kFiles[I], surfaceBase, modelBase, sAnimations[I]);
    }

    template <size_t I> static EffectInstance* Create(EffectManager& manager, const DecalArgs& args) {
        DecalInstance* instance = manager.GetPool<DecalInstance>().Create();
        // One that projected onto an object, or onto nothing, has already ended: the caller gets
        // nothing it could touch.
        return instance->Begin(manager, args, sAnimations[I], Settings(I)) ? instance : nullptr;
    }

    // The cast is unchecked, so the instance has to be a DecalInstance.
    template <size_t I> static void Restore(EffectManager& manager, EffectInstance& instance) {
        static_cast<DecalInstance&>(instance).Restore(manager, sAnimations[I]);
    }
};

// Registers in index order and stops at the first class that is refused, returning false.
template <size_t... I> bool RegisterAllDecals(EffectManager& manager, std::index_sequence<I...>) {
    return (manager.RegisterClass(manager.GetDecals(), &DecalClasses::Load<I>, &DecalClasses::Create<I>,
                                  &DecalClasses::Restore<I>) &&
            ...);
}

} // namespace

bool RegisterDecalClasses(EffectManager& manager) {
    return RegisterAllDecals(manager, std::make_index_sequence<std::size(DecalClasses::kFiles)>());
}
