#pragma once

#include <cstdint>
#include <memory>
#include <tuple>

#include "effects/catalogue/batched_model_instance.h"
#include "effects/catalogue/billboard_instance.h"
#include "effects/catalogue/color_fade_instance.h"
#include "effects/catalogue/decal_instance.h"
#include "effects/catalogue/effect_family.h"
#include "effects/catalogue/effect_instance_pool.h"
#include "effects/catalogue/light_halo_instance.h"
#include "effects/catalogue/light_instance.h"
#include "effects/catalogue/model_shatter_instance.h"
#include "effects/catalogue/particle_effect_instance.h"
#include "effects/catalogue/projectile_effect_instance.h"
#include "effects/catalogue/projectile_light_instance.h"
#include "effects/catalogue/streak_instance.h"
#include "effects/catalogue/texture_anim_instance.h"
#include "effects/catalogue/texture_set_anim_instance.h"
#include "effects/catalogue/vertex_color_anim_instance.h"
#include "effects/particles/particle_affectors.h"
#include "foundation/containers/array.h"
#include "foundation/maths/random.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "scene/files/pob_loader.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;
class KvGeometryObject;
class KvNode;
class KvRenderLayer;
class KvSubMesh;
class KvSurface;

// The effect catalogue: the effect classes of eleven families, the textures and models they
// share, the nodes effects follow, and every live effect instance by type, which it updates,
// draws, releases, saves and loads. The effects manager holds the one catalogue.
//
// A class is addressed by its index within its family, the order it registered in. A family's
// classes make instances of the family's one type; a create asks the class's creator and marks
// the instance with the class index.
class EffectManager {
public:
    static constexpr int32_t kSwayChannelCount = 100;

    EffectManager();
    ~EffectManager();
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;

    // ---- the classes ----
    // Registers the 96 classes afresh, family by family (the shared resources stay until
    // UnloadAll), and keeps the billboards' sphere model cached. False, logged, when a class
    // could not be registered: the classes before it stay and none after it is added.
    bool RegisterAll();
    // A family's registrar: the loader joins every family's loaders, the creator and restorer
    // the family's lists. Both lists keep their storage and count when either cannot grow.
    template <class Args>
    bool RegisterClass(EffectFamily<Args>& family, EffectClassLoader loader,
                       typename EffectFamily<Args>::Creator creator, EffectClassRestorer restorer);
    int32_t GetLoaderCount() const { return mLoaders.GetCount(); }

    EffectFamily<DecalArgs>& GetDecals() { return mDecals; }
    EffectFamily<ParticleEffectArgs>& GetParticleEffects() { return mParticleEffects; }
    EffectFamily<BillboardArgs>& GetBillboards() { return mBillboards; }
    EffectFamily<BatchedModelArgs>& GetBatchedModels() { return mBatchedModels; }
    EffectFamily<StreakArgs>& GetStreaks() { return mStreaks; }
    EffectFamily<ProjectileEffectArgs>& GetProjectileEffects() { return mProjectileEffects; }
    EffectFamily<ProjectileLightArgs>& GetProjectileLights() { return mProjectileLights; }
    EffectFamily<LightArgs>& GetLights() { return mLights; }
    EffectFamily<ColorFadeArgs>& GetColorFades() { return mColorFades; }
    EffectFamily<ModelShatterArgs>& GetModelShatters() { return mModelShatters; }
    EffectFamily<LightHaloArgs>& GetLightHalos() { return mLightHalos; }
    // The family whose classes make instances of the type; null for types 0 to 2 and 9.
    const EffectFamilyBase* GetFamilyOfType(uint32_t type) const;

    // ---- the shared resources ----
    // Runs every loader in registration order, queues the surfaces found for loading and makes
    // one texture state for each.
    void LoadSharedResources();
    // The texture, through the renderer's texture manager: found or not (null), it takes the
    // next shared-surface index, so the bases later classes record stay right.
    void AddSharedSurface(const KvString& fileName);
    // The model, through the catalogue's POB loader, at the next shared-model index.
    void AddSharedModel(const KvString& fileName);
    // A model made elsewhere takes an index already counted (a test's prototypes, say).
    void SetSharedModel(int32_t index, std::unique_ptr<KvNode> model);
    int32_t GetSharedSurfaceCount() const { return mSharedSurfaceCount; }
    int32_t GetSharedModelCount() const { return mSharedModelCount; }
    // Null past the end or where nothing was found.
    KvSurface* GetSharedSurface(int32_t index) const;
    KvRenderLayer* GetSharedTextureState(int32_t index) const;
    const KvNode* GetSharedModel(int32_t index) const;
    // The caller's copy of the model; null where there is none.
    std::unique_ptr<KvNode> CloneSharedModel(int32_t index) const;
    // Every instance released, then every shared resource and cached model given back.
    bool UnloadAll();

