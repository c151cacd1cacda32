#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/maths/quaternion.h"
#include "world/render/world_interface.h"
#include "world/rooms/map_room_geometry.h"

// A render world made by hand: the rooms, portals and portal links that its map load reports
// through the registered callbacks, the helper nodes of the room models, the rooms' foliage and
// the geometry of models. Installed as the world interface for its lifetime; it records the
// calls the simulation makes of it.
class TsFakeWorldInterface final : public IKvWorldInterface {
public:
    struct HelperNode {
        HelperNode() = default;
        HelperNode(std::string name, const KvVector3& position, const KvQuaternion& rotation = {})
            : mName(std::move(name)), mPosition(position), mRotation(rotation) {}
        std::string mName;
        KvVector3 mPosition;
        KvQuaternion mRotation;
    };
    struct Model {
        std::unique_ptr<KvCollisionGeometry> mGeometry;
        std::vector<HelperNode> mNodes;
    };
    struct Forest {
        std::vector<std::vector<KvForestInstance>> mKinds;
    };
    struct Room {
        std::unique_ptr<KvMapRoomGeometry> mGeometry;
        Model mModel;
        Forest mForest;
        bool mHasForest = false;
        // What the room callback answered for it.
        KvSimRoom* mSimRoom = nullptr;
    };
    struct PortalLink {
        std::string mName;
        int32_t mFirst = 0;
        int32_t mSecond = 0;
        std::vector<KvVector3> mOutline;
    };

    // An object made by CreateWorldObject: it records what it was told. It stays until the
    // world interface goes, so a test may look at it after the controller gave it back.
    class WorldObject final : public IKvWorldObject {
    public:
        int32_t GetKind() const override { return 1; }
        void BringUpToDate() override {}
        KvVector3 GetWorldPosition() const override { return {}; }
        KvQuaternion GetWorldOrientation() const override { return {}; }
        float GetWorldScale() const override { return 1.0f; }
        void SetRenderRoom(KvRenderRoom* room) override { mRenderRoom = room; }
        void SetMode(int32_t mode) override { mMode = mode; }
        void SetName(const KvString& name) override { mName = name.Chars() ? name.Chars() : ""; }
        KvString GetName() const override { return KvString(mName.c_str()); }
        void Attach(IKvNode* node) override { mAttached.push_back(node); }
        void Detach(IKvNode* node) override { mDetached.push_back(node); }

        KvRenderRoom* mRenderRoom = nullptr;
        int32_t mMode = -1;
        std::string mName;
        std::vector<IKvNode*> mAttached;
        std::vector<IKvNode*> mDetached;
        bool mDestroyed = false;
    };

    TsFakeWorldInterface();
    ~TsFakeWorldInterface();
    TsFakeWorldInterface(const TsFakeWorldInterface&) = delete;
    TsFakeWorldInterface& operator=(const TsFakeWorldInterface&) = delete;

    // The description; indices are those of the rooms and models in the order added.
    int32_t AddRoom(std::unique_ptr<KvMapRoomGeometry> geometry);
    void AddHelperNode(int32_t room, const std::string& name, const KvVector3& position);
    int32_t AddModel(std::unique_ptr<KvCollisionGeometry> geometry);
    void AddForestInstance(int32_t room, uint16_t kind, int32_t model, const KvVector3& position,
                           float scale);
    // Reported in this order after every room.
    void AddPortal(const std::string& name);
    void AddPortalLink(const std::string& name, int32_t first, int32_t second,
                       std::vector<KvVector3> outline);

    // A top model node of the map, shown by the world object of the room of that name.
    void AddMapModelNode(const std::string& roomName, IKvNode* node);
    void GetMapModelNodes(KvArray<MapModelNode>& out) const override;
    // The collision meshes of a model node, for objects tested by their faces; the test owns them.
    void AddNodeMesh(IKvNode* node, KvCollisionModel* mesh) { mNodeMeshes.push_back({node, mesh}); }
    void GetNodeMeshes(IKvNode* node, KvArray<KvCollisionModel*>& out, bool recursive) const override;

    Room& GetRoom(int32_t index) { return *mRooms[static_cast<size_t>(index)]; }
    KvRenderRoom* RenderRoom(int32_t index) const;
    KvRenderPortal* RenderPortal(int32_t index) const;

    // Behaviour of LoadMap: its answer, the handle it gives, and how many bytes of the map it
    // reads as the render side's part before it returns.
    bool mLoadResult = true;
    uint32_t mMapHandle = 0x1234;
    size_t mRenderPartSize = 0;

    // Calls made of it, in order: "CreateMapLoader", "SetPortalCallback", "LoadMap <file>", ...
    std::vector<std::string> mCalls;

    // Made and given back world objects, in the order made; with mNoWorldObjects none is made.
    IKvWorldObject* CreateWorldObject() override;
    void DestroyWorldObject(IKvWorldObject* object) override;
    std::vector<std::unique_ptr<WorldObject>> mWorldObjects;
    bool mNoWorldObjects = false;
    // The object made for the controller's object pointer, or null.
    WorldObject* FindWorldObject(const IKvWorldObject* object) const;

    void CreateMapLoader() override { mCalls.push_back("CreateMapLoader"); }
    void DestroyMapLoader() override { mCalls.push_back("DestroyMapLoader"); }
    void SetRoomCallback(KvRoomCallback callback) override;
    void SetPortalCallback(KvPortalCallback callback) override;
    void SetPortalLinkCallback(KvPortalLinkCallback callback) override;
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

private:
    std::vector<std::unique_ptr<WorldObject>> mMapRoomObjects;
    std::vector<MapModelNode> mMapModelNodes;
    std::vector<std::pair<IKvNode*, KvCollisionModel*>> mNodeMeshes;

    const Model* FindModel(const KvRenderModel* model) const;

    IKvWorldInterface* mPrevious;
    std::vector<std::unique_ptr<Room>> mRooms;
    std::vector<std::unique_ptr<Model>> mModels;
    std::vector<std::string> mPortals;
    std::vector<PortalLink> mLinks;
    KvRoomCallback mRoomCallback = nullptr;
    KvPortalCallback mPortalCallback = nullptr;
    KvPortalLinkCallback mPortalLinkCallback = nullptr;
};
