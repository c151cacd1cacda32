#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/catalogue/effect_manager.h"
#include "effects/manager/bullet_hole.h"
#include "effects/manager/glass_crack.h"
#include "effects/manager/muzzle_flash_record.h"
#include "effects/manager/simple_shadows.h"
#include "effects/world/debris_projectile.h"
#include "effects/world/dynamic_foliage.h"
#include "effects/world/weather_effect.h"
#include "foundation/containers/array.h"
#include "foundation/containers/list.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "foundation/memory/memory_pool.h"
#include "foundation/strings/string.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/managers/effects_mgr.h"
#include "render/lights/light.h"
#include "render/objects/color_mesh.h"

class IOruSimController;
class KvGeometryObject;
class KvNode;
class KvRenderLayer;
class KvTransformObject;
class KvWorldRoom;
class ProjectileLightInstance;

// The effects manager: everything drawn as an effect rather than as a game object. It holds the
// effect catalogue with its pooled instances, the ring of bullet holes, the debris and casings,
// the cracked glass, the muzzle flashes, the shadows, the weather, the map's foliage and lights
// and the full-screen overlays. The display manager drives it every frame through the frame
// calls below; its runnable step does nothing.
//
// It comes up with Initialize (the catalogue and the scene light), makes its pools and overlays
// when a mission's resources load (message 376, or a map loading) and gives them back with the
// final reset. Resets come in three strengths: quick keeps the world effects, the mission reset
// also drops the weather, the foliage and the map light, the final one everything the resources
// made.
class OruEffectsMgr : public KvEffectsMgr, public OruDefaultEffectsMgr {
public:
    static constexpr uint16_t kClassId = 34;
    static constexpr int32_t kBulletHoleCount = 200;
    static constexpr int32_t kDebrisCount = 50;
    static constexpr int32_t kCasingCount = 30;
    // The muzzle flash records: 4 blocks of 4 at first, a block more whenever all are showing.
    static constexpr int32_t kMuzzleFlashesPerBlock = 4;
    static constexpr int32_t kMuzzleFlashBlocks = 4;
    // More cracked panes than any map has; a save counting more is damaged.
    static constexpr uint32_t kMaxSavedCracks = 4096;
    // A save may count more debris than the pool holds; beyond this it is damaged.
    static constexpr uint32_t kMaxSavedDebris = 4096;

    OruEffectsMgr();
    ~OruEffectsMgr() override;

    const char* GetClassName() const override { return "Effects"; }
    // The framework's and the engine's view of the manager are one object.
    KvManager* AsManager() override { return this; }
    void NotifyDisplayCamera(KvCamera* camera) override { (void)camera; }
    uint16_t GetClassId() const override { return kClassId; }

    // ---- the manager ----
    // The framework's initialisation, then the catalogue's classes and shared resources, the
    // particle forces and a new scene light, whatever the framework answered; its code is
    // returned.
    int32_t Initialize() override;
    // A partial shut-down resets quick or not as the flag says; Terminate resets finally.
    void Reset(uint8_t flag) override;
    void Terminate() override;
    void Reset(bool quick, bool final) override;
    // Once until the final reset: the pools, the overlays and the night-vision light.
    void LoadResources() override;
    bool AreResourcesLoaded() const { return mResourcesLoaded != 0; }
    // Message 38: from the mission (3) to the debriefing or the shell (6, 7) everything goes.
    void OnGameStateChanging(KvGameMessage* message) override;
    // The effects detail: halos shown unless 0, and the foliage's detail.
    void ApplyDetailLevel(int32_t level);
    void RecreateShadowProjector();

    // The saved game's effects section: the owner-id counter, the weather, the catalogue's
    // instances, the cracks, each room's effect state, the active debris and the noise time.
    // What is read takes the place of what the manager held. A damaged section is logged and
    // fails the reader.
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;

    // ---- the frame, in the display manager's order ----
    // The display sets the map up while it is not; a reset clears the mark.
    bool IsMapSetUp() const override { return mMapSetUp != 0; }
    // The loaded map's foliage, its fill light and the effects its helper points name.
    void SetUpMapEffects() override;
    // The first "foliagesetup" helper of an outdoor room that gives foliage a part.
    void SetUpDynamicFoliage();
    using KvEffectsMgr::Update;
    void Update(KvCamera* camera) override;
    void BeginSceneEffects() override;
    void DrawWorldEffects(KvCamera* camera) override;
    void ApplyProjectileLights(KvCamera* camera) override;
    void DrawWeatherAndHalos(KvCamera* camera) override;
    void EndSceneEffects() override;
    void DrawScreenOverlays(KvCamera* camera) override;
    // Around a device reset, for the foliage and the weather.
    void ReleaseDeviceObjects() override;
    void RestoreDeviceObjects() override;

