#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/maths/matrix43.h"
#include "foundation/maths/plane.h"
#include "foundation/maths/ray.h"
#include "world/render/world_object.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvCollisionGeometry;
class KvCollisionModel;
class KvFileName;
class KvGeometryObject;
class KvMapRoomGeometry;
class KvSimRoom;
class KvString;
// The handle of a room's foliage; the simulation only passes it back. The render side's map
// geometry node derives from it.
class KvForest {};

// One tree or bush of a room's foliage.
struct KvForestInstance {
    KvVector3 mPosition;
    KvMatrix33 mRotation;
    float mScale = 1.0f;
    KvMatrix43 mMatrix;
    KvRenderModel* mModel = nullptr;
    // Written by the voxel tests.
    uint32_t mQueryStamp = 0;
};

// What the render side's map loader calls as it meets rooms, portals and the links of portals
// to rooms. Room indices count the rooms in the order they were reported.
using KvRoomCallback = KvSimRoom* (*)(KvMapRoomGeometry* record, KvRenderRoom* renderRoom);
using KvPortalCallback = void (*)(const KvString& name, KvRenderPortal* renderPortal);
using KvPortalLinkCallback = void (*)(const KvString& name, int32_t firstRoom, int32_t secondRoom,
                                      const KvVector3* outline, int32_t outlineCount);
// Called with every object the map places, once it is in its room.
using KvMapObjectCallback = void (*)(IKvWorldObject* object);
// Reads the extension bytes of a model the render side loads (the stream holds exactly them)
// and gives the handle the geometry keeps; 0 for none.
using KvModelExtensionReader = uint32_t (*)(KvBinaryReader& in, const KvString& name, uint32_t version,
                                            KvGeometryObject* geometry);
// What the render side's geometry does with its extension handle as it goes, is copied, read,
// written or updated.
using KvExtensionReleaseCallback = void (*)(uint32_t handle);
using KvExtensionCloneCallback = uint32_t (*)(uint32_t handle, KvGeometryObject* copy);
using KvExtensionReadCallback = void (*)(uint32_t handle, KvBinaryReader& in);
using KvExtensionWriteCallback = void (*)(uint32_t handle, KvBinaryWriter& out);
using KvExtensionUpdateCallback = void (*)(uint32_t handle);
// The polygon collision model of a model's collision record, which the simulation makes from the
// record (and keeps with it) the first time an object asks; null when it cannot.
using KvNodeMeshLookup = KvCollisionModel* (*)(KvMapRoomGeometry& record);
// Whether the line between two points is blocked, for the render side; `object` is the model
// the question is asked for and does not block itself.
using KvLineTest = bool (*)(const KvVector3& from, const KvVector3& to, const KvRenderModel* object);

