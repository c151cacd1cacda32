#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/maths/bounding_box.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/ray.h"
#include "foundation/strings/string.h"
#include "world/render/world_object.h"

class KvSimRoom;
class KvSimLevel;
class KvSimPortal;
class KvCollisionFace;

// Collision shapes of the 2D ("collision2d=") and 3D ("collision3d=") tests.
inline constexpr int32_t kCollisionBox = 0;
inline constexpr int32_t kCollisionCylinder = 1;
inline constexpr int32_t kCollisionPolygon = 2;
inline constexpr int32_t kCollisionSphere = 3;
inline constexpr int32_t kCollisionNone = 4;

// The first base of every simulated object: its name, the room and level it stands in, a lazily
// refreshed world transform, the controllers attached to it, the portals it sits in and its
// collision shapes.
class KvSimController {
public:
    // A box in the frame of one scene node.
    struct Part {
        IKvNode* mNode = nullptr;
        KvBoundingBox mBox;
    };

    explicit KvSimController(const KvString& name);
    virtual ~KvSimController();
    KvSimController(const KvSimController&) = delete;
    KvSimController& operator=(const KvSimController&) = delete;

    // Hit codes: object classes pack a byte and the struck mesh's material id; the base keeps
    // the code as it is.
    virtual void PackHitCodeByte(uint8_t, uint32_t&) {}
    virtual void PackHitCodeMaterial(const KvCollisionFace*, uint32_t&) {}
    virtual uint8_t GetHitCodeByte(uint32_t) const { return 0; }
    virtual int32_t GetHitCodeMaterial(uint32_t) const { return -1; }

    // Keeps the old and new rooms' controller lists and the world object's room in step.
    virtual void SetRoom(KvSimRoom* room);
    virtual void RelinkToVoxels();
    // Shape tests of rays and moving spheres. The base's shapes answer nothing until the
    // collision tests are built; the outputs the callers rely on are cleared first.
    virtual bool TestRay(const KvRay& ray, const KvVector3& testPoint, uint32_t typeMask,
                         uint32_t surfaceMask, KvVector3& point, KvVector3& worldPoint, KvVector3& normal,
                         KvVector3& worldNormal, float& distance, uint8_t& polygon,
                         const KvCollisionFace*& face, uint32_t& hitCode);
    virtual bool TestSweep(float radius, const KvVector3& start, const KvVector3& end, bool moving,
                           uint32_t typeMask, uint32_t surfaceMask, KvVector3& contact, KvVector3& normal,
                           float& distance);
    virtual bool TestRayInPartition(const KvRay& ray, uint32_t surfaceMask, float& distance, KvVector3& point,
                                    KvVector3& normal, const KvCollisionFace*& face);

    void AddPortal(KvSimPortal* portal) { mPortals.Add(portal); }
    // Leaves every portal this controller sits in.
    void DetachFromPortals();
    void UnlinkFromVoxels();

    void UpdateWorldTransform();
    // The node moved: the next reader refreshes the transform.
    void MarkTransformDirty();
    // The world object moved as well.
    void MarkTransformDirtyAll();
    const KvVector3& GetWorldPosition();
    const KvQuaternion& GetWorldOrientation();
    float GetWorldScale();

    // Finds the room and level under the world position, trying the hint room first and then the
    // whole scene; without one the controller keeps its room and says so in the log. Children
    // follow.
    void LocateRoom(KvSimRoom* hint);

    KvString mName;
    uint8_t mPersistent = 0;
    IKvWorldObject* mWorldObject = nullptr;
    IKvNode* mSceneNode = nullptr;
    KvSimRoom* mRoom = nullptr;
    KvVector3 mWorldPosition;
    KvQuaternion mWorldOrientation;
    float mWorldScale = 1.0f;
    uint8_t mTransformDirty = 1;
    uint8_t mNodeDirty = 1;
    uint32_t mKeepWorldObject = 0;
    KvArray<KvSimController*> mChildren;
    KvArray<KvSimPortal*> mPortals;
    KvSimLevel* mLevel = nullptr;
    int32_t mCollision2DKind = kCollisionCylinder;
    int32_t mCollision3DKind = kCollisionCylinder;
    KvVector3 mCollisionOffset;
    float mCylinder2DRadius = 0.0f;
    float mCylinder2DHeight = 0.0f;
    float mCylinder3DRadius = 0.0f;
    float mCylinder3DHeight = 0.0f;
    uint8_t mRayUsesBox = 0;
    KvBoundingBox mBox;
    KvArray<Part> mParts;
    uint32_t mCollisionTypeBits = 0;
    uint32_t mQueryStamp = 0;

private:
    void RefreshIfDirty() {
        if (mTransformDirty || mNodeDirty) {
            UpdateWorldTransform();
        }
    }
};
