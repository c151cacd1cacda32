/*
 * Answers the simulation's calls by casting its handles to the render side's classes and passing
 * the work to the global scene, the map loader or the geometry. Calls that need gKvWorldScene do
 * nothing, or return null, while there is no scene. The room, portal, link and object callbacks
 * live in the map loader, so CreateMapLoader comes first, then the setters, then LoadMap. The
 * extension callbacks and the model extension reader are set on the classes themselves and need no
 * loader.
 */
#include "scene/world/world_interface.h"

#include <algorithm>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "scene/files/map_loader.h"
#include "scene/objects/node.h"
#include "scene/world/map_geometry_node.h"
#include "scene/world/sky.h"
#include "scene/world/world_object.h"
#include "scene/world/world_portal.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "world/rooms/map_room_geometry.h"
#include "world/scene/map_room_records.h"

namespace {

// The cast is unchecked: a model handle must be a KvGeometryObject. Null stays null.
const KvGeometryObject* GeometryOf(const KvRenderModel* model) {
    return static_cast<const KvGeometryObject*>(model);
}

const KvMapGeometryNode* MapNodeOf(const KvForest* forest) {
    return static_cast<const KvMapGeometryNode*>(forest);
}

// Null for a null forest or a kind past the last group, so the callers below need just one check.
KvMapDrawGroup* GroupOf(const KvForest* forest, uint16_t kind) {
    const KvMapGeometryNode* node = MapNodeOf(forest);
    return node && kind < node->mGroups.size() ? node->mGroups[kind].get() : nullptr;
}

} // namespace

// Constructor and destructor stand here because the header only declares MAPLoader, and unique_ptr
// needs the whole type to delete it.
KvWorldInterface::KvWorldInterface() = default;

KvWorldInterface::~KvWorldInterface() = default;

KvWorldRoom* KvWorldInterface::FindRoom(const KvRenderRoom* room) {
    if (!gKvWorldScene || !room) {
        return nullptr;
    }
    // The handle is only compared, not read through, so one the scene does not hold gives null
    // whatever it points at.
    for (KvWorldRoom* held : gKvWorldScene->mRooms) {
        if (static_cast<const KvRenderRoom*>(held) == room) {
            return held;
        }
    }
    return nullptr;
}

KvWorldPortal* KvWorldInterface::FindPortal(const KvRenderPortal* portal) {
    if (!gKvWorldScene || !portal) {
        return nullptr;
    }
    for (KvWorldPortal* held : gKvWorldScene->mPortals) {
        if (static_cast<const KvRenderPortal*>(held) == portal) {
            return held;
        }
    }
    return nullptr;
}

IKvWorldObject* KvWorldInterface::CreateWorldObject() {
    return gKvWorldScene ? gKvWorldScene->CreateObject() : nullptr;
}

void KvWorldInterface::DestroyWorldObject(IKvWorldObject* object) {
    if (!gKvWorldScene || !object) {
        return;
    }
    for (KvWorldObject* held : gKvWorldScene->mObjects) {
        if (static_cast<IKvWorldObject*>(held) == object) {
            // Return at once: destroying takes the object out of the list this loop walks.
            gKvWorldScene->DestroyObject(held);
            return;
        }
    }
}

uint32_t KvWorldInterface::GetRoomValue(const KvRenderRoom* room) const {
    // Handles come from this side's own callbacks.
    return room ? static_cast<uint32_t>(static_cast<const KvWorldRoom*>(room)->mIndex) : 0xFFFFFFFFu;
}

bool KvWorldInterface::PortalRayTest(const KvRenderPortal* portal, const KvRay& ray, KvVector3& point,
                                     float& t) const {
    return portal && static_cast<const KvWorldPortal*>(portal)->IntersectRay(ray, point, t);
}