// What the simulation world asks of the render side's world. The world scene fills
// gKvWorldInterface when it exists; until then GetWorldInterface() answers as a world with no
// rooms, portals or objects.
class IKvWorldInterface {
public:
    // Every question has the answer of a world with no rooms, portals or objects, so a world
    // (or a test's) overrides only what it has.
    // A new object of the world scene that shows a controller, given back with
    // DestroyWorldObject; null without a world scene.
    virtual IKvWorldObject* CreateWorldObject() { return nullptr; }
    virtual void DestroyWorldObject(IKvWorldObject* object) { (void)object; }
    // The value the shot messages carry for a room.
    virtual uint32_t GetRoomValue(const KvRenderRoom* room) const {
        (void)room;
        return 0;
    }
    // True when the ray meets the portal's plane at t >= 0 inside its opening.
    virtual bool PortalRayTest(const KvRenderPortal* portal, const KvRay& ray, KvVector3& point,
                               float& t) const {
        (void)portal;
        (void)ray;
        (void)point;
        (void)t;
        return false;
    }
    // True when a sphere of the radius moving from start to end passes through the portal's
    // opening; t is the fraction of the path at the crossing. `parameter` is the caller's sweep
    // parameter, passed on.
    virtual bool PortalSweepTest(const KvRenderPortal* portal, const KvVector3& start, const KvVector3& end,
                                 float radius, float parameter, KvVector3& point, float& t) const {
        (void)portal;
        (void)start;
        (void)end;
        (void)radius;
        (void)parameter;
        (void)point;
        (void)t;
        return false;
    }
    // With `release` the room's renderer resource goes too.
    virtual void UnloadRoom(KvRenderRoom* room, uint8_t release) {
        (void)room;
        (void)release;
    }
    // The room's light switch: on for a new room, so every room is lit until the world scene
    // keeps its switches.
    virtual bool IsRoomLit(const KvRenderRoom* room) const {
        (void)room;
        return true;
    }
    // The world scene's far distance, in metres. Empty until the world scene is built.
    virtual void SetFarDistance(float distance) { (void)distance; }
    // The world scene of the map goes with the simulation's scene.
    virtual void DestroyWorldScene() {}
    // Marks which of the scene's objects take their room's lights when it relights: those with no
    // model that carries its own lighting.
    virtual void InitObjectLighting() {}
    // Every room bakes its lights into its geometry and its objects again.
    virtual void RelightAllRooms() {}
    virtual void SetSkybox(const KvFileName* name, bool fog, uint32_t red, uint32_t green, uint32_t blue,
                           float first, float second) {
        (void)name, (void)fog, (void)red, (void)green, (void)blue, (void)first, (void)second;
    }

    // The render models' geometry, by model handle, as collision models borrow it. The render
    // world keeps it; without a world no model has any, and every query answers false or 0.
    virtual uint32_t GetModelMeshSurface(uint32_t model, int32_t mesh) const {
        (void)model;
        (void)mesh;
        return 0;
    }
    virtual int32_t GetModelTriangleCount(uint32_t model, int32_t mesh) const {
        (void)model;
        (void)mesh;
        return 0;
    }
    virtual bool GetModelTriangle(uint32_t model, int32_t mesh, int32_t triangle, uint16_t corners[3]) const {
        (void)model;
        (void)mesh;
        (void)triangle;
        (void)corners;
        return false;
    }
    virtual bool GetModelPlane(uint32_t model, int32_t mesh, int32_t plane, KvPlane& out) const {
        (void)model;
        (void)mesh;
        (void)plane;
        (void)out;
        return false;
    }
    virtual bool GetModelVertex(uint32_t model, int32_t index, KvVector3& out) const {
        (void)model;
        (void)index;
        (void)out;
        return false;
    }
    // False when the model is unknown: nothing can be rejected by its sphere.
    virtual bool GetModelBoundingSphere(uint32_t model, KvVector3& centre, float& radius) const {
        (void)model;
        (void)centre;
        (void)radius;
        return false;
    }
    virtual bool GetModelMeshBoundingSphere(uint32_t model, int32_t mesh, KvVector3& centre,
                                            float& radius) const {
        (void)model;
        (void)mesh;
        (void)centre;
        (void)radius;
        return false;
    }

