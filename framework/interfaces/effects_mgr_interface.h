#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/strings/string.h"

class IKvNode;
class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;
class KvGeometryObject;
class KvSubMesh;
struct KvQuaternion;
class KvManager;
class KvRenderRoom;
// An effect instance; only the effects manager looks inside.
class EffectInstance;

// The framework's view of the effects manager: what the UI and the display manager drive it by.
// A bare framework effects manager initialises as a manager and does nothing else.
class IKvEffectsMgr {
public:
    virtual KvManager* AsManager() = 0;
    virtual void Reserved() {}
    virtual int32_t Initialize() = 0;
    // The display built its scene camera again.
    virtual void NotifyDisplayCamera(KvCamera* camera) { (void)camera; }
    virtual void BeginSceneEffects() {}
    virtual void EndSceneEffects() {}
    virtual void DrawWorldEffects(KvCamera* camera) { (void)camera; }
    // With the screen-space camera.
    virtual void DrawScreenOverlays(KvCamera* camera) { (void)camera; }
    // The frame's step, first of the frame's effect calls.
    virtual void Update(KvCamera* camera) { (void)camera; }

protected:
    ~IKvEffectsMgr() = default;
};

// What every other subsystem asks of the effects manager, in the manager's fixed order. Each
// operation answers safely (nothing made, nothing found, full light) until an effects manager is
// wired.
class IOruEffectsMgr {
public:
    // ---- the manager and the frame ----
    virtual KvManager* AsManager() { return nullptr; }
    virtual void Reserved() {}
    virtual int32_t Initialize() { return 0; }
    virtual void NotifyDisplayCamera(KvCamera* camera) { (void)camera; }
    virtual void BeginSceneEffects() {}
    virtual void EndSceneEffects() {}
    virtual void DrawWorldEffects(KvCamera* camera) { (void)camera; }
    virtual void DrawScreenOverlays(KvCamera* camera) { (void)camera; }
    virtual void Update(KvCamera* camera) { (void)camera; }
    virtual void Reset(bool quick, bool final) { (void)quick, (void) final; }
    // A mission or a map is loading: the pools and overlays, once until the final reset.
    virtual void LoadResources() {}

    // ---- saved node state, lookups and map set-up ----
    // The run-time sub-meshes of a geometry object in a saved game: a u32 count, then each. A
    // manager without them writes an empty count and fails a reader that holds any.
    virtual void WriteSubMeshState(KvBinaryWriter& out, KvGeometryObject* geometry) {
        (void)geometry;
        out.WriteU32(0);
    }
    // The bullet holes, run-time sub-meshes and owner ids of a node tree; nothing until the
    // effects exist.
    virtual void WriteNodeEffectState(KvBinaryWriter& out, IKvNode* node) { (void)out, (void)node; }
    virtual void ReadSubMeshState(KvBinaryReader& in, KvGeometryObject* geometry) {
        (void)geometry;
        if (in.ReadU32() != 0) {
            in.SetFailed();
        }
    }
    // A damaged record is logged and fails the reader.
    virtual void ReadNodeEffectState(KvBinaryReader& in, IKvNode* node) { (void)in, (void)node; }
    // Takes the node tree's bullet holes and run-time sub-meshes away.
    virtual void ClearNodeEffects(IKvNode* node) { (void)node; }
    virtual void ApplyProjectileLights(KvCamera* camera) { (void)camera; }
    // The index of the name in the effect-type table, or -1.
    virtual int32_t FindEffectType(const KvString& name) const {
        (void)name;
        return -1;
    }
    virtual void SetUpMapEffects() {}
    // Starts the effects at the tree's helper points named after an effect type, the prefix put
    // in front of the type name when one is given ("[d]" for the destroyed state).
    virtual void SetUpNodeEffects(IKvNode* node, KvRenderRoom* room, uint8_t keep, uint8_t enabled,
                                  const char* prefix) {
        (void)node, (void)room, (void)keep, (void)enabled, (void)prefix;
    }
    // The flip-book and texture-set animations of the model's sub-meshes, kept through quick resets.
    virtual void StartModelAnimations(IKvNode* model) { (void)model; }
    virtual bool IsMapSetUp() const { return false; }
    virtual void ReservedWithValue(uint32_t value) { (void)value; }

