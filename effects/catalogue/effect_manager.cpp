/*
 * Keeps the registered effect classes, the surfaces and models they share, and the live effect
 * instances, grouped by a numeric type. RegisterAll fills the class lists and must come before
 * LoadSharedResources, which runs the classes' loaders to build the shared arrays by running
 * index. Effects are made by a class's creator or straight from a pool, and the per-frame calls
 * then walk the types in the fixed orders below. Removing a node detaches its followers first, and
 * unloading releases instances before shared resources. Saving writes one section per type in an
 * order that loading must repeat.
 */
#include "effects/catalogue/effect_manager.h"

#include <algorithm>
#include <cmath>

#include "effects/catalogue/effect_classes.h"
#include "effects/catalogue/sway_table.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/images/image.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/material_state.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "scene/objects/node.h"

namespace {

// The orders in which the catalogue walks the instance types.
constexpr uint32_t kUpdateOrder[] = {0, 1, 2, 6, 8, 4, 12, 3, 10, 11, 7, 5, 13, 14};
// None of these tables holds 9, the type without a pool: the walks use mTypes entries unchecked,
// and that one is null.
constexpr uint32_t kDrawOrder[] = {6, 8, 4, 12, 3, 10, 7, 13};
// Types 1, 2 and 5 are absent, so ReleaseAllInstances leaves them live whatever it is asked.
constexpr uint32_t kReleaseOrder[] = {0, 6, 8, 4, 12, 3, 10, 11, 7, 13, 14};
// This order is the layout of the saved set, as WriteInstances and ReadInstances both follow it;
// reordering it would make earlier saves unreadable. Each type here also needs a family, which
// ReadInstances uses unchecked.
constexpr uint32_t kSavedOrder[] = {6, 8, 4, 12, 3, 10, 11, 7, 5, 13, 14};

// Half of pi in radians. The sine climbs from 0 to 1 over this angle, so UpdateSway can scale it
// by a 0 to 1 progress and an amplitude.
constexpr float kSwayQuarterTurn = 1.570796326795f;

// Puts the value at the index, growing the array with empty entries up to it. False, with the
// array as it was, when it cannot grow.
template <class T> bool CatalogueStoreAt(KvArray<T*>& array, int32_t index, T* value) {
    // Taken before the array grows, since it marks where the new entries begin: storing at index 5
    // in an array of 3 empties entries 3 and 4, then fills 5.
    const int32_t count = array.GetCount();
    if (index >= count) {
        if (!array.SetSize(index + 1)) {
            return false;
        }
        for (int32_t i = count; i < index; ++i) {
            array[i] = nullptr;
        }
    }
    array[index] = value;
    return true;
}

// A negative index or one past the array gives null, so callers can ask for an entry that was
// never stored.
template <class T> T* CatalogueEntry(const KvArray<T*>& array, int32_t index) {
    return index >= 0 && index < array.GetCount() ? array[index] : nullptr;
}

// Null while there is no renderer; callers must check it before they acquire or release a surface.
KvTextureMgr* CatalogueTextures() {
    return gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
}

} // namespace

EffectManager::EffectManager() {
    // Each pool is filed under the type number it reports, so the order of the pools in the tuple
    // does not matter. A type without a pool keeps its null entry.
    std::apply([this](auto&... pools) { ((mTypes[pools.GetType()] = &pools), ...); }, mPools);
    // Lets ReadInstances get from a type to the restorers of its classes. Types left out here stay
    // null and must not be added to kSavedOrder.
    mFamilyOfType[DecalInstance::kType] = &mDecals;
    mFamilyOfType[ParticleEffectInstance::kType] = &mParticleEffects;
    mFamilyOfType[BillboardInstance::kType] = &mBillboards;
    mFamilyOfType[BatchedModelInstance::kType] = &mBatchedModels;
    mFamilyOfType[StreakInstance::kType] = &mStreaks;
    mFamilyOfType[ProjectileEffectInstance::kType] = &mProjectileEffects;
    mFamilyOfType[ProjectileLightInstance::kType] = &mProjectileLights;
    mFamilyOfType[LightInstance::kType] = &mLights;
    mFamilyOfType[ColorFadeInstance::kType] = &mColorFades;
    mFamilyOfType[ModelShatterInstance::kType] = &mModelShatters;
    mFamilyOfType[LightHaloInstance::kType] = &mLightHalos;
    // The particle classes attach these to their systems, which must never delete them.
    for (ParticleAffector* affector : {static_cast<ParticleAffector*>(&mSharedWindForce),
                                       static_cast<ParticleAffector*>(&mSharedGravityForce),
                                       static_cast<ParticleAffector*>(&mSharedLiftForce)}) {
        affector->mShared = 1;
        affector->mStreamed = 0;
    }
}