    // ---- the weather (message 401) ----
    // Kind 0 clear, 1 rain, 2 snow; any other none.
    void SetWeather(int32_t kind);
    // 0, 1 or 2; nothing without weather.
    void SetWeatherLevel(int32_t level);
    WeatherEffect* GetWeatherEffect() const { return mWeather.get(); }

    // ---- debris and casings ----
    // A piece of the model on the first free debris of the pool; null when every piece flies or
    // the model does not load.
    DebrisProjectile* LaunchDebris(const KvString& modelName, KvWorldRoom* room, const KvVector3& position,
                                   const KvVector3& velocity);
    // A casing from the shooter's ejection point on the first free casing; null when none is free.
    BrassProjectile* LaunchCasing(IOruSimController* shooter);

    // ---- what lower layers ask through IOruEffectsMgr ----
    int32_t FindEffectType(const KvString& name) const override;
    // A particle effect of class `kind` on the node; a kind the catalogue does not have is
    // logged and makes nothing.
    EffectInstance* CreateParticleEffect(const KvVector3& point, const KvVector3& direction, int32_t kind,
                                         IKvNode* node, KvRenderRoom* room, const float values[9]) override;
    // A projectile light of class `kind` between the two points.
    EffectInstance* CreateProjectileLight(const KvVector3& first, const KvVector3& second, int32_t kind,
                                          IKvNode* node, IKvNode* target, KvRenderRoom* room,
                                          const float values[9]) override;
    void StartModelAnimations(IKvNode* model) override;
    EffectInstance* CreateTextureAnim(KvSubMesh* mesh, float delay) override {
        return mEffectManager.CreateTextureAnim(mesh, delay);
    }
    EffectInstance* CreateTextureSetAnim(KvSubMesh* mesh, float delay) override {
        return mEffectManager.CreateTextureSetAnim(mesh, delay);
    }
    EffectInstance* CreateVertexColorAnim(KvSubMesh* mesh, float delay) override {
        return mEffectManager.CreateVertexColorAnim(mesh, delay);
    }
    EffectInstance* CreateDecal(const KvVector3& position, const KvVector3& direction, KvRenderRoom* room,
                                uint32_t candidateCount, IKvNode* candidate, int32_t classIndex, float width,
                                float height, float nearDistance, float farDistance, float delay) override;
    EffectInstance* CreateBillboard(const KvVector3& position, int32_t classIndex, IKvNode* owner,
                                    KvRenderRoom* room, float scale, float delay) override;
    EffectInstance* CreateProjectileEffect(const KvVector3& start, const KvVector3& end, int32_t classIndex,
                                           IKvNode* startNode, IKvNode* endNode, KvRenderRoom* startRoom,
                                           KvRenderRoom* endRoom, float scale, const float colour[4],
                                           float delay, float speed) override;
    EffectInstance* CreateLight(const KvVector3& position, const KvVector3& aimPoint, int32_t classIndex,
                                IKvNode* positionOwner, IKvNode* targetOwner, KvRenderRoom* room,
                                const float values[8]) override;
    EffectInstance* CreateModelShatter(const KvVector3& position, const KvVector3& direction,
                                       int32_t classIndex, IKvNode* model, IKvNode* owner, KvRenderRoom* room,
                                       float delay) override;
    // Not shown at the lowest particle detail.
    // The first light on the node: half its projected width and its reach.
    bool GetLightInfo(IKvNode* node, float& beamRadius, float& range) override;
    void SetNodeRelatedObject(IKvNode* node, KvRenderRoom* room) override;
    EffectInstance* CreateLightHalo(const KvVector3& position, const KvVector3& direction, int32_t classIndex,
                                    IKvNode* owner, KvRenderRoom* room, float scale, float maxSize,
                                    const float colour[4], float delay) override;
    void DestroyEffect(EffectInstance* effect, IKvNode* node) override;

