#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/array.h"
#include "foundation/containers/list.h"
#include "foundation/maths/ray.h"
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
    bool IsOutdoor() const { return mPartition && mPartition->GetKind() == 1; }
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
    void BuildPartition();
    void ComputeReference();
    void Unload();

    uint16_t mId = 0;
    KvMapRoomGeometry* mMapRoom = nullptr;
    KvRenderRoom* mRenderRoom = nullptr;
    KvArray<KvSimPortal*> mPortals;
    KvArray<KvSimRoom*> mNeighbours;
    KvBoundingBox mBounds;
    uint32_t mMapValue = 0;
    uint8_t mNeedsData = 1;
    KvList<KvSimController*> mControllers;
    uint8_t mMapBoxPresent = 0;
    KvVector3 mMapBoxMin;
    KvVector3 mMapBoxMax;
    KvRoomObjectLists mObjects;
    KvArray<KvSimLevel*> mLevels;
    std::unique_ptr<KvPartitionGroup> mPartition;
    KvArray<KvPlanFloor> mPlanFloors;
    KvVector3 mReference;

private:
    void DestroyLevels();
};