EffectManager::~EffectManager() {
    // The shared arrays hold plain pointers, so what they point to has to be given back before the
    // members are destroyed.
    UnloadAll();
}

// ---- the classes ----

bool EffectManager::RegisterAll() {
    if (mLoaders.GetCount() > 0) {
        mLoaders.SetSize(0);
    }
    mDecals.Clear();
    mParticleEffects.Clear();
    mBillboards.Clear();
    mBatchedModels.Clear();
    mStreaks.Clear();
    mProjectileEffects.Clear();
    mProjectileLights.Clear();
    mLights.Clear();
    mColorFades.Clear();
    mModelShatters.Clear();
    mLightHalos.Clear();
    if (mOwners.GetCount() > 0) {
        mOwners.SetSize(0);
    }
    // Only the counts restart here. The arrays keep their entries, and the next load replaces them
    // index by index, giving each old surface or model back as it is overwritten.
    mSharedSurfaceCount = 0;
    mSharedModelCount = 0;

    // The order of the registrars sets the order of mLoaders, and with it which shared indices
    // each class's resources receive.
    bool (*const families[])(EffectManager&) = {
        &RegisterDecalClasses,           &RegisterParticleEffectClasses,
        &RegisterBillboardClasses,       &RegisterProjectileEffectClasses,
        &RegisterProjectileLightClasses, &RegisterLightClasses,
        &RegisterModelShatterClasses,    &RegisterLightHaloClasses,
    };
    bool registered = true;
    for (auto* family : families) {
        if (!family(*this)) {
            KvLog("EffectManager::RegisterAll: no room for effect class ", mLoaders.GetCount(),
                  "; it and the classes after it are not registered");
            registered = false;
            // Stops at the first failure, because a later class would otherwise take the index of
            // the one that is missing.
            break;
        }
    }
    // The billboards draw this model: it stays cached while the catalogue lives. Without it
    // they draw nothing, and nothing is said.
    KvFileName sphereFile("sphere_billboard.qob");
    sphereFile.Find();
    KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
    if (cache && sphereFile.IsFound() && sphereFile.Exists()) {
        if (KvGeometryObject* sphere = cache->AcquireModel(KvString("sphere_billboard.qob"), 2)) {
            // Each handle listed here is released once by ReleaseSharedResources. One that could
            // not be listed would not be found there, so it is given back at once.
            if (mModelHandles.Add(sphere) < 0) {
                cache->ReleaseModel(sphere);
            }
        }
    }
    return registered;
}

const EffectFamilyBase* EffectManager::GetFamilyOfType(uint32_t type) const {
    return type < EffectInstance::kTypeCount ? mFamilyOfType[type] : nullptr;
}

// ---- the shared resources ----

void EffectManager::LoadSharedResources() {
    KvMemoryLog("EffectManager::LoadSharedResources: Starting");
    for (int32_t i = 0; i < mLoaders.GetCount(); ++i) {
        // The counts passed are the first free indices, where this class's own resources will
        // start. If a class starts at surface 4 and adds two, the next one starts at 6.
        mLoaders[i](*this, mSharedSurfaceCount, mSharedModelCount);
    }
    KvMemoryLog("EffectManager::LoadSharedResources: Resources loaded");
    if (KvMaterialState* state = gKvRenderer ? gKvRenderer->GetMaterialState() : nullptr) {
        for (int32_t i = 0; i < mSharedSurfaceCount; ++i) {
            if (KvSurface* surface = GetSharedSurface(i)) {
                state->QueueSurface(surface);
            }
        }
    }
    KvMemoryLog("EffectManager::LoadSharedResources: Shared surfaces loaded");
    for (int32_t i = 0; i < mSharedTextureStates.GetCount(); ++i) {
        // States from an earlier load are dropped before new ones are made, and their entries
        // emptied, so a state that cannot be made this time reads as null.
        if (mSharedTextureStates[i] && gKvRenderer) {
            mSharedTextureStates[i]->Release();
        }
        mSharedTextureStates[i] = nullptr;
    }
    // Covers every counted surface, including those whose state could not be made or kept;
    // GetSharedTextureState gives null for these.
    mSharedTextureStateCount = mSharedSurfaceCount;
    for (int32_t i = 0; gKvRenderer && i < mSharedSurfaceCount; ++i) {
        KvRenderLayer* state = gKvRenderer->GetTextureCLayer(GetSharedSurface(i), 4, 3, 1);
        // The reference is taken only once the state is stored, so each stored entry has exactly
        // one to release later.
        if (state && CatalogueStoreAt(mSharedTextureStates, i, state)) {
            state->AddRef();
        }
    }
    KvMemoryLog("EffectManager::LoadSharedResources: Shared texture states loaded");
}