    // ---- muzzle flashes ----
    // A node shows one flash at a time: a new one replaces the old at once.
    void ShowMuzzleFlash(IKvNode* weapon, float scale, float period, uint32_t cycles,
                         const KvVector3* position, const KvQuaternion* rotation) override;
    void StopMuzzleFlash(IKvNode* weapon, bool gently) override;

    // ---- shadows, queued for this frame's world-effects draw ----
    void QueueSimpleShadow(IKvNode* object, const KvVector3& point, const KvVector3& normal,
                           const KvVector3& leftFoot, const KvVector3& rightFoot) override;
    void QueueProjectedShadow(const KvVector3& centre, const KvQuaternion* rotation, float width,
                              float height, KvRenderRoom* room) override;

    // ---- the lights a model is drawn with ----
    // Fills the model node's light list with the strongest few lights of its room, its ambient
    // and the map's fill light, and answers how brightly it is lit, 0 to 1.
    float GatherLights(IKvNode* model, KvRenderRoom* room, const KvVector3& point, uint32_t maxLights,
                       uint8_t* cache, uint32_t shadowMask, bool refreshSun, bool nightVision) override;
    float GatherHumanLights(IKvNode* model, IKvNode* carrier, bool active, bool addCarried, int32_t roomId,
                            const KvVector3& point, int32_t maxLights, bool refreshSun,
                            uint8_t* cache) override;
    float GatherVehicleLights(IKvNode* model, bool active, bool addCarried, IKvNode* carrier, int32_t roomId,
                              const KvVector3& point, int32_t maxLights, bool refreshSun,
                              uint8_t* cache) override;
    void SetEffectRoom(EffectInstance* effect, KvRenderRoom* room) override;
    void StartEffect(EffectInstance* effect, int32_t value) override;
    void GetEffectEmission(const EffectInstance* effect, float values[2]) const override;
    void SetEffectEmission(EffectInstance* effect, float first, float second) override;
    void SetEffectPoint(EffectInstance* effect, const KvVector3& point) override;
    void SetEffectDuration(EffectInstance* effect, float seconds) override;

    // ---- node trees: owners and the effects they carry ----
    void AssignOwnerIds(IKvNode* node) override;
    void RegisterOwnerTree(IKvNode* node) override;
    void UnregisterOwnerTree(IKvNode* node) override;
    // Both end the particle effects that follow a node of the tree.
    void DestroyTreeInstances(IKvNode* node) override;
    void ReleaseTreeInstances(IKvNode* node, KvRenderRoom* room) override;

    // ---- the wind override ----
    uint8_t SetWindOverride(uint8_t on) override;
    uint8_t GetWindOverride() const override { return mEffectManager.mWindOverride; }
    float SetWindOverrideStrength(float strength) override;
    float GetWindOverrideStrength() const override { return mEffectManager.mWindOverrideStrength; }
    float SetWindOverrideDirection(float x, float y, float z) override;
    KvVector3 GetWindOverrideDirection() const override { return mEffectManager.mWindOverrideDirection; }

    // ---- bullet holes and the saved effect state of scene nodes ----
    // A hole at the point on the node, both in the node's frame; the next slot of the ring moves
    // there. Surfaces that show no hole, and a ring of size 0, place none.
    void PlaceBulletHole(const KvVector3& point, const KvVector3& normal, uint32_t material, IKvNode* node);
    void SetBulletHoleQuarter(BulletHole& slot, float u, float v);
    // The option's ring size, never more than the slots there are.
    uint32_t BulletHoleRingSize() const;
    uint32_t GetNextBulletHole() const { return mNextBulletHole; }
    void WriteSubMeshState(KvBinaryWriter& out, KvGeometryObject* geometry) override;
    void ReadSubMeshState(KvBinaryReader& in, KvGeometryObject* geometry) override;
    void WriteNodeEffectState(KvBinaryWriter& out, IKvNode* node) override;
    void ReadNodeEffectState(KvBinaryReader& in, IKvNode* node) override;
    void ClearNodeEffects(IKvNode* node) override;
    // A tracer (projectile effect class 0) from `begin` to `end`, `width` its scale and `length`
    // its speed in units a second.
    void CreateLineEffect(const KvVector3& begin, const KvVector3& end, const float colour[4], float width,
                          float length) override;

