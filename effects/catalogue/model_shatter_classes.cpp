// The model shatter: a model breaking into pieces. Its one class shares no file.
#include "effects/catalogue/effect_classes.h"

namespace {

struct ModelShatterClasses {
    static inline EffectClassBases sBases[1];

    // Runs for I = 0 alone, since the registration passes a sequence of one. A second class needs
    // both a larger sBases and a longer sequence, or this write lands past the array.
    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        (void)manager;
        sBases[I] = {surfaceBase, modelBase};
    }
};

EffectInstance* CreateModelShatterOfClass(EffectManager& manager, const ModelShatterArgs& args) {
    ModelShatterInstance* instance = manager.GetPool<ModelShatterInstance>().Create();
    if (!instance->Begin(manager, args)) {
        // An instance that could not begin goes back to the pool at once, so a null result leaves
        // nothing live behind.
        manager.GetPool<ModelShatterInstance>().Release(instance);
        return nullptr;
    }
    return instance;
}

void RestoreModelShatter(EffectManager& manager, EffectInstance& instance) {
    // The cast holds because this function is registered together with the creator above, which
    // makes only ModelShatterInstance.
    static_cast<ModelShatterInstance&>(instance).Restore(manager);
}

} // namespace

bool RegisterModelShatterClasses(EffectManager& manager) {
    return RegisterEffectClasses<ModelShatterClasses>(manager, manager.GetModelShatters(),
                                                      &CreateModelShatterOfClass, &RestoreModelShatter,
                                                      std::make_index_sequence<1>());
}