void EffectManager::AddSharedSurface(const KvString& fileName) {
    // The index is used up even when the surface is not found or cannot be stored, which keeps the
    // indices of later resources in step with their classes.
    const int32_t index = mSharedSurfaceCount++;
    KvTextureMgr* textures = CatalogueTextures();
    KvSurface* surface = textures ? textures->AcquireSurface(KvFileName(fileName), 2, 1) : nullptr;
    // Read before the store overwrites it: after a fresh registration the slot may still hold the
    // surface of the previous load.
    KvSurface* before = CatalogueEntry(mSharedSurfaces, index);
    if (!CatalogueStoreAt(mSharedSurfaces, index, surface)) {
        KvLog("EffectManager::AddSharedSurface: no room for shared surface ", index, " [", fileName.Chars(),
              "]; its classes draw without it");
        // A store fails only when the array has to grow, so there was no earlier entry here, and
        // the new surface becomes the one to give back.
        before = surface;
    }
    if (before && textures) {
        textures->ReleaseSurface(before);
    }
}

void EffectManager::AddSharedModel(const KvString& fileName) {
    const int32_t index = mSharedModelCount++;
    // The array takes over ownership from the loader's result; from here the model must end up
    // either stored or deleted below.
    KvNode* model = mModelLoader.Load(KvFileName(fileName), 1, 2).release();
    KvNode* before = CatalogueEntry(mSharedModels, index);
    if (!CatalogueStoreAt(mSharedModels, index, model)) {
        KvLog("EffectManager::AddSharedModel: no room for shared model ", index, " [", fileName.Chars(),
              "]; its classes play without it");
        // As with surfaces, a failed store means the slot was new, so it is the unstored model
        // that gets deleted.
        before = model;
    }
    delete before;
}

void EffectManager::SetSharedModel(int32_t index, std::unique_ptr<KvNode> model) {
    // The model passed in is destroyed on this return, as the caller has already given it up.
    if (index < 0 || index >= mSharedModelCount) {
        return;
    }
    KvNode* before = CatalogueEntry(mSharedModels, index);
    if (CatalogueStoreAt(mSharedModels, index, model.get())) {
        // Ownership is let go only after the store succeeded; otherwise the pointer still owns the
        // model and deletes it on return.
        model.release();
        delete before;
    }
}

KvSurface* EffectManager::GetSharedSurface(int32_t index) const {
    // The count is checked as well as the array, since the two can differ: after RegisterAll the
    // count is 0 while old entries remain, and index 3 must then read as null. The array may also
    // be shorter than the count when an entry could not be kept.
    return index < mSharedSurfaceCount ? CatalogueEntry(mSharedSurfaces, index) : nullptr;
}

KvRenderLayer* EffectManager::GetSharedTextureState(int32_t index) const {
    return index < mSharedTextureStateCount ? CatalogueEntry(mSharedTextureStates, index) : nullptr;
}

const KvNode* EffectManager::GetSharedModel(int32_t index) const {
    return index < mSharedModelCount ? CatalogueEntry(mSharedModels, index) : nullptr;
}

std::unique_ptr<KvNode> EffectManager::CloneSharedModel(int32_t index) const {
    const KvNode* model = GetSharedModel(index);
    return model ? model->Clone() : nullptr;
}