    // ---- cracked glass ----
    // The pane is the node's first drawable; a pane that cannot crack makes nothing.
    void CreateGlassCrack(IKvNode* node, int32_t objectId, KvRenderRoom* room, float scale, float spread,
                          const KvVector3& point, const KvVector3& direction) override;
    bool IsGlassIntact(int32_t objectId) const override;
    void AddGlassHit(int32_t objectId, const KvVector3& point, const KvVector3& direction,
                     float spread) override;

    // ---- the effect messages ----
    void HandleMissionLoaded(KvGameMessage* message);
    void HandleShotFired(KvGameMessage* message);
    void HandleBulletImpact(KvGameMessage* message);
    void HandleDebris(KvGameMessage* message);
    void HandleEffectByType(KvGameMessage* message);
    void HandleExplosion(KvGameMessage* message);
    void HandleDarkenModel(KvGameMessage* message);
    void HandleFloorDecal8(KvGameMessage* message);
    void HandleFloorDecal9(KvGameMessage* message);
    void HandlePointEffect(KvGameMessage* message);
    void HandleNamedEffect(KvGameMessage* message);
    void HandleWeather(KvGameMessage* message);
    // Message 402, a strike in the sky: its kind, its source and the direction it lies in.
    void HandleSkyEvent(KvGameMessage* message);
    // Strikes the sky was told of.
    int32_t GetSkyEventCount() const { return mSkyEvents; }
    void HandleDetailLevel(KvGameMessage* message);
    void HandleBillboard6(KvGameMessage* message);
    void HandleNothing(KvGameMessage* message) { (void)message; }

    // ---- effects from helper points ----
    // The effect of the type a helper point names, its parameters read from the helper's name.
    void SpawnEffectOfType(int32_t type, const KvString& name, const KvVector3& position,
                           const KvQuaternion& rotation, KvTransformObject* owner, KvRenderRoom* room,
                           uint8_t keep, uint8_t enabled);
    void SetUpNodeEffects(IKvNode* node, KvRenderRoom* room, uint8_t keep, uint8_t enabled,
                          const char* prefix) override;
    // The n-th "(...)" group of a helper name as numbers: a group that cannot be found stops the
    // reading, and it and those after it keep their defaults. Answers how many were read.
    // A parameter whose text is exactly "1" is also marked in `isOne`.
    static int32_t ReadHelperParameters(const KvString& name, float* values, bool* isOne, int32_t count);
    // The camera the last frame was drawn with; casings and impacts out of its view are not shown.
    KvCamera* GetFrameCamera() const { return mFrameCamera; }
    void SetFrameCamera(KvCamera* camera) { mFrameCamera = camera; }