bool KvWorldInterface::PortalSweepTest(const KvRenderPortal* portal, const KvVector3& start,
                                       const KvVector3& end, float radius, float parameter, KvVector3& point,
                                       float& t) const {
    (void)parameter;
    if (!portal) {
        return false;
    }
    // Along the whole path, so t counts in fractions of it.
    const KvVector3 path = end - start;
    // From x = -2 to x = 2 a portal at x = 0 gives t = 0.5. From x = -2 to x = -1 it would lie at
    // t = 2, past the end, and is refused; point and t may already be written by then, so read
    // them only on true.
    return static_cast<const KvWorldPortal*>(portal)->SweepSphere(start, radius, path, point, t) && t <= 1.0f;
}

void KvWorldInterface::UnloadRoom(KvRenderRoom* room, uint8_t release) {
    if (room) {
        static_cast<KvWorldRoom*>(room)->ReleaseGeometry(release != 0);
    }
}

void KvWorldInterface::DestroyWorldScene() {
    delete gKvWorldScene;
}

// An object takes its room's lights unless one of its drawables has mModelFlags[0] set: a single
// such model keeps the whole object out. An object without a node has no drawables and is marked
// 1.
void KvWorldInterface::InitObjectLighting() {
    if (!gKvWorldScene) {
        return;
    }
    std::vector<KvGeometryObject*> drawables;
    for (KvWorldObject* object : gKvWorldScene->mObjects) {
        if (!object) {
            continue;
        }
        // One vector serves all objects; without the clear, an object with no node would be judged
        // by the models of the one before it.
        drawables.clear();
        if (object->GetNode()) {
            object->GetNode()->CollectDrawables(drawables, 1);
        }
        const bool prelit = std::any_of(drawables.begin(), drawables.end(),
                                        [](const KvGeometryObject* d) { return d && d->mModelFlags[0]; });
        object->mInRoomLighting = prelit ? 0 : 1;
    }
}

void KvWorldInterface::RelightAllRooms() {
    if (gKvWorldScene) {
        gKvWorldScene->UpdateAllLighting(KvColor(0.0f, 0.0f, 0.0f, 1.0f), 1);
    }
}

void KvWorldInterface::SetSkybox(const KvFileName* name, bool fog, uint32_t red, uint32_t green,
                                 uint32_t blue, float first, float second) {
    if (!gKvWorldScene || !name) {
        return;
    }
    // The new sky is loaded before the old one is touched: when Load fails, the unique_ptr frees
    // it and the scene keeps the sky it had.
    auto sky = std::make_unique<KvSky>();
    if (!sky->Load(*name, fog ? 1 : 0, static_cast<int32_t>(red), static_cast<int32_t>(green),
                   static_cast<int32_t>(blue), first, second)) {
        return;
    }
    delete gKvWorldScene->mSky;
    gKvWorldScene->mSky = sky.release();
}

// A second call replaces the loader, and the callbacks set on the first go with it.
void KvWorldInterface::CreateMapLoader() {
    mMapLoader = std::make_unique<MAPLoader>();
}

void KvWorldInterface::DestroyMapLoader() {
    mMapLoader.reset();
}

// Without a loader the callback is dropped, not kept for a later one; the three setters after this
// do the same.
void KvWorldInterface::SetRoomCallback(KvRoomCallback callback) {
    if (mMapLoader) {
        mMapLoader->mRoomCallback = callback;
    }
}

void KvWorldInterface::SetPortalCallback(KvPortalCallback callback) {
    if (mMapLoader) {
        mMapLoader->mPortalCallback = callback;
    }
}

void KvWorldInterface::SetPortalLinkCallback(KvPortalLinkCallback callback) {
    if (mMapLoader) {
        mMapLoader->mPortalLinkCallback = callback;
    }
}

void KvWorldInterface::SetObjectCallback(KvMapObjectCallback callback) {
    if (mMapLoader) {
        mMapLoader->mObjectCallback = callback;
    }
}

void KvWorldInterface::SetModelExtensionReader(KvModelExtensionReader reader) {
    ROBLoader::SetExtensionReader(reader);
}