void EffectManager::ReleaseSharedResources() {
    for (int32_t i = 0; i < mSharedTextureStates.GetCount(); ++i) {
        // Without a renderer its layers went with it.
        if (mSharedTextureStates[i] && gKvRenderer) {
            mSharedTextureStates[i]->Release();
        }
    }
    mSharedTextureStates.SetSize(0);
    mSharedTextureStateCount = 0;
    KvTextureMgr* textures = CatalogueTextures();
    // Runs over the whole array rather than the running count, so entries left from before a new
    // registration are given back too.
    for (int32_t i = 0; i < mSharedSurfaces.GetCount(); ++i) {
        if (mSharedSurfaces[i] && textures) {
            textures->ReleaseSurface(mSharedSurfaces[i]);
        }
    }
    mSharedSurfaces.SetSize(0);
    mSharedSurfaceCount = 0;
    for (int32_t i = 0; i < mSharedModels.GetCount(); ++i) {
        // Models are owned outright and need no renderer to be deleted, unlike the surfaces,
        // layers and cached models here.
        delete mSharedModels[i];
    }
    mSharedModels.SetSize(0);
    mSharedModelCount = 0;
    KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
    for (int32_t i = 0; i < mModelHandles.GetCount(); ++i) {
        if (cache) {
            cache->ReleaseModel(mModelHandles[i]);
        }
    }
    mModelHandles.SetSize(0);
}

bool EffectManager::UnloadAll() {
    // Instances go first, while the surfaces and models they may use still exist.
    ReleaseAllInstances(false);
    ReleaseSharedResources();
    return true;
}

// ---- the nodes effects follow ----

void EffectManager::AddOwner(KvNode* node) {
    // An object read back over itself registers its tree again; listed twice, the node would
    // outlive its one removal in the list and be found there after it is gone.
    for (int32_t i = 0; i < mOwners.GetCount(); ++i) {
        if (mOwners[i] == node) {
            return;
        }
    }
    if (mOwners.Add(node) < 0) {
        KvLog(
            "EffectManager::AddOwner: no room for another owner; effects read back from a save will not find "
            "node [",
            node ? node->mName.Chars() : "", "]");
    }
}

void EffectManager::RemoveOwner(KvNode* node) {
    // Followers let go before the node leaves the list; instances hold plain pointers to it, which
    // would otherwise outlast it.
    DetachOwner(node);
    for (int32_t i = 0; i < mOwners.GetCount(); ++i) {
        if (mOwners[i] == node) {
            // Fills the gap with the last entry instead of shifting the rest: removing B from A,
            // B, C, D leaves A, D, C. A node already in last place is copied onto itself and then
            // cut off.
            mOwners[i] = mOwners[mOwners.GetCount() - 1];
            mOwners.SetSize(mOwners.GetCount() - 1);
            return;
        }
    }
}

void EffectManager::DetachOwner(KvNode* node) {
    // A null node would match instances that follow nothing, since their owner pointers are null
    // as well, and detach them all.
    if (!node) {
        return;
    }
    // A detach may end its instance (a halo does): the next one is taken first.
    for (uint32_t type : {LightInstance::kType, ProjectileLightInstance::kType, LightHaloInstance::kType}) {
        for (EffectInstance* at = mTypes[type]->GetLive().Begin(); at;) {
            EffectInstance* next = at->mNextLive;
            if (FollowsOwner(*at, node)) {
                at->DetachObject(node);
            }
            at = next;
        }
    }
}

bool EffectManager::FollowsOwner(const EffectInstance& instance, const KvNode* node) {
    if (instance.mType == LightHaloInstance::kType) {
        return static_cast<const LightHaloInstance&>(instance).mOwner == node;
    }
    if (instance.mType == LightInstance::kType || instance.mType == ProjectileLightInstance::kType) {
        // Both light types are read through their common base, which holds the two owners. Either
        // one is enough to count as following.
        const auto& light = static_cast<const ProjectedLightInstance&>(instance);
        return light.mPositionOwner == node || light.mTargetOwner == node;
    }
    if (instance.mType == ColorFadeInstance::kType) {
        return static_cast<const ColorFadeInstance&>(instance).mNode == node;
    }
    return false;
}

KvNode* EffectManager::FindOwner(EffectOwnerId id) const {
    for (int32_t i = 0; i < mOwners.GetCount(); ++i) {
        // With two nodes of one id, the lower position in the list wins, and the swap in
        // RemoveOwner can change which node that is.
        if (mOwners[i] && mOwners[i]->mEffectOwnerId == id) {
            return mOwners[i];
        }
    }
    return nullptr;
}

// ---- creating effects ----

EffectInstance* EffectManager::CreateDecal(uint32_t classIndex, const DecalArgs& args) {
    // This and the similar creates below just choose the family. CreateEffect looks up the
    // creator, gives null for an index without one, and marks the new instance with the class
    // index, by which ReadInstances finds the restorer.
    return CreateEffect(mDecals, classIndex, args);
}

