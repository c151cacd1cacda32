// The model shatter: a model breaking into pieces. Its one class shares no file.
#include "effects/catalogue/effect_classes.h"

namespace {

struct ModelShatterClasses {
    static inline EffectClassBases sBases[1];

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        (void)manager;
        sBases[I] = {surfaceBase, modelBase};
    }
};

} // namespace

bool RegisterModelShatterClasses(EffectManager& manager) {
    return RegisterEffectClasses<ModelShatterClasses>(
        manager, manager.GetModelShatters(), &CreatePooledEffect<ModelShatterInstance, ModelShatterArgs>,
        &RestoreNothing, std::make_index_sequence<1>());
}