    // Map loading. Without a render side no map loads and every model, room and foliage
    // question answers "none".
    virtual void CreateMapLoader() {}
    virtual void DestroyMapLoader() {}
    virtual void SetRoomCallback(KvRoomCallback callback) { (void)callback; }
    virtual void SetPortalCallback(KvPortalCallback callback) { (void)callback; }
    virtual void SetPortalLinkCallback(KvPortalLinkCallback callback) { (void)callback; }
    virtual void SetObjectCallback(KvMapObjectCallback callback) { (void)callback; }
    virtual void SetModelExtensionReader(KvModelExtensionReader reader) { (void)reader; }
    virtual void SetReleaseCallback(KvExtensionReleaseCallback callback) { (void)callback; }
    virtual void SetCloneCallback(KvExtensionCloneCallback callback) { (void)callback; }
    virtual void SetReadCallback(KvExtensionReadCallback callback) { (void)callback; }
    virtual void SetWriteCallback(KvExtensionWriteCallback callback) { (void)callback; }
    virtual void SetUpdateCallback(KvExtensionUpdateCallback callback) { (void)callback; }
    // How GetNodeMeshes turns the collision records of a node's geometry into collision models.
    virtual void SetNodeMeshLookup(KvNodeMeshLookup lookup) { (void)lookup; }
    // Reads the render side's part of the map through `map`, calling the callbacks, and leaves
    // `map` where the simulation's chunks may be searched from. True when the map loaded.
    virtual bool LoadMap(const KvFileName& fileName, KvBinaryReader& map, uint32_t& mapHandle,
                         int32_t flags) {
        (void)fileName;
        (void)map;
        (void)mapHandle;
        (void)flags;
        return false;
    }
    virtual void SetLineTest(KvLineTest test) { (void)test; }
    // The simulation's scene has unloaded.
    virtual void ResetDynamicState() {}
    // The model's collision meshes; null for none.
    virtual const KvCollisionGeometry* GetModelGeometry(const KvRenderModel* model) const {
        (void)model;
        return nullptr;
    }
    // Named helper nodes of a room model. The index is not checked: callers stay below the count.
    virtual int32_t GetHelperNodeCount(const KvRenderModel* model) const {
        (void)model;
        return 0;
    }
    virtual void GetHelperNode(const KvRenderModel* model, int32_t index, KvVector3& position,
                               KvString& name) const {
        (void)model;
        (void)index;
        (void)position;
        (void)name;
    }
    virtual bool FindHelperNode(const KvRenderModel* model, const KvString& name, KvVector3& position) const {
        (void)model;
        (void)name;
        (void)position;
        return false;
    }
    // The room's foliage, or null.
    virtual KvForest* GetForestObject(const KvRenderRoom* room) const {
        (void)room;
        return nullptr;
    }
    virtual uint16_t GetForestKindCount(const KvForest* forest) const {
        (void)forest;
        return 0;
    }
    virtual uint16_t GetForestInstanceCount(const KvForest* forest, uint16_t kind) const {
        (void)forest;
        (void)kind;
        return 0;
    }
    // Null when the forest has no such instance.
    virtual KvForestInstance* GetForestInstance(KvForest* forest, uint16_t kind, uint16_t index) const {
        (void)forest;
        (void)kind;
        (void)index;
        return nullptr;
    }
    // The look the model takes among its variations, 0 to 99.
    virtual void SetModelVariation(KvRenderModel* model, int32_t variation) {
        (void)model;
        (void)variation;
    }
    // The collision meshes of a model node, appended: its own, or with `recursive` every one
    // below it as well.
    virtual void GetNodeMeshes(IKvNode* node, KvArray<KvCollisionModel*>& out, bool recursive) const {
        (void)node, (void)out, (void)recursive;
    }
    // The milliseconds one round of the node's material animation (a scrolling texture) takes;
    // 1e9 holds it still.
    virtual void SetNodeAnimationPeriod(IKvNode* node, float milliseconds) { (void)node, (void)milliseconds; }
    // The child nodes of a model node, appended.
    virtual void GetNodeChildren(IKvNode* node, KvArray<IKvNode*>& out) const { (void)node, (void)out; }
    // The top model nodes of the map's rooms, each with the world object of its room, appended.
    struct MapModelNode {
        IKvWorldObject* mRoomObject = nullptr;
        IKvNode* mNode = nullptr;
    };
    virtual void GetMapModelNodes(KvArray<MapModelNode>& out) const { (void)out; }
    virtual void GetForestInstanceIndex(const KvForest* forest, const KvForestInstance* instance,
                                        uint16_t& kind, uint16_t& index) const {
        (void)forest;
        (void)instance;
        kind = 0;
        index = 0;
    }

protected:
    ~IKvWorldInterface() = default;
};

extern IKvWorldInterface* gKvWorldInterface;

IKvWorldInterface& GetWorldInterface();