EffectInstance* EffectManager::CreateParticleEffect(uint32_t classIndex, const ParticleEffectArgs& args) {
    return CreateEffect(mParticleEffects, classIndex, args);
}

EffectInstance* EffectManager::CreateBillboard(uint32_t classIndex, const BillboardArgs& args) {
    return CreateEffect(mBillboards, classIndex, args);
}

EffectInstance* EffectManager::CreateProjectileEffect(uint32_t classIndex, const ProjectileEffectArgs& args) {
    return CreateEffect(mProjectileEffects, classIndex, args);
}

EffectInstance* EffectManager::CreateProjectileLight(uint32_t classIndex, const ProjectileLightArgs& args) {
    return CreateEffect(mProjectileLights, classIndex, args);
}

EffectInstance* EffectManager::CreateLight(uint32_t classIndex, const LightArgs& args) {
    return CreateEffect(mLights, classIndex, args);
}

EffectInstance* EffectManager::CreateModelShatter(uint32_t classIndex, const ModelShatterArgs& args) {
    return CreateEffect(mModelShatters, classIndex, args);
}

EffectInstance* EffectManager::CreateLightHalo(uint32_t classIndex, const LightHaloArgs& args) {
    return CreateEffect(mLightHalos, classIndex, args);
}

TextureAnimInstance* EffectManager::CreateTextureAnim(KvSubMesh* mesh, float delay) {
    if (!mesh) {
        return nullptr;
    }
    // The animation the sub-mesh had goes back before its replacement is made.
    mesh->mTextureAnim.Return();
    TextureAnimInstance* instance = GetPool<TextureAnimInstance>().Create();
    instance->Begin(*this, *mesh, delay);
    return instance;
}

TextureSetAnimInstance* EffectManager::CreateTextureSetAnim(KvSubMesh* mesh, float delay) {
    if (!mesh) {
        return nullptr;
    }
    mesh->mTextureSetAnim.Return();
    TextureSetAnimInstance* instance = GetPool<TextureSetAnimInstance>().Create();
    instance->Begin(*this, *mesh, delay);
    return instance;
}

void EffectManager::StartModelAnimations(KvNode& model) {
    // The two tests are independent, so one sub-mesh can receive both kinds of animation.
    model.ForEachSubMesh([this](KvSubMesh& mesh) {
        // Kept: a quick reset leaves the model's own look alone.
        if (SubMeshTextureAnim::DrivesAnimation(SubMeshTextureAnim::DrivingSurface(mesh, false))) {
            // The result is used without a check because the create gives null just for a null
            // mesh.
            CreateTextureAnim(&mesh, 0.0f)->mKeep = 1;
        }
        if (SubMeshTextureAnim::DrivesAnimation(SubMeshTextureAnim::DrivingSurface(mesh, true))) {
            CreateTextureSetAnim(&mesh, 0.0f)->mKeep = 1;
        }
    });
}

VertexColorAnimInstance* EffectManager::CreateVertexColorAnim(KvSubMesh* mesh, float delay) {
    if (!mesh) {
        return nullptr;
    }
    // A sub-mesh holds one animation of each kind.
    mesh->mVertexColorAnim.Return();
    VertexColorAnimInstance* instance = GetPool<VertexColorAnimInstance>().Create();
    instance->mManager = this;
    instance->mSubMesh = mesh;
    instance->mDelay = delay;
    instance->mStartTime = -1.0f;
    mesh->mVertexColorAnim.Set(instance);
    return instance;
}

// ---- the instances ----

EffectInstanceType* EffectManager::GetInstanceType(uint32_t type) const {
    return type < EffectInstance::kTypeCount ? mTypes[type] : nullptr;
}

bool EffectManager::IsLive(const EffectInstance* instance) const {
    // Asks each pool instead of reading the instance's type, because the pointer may be to an
    // instance that is already gone. Release does read the type, which is why it needs a live one.
    return std::any_of(std::begin(mTypes), std::end(mTypes),
                       [instance](const EffectInstanceType* type) { return type && type->IsLive(instance); });
}

void EffectManager::Release(EffectInstance* instance) {
    // A null instance, or a type without a pool, is passed over.
    if (EffectInstanceType* type = instance ? GetInstanceType(instance->mType) : nullptr) {
        type->Release(instance);
    }
}

