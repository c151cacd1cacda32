#pragma once

#include <memory>

#include "world/render/world_interface.h"

class MAPLoader;
class KvWorldPortal;
class KvWorldRoom;

// The door through which the simulation reaches the render side's world: the map loader and its
// callbacks, the world scene's rooms, portals, objects and sky, and the models' collision
// records, mount points and foliage. Handles from outside are looked up among the scene's own
// before they are used.
class KvWorldInterface final : public IKvWorldInterface {
public:
    KvWorldInterface();
    ~KvWorldInterface();
    KvWorldInterface(const KvWorldInterface&) = delete;
    KvWorldInterface& operator=(const KvWorldInterface&) = delete;

    IKvWorldObject* CreateWorldObject() override;
    // An object the scene does not hold is left alone.
    void DestroyWorldObject(IKvWorldObject* object) override;
    // The room's index in the scene; 0xFFFFFFFF for a room the scene does not hold.
    uint32_t GetRoomValue(const KvRenderRoom* room) const override;
    bool PortalRayTest(const KvRenderPortal* portal, const KvRay& ray, KvVector3& point,
                       float& t) const override;
    bool PortalSweepTest(const KvRenderPortal* portal, const KvVector3& start, const KvVector3& end,
                         float radius, float parameter, KvVector3& point, float& t) const override;
    void UnloadRoom(KvRenderRoom* room, uint8_t release) override;
    void DestroyWorldScene() override;
    void InitObjectLighting() override;
    void RelightAllRooms() override;
    // The sky of the model file, its band coloured and sized by the rest; the scene keeps it when
    // it loads.
    void SetSkybox(const KvFileName* name, bool fog, uint32_t red, uint32_t green, uint32_t blue, float first,
                   float second) override;

    void CreateMapLoader() override;
    void DestroyMapLoader() override;
    void SetRoomCallback(KvRoomCallback callback) override;
    void SetPortalCallback(KvPortalCallback callback) override;
    void SetPortalLinkCallback(KvPortalLinkCallback callback) override;
    void SetObjectCallback(KvMapObjectCallback callback) override;
    void SetModelExtensionReader(KvModelExtensionReader reader) override;
    void SetReleaseCallback(KvExtensionReleaseCallback callback) override;
    void SetCloneCallback(KvExtensionCloneCallback callback) override;
    void SetReadCallback(KvExtensionReadCallback callback) override;
    void SetWriteCallback(KvExtensionWriteCallback callback) override;
    void SetUpdateCallback(KvExtensionUpdateCallback callback) override;
    // Without a loader made by CreateMapLoader nothing is read.
    bool LoadMap(const KvFileName& fileName, KvBinaryReader& map, uint32_t& mapHandle,
                 int32_t flags) override;

    const KvCollisionGeometry* GetModelGeometry(const KvRenderModel* model) const override;
    int32_t GetHelperNodeCount(const KvRenderModel* model) const override;
    void GetHelperNode(const KvRenderModel* model, int32_t index, KvVector3& position,
                       KvString& name) const override;
    bool FindHelperNode(const KvRenderModel* model, const KvString& name, KvVector3& position) const override;
    KvForest* GetForestObject(const KvRenderRoom* room) const override;
    uint16_t GetForestKindCount(const KvForest* forest) const override;
    uint16_t GetForestInstanceCount(const KvForest* forest, uint16_t kind) const override;
    KvForestInstance* GetForestInstance(KvForest* forest, uint16_t kind, uint16_t index) const override;
    void GetForestInstanceIndex(const KvForest* forest, const KvForestInstance* instance, uint16_t& kind,
                                uint16_t& index) const override;
    void GetNodeChildren(IKvNode* node, KvArray<IKvNode*>& out) const override;
    void SetNodeMeshLookup(KvNodeMeshLookup lookup) override { mNodeMeshLookup = lookup; }
    // The collision models of the node's geometry, through the lookup; none without one.
    void GetNodeMeshes(IKvNode* node, KvArray<KvCollisionModel*>& out, bool recursive) const override;
    // The flip-book animations under the node take the period; each keeps the frame it shows.
    void SetNodeAnimationPeriod(IKvNode* node, float milliseconds) override;
    void GetMapModelNodes(KvArray<MapModelNode>& out) const override;

    MAPLoader* GetMapLoader() const { return mMapLoader.get(); }
    // The scene's room or portal behind a handle; null for one it does not hold.
    static KvWorldRoom* FindRoom(const KvRenderRoom* room);
    static KvWorldPortal* FindPortal(const KvRenderPortal* portal);

private:
    std::unique_ptr<MAPLoader> mMapLoader;
    KvNodeMeshLookup mNodeMeshLookup = nullptr;
};
