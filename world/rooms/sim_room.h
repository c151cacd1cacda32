#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/array.h"
#include "foundation/containers/list.h"
#include "foundation/maths/ray.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/map_room_geometry.h"
#include "world/rooms/partition_group.h"
#include "world/rooms/room_object_lists.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_portal.h"

class KvSimController;

// The next id a new room takes; the scene sets it back to 0 when a map starts loading.
extern uint16_t gKvSimRoomCounter;

// How far a room's bounds reach beyond its geometry. An outdoor room reaches far up and down,
// so whatever flies or falls over it stays in it.
inline constexpr KvVector3 kIndoorRoomMargin(1.5f, 1.5f, 1.5f);
inline constexpr KvVector3 kOutdoorRoomMargin(1.5f, 1.5f, 1000.0f);

// A face is a floor candidate from this normal z up, and a wall strictly between its negation
// and the wall limit.
inline constexpr float kFloorSlopeLimit = 0.7753981f;
inline constexpr float kWallSlopeLimit = 0.7953982f;
// How far above a room's lowest point its untagged floors may reach, before the margin of the
// room's bounds is taken back off.
inline constexpr float kIndoorCeilingAllowance = 1.5f;
inline constexpr float kOutdoorCeilingAllowance = 1000.0f;
inline constexpr float kCeilingAllowanceExtra = 0.4f;
// Set on a wall that some level took.
inline constexpr uint16_t kWallFlagPlaced = 0x1000;

// A plan floor of a room: the storey of a building that its levels belong to.
struct KvPlanFloor {
    float mElevationTag = 0.0f;
    float mBaseHeight = 0.0f;
    uint8_t mMarked = 0;
};

// The simulation side of one map room: its floor regions, static geometry, partition, and the
// portals and rooms around it. Owned by the scene.
class KvSimRoom {
public:
    KvSimRoom();
    virtual ~KvSimRoom();
    KvSimRoom(const KvSimRoom&) = delete;
    KvSimRoom& operator=(const KvSimRoom&) = delete;

    // The room's map record. A count over the bytes left or over its cap, or a record that
    // ends early, fails the read with one log line naming the room; what was read is dropped.
    virtual bool LoadFromMap(KvBinaryReader& in, uint32_t version);
    virtual bool ReadPlanFloors(KvBinaryReader& in, uint32_t version);
    // The nearest face of the map room that faces the ray, at t > 0.
    virtual bool IntersectRayGeometry(const KvRay& ray, KvVector3& point, float& distance) const;

    void CreateIndoorPartition();
    void CreateOutdoorPartition();
    // The outdoor form for a room whose map name begins with "1", the indoor form otherwise.
    void CreatePartitionForName();
    bool IsOutdoor() const { return mPartition && mPartition->IsOutdoor(); }
    KvString GetSourceName() const;
    uint32_t GetRenderRoomValue() const;

    void AddPortal(KvSimPortal* portal);
    // The former index of the portal, or the count when absent; the neighbours stay.
    int32_t RemovePortal(KvSimPortal* portal);
    void AddController(KvSimController* controller);
    void RemoveController(KvSimController* controller);

    bool ContainsPoint(const KvVector3& point) const { return mBounds.ContainsPoint(point); }
    KvSimLevel* FindLevelByName(const KvString& name) const;
    // The level with the highest floor at or below the point; ties keep the earlier level.
    KvSimLevel* FindFloorAt(const KvVector3& point, const KvFloorTriangle*& triangle, float& height) const;
    KvSimLevel* FindLevelAt(const KvVector3& point) const;
    bool IsRayThroughPortal(const KvRay& ray) const;

    // Bounds from the map room's vertices (a vertex that is not finite is left out) plus the
    // room's margin.
    void BuildBounds();
    // The partition over the bounds, filled with the map room's faces and the portals; false
    // when a face lies outside every voxel.
    bool BuildPartition();
    // Lays the partition over the bounds with the current voxel size of its kind and fills it
    // with the room's faces and portals; false when a face lies outside every voxel.
    bool FillPartition(const KvBoundingBox& bounds);

    // The nearest face or occupant the ray strikes within maxLength (in units of its
    // direction), following the portals it passes into the rooms beyond. A ray that is not
    // finite strikes nothing.
    bool CastRay(const KvRay& ray, KvRayHitInfo& hit, float maxLength, const KvVoxelOccupant* ignored,
                 uint32_t mode, uint32_t ignoreMask, uint32_t recordMask);
    // The first contact of a sphere moving from one point to another, through portals too.
    bool SweepSphere(const KvVector3& from, const KvVector3& to, float radius, KvHitInfo& hit,
                     const KvVoxelOccupant* ignored, uint32_t mode, uint32_t ignoreMask, uint32_t recordMask);
    // Whether the ray passes through a portal of this room within length.
    bool TestRay(const KvRay& ray, float length, KvSimPortal*& portal);
    // Puts the occupant into the voxels its shape touches here and in the rooms beyond the
    // portals of those voxels (one step of rooms only).
    void LinkController(KvVoxelOccupant* controller);
    // The time one ray of a fixed random set takes in this room: rays from eye height over its
    // floors. A room without floors leaves `milliseconds` as it was.
    void MeasureRayCost(int32_t rayCount, double& milliseconds);
    // The same set on every call for the same room and count.
    void BuildRayCostRays(int32_t rayCount, KvArray<KvRay>& rays) const;
    void ComputeReference();
    void Unload();