void EffectManager::UpdateWind() {
    ParticleConstantForce& wind = mSharedWindForce;
    if (mWindOverride) {
        // The override is written into the shared force itself, so when it ends the drift goes on
        // from its values. A strength of 3 comes back as 1 on the next frame, through the clamp
        // below.
        wind.mStrength = mWindOverrideStrength;
        wind.mDirection = mWindOverrideDirection;
        return;
    }
    KvRandom& random = mRandom;
    // A random walk: each frame moves the value by at most 0.1 and holds it within -1 to 1, so
    // 0.95 with a draw of 0.08 gives 1, not 1.03. The direction is not brought back to unit
    // length.
    wind.mStrength = std::clamp(wind.mStrength + random.RangeFloat(-0.1f, 0.1f), -1.0f, 1.0f);
    wind.mDirection.x = std::clamp(wind.mDirection.x + random.RangeFloat(-0.1f, 0.1f), -1.0f, 1.0f);
    wind.mDirection.y = std::clamp(wind.mDirection.y + random.RangeFloat(-0.1f, 0.1f), -1.0f, 1.0f);
    wind.mDirection.z = 0.0f;
}

void EffectManager::UpdateSway(float timeMs) {
    KvRandom& random = mRandom;
    SwayChannels& c = mSway;
    for (int32_t i = 0; i < kSwayChannelCount; ++i) {
        float e = timeMs - c.mStartTime[i];
        // A new gust starts when the old one has run out, or when the clock has gone back behind
        // its start. The times begin at 0, so the first call with a time above 0 starts every
        // channel.
        if (e > c.mRise[i] + c.mHold[i] + c.mFall[i] + c.mRest[i] || e < 0.0f) {
            c.mStartTime[i] = timeMs;
            const float r = random.RangeFloat(0.0f, 2.0f) * 1000.0f;
            // A draw of 500 ms makes the rise 2500 ms. The fall is the same, and with 5 ms each of
            // hold and rest the whole gust lasts 5010 ms.
            c.mRise[i] = r > 0.0f ? r + 2000.0f : r - 2000.0f;
            c.mFall[i] = c.mRise[i];
            c.mHold[i] = 5.0f;
            c.mRest[i] = 5.0f;
            // Fixed for the whole gust, so a change to the override shows only when the channel
            // starts its next one. Without an override, the peak strength lies between about 0.20
            // and 0.38, the sines of 0.125 and 0.25 quarter turns.
            c.mAmplitude[i] =
                mWindOverride ? random.RangeFloat(2.0f * mWindOverrideStrength, 4.0f * mWindOverrideStrength)
                              : random.RangeFloat(0.125f, 0.25f);
            const float a = random.RangeFloat(-1.0f, 1.0f);
            const float b = random.RangeFloat(-1.0f, 1.0f);
            // Brings the random pair to about unit length: 0.3 and 0.4 have a squared length of
            // 0.25, so the scale is 2 and the direction (0.6, 0.8).
            const float scale = FastInvSqrt(a * a + b * b);
            c.mDirection[i] = KvVector3(a * scale, b * scale, 0.0f);
            // At right angles to the direction and half as long: (0.6, 0.8) gives (0.4, -0.3).
            c.mHalfPerpendicular[i] = KvVector3(0.5f * c.mDirection[i].y, -0.5f * c.mDirection[i].x, 0.0f);
            // The time was measured against the old start, so it is taken again, and is now 0.
            e = timeMs - c.mStartTime[i];
        }
        const float rise = c.mRise[i];
        const float hold = c.mHold[i];
        const float fall = c.mFall[i];
        const KvVector3& direction = c.mDirection[i];
        const KvVector3& half = c.mHalfPerpendicular[i];
        KvFoliageWind& sway = SwayTable[i];
        if (e <= rise) {
            const float p = std::clamp(e / rise, 0.0f, 1.0f);
            sway.mStrength = std::sin(p * c.mAmplitude[i] * kSwayQuarterTurn);
            // The sideways part is 0 at both ends of the rise and largest midway, so the direction
            // bends and meets the hold without a jump. For (0.6, 0.8) it reaches (0.8, 0.65) at p
            // = 0.5.
            sway.mDirection = direction + half * std::min(p, 1.0f - p);
        } else if (e <= rise + hold) {
            sway.mStrength = std::sin(c.mAmplitude[i] * kSwayQuarterTurn);
            sway.mDirection = direction;
        } else if (e <= rise + hold + fall) {
            // Progress within the fall: with a rise of 2500 and a hold of 5, a time of 3755 is
            // 1250 into a fall of 2500, so p is 0.5.
            const float p = std::clamp((e - rise - hold) / fall, 0.0f, 1.0f);
            sway.mStrength = std::sin((1.0f - p) * c.mAmplitude[i] * kSwayQuarterTurn);
            // The minus sign bends the direction to the other side from the rise, so the sway goes
            // out and back along different paths.
            sway.mDirection = direction - half * std::min(p, 1.0f - p);
        } else {
            sway.mStrength = 0.0f;
            sway.mDirection = direction;
        }
    }
}