    // ---- the nodes effects follow ----
    void AddOwner(KvNode* node);
    // The node's followers are detached first (a light stays where it was, a halo goes); the
    // last registered node takes the removed one's place.
    void RemoveOwner(KvNode* node);
    void DetachOwner(KvNode* node);
    // Whether the instance follows the node (a light by either of its points).
    static bool FollowsOwner(const EffectInstance& instance, const KvNode* node);
    // The first registered node of the id, or null.
    KvNode* FindOwner(EffectOwnerId id) const;
    int32_t GetOwnerCount() const { return mOwners.GetCount(); }
    KvNode* GetOwner(int32_t index) const { return mOwners[index]; }

    // ---- creating effects: the class's creator, or null for a class the family lacks ----
    template <class Args>
    EffectInstance* CreateEffect(EffectFamily<Args>& family, uint32_t classIndex, const Args& args);
    EffectInstance* CreateDecal(uint32_t classIndex, const DecalArgs& args);
    EffectInstance* CreateParticleEffect(uint32_t classIndex, const ParticleEffectArgs& args);
    EffectInstance* CreateBillboard(uint32_t classIndex, const BillboardArgs& args);
    EffectInstance* CreateProjectileEffect(uint32_t classIndex, const ProjectileEffectArgs& args);
    EffectInstance* CreateProjectileLight(uint32_t classIndex, const ProjectileLightArgs& args);
    EffectInstance* CreateLight(uint32_t classIndex, const LightArgs& args);
    EffectInstance* CreateModelShatter(uint32_t classIndex, const ModelShatterArgs& args);
    EffectInstance* CreateLightHalo(uint32_t classIndex, const LightHaloArgs& args);
    // The sub-mesh's vertex-colour animation, in place of one it had; null for no sub-mesh. Its
    // creator fills the hold, duration and keys.
    VertexColorAnimInstance* CreateVertexColorAnim(KvSubMesh* mesh, float delay);
    // The sub-mesh's flip-book and texture-coordinate animation from its texture-pass-C texture, in
    // place of one it had; null for no sub-mesh.
    TextureAnimInstance* CreateTextureAnim(KvSubMesh* mesh, float delay);
    // The same from the first texture of its texture list.
    TextureSetAnimInstance* CreateTextureSetAnim(KvSubMesh* mesh, float delay);
    // A kept texture animation for each sub-mesh under the model whose pass-C texture animates, and a
    // kept texture-set animation for each whose texture list's first texture does.
    void StartModelAnimations(KvNode& model);

    // ---- the instances ----
    template <class T> EffectInstancePool<T>& GetPool() { return std::get<EffectInstancePool<T>>(mPools); }
    // Null for type 9 and past the types.
    EffectInstanceType* GetInstanceType(uint32_t type) const;
    // Whether it is a live instance of any type; compares addresses only.
    bool IsLive(const EffectInstance* instance) const;
    // By its type; it must be live.
    void Release(EffectInstance* instance);

    // Once a frame: the wind, the foliage sway and every type's instances. `timeMs` is the game
    // time in milliseconds.
    void Update(float timeMs, KvCamera* camera);
    void DrawAll(KvCamera* camera);
    void ApplyProjectileLights(KvCamera* camera);
    void DrawLightHalos(KvCamera* camera);
    void SetLightHaloFlag(bool shown);
    // With onlyUnkept the kept instances stay; the sub-mesh animations of types 1 and 2 and the
    // colour fades always do.
    void ReleaseAllInstances(bool onlyUnkept);
    // The lights' device buffers, before the device is reset; their next clip makes them again.
    static void ReleaseDeviceBuffers();

    // The saved instance set: one section for each saved type in a fixed order, nothing else.
    void WriteInstances(KvBinaryWriter& out) const;
    // Each section read is bound to its classes by their restorers. False, logged, when a
    // section is damaged: every instance this read made goes back and the sections after it
    // are not read.
    bool ReadInstances(KvBinaryReader& in);

    // ---- the wind ----
    ParticleConstantForce& GetSharedWindForce() { return mSharedWindForce; }
    ParticleFieldForce& GetSharedGravityForce() { return mSharedGravityForce; }
    ParticleFieldForce2& GetSharedLiftForce() { return mSharedLiftForce; }
    // While set the wind is the override's instead of drifting.
    uint8_t mWindOverride = 0;
    float mWindOverrideStrength = 1.0f;
    KvVector3 mWindOverrideDirection{1.0f, 0.0f, 0.0f};

