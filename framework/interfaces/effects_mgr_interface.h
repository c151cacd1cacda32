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

// What lower layers ask of the effects manager.
class IOruEffectsMgr {
public:
    // A new map is loading: its special effects start afresh.
    virtual void InitMapEffects() = 0;
    // A tracer line: colour as red, green, blue and alpha.
    virtual void CreateLineEffect(const KvVector3& begin, const KvVector3& end, const float colour[4],
                                  float width, float length) {
        (void)begin, (void)end, (void)colour, (void)width, (void)length;
    }
    // Detaches the effect from the node it follows and gives it back; null is ignored.
    virtual void ReleaseAttachedEffect(EffectInstance* effect, IKvNode* node) { (void)effect, (void)node; }
    // Stops the muzzle flash kept for the node and removes every effect attached to it.
    virtual void RemoveNodeEffects(IKvNode* node) { (void)node; }

    // ---- the effects of a breakable model; until the effects exist a model has none ----
    // The index of the name in the effect-type table, or -1.
    virtual int32_t FindEffectType(const KvString& name) const {
        (void)name;
        return -1;
    }
    // Loads the animation file, found through the data sources, onto the node's tree; false when
    // it cannot.
    virtual bool LoadNodeAnimation(const KvString& fileName, IKvNode* node) {
        (void)fileName, (void)node;
        return false;
    }
    virtual void RegisterModel(IKvNode* node) { (void)node; }
    virtual void UnregisterModel(IKvNode* node) { (void)node; }
    virtual void RefreshModel(IKvNode* node) { (void)node; }
    // The node's effects in a saved game; until the effects exist there are none to keep.
    virtual void WriteNodeEffects(KvBinaryWriter& out, IKvNode* node) { (void)out, (void)node; }
    virtual void ReadNodeEffects(KvBinaryReader& in, IKvNode* node) { (void)in, (void)node; }
    virtual void ActivateModelEffects(IKvNode* node) { (void)node; }
    // Starts the effects at the helper points named after an effect type, with the tag appended
    // when one is given ("[d]" for the destroyed state).
    virtual void StartHelperEffects(IKvNode* node, KvRenderRoom* room, const char* tag) {
        (void)node, (void)room, (void)tag;
    }
    virtual void RemoveModelEffects(IKvNode* node, KvRenderRoom* room) { (void)node, (void)room; }
    virtual void RemoveBulletHoles(IKvNode* node) { (void)node; }

    // ---- a glass pane's shatter; until the effects exist a shatter has ended once it starts ----
    // The shards of the pane `objectId` at its node, sized by `scale` (blasts) or `spread` (hits).
    virtual void StartGlassShatter(IKvNode* node, int32_t objectId, KvRenderRoom* room, float scale,
                                   float spread, const KvVector3& point, const KvVector3& direction) {
        (void)node, (void)objectId, (void)room, (void)scale, (void)spread, (void)point, (void)direction;
    }
    virtual bool IsGlassShatterRunning(int32_t objectId) const {
        (void)objectId;
        return false;
    }
    // A bullet through the shards still falling.
    virtual void HitGlassShards(int32_t objectId, const KvVector3& point, const KvVector3& direction,
                                float spread) {
        (void)objectId, (void)point, (void)direction, (void)spread;
    }

    // ---- the effects attached to a model, in a saved game: a u32 count, then the effects ----
    // Until effects attach to models every block is an empty count.
    virtual void WriteAttachedEffects(IKvNode* node, KvBinaryWriter& out) {
        (void)node;
        out.WriteU32(0);
    }
    // False when the block cannot be taken; the reader then holds the failure.
    virtual bool ReadAttachedEffects(IKvNode* node, KvBinaryReader& in) {
        (void)node;
        const uint32_t count = in.ReadU32();
        if (in.Ok() && count != 0) {
            in.SetFailed();
        }
        return in.Ok();
    }

