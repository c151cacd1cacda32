#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/sphere.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "world/render/world_object.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;
class KvGeometryObject;
class KvLight;
class KvNode;
class KvPortalViewList;
class KvTransformObject;
class KvWorldRoom;
class LightData;

// Whether the line from a point to a light's test point is blocked for the geometry; null until
// the world interface installs it.
using KvLightTestHook = bool (*)(const KvVector3& from, const KvVector3& to,
                                 const KvGeometryObject* geometry);
extern KvLightTestHook gKvLightTestHook;

// A model that game code puts into the world scene: one owned node with a placement of its own,
// the room it is in and the switches the room code and the visibility pass read.
class KvWorldObject : public IKvWorldObject {
public:
    static constexpr int32_t kUnstamped = -16777216;
    // 0: the placement moves camera and lights into the object's frame at draw and light time;
    // 1: the node is used as it stands; 2: the placement is copied into the node.
    enum PlacementMode : int32_t { kPlacedByObject = 0, kNodeAsIs = 1, kCopyToNode = 2 };

    KvWorldObject();
    virtual ~KvWorldObject();
    KvWorldObject(const KvWorldObject&) = delete;
    KvWorldObject& operator=(const KvWorldObject&) = delete;

    void SetPlacementMode(int32_t mode) { mPlacementMode = mode; }
    int32_t GetPlacementMode() const { return mPlacementMode; }
    bool IsPlacedByObject() const { return mPlacementMode == kPlacedByObject; }
    void SetName(const KvString& name) override { mName = name; }
    // The room's map name; empty outside a room.
    KvString GetRoomName() const;
    void SetSeenThroughPortals(uint8_t on) { mSeenThroughPortals = on; }
    void SetAcceptsBorrowedSun(uint8_t on) { mAcceptsBorrowedSun = on; }
    void Hide();
    void Show();
    void SetPosition(const KvVector3& position) { mPosition = position; }
    const KvVector3& GetPosition() const { return mPosition; }
    void SetRotation(const KvQuaternion& rotation) { mRotation = rotation; }
    const KvQuaternion& GetRotation() const { return mRotation; }
    void SetScale(float scale) { mScale = scale; }
    float GetScale() const { return mScale; }
    // The object owns the node from here; an old one goes.
    void SetNode(KvNode* node);
    KvNode* GetNode() const { return mNode; }
    IKvNode* GetNodeInterface() const;
    // The node behind an interface that a KvNode offers; others are refused, logged.
    void SetNodeFromInterface(IKvNode* node);
    // Leaves the old room's list and joins the end of the new one's.
    void SetRoom(KvWorldRoom* room);
    KvWorldRoom* GetRoom() const { return mRoom; }
    // The detached drawable is neither destroyed nor given back.
    void ReplaceDrawable(KvTransformObject* drawable);
    bool IsCollectedThisPass() const;
    void SyncNode();
    bool UsesSphereTest() const;
    virtual bool DrawInView(KvCamera* camera, KvPortalViewList* viewList);
    virtual void OnUpdate(uint32_t arg) { (void)arg; }
    bool Read(KvBinaryReader& in);
    bool Write(KvBinaryWriter& out) const;

    void ApplyMapLight(LightData& light, uint32_t mode);
    void ApplyRendererLight(KvLight& light, uint32_t mode);
    void SwapTextureSuffix(const KvString& suffix);

    // ---- what the simulation asks of the object ----
    int32_t GetKind() const override { return mPlacementMode; }
    void BringUpToDate() override { SyncNode(); }
    KvVector3 GetWorldPosition() const override { return mPosition; }
    KvQuaternion GetWorldOrientation() const override { return mRotation; }
    float GetWorldScale() const override { return mScale; }
    void SetRenderRoom(KvRenderRoom* room) override;
    void SetMode(int32_t mode) override { mPlacementMode = mode; }
    KvString GetName() const override { return mRoom ? GetRoomName() : mName; }
    // The node hangs below the object's own node and moves with it; it stays its giver's, and goes
    // off again with Detach or when the object goes.
    void Attach(IKvNode* node) override;
    void Detach(IKvNode* node) override;

    KvString mName{"Unnamed"};
    KvNode* mNode = nullptr;
    KvWorldRoom* mRoom = nullptr;
    uint8_t mReceivesLight = 1;
    uint8_t mSeenThroughPortals = 0;
    uint8_t mAcceptsBorrowedSun = 0;
    uint8_t mInRoomLighting = 0;
    int32_t mPassStamp = kUnstamped;
    uint8_t mDrawable = 1;
    int32_t mPlacementMode = kCopyToNode;
    KvVector3 mPosition;
    KvQuaternion mRotation;
    float mScale = 1.0f;
    KvSphere mWorldSphere;

private:
    std::vector<KvNode*> mAttached;

    void LightSubtree(KvNode& node, LightData& light, uint32_t mode);
    void LightSubtree(KvNode& node, KvLight& light, uint32_t mode);
};