    // One sway channel: a gust that rises, holds, falls and rests (milliseconds).
    struct SwayChannels {
        float mStartTime[kSwayChannelCount] = {};
        float mRise[kSwayChannelCount] = {};
        float mFall[kSwayChannelCount] = {};
        float mHold[kSwayChannelCount] = {};
        float mRest[kSwayChannelCount] = {};
        float mAmplitude[kSwayChannelCount] = {};
        KvVector3 mDirection[kSwayChannelCount];
        KvVector3 mHalfPerpendicular[kSwayChannelCount];
    };
    SwayChannels& GetSwayChannels() { return mSway; }
    const SwayChannels& GetSwayChannels() const { return mSway; }

private:
    void UpdateWind();
    void UpdateSway(float timeMs);
    void ReleaseSharedResources();

    using Pools =
        std::tuple<EffectInstancePool<TextureAnimInstance>, EffectInstancePool<TextureSetAnimInstance>,
                   EffectInstancePool<VertexColorAnimInstance>, EffectInstancePool<StreakInstance>,
                   EffectInstancePool<BillboardInstance>, EffectInstancePool<ColorFadeInstance>,
                   EffectInstancePool<DecalInstance>, EffectInstancePool<LightInstance>,
                   EffectInstancePool<ParticleEffectInstance>, EffectInstancePool<ProjectileEffectInstance>,
                   EffectInstancePool<ProjectileLightInstance>, EffectInstancePool<BatchedModelInstance>,
                   EffectInstancePool<ModelShatterInstance>, EffectInstancePool<LightHaloInstance>>;
    Pools mPools;
    EffectInstanceType* mTypes[EffectInstance::kTypeCount] = {};

    KvArray<EffectClassLoader> mLoaders;
    EffectFamily<DecalArgs> mDecals;
    EffectFamily<ParticleEffectArgs> mParticleEffects;
    EffectFamily<BillboardArgs> mBillboards;
    EffectFamily<BatchedModelArgs> mBatchedModels;
    EffectFamily<StreakArgs> mStreaks;
    EffectFamily<ProjectileEffectArgs> mProjectileEffects;
    EffectFamily<ProjectileLightArgs> mProjectileLights;
    EffectFamily<LightArgs> mLights;
    EffectFamily<ColorFadeArgs> mColorFades;
    EffectFamily<ModelShatterArgs> mModelShatters;
    EffectFamily<LightHaloArgs> mLightHalos;
    const EffectFamilyBase* mFamilyOfType[EffectInstance::kTypeCount] = {};

    // The shared resources by index; the running counts go on where an entry could not be kept.
    KvArray<KvSurface*> mSharedSurfaces;
    int32_t mSharedSurfaceCount = 0;
    KvArray<KvRenderLayer*> mSharedTextureStates;
    int32_t mSharedTextureStateCount = 0;
    // Owned.
    KvArray<KvNode*> mSharedModels;
    int32_t mSharedModelCount = 0;
    KvArray<KvGeometryObject*> mModelHandles;
    POBLoader mModelLoader;

    KvArray<KvNode*> mOwners{100};

    // The wind's and the sway's own draws, apart from the game's generator: what only shows
    // must not change what the simulation draws.
    KvRandom mRandom{1};
    ParticleConstantForce mSharedWindForce;
    ParticleFieldForce mSharedGravityForce;
    ParticleFieldForce2 mSharedLiftForce;
    SwayChannels mSway;
};

template <class Args>
bool EffectManager::RegisterClass(EffectFamily<Args>& family, EffectClassLoader loader,
                                  typename EffectFamily<Args>::Creator creator,
                                  EffectClassRestorer restorer) {
    if (mLoaders.Add(loader) < 0) {
        return false;
    }
    if (!family.Append(creator, restorer)) {
        mLoaders.SetSize(mLoaders.GetCount() - 1);
        return false;
    }
    return true;
}

template <class Args>
EffectInstance* EffectManager::CreateEffect(EffectFamily<Args>& family, uint32_t classIndex,
                                            const Args& args) {
    typename EffectFamily<Args>::Creator creator = family.GetCreator(classIndex);
    if (!creator) {
        return nullptr;
    }
    EffectInstance* instance = creator(*this, args);
    if (instance) {
        instance->mClassIndex = classIndex;
    }
    return instance;
}
