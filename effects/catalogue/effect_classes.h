#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "effects/catalogue/effect_manager.h"

// The registration of each family's classes, in class-index order; RegisterAll calls them in
// family order. False when a class could not be registered: the ones after it are not.
bool RegisterDecalClasses(EffectManager& manager);
bool RegisterParticleEffectClasses(EffectManager& manager);
bool RegisterBillboardClasses(EffectManager& manager);
bool RegisterProjectileEffectClasses(EffectManager& manager);
bool RegisterProjectileLightClasses(EffectManager& manager);
bool RegisterLightClasses(EffectManager& manager);
bool RegisterModelShatterClasses(EffectManager& manager);
bool RegisterLightHaloClasses(EffectManager& manager);

// The shared-model index particle class `classIndex` loaded its prototype at; -1 past the classes.
int32_t ParticleEffectModelIndex(uint32_t classIndex);

// Where a class's shared surfaces and models start, as its loader recorded them.
struct EffectClassBases {
    int32_t mSurfaceBase = 0;
    int32_t mModelBase = 0;
};

// A family whose class i opens the texture Classes::kFiles[i] and keeps its bases in
// Classes::sBases[i].
template <class Classes, size_t I>
void LoadEffectClassTexture(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
    Classes::sBases[I] = {surfaceBase, modelBase};
    manager.AddSharedSurface(KvString(Classes::kFiles[I]));
}

// Registers class I of the family with loader Classes::Load<I>, in index order.
template <class Classes, class Args, size_t... I>
bool RegisterEffectClasses(EffectManager& manager, EffectFamily<Args>& family,
                           typename EffectFamily<Args>::Creator creator, EffectClassRestorer restorer,
                           std::index_sequence<I...>) {
    return (manager.RegisterClass(family, &Classes::template Load<I>, creator, restorer) && ...);
}

// A creator of a family whose type keeps nothing of its arguments yet.
template <class T, class Args> EffectInstance* CreatePooledEffect(EffectManager& manager, const Args& args) {
    (void)args;
    return manager.GetPool<T>().Create();
}

// A restorer of a family whose instances hold nothing to bind yet.
inline void RestoreNothing(EffectManager& manager, EffectInstance& instance) {
    (void)manager, (void)instance;
}