void EffectManager::Update(float timeMs, KvCamera* camera) {
    // The wind moves before the instances update, so particle systems attached to the shared force
    // see this frame's value.
    UpdateWind();
    UpdateSway(timeMs);
    for (uint32_t type : kUpdateOrder) {
        mTypes[type]->UpdateAll(timeMs, camera);
    }
}

void EffectManager::DrawAll(KvCamera* camera) {
    for (uint32_t type : kDrawOrder) {
        mTypes[type]->DrawAll(camera);
    }
}

void EffectManager::ApplyProjectileLights(KvCamera* camera) {
    mTypes[ProjectileLightInstance::kType]->DrawAll(camera);
}

void EffectManager::DrawLightHalos(KvCamera* camera) {
    mTypes[LightHaloInstance::kType]->DrawAll(camera);
}

void EffectManager::SetLightHaloFlag(bool shown) {
    for (EffectInstance* at = GetPool<LightHaloInstance>().GetLive().Begin(); at; at = at->mNextLive) {
        // Reaches just the halos live at this moment; one created later keeps whatever it starts
        // with.
        static_cast<LightHaloInstance*>(at)->mShown = shown ? 1 : 0;
    }
}

void EffectManager::ReleaseAllInstances(bool onlyUnkept) {
    for (uint32_t type : kReleaseOrder) {
        mTypes[type]->ReleaseAll(onlyUnkept);
    }
    if (onlyUnkept) {
        // A kept halo stays built but asks afresh how hidden it is.
        for (EffectInstance* at = GetPool<LightHaloInstance>().GetLive().Begin(); at; at = at->mNextLive) {
            static_cast<LightHaloInstance*>(at)->ForgetTest();
        }
    } else {
        // Left out when kept instances stay, as lights among them may still be using the buffers.
        ReleaseDeviceBuffers();
    }
}

void EffectManager::ReleaseDeviceBuffers() {
    LightInstance::ReleaseDeviceBuffersAll();
    ProjectileLightInstance::ReleaseDeviceBuffersAll();
}

void EffectManager::WriteInstances(KvBinaryWriter& out) const {
    for (uint32_t type : kSavedOrder) {
        // Nothing is written between the sections, so the reader depends on the order alone to
        // know which type comes next.
        mTypes[type]->WriteSection(out);
    }
}

bool EffectManager::ReadInstances(KvBinaryReader& in) {
    int32_t before[EffectInstance::kTypeCount] = {};
    for (uint32_t type : kSavedOrder) {
        // Counted for all saved types before the first section is read, so that a failure in any
        // of them can be undone.
        before[type] = mTypes[type]->GetLiveCount();
    }
    for (uint32_t type : kSavedOrder) {
        const EffectFamilyBase& family = *mFamilyOfType[type];
        // A family with no class still has the saved instances of its one type, all of index 0.
        if (!mTypes[type]->ReadSection(in, std::max<uint32_t>(family.GetClassCount(), 1))) {
            // What the earlier sections read goes back too.
            for (uint32_t read : kSavedOrder) {
                // Cuts each type back to its earlier count: 3 live before and 4 read gives 7, and
                // the last 4 go. Types whose sections were not reached still have their old count.
                mTypes[read]->ReleaseAfter(before[read]);
            }
            return false;
        }
        // A restorer may end an instance whose owner is gone: the next one is taken first.
        for (EffectInstance* at = mTypes[type]->GetLive().Begin(); at;) {
            EffectInstance* next = at->mNextLive;
            // An instance whose class has no restorer stays as it was read.
            if (EffectClassRestorer restore = family.GetRestorer(at->mClassIndex)) {
                restore(*this, *at);
            }
            at = next;
        }
    }
    return true;
}