    // ---- effect instances made on a model node: a flying round's particles and its light ----
    // Null when the catalogue has no effect of the kind, or until the effects exist. A node
    // effect belongs to the node's tree and goes with DestroyModelEffects; a linked effect is
    // the caller's to destroy.
    virtual EffectInstance* CreateNodeEffect(const KvVector3& point, const KvVector3& direction, int32_t kind,
                                             IKvNode* node, KvRenderRoom* room, const float values[9]) {
        (void)point, (void)direction, (void)kind, (void)node, (void)room, (void)values;
        return nullptr;
    }
    virtual EffectInstance* CreateLinkedEffect(const KvVector3& first, const KvVector3& second, int32_t kind,
                                               IKvNode* node, IKvNode* target, KvRenderRoom* room,
                                               const float values[9]) {
        (void)first, (void)second, (void)kind, (void)node, (void)target, (void)room, (void)values;
        return nullptr;
    }
    // An instance's own operations; null and instances the manager did not make are ignored.
    virtual void DestroyEffect(EffectInstance* effect, IKvNode* node) { (void)effect, (void)node; }
    virtual void SetEffectRoom(EffectInstance* effect, KvRenderRoom* room) { (void)effect, (void)room; }
    virtual void StartEffect(EffectInstance* effect, int32_t value) { (void)effect, (void)value; }
    // The two rates an effect emits at; (0, 0) switches it off. An effect the manager did not make
    // gives (0, 0).
    virtual void GetEffectEmission(const EffectInstance* effect, float values[2]) const {
        (void)effect;
        values[0] = values[1] = 0.0f;
    }
    virtual void SetEffectEmission(EffectInstance* effect, float first, float second) {
        (void)effect, (void)first, (void)second;
    }
    // Moves the effect's emitter to the point, in the frame of the node it was made on.
    virtual void SetEffectPoint(EffectInstance* effect, const KvVector3& point) { (void)effect, (void)point; }
    // How long after its delay the effect shows, in seconds.
    virtual void SetEffectDuration(EffectInstance* effect, float seconds) { (void)effect, (void)seconds; }
    // Destroys the node effects of the node's tree.
    virtual void DestroyModelEffects(IKvNode* node) { (void)node; }

    // ---- what a soldier's presentation asks each frame ----
    // The light level at a body, 0 dark to 1 lit; `flag` is the caller's to keep between calls.
    // Until the effects have a light query every body stands in full light.
    virtual float QueryLightLevel(IKvNode* model, IKvNode* item, bool visible, bool firing, int32_t roomId,
                                  const KvVector3& point, int32_t mode, bool forced, uint8_t* flag) {
        (void)model, (void)item, (void)visible, (void)firing, (void)roomId, (void)point, (void)mode,
            (void)forced, (void)flag;
        return 1.0f;
    }
    // One blob shadow for this frame under a soldier's feet.
    virtual void AddBlobShadow(IKvNode* node, const KvVector3& point, const KvVector3& direction,
                               const KvVector3& leftFoot, const KvVector3& rightFoot) {
        (void)node, (void)point, (void)direction, (void)leftFoot, (void)rightFoot;
    }
    // The beam of the light-projection effect on the node; false when the node carries none,
    // as every node does until the effects have projections.
    virtual bool GetLightInfo(IKvNode* node, float& beamRadius, float& range) {
        (void)node, (void)beamRadius, (void)range;
        return false;
    }
    // The scorch of an explosion of the visual kind on the parts of the node's tree near the point;
    // until the decals exist nothing is scorched.
    virtual void ScorchTree(IKvNode* node, const KvVector3& point, int32_t explosionKind) {
        (void)node, (void)point, (void)explosionKind;
    }
    // A short effect of the kind at the point, along the direction (49 a breath in cold air).
    virtual void EmitEffect(int32_t kind, const KvVector3& point, const KvVector3& direction) {
        (void)kind, (void)point, (void)direction;
    }

protected:
    ~IOruEffectsMgr() = default;
};

// Until an effects manager is wired: no effects to set up.
class OruDefaultEffectsMgr : public IOruEffectsMgr {
public:
    static OruDefaultEffectsMgr& Instance();

    void InitMapEffects() override {}
};

// Never null: the default until the composition root wires the effects manager.
extern IOruEffectsMgr* gIOruEffectsMgr;
