// The billboards: flip-books on quads that turn to the camera.
#include "effects/catalogue/billboard_instance.h"
#include "effects/catalogue/effect_classes.h"

namespace {

// Each function template takes the class index as I, so one body serves the whole list and each
// class still gets plain function addresses to register.
struct BillboardClasses {
    // The position of a name is its class index, starting at 0, so inserting or moving one
    // renumbers those after it. A repeated name is still a class of its own, with its own slot in
    // sAnimations.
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
    // Static, so every EffectManager in the process shares these slots. Load<I> fills slot I, and
    // Create<I> and Restore<I> read it, which means loading has to come first.
    static inline EffectClassAnimation sAnimations[std::size(kFiles)];

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        LoadEffectClassAnimation(manager, kFiles[I], surfaceBase, modelBase, sAnimations[I]);
    }

    template <size_t I> static EffectInstance* Create(EffectManager& manager, const BillboardArgs& args) {
        BillboardInstance* instance = manager.GetPool<BillboardInstance>().Create();
        instance->Begin(manager, args, sAnimations[I]);
        return instance;
    }

    template <size_t I> static void Restore(EffectManager& manager, EffectInstance& instance) {
        static_cast<BillboardInstance&>(instance).Restore(manager, sAnimations[I]);
    }
};

// The fold runs from index 0 upwards and stops at the first RegisterClass that returns false,
// leaving the later classes unregistered.
template <size_t... I> bool RegisterAllBillboards(EffectManager& manager, std::index_sequence<I...>) {
    return (manager.RegisterClass(manager.GetBillboards(), &BillboardClasses::Load<I>,
                                  &BillboardClasses::Create<I>, &BillboardClasses::Restore<I>) &&
            ...);
}

} // namespace

bool RegisterBillboardClasses(EffectManager& manager) {
    return RegisterAllBillboards(manager, std::make_index_sequence<std::size(BillboardClasses::kFiles)>());
}