    // ---- node trees ----
    // Numbers every node of the tree that has no effect owner id yet.
    virtual void AssignOwnerIds(IKvNode* node) { (void)node; }
    // The numbered nodes of the tree become owners effects can follow (or stop being ones).
    virtual void RegisterOwnerTree(IKvNode* node) { (void)node; }
    virtual void UnregisterOwnerTree(IKvNode* node) { (void)node; }
    // Takes every effect instance attached in the tree off its node.
    virtual void DestroyTreeInstances(IKvNode* node) { (void)node; }
    // Ends every effect instance attached in the tree; the room passes down unchanged.
    virtual void ReleaseTreeInstances(IKvNode* node, KvRenderRoom* room) { (void)node, (void)room; }
    virtual void EnableTreeLights(IKvNode* node, bool on) { (void)node, (void)on; }
    // Loads the animation file, found through the data sources, onto the node's tree; false when
    // it cannot.
    virtual bool LoadNodeAnimation(const KvString& fileName, IKvNode* node) {
        (void)fileName, (void)node;
        return false;
    }
    // The first point where the segment meets the model, (0, 0, 0) when it meets nothing.
    virtual KvVector3 IntersectSegment(const KvVector3& start, const KvVector3& end, IKvNode* model) {
        (void)start, (void)end, (void)model;
        return {};
    }

    // ---- a wind that takes the place of the effects' own drift ----
    virtual uint8_t SetWindOverride(uint8_t on) { return on; }
    virtual uint8_t GetWindOverride() const { return 0; }
    virtual float SetWindOverrideStrength(float strength) { return strength; }
    virtual float GetWindOverrideStrength() const { return 1.0f; }
    virtual float SetWindOverrideDirection(float x, float y, float z) {
        (void)x, (void)y;
        return z;
    }
    virtual KvVector3 GetWindOverrideDirection() const { return {1.0f, 0.0f, 0.0f}; }

    // ---- effects made by the catalogue: null when it has no such effect ----
    virtual EffectInstance* CreateTextureAnim(KvSubMesh* mesh, float delay) {
        (void)mesh, (void)delay;
        return nullptr;
    }
    virtual EffectInstance* CreateTextureSetAnim(KvSubMesh* mesh, float delay) {
        (void)mesh, (void)delay;
        return nullptr;
    }
    virtual EffectInstance* CreateVertexColorAnim(KvSubMesh* mesh, float delay) {
        (void)mesh, (void)delay;
        return nullptr;
    }
    // `candidate` is the first of `candidateCount` objects the decal may lie on, or null.
    virtual EffectInstance* CreateDecal(const KvVector3& position, const KvVector3& direction,
                                        KvRenderRoom* room, uint32_t candidateCount, IKvNode* candidate,
                                        int32_t classIndex, float width, float height, float nearDistance,
                                        float farDistance, float delay) {
        (void)position, (void)direction, (void)room, (void)candidateCount, (void)candidate, (void)classIndex,
            (void)width, (void)height, (void)nearDistance, (void)farDistance, (void)delay;
        return nullptr;
    }
    // A particle effect of class `kind`, following the owner when one is given; the values are
    // the class's (strength, delay, lifetime, fades, ...).
    virtual EffectInstance* CreateParticleEffect(const KvVector3& point, const KvVector3& direction,
                                                 int32_t kind, IKvNode* owner, KvRenderRoom* room,
                                                 const float values[9]) {
        (void)point, (void)direction, (void)kind, (void)owner, (void)room, (void)values;
        return nullptr;
    }
    virtual EffectInstance* CreateBillboard(const KvVector3& position, int32_t classIndex, IKvNode* owner,
                                            KvRenderRoom* room, float scale, float delay) {
        (void)position, (void)classIndex, (void)owner, (void)room, (void)scale, (void)delay;
        return nullptr;
    }
    // Three families nothing registers classes in: there is nothing to make.
    virtual EffectInstance* CreateType12Effect(const KvVector3& position, const KvVector3& direction,
                                               int32_t classIndex, IKvNode* owner, KvRenderRoom* room,
                                               float first, float second, float delay) {
        (void)position, (void)direction, (void)classIndex, (void)owner, (void)room, (void)first, (void)second,
            (void)delay;
        return nullptr;
    }
    virtual EffectInstance* CreateType3Effect(const KvVector3& position, const KvVector3& direction,
                                              int32_t classIndex, IKvNode* owner, KvRenderRoom* room,
                                              const float values[4], float delay) {
        (void)position, (void)direction, (void)classIndex, (void)owner, (void)room, (void)values, (void)delay;
        return nullptr;
    }
    // A line from the start to the end, each end following its node when one is given.
    virtual EffectInstance* CreateProjectileEffect(const KvVector3& start, const KvVector3& end,
                                                   int32_t classIndex, IKvNode* startNode, IKvNode* endNode,
                                                   KvRenderRoom* startRoom, KvRenderRoom* endRoom,
                                                   float scale, const float colour[4], float delay,
                                                   float speed) {
        (void)start, (void)end, (void)classIndex, (void)startNode, (void)endNode, (void)startRoom,
            (void)endRoom, (void)scale, (void)colour, (void)delay, (void)speed;
        return nullptr;
    }
    // A projectile light of class `kind` between the two points; the values are three unused
    // words, width, height, near and far distance, delay and speed.
    virtual EffectInstance* CreateProjectileLight(const KvVector3& first, const KvVector3& second,
                                                  int32_t kind, IKvNode* node, IKvNode* target,
                                                  KvRenderRoom* room, const float values[9]) {
        (void)first, (void)second, (void)kind, (void)node, (void)target, (void)room, (void)values;
        return nullptr;
    }
    // The values are three unused words, width, height, near and far distance and delay.
    virtual EffectInstance* CreateLight(const KvVector3& position, const KvVector3& aimPoint,
                                        int32_t classIndex, IKvNode* positionOwner, IKvNode* targetOwner,
                                        KvRenderRoom* room, const float values[8]) {
        (void)position, (void)aimPoint, (void)classIndex, (void)positionOwner, (void)targetOwner, (void)room,
            (void)values;
        return nullptr;
    }
    virtual EffectInstance* CreateType5Effect(const KvVector3& position, const KvVector3& direction,
                                              int32_t classIndex, IKvNode* owner, KvRenderRoom* room,
                                              const float firstColour[4], float value,
                                              const float secondColour[4], float delay) {
        (void)position, (void)direction, (void)classIndex, (void)owner, (void)room, (void)firstColour,
            (void)value, (void)secondColour, (void)delay;
        return nullptr;
    }
    virtual EffectInstance* CreateModelShatter(const KvVector3& position, const KvVector3& direction,
                                               int32_t classIndex, IKvNode* model, IKvNode* owner,
                                               KvRenderRoom* room, float delay) {
        (void)position, (void)direction, (void)classIndex, (void)model, (void)owner, (void)room, (void)delay;
        return nullptr;
    }
    virtual EffectInstance* CreateLightHalo(const KvVector3& position, const KvVector3& direction,
                                            int32_t classIndex, IKvNode* owner, KvRenderRoom* room,
                                            float scale, float maxSize, const float colour[4], float delay) {
        (void)position, (void)direction, (void)classIndex, (void)owner, (void)room, (void)scale,
            (void)maxSize, (void)colour, (void)delay;
        return nullptr;
    }