namespace {

// The geometry keeps its extension callbacks as one record; each setter changes one of them.
template <typename Callback>
void SetExtensionCallback(Callback KvGeometryExtension::*field, Callback callback) {
    // SetExtension takes the whole record, so the present one is copied and changed; passing a
    // fresh record would clear the other callbacks.
    KvGeometryExtension extension = KvGeometryObject::GetExtension();
    extension.*field = callback;
    KvGeometryObject::SetExtension(extension);
}

} // namespace

void KvWorldInterface::SetReleaseCallback(KvExtensionReleaseCallback callback) {
    SetExtensionCallback(&KvGeometryExtension::mRelease, callback);
}

void KvWorldInterface::SetCloneCallback(KvExtensionCloneCallback callback) {
    SetExtensionCallback(&KvGeometryExtension::mClone, callback);
}

void KvWorldInterface::SetReadCallback(KvExtensionReadCallback callback) {
    SetExtensionCallback(&KvGeometryExtension::mRead, callback);
}

void KvWorldInterface::SetWriteCallback(KvExtensionWriteCallback callback) {
    SetExtensionCallback(&KvGeometryExtension::mWrite, callback);
}

void KvWorldInterface::SetUpdateCallback(KvExtensionUpdateCallback callback) {
    SetExtensionCallback(&KvGeometryExtension::mUpdate, callback);
}

bool KvWorldInterface::LoadMap(const KvFileName& fileName, KvBinaryReader& map, uint32_t& mapHandle,
                               int32_t flags) {
    if (!mMapLoader) {
        KvLog("KvWorldInterface::LoadMap: no map loader was made for ", fileName);
        return false;
    }
    return mMapLoader->LoadMap(fileName, map, mapHandle, static_cast<uint32_t>(flags));
}

// The geometry holds just a handle; the record itself lives in KvMapRoomRecords, so the pointer
// returned is good until that record is released.
const KvCollisionGeometry* KvWorldInterface::GetModelGeometry(const KvRenderModel* model) const {
    return model ? KvMapRoomRecords::Find(GeometryOf(model)->mExtensionHandle) : nullptr;
}

int32_t KvWorldInterface::GetHelperNodeCount(const KvRenderModel* model) const {
    return model ? static_cast<int32_t>(GeometryOf(model)->mMountPoints.size()) : 0;
}

void KvWorldInterface::GetHelperNode(const KvRenderModel* model, int32_t index, KvVector3& position,
                                     KvString& name) const {
    // Valid indexes run from 0 to GetHelperNodeCount - 1; for others position and name keep their
    // old values. The sign is tested before the cast, which would turn -1 into a huge size_t.
    if (!model || index < 0 || static_cast<size_t>(index) >= GeometryOf(model)->mMountPoints.size()) {
        return;
    }
    const KvMountPoint& point = GeometryOf(model)->mMountPoints[static_cast<size_t>(index)];
    position = point.mPosition;
    name = point.mName;
}

bool KvWorldInterface::FindHelperNode(const KvRenderModel* model, const KvString& name,
                                      KvVector3& position) const {
    uint32_t index = 0;
    if (!model || !GeometryOf(model)->FindMountPoint(name, index)) {
        return false;
    }
    position = GeometryOf(model)->mMountPoints[index].mPosition;
    return true;
}

KvForest* KvWorldInterface::GetForestObject(const KvRenderRoom* room) const {
    if (!room) {
        return nullptr;
    }
    // The first object whose node is a map geometry node wins. IsMapGeometryNode is what makes the
    // static_cast below valid, and the const_cast lets a caller holding a const room get a forest
    // it can change.
    for (KvWorldObject* object : const_cast<KvWorldRoom*>(static_cast<const KvWorldRoom*>(room))->mObjects) {
        if (object && object->GetNode() && object->GetNode()->IsMapGeometryNode()) {
            return static_cast<KvMapGeometryNode*>(object->GetNode());
        }
    }
    return nullptr;
}

uint16_t KvWorldInterface::GetForestKindCount(const KvForest* forest) const {
    return forest ? static_cast<uint16_t>(MapNodeOf(forest)->mGroups.size()) : 0;
}