    // ---- what the tests look at ----
    EffectManager& GetEffectManager() { return mEffectManager; }
    const EffectManager& GetEffectManager() const { return mEffectManager; }
    uint32_t GetNodeIdCounter() const { return mNodeIdCounter; }
    void SetNodeIdCounter(uint32_t counter) { mNodeIdCounter = counter; }
    float GetLastNoiseTime() const { return mLastNoiseTime; }
    const std::vector<BulletHole>& GetBulletHoles() const { return mBulletHoles; }
    const std::vector<std::unique_ptr<DebrisProjectile>>& GetDebris() const { return mDebris; }
    const std::vector<std::unique_ptr<BrassProjectile>>& GetCasings() const { return mCasings; }
    KvMemoryPool<MuzzleFlashRecord>* GetMuzzleFlashPool() const { return mMuzzleFlashPool.get(); }
    KvList<MuzzleFlashRecord*>& GetActiveMuzzleFlashes() { return mActiveMuzzleFlashes; }
    std::vector<std::unique_ptr<GlassCrack>>& GetGlassCracks() { return mGlassCracks; }
    KvLight* GetSceneLight() const { return mSceneLight.get(); }
    KvLight* GetNightVisionLight() const { return mNightVisionLight.get(); }
    KvLight* GetMapLight() const { return mMapLight.get(); }
    KvColorMesh* GetNightVisionMesh() const { return mNightVisionMesh.get(); }
    KvColorMesh* GetBinocularMesh() const { return mBinocularMesh.get(); }
    KvColorMesh* GetStunFlashMesh() const { return mStunFlashMesh.get(); }
    ProjectileLightInstance* GetShadowProjector() const { return mShadowProjector; }
    SimpleShadowRenderer* GetShadowRenderer() const { return mShadowRenderer.get(); }
    KvArray<SimpleShadowRequest>& GetShadowQueue() { return mShadowQueue; }
    KvArray<ProjectedShadowRequest>& GetProjectedShadowQueue() { return mProjectedShadowQueue; }
    DynamicFoliage* GetDynamicFoliage() const { return mDynamicFoliage.get(); }
    void SetDynamicFoliage(std::unique_ptr<DynamicFoliage> foliage);
    void SetMapLight(std::unique_ptr<KvLight> light);
    void SetWeatherEffect(std::unique_ptr<WeatherEffect> weather);
    bool IsNightVisionOn() const { return mNightVisionOn != 0; }

protected:
    int32_t RegisterHandlers() override;

private:
    // The instance when it is one of the live instances of the type.
    template <class T> T* FindLive(const EffectInstance* effect) const;
    void AcquireOverlayLayers();
    void ReleaseOverlayLayers();
    void ClearMuzzleFlashes(bool final);
    void UpdateMuzzleFlashes(float dt);
    void BuildOverlayMeshes();
    void UpdateNightVisionNoise(float now);
    void PrepareMuzzleFlash(MuzzleFlashRecord& flash);
    // Takes the flash off its node and gives the record back, keeping its model and light.
    void EndMuzzleFlash(KvList<MuzzleFlashRecord*>::Iterator& position);
    void ReleaseShadowProjector();
    const BulletHole* FindBulletHole(const KvTransformObject* square) const;
    // Null geometry reads the block and keeps nothing; false when it is damaged.
    bool ReadSubMeshBlock(KvBinaryReader& in, KvGeometryObject* geometry, const char* owner);
    void WriteNodeRecord(KvBinaryWriter& out, KvNode& node);
    bool ReadNodeRecord(KvBinaryReader& in, KvNode& node);
    void ClearNodeRecord(KvNode& node);
    void ReleaseOwnedInstances(IKvNode* owner);
    void DetachOwnedInstances(KvNode& owner);
    // The lights the carrier holds shine on the model too, and add to its level.
    float GatherCarriedLights(IKvNode* model, IKvNode* carrier, bool active, bool addCarried, float level);
    static constexpr uint32_t kHumanShadowMask = 16;
    static constexpr uint32_t kVehicleShadowMask = 0x818;

    uint8_t mMapSetUp = 0;
    uint8_t mResourcesLoaded = 0;
    uint32_t mNodeIdCounter = 0;
    EffectManager mEffectManager;
    uint32_t mNextBulletHole = 0;
    std::vector<BulletHole> mBulletHoles;
    std::vector<std::unique_ptr<DebrisProjectile>> mDebris;
    std::vector<std::unique_ptr<BrassProjectile>> mCasings;
    std::vector<std::unique_ptr<GlassCrack>> mGlassCracks;
    uint8_t mNightVisionOn = 0;
    float mLastNoiseTime = 0.0f;
    std::unique_ptr<KvColorMesh> mNightVisionMesh;
    std::unique_ptr<KvColorMesh> mBinocularMesh;
    std::unique_ptr<KvColorMesh> mStunFlashMesh;
    // One reference each: the night-vision mask, the binocular mask, the night-vision mask
    // again (with binoculars raised), white, and the noise.
    KvRenderLayer* mMaskLayer = nullptr;
    KvRenderLayer* mBinocularLayer = nullptr;
    KvRenderLayer* mRaisedMaskLayer = nullptr;
    KvRenderLayer* mWhiteLayer = nullptr;
    KvRenderLayer* mNoiseLayer = nullptr;
    std::unique_ptr<KvLight> mNightVisionLight;
    std::unique_ptr<KvMemoryPool<MuzzleFlashRecord>> mMuzzleFlashPool;
    KvList<MuzzleFlashRecord*> mActiveMuzzleFlashes;
    std::unique_ptr<SimpleShadowRenderer> mShadowRenderer;
    // The manager's own: in no live list.
    ProjectileLightInstance* mShadowProjector = nullptr;
    KvArray<SimpleShadowRequest> mShadowQueue;
    KvArray<ProjectedShadowRequest> mProjectedShadowQueue;
    std::unique_ptr<WeatherEffect> mWeather;
    int32_t mSkyEvents = 0;
    std::unique_ptr<DynamicFoliage> mDynamicFoliage;
    std::unique_ptr<KvLight> mSceneLight;
    std::unique_ptr<KvLight> mMapLight;

    KvCamera* mFrameCamera = nullptr;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruEffectsMgr* gOruEffectsMgr;