    // ---- further effect services ----
    // The scorch of an explosion of the visual kind on the parts of the node's tree near the point.
    virtual void ScorchTree(IKvNode* node, const KvVector3& point, int32_t explosionKind) {
        (void)node, (void)point, (void)explosionKind;
    }
    // The two rates an effect emits at; (0, 0) switches it off. An effect the manager did not make
    // gives (0, 0).
    virtual void GetEffectEmission(const EffectInstance* effect, float values[2]) const {
        (void)effect;
        values[0] = values[1] = 0.0f;
    }
    virtual void SetEffectEmission(EffectInstance* effect, float first, float second) {
        (void)effect, (void)first, (void)second;
    }
    // Moves the effect's emitter to the point, in the frame of the node it follows.
    virtual void SetEffectPoint(EffectInstance* effect, const KvVector3& point) { (void)effect, (void)point; }
    virtual void SetParticleColor(IKvNode* node, float red, float green, float blue, float alpha) {
        (void)node, (void)red, (void)green, (void)blue, (void)alpha;
    }
    // An effect that is not endless ends when its time is up.
    virtual void SetEffectEndless(EffectInstance* effect, uint8_t endless) { (void)effect, (void)endless; }
    // The beam of the light on the node; false when the node carries none.
    virtual bool GetLightInfo(IKvNode* node, float& beamRadius, float& range) {
        (void)node, (void)beamRadius, (void)range;
        return false;
    }
    // How long after its delay the effect shows, in seconds.
    virtual void SetEffectDuration(EffectInstance* effect, float seconds) { (void)effect, (void)seconds; }
    // The room the node's effects draw in (a light: the room it lights).
    virtual void SetNodeRelatedObject(IKvNode* node, KvRenderRoom* room) { (void)node, (void)room; }
    // The light level at a model, 0 dark to 1 lit; `cache` is the caller's to keep between calls.
    // Until the effects have a light query every model stands in full light.
    virtual float GatherLights(IKvNode* model, KvRenderRoom* room, const KvVector3& point, uint32_t maxLights,
                               uint8_t* cache, uint32_t shadowMask, bool refreshSun, bool nightVision) {
        (void)model, (void)room, (void)point, (void)maxLights, (void)cache, (void)shadowMask,
            (void)refreshSun, (void)nightVision;
        return 1.0f;
    }
    virtual float GatherHumanLights(IKvNode* model, IKvNode* carrier, bool active, bool addCarried,
                                    int32_t roomId, const KvVector3& point, int32_t maxLights,
                                    bool refreshSun, uint8_t* cache) {
        (void)model, (void)carrier, (void)active, (void)addCarried, (void)roomId, (void)point,
            (void)maxLights, (void)refreshSun, (void)cache;
        return 1.0f;
    }
    virtual float GatherVehicleLights(IKvNode* model, bool active, bool addCarried, IKvNode* carrier,
                                      int32_t roomId, const KvVector3& point, int32_t maxLights,
                                      bool refreshSun, uint8_t* cache) {
        (void)model, (void)active, (void)addCarried, (void)carrier, (void)roomId, (void)point,
            (void)maxLights, (void)refreshSun, (void)cache;
        return 1.0f;
    }
    virtual void ShowMuzzleFlash(IKvNode* weapon, float scale, float period, uint32_t cycles,
                                 const KvVector3* position, const KvQuaternion* rotation) {
        (void)weapon, (void)scale, (void)period, (void)cycles, (void)position, (void)rotation;
    }
    // Gently lets the flash finish its cycle; otherwise it goes at once.
    virtual void StopMuzzleFlash(IKvNode* weapon, bool gently) { (void)weapon, (void)gently; }
    // One blob shadow for this frame under a soldier's feet.
    virtual void QueueSimpleShadow(IKvNode* object, const KvVector3& point, const KvVector3& normal,
                                   const KvVector3& leftFoot, const KvVector3& rightFoot) {
        (void)object, (void)point, (void)normal, (void)leftFoot, (void)rightFoot;
    }
    virtual void QueueProjectedShadow(const KvVector3& centre, const KvQuaternion* rotation, float width,
                                      float height, KvRenderRoom* room) {
        (void)centre, (void)rotation, (void)width, (void)height, (void)room;
    }
    // A breath in cold air at the point, along the direction.
    virtual void SpawnEffect49(const KvVector3& point, const KvVector3& direction) {
        (void)point, (void)direction;
    }
    // The cracks of the pane `objectId` at its node, sized by `scale` (blasts) or `spread` (hits).
    virtual void CreateGlassCrack(IKvNode* node, int32_t objectId, KvRenderRoom* room, float scale,
                                  float spread, const KvVector3& point, const KvVector3& direction) {
        (void)node, (void)objectId, (void)room, (void)scale, (void)spread, (void)point, (void)direction;
    }
    virtual bool IsGlassIntact(int32_t objectId) const {
        (void)objectId;
        return false;
    }
    // A bullet through the cracked pane.
    virtual void AddGlassHit(int32_t objectId, const KvVector3& point, const KvVector3& direction,
                             float spread) {
        (void)objectId, (void)point, (void)direction, (void)spread;
    }