uint16_t KvWorldInterface::GetForestInstanceCount(const KvForest* forest, uint16_t kind) const {
    const KvMapDrawGroup* group = GroupOf(forest, kind);
    return group ? static_cast<uint16_t>(group->mInstances.size()) : 0;
}

KvForestInstance* KvWorldInterface::GetForestInstance(KvForest* forest, uint16_t kind, uint16_t index) const {
    KvMapDrawGroup* group = GroupOf(forest, kind);
    if (!group || index >= group->mInstances.size()) {
        return nullptr;
    }
    // Points at the record inside the instance, so a caller's changes reach the instance and the
    // pointer lasts no longer than it.
    return &group->mInstances[index]->GetRecord();
}

void KvWorldInterface::GetForestInstanceIndex(const KvForest* forest, const KvForestInstance* instance,
                                              uint16_t& kind, uint16_t& index) const {
    // Without a match both stay 0, the same pair the first instance of the first kind has.
    kind = 0;
    index = 0;
    if (!forest) {
        return;
    }
    const KvMapGeometryNode* node = MapNodeOf(forest);
    for (size_t g = 0; g < node->mGroups.size(); ++g) {
        const auto& instances = node->mGroups[g]->mInstances;
        for (size_t i = 0; i < instances.size(); ++i) {
            // Matches by address, so pass the pointer GetForestInstance gave, not a copy of the
            // record.
            if (&instances[i]->mRecord == instance) {
                kind = static_cast<uint16_t>(g);
                index = static_cast<uint16_t>(i);
                return;
            }
        }
    }
}

void KvWorldInterface::SetNodeAnimationPeriod(IKvNode* node, float milliseconds) {
    if (auto* owner = dynamic_cast<KvNode*>(node)) {
        owner->ForEachSubMesh([milliseconds](KvSubMesh& mesh) {
            if (KvSceneAnimInstance* anim = mesh.mTextureAnim.Get()) {
                anim->SetFramePeriod(milliseconds);
            }
        });
    }
}

void KvWorldInterface::GetNodeChildren(IKvNode* node, KvArray<IKvNode*>& out) const {
    auto* owner = dynamic_cast<KvNode*>(node);
    if (!owner) {
        return;
    }
    // Children that are not themselves nodes are left out. Results are added to out, which is not
    // cleared.
    for (uint32_t i = 0; i < owner->GetChildCount(); ++i) {
        if (auto* child = dynamic_cast<KvNode*>(owner->GetChild(i))) {
            out.Add(child);
        }
    }
}

void KvWorldInterface::GetNodeMeshes(IKvNode* node, KvArray<KvCollisionModel*>& out, bool recursive) const {
    auto* owner = dynamic_cast<KvNode*>(node);
    if (!owner || !mNodeMeshLookup) {
        return;
    }
    // Models are added in child order, and a node's whole subtree comes before its next sibling. A
    // geometry without a record, or whose record the lookup has no model for, adds nothing. out is
    // not cleared, so the recursion can share it.
    for (uint32_t i = 0; i < owner->GetChildCount(); ++i) {
        KvTransformObject* child = owner->GetChild(i);
        if (auto* geometry = dynamic_cast<KvGeometryObject*>(child)) {
            KvMapRoomGeometry* record = KvMapRoomRecords::Find(geometry->mExtensionHandle);
            KvCollisionModel* model = record ? mNodeMeshLookup(*record) : nullptr;
            if (model) {
                out.Add(model);
            }
        } else if (recursive) {
            if (auto* below = dynamic_cast<KvNode*>(child)) {
                GetNodeMeshes(below, out, true);
            }
        }
    }
}

void KvWorldInterface::GetMapModelNodes(KvArray<MapModelNode>& out) const {
    if (!gKvWorldScene) {
        return;
    }
    for (KvWorldObject* object : gKvWorldScene->mObjects) {
        if (object->GetNode()) {
            MapModelNode entry;
            entry.mRoomObject = object;
            entry.mNode = object->GetNode();
            out.Add(entry);
        }
    }
}