    // The room's record of the scene cache: object lists, levels and plan floors; then its
    // partition; and, in a later section, each level's transition lines.
    virtual void WriteCache(KvBinaryWriter& out) const;
    virtual void WritePartition(KvBinaryWriter& out) const;
    virtual void WriteCacheLinks(KvBinaryWriter& out) const;
    // Each fails on the first count, index or name the room cannot take.
    virtual bool ReadCache(KvBinaryReader& in);
    virtual bool ReadPartition(KvBinaryReader& in);
    virtual bool ReadCacheLinks(KvBinaryReader& in, const KvArray<KvTransitionLine*>& lines);
    // Drops whatever a cache read gave the room, so the map's data can be derived in its place.
    void DiscardCacheData();

    // The room's data from its map meshes, its foliage and its room model's helper nodes, after
    // its record is read: floors, water, walls, static cylinders, cover and path points, and
    // the level grids. The steps run in this order and each can run alone.
    void Finalize();
    void FloorPass();
    void WaterPass();
    void AssignFloorTriangles();
    void AssignWaterTriangles();
    void LoadStaticFoliage();
    void LoadStaticCylinders();
    void LoadCoverPoints();
    void LoadPathPoints();
    // Gives walls [first, end) to every level with a floor under them.
    void PlaceWalls(int32_t first, int32_t end);
    void RemoveUnplacedWalls();
    static bool IsUnderCeilingLimit(const KvCollisionFace& face, float limit);
    // The floor rises between the wall's ends as the wall's plane does, within 0.01.
    static bool WallFollowsFloor(const KvFloorTriangle& floor, const KvWallSegment& wall);

    uint16_t mId = 0;
    KvMapRoomGeometry* mMapRoom = nullptr;
    KvRenderRoom* mRenderRoom = nullptr;
    KvArray<KvSimPortal*> mPortals;
    KvArray<KvSimRoom*> mNeighbours;
    KvBoundingBox mBounds;
    uint32_t mMapValue = 0;
    uint8_t mNeedsData = 1;
    // Set for the mission by its room list.
    uint8_t mCold = 0;
    // The last explosion that reached the room, so one blast enters it once.
    uint32_t mExplosionStamp = 0;
    KvList<KvSimController*> mControllers;
    uint8_t mMapBoxPresent = 0;
    KvVector3 mMapBoxMin;
    KvVector3 mMapBoxMax;
    KvRoomObjectLists mObjects;
    KvArray<KvSimLevel*> mLevels;
    std::unique_ptr<KvPartitionGroup> mPartition;
    KvArray<KvPlanFloor> mPlanFloors;
    KvVector3 mReference;
    // Each portal's outline box, grown, in mPortals' order, four to a block: a ray reads the
    // portals that it meets a box of and no others.
    struct alignas(16) PortalRayBoxes {
        float mLo[3][4];
        float mHi[3][4];
    };
    KvArray<PortalRayBoxes> mPortalRayBoxes;
    // The portals the blocks hold; a ray that finds it short of the portals walks the voxels.
    int32_t mPortalRayBoxCount = 0;
    // The room's row and column in the room graph; -1 until a graph is built.
    int32_t mGraphIndex = -1;

private:
    // Adds the cylinder to the room and to every level with a floor under its base.
    void KeepStaticCylinder(const KvStaticCylinder& cylinder);
    void DestroyLevels();
    // Where a ray from outside the bounds enters them; the origin itself otherwise.
    KvVector3 EntryPoint(const KvVector3& origin, const KvVector3& direction) const;
    // The face tree and the portals' boxes, once the partition is built or read.
    void PrepareRays();
    bool SweepWalk(const KvVector3& start, const KvVector3& end, float radius, const KvVector3& direction,
                   const KvVector3& from, KvHitInfo& hit, const KvVoxelOccupant* ignored, bool planeMode,
                   uint32_t mode, uint32_t ignoreMask, uint32_t recordMask);
    void LinkIntoVoxels(KvVoxelOccupant* controller, KvVoxelLinkShape shape, const KvBoundingBox& box,
                        const KvVector3& base, float radius, float height, bool gatherRooms);
};