    // ---- until the instances' own operations are reachable from the objects ----
    // A tracer line: colour as red, green, blue and alpha.
    virtual void CreateLineEffect(const KvVector3& begin, const KvVector3& end, const float colour[4],
                                  float width, float length) {
        (void)begin, (void)end, (void)colour, (void)width, (void)length;
    }
    // The instance's detach, related-object and enabled operations; null and instances the
    // manager did not make are ignored.
    virtual void DestroyEffect(EffectInstance* effect, IKvNode* node) { (void)effect, (void)node; }
    virtual void SetEffectRoom(EffectInstance* effect, KvRenderRoom* room) { (void)effect, (void)room; }
    virtual void StartEffect(EffectInstance* effect, int32_t value) { (void)effect, (void)value; }

    // ---- the display's frame and its device resets ----
    // A game without effects has no weather or halos to draw and holds nothing on the device.
    virtual void DrawWeatherAndHalos(KvCamera* camera) { (void)camera; }
    virtual void ReleaseDeviceObjects() {}
    virtual void RestoreDeviceObjects() {}

protected:
    ~IOruEffectsMgr() = default;
};

// Until an effects manager is wired: no effects to set up.
class OruDefaultEffectsMgr : public IOruEffectsMgr {
public:
    static OruDefaultEffectsMgr& Instance();
};

// Never null: the default until the composition root wires the effects manager.
extern IOruEffectsMgr* gIOruEffectsMgr;
