#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/array.h"
#include "foundation/maths/bounding_box.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/ray.h"
#include "foundation/strings/string.h"
#include "simulation/controllers/collision_model.h"
#include "world/render/world_object.h"
#include "world/rooms/voxel_occupant.h"

class KvSimRoom;
class KvSimLevel;
class KvSimPortal;
class KvCollisionFace;
class KvPartitionGroup;

// Query type-mask bits the shape tests read.
inline constexpr uint32_t kQueryRayUsesBox = 0x40;
inline constexpr uint32_t kQueryBothSides = 0x100;

// Collision shapes of the 2D ("collision2d=") and 3D ("collision3d=") tests.
inline constexpr int32_t kCollisionBox = 0;
inline constexpr int32_t kCollisionCylinder = 1;
inline constexpr int32_t kCollisionPolygon = 2;
inline constexpr int32_t kCollisionSphere = 3;
inline constexpr int32_t kCollisionNone = 4;

// The first base of every simulated object: its name, the room and level it stands in, a lazily
// refreshed world transform, the controllers attached to it, the portals it sits in and its
// collision shapes.
class KvSimController : public KvVoxelOccupant {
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
    // Shape tests of rays and moving spheres, chosen by the 3D kind. A ray's distances count
    // from `testPoint`; `point`/`normal` are in the world object's frame for a polygon shape of
    // an object that places its node, `worldPoint`/`worldNormal` always in world space.
    bool TestRay(const KvRay& ray, const KvVector3& testPoint, uint32_t typeMask, uint32_t surfaceMask,
                 KvVector3& point, KvVector3& worldPoint, KvVector3& normal, KvVector3& worldNormal,
                 float& distance, uint8_t& polygon, const KvCollisionFace*& face, uint32_t& hitCode) override;
    bool TestSweep(float radius, const KvVector3& start, const KvVector3& end, bool moving, uint32_t typeMask,
                   uint32_t surfaceMask, KvVector3& contact, KvVector3& normal, float& distance) override;
    // By the 3D kind: boxes, spheres and polygon shapes link by their world box, a cylinder by
    // itself; none links nowhere.
    KvVoxelLinkShape GetVoxelLinkShape(KvBoundingBox& box, KvVector3& base, float& radius,
                                       float& height) override;
    // Walks the controller's own partition, in its local frame.
    virtual bool TestRayInPartition(const KvRay& ray, uint32_t surfaceMask, float& distance, KvVector3& point,
                                    KvVector3& normal, const KvCollisionFace*& face);
    // The upright 3D cylinder, in world axes.
    bool TestRayCylinder(const KvRay& ray, const KvVector3& testPoint, KvVector3& point, float& distance,
                         KvVector3& normal);
    // The faces of the collision models; a miss leaves distance FLT_MAX, no face and code 0.
    bool TestRayPolygons(const KvRay& ray, KvVector3& point, KvVector3& worldPoint, float& distance,
                         KvVector3& normal, KvVector3& worldNormal, const KvCollisionFace*& face,
                         uint32_t& hitCode, uint32_t typeMask, uint32_t surfaceMask);
    // Whether this controller's 2D shape at `position` overlaps the other's where it stands;
    // with `resolve` an overlapping position is pushed clear. `previous` is where it came from.
    bool SweepAgainstController(KvSimController& other, KvVector3& position, const KvVector3& previous,
                                bool resolve);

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
    // The render model's collision models; the render model owns them.
    KvArray<KvCollisionModel*> mCollisionModels;
    std::unique_ptr<KvPartitionGroup> mPartition;

private:
    // The world object places the node in its own frame, so shapes given in that frame are
    // carried by the world object's transform.
    bool WorldObjectPlaces() const { return mWorldObject && mWorldObject->GetKind() == 0; }
    bool TestRayBox(const KvVector3& testPoint, const KvVector3& direction, KvVector3& point,
                    KvVector3& normal, float& distance);
    bool TestSweepBox(float radius, const KvVector3& start, const KvVector3& end, KvVector3& contact,
                      KvVector3& normal, float& distance);
    bool TestParts(bool sweep, float radius, const KvVector3& start, const KvVector3& direction,
                   KvVector3& point, KvVector3& normal, float& distance);
    bool TestSweepCylinder(float radius, const KvVector3& start, const KvVector3& end, bool moving,
                           KvVector3& contact, KvVector3& normal, float& distance);
    bool TestSweepPolygons(float radius, const KvVector3& start, const KvVector3& end, bool moving,
                           uint32_t typeMask, uint32_t surfaceMask, KvVector3& contact, KvVector3& normal,
                           float& distance);
    // A cylinder against this controller's box or parts where they stand.
    bool CylinderAgainstBoxes(float radius, float height, KvVector3& centre, const KvVector3& previous,
                              bool resolve);

    void RefreshIfDirty() {
        if (mTransformDirty || mNodeDirty) {
            UpdateWorldTransform();
        }
    }
};
