#pragma once

// The ray benchmark's map, shared with the test that checks the hits of its rays.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/random.h"
#include "foundation/maths/ray.h"
#include "testsupport/world/portal_world.h"
#include "world/rooms/map_room_geometry.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/voxel_occupant.h"
#include "world/scene/sim_scene.h"

// A soldier as the voxels see it: an upright box 0.6 across and 1.8 high on its position,
// walking to and fro inside its room.
class TsCrateRoomsSoldier final : public KvVoxelOccupant {
public:
    KvVoxelLinkShape GetVoxelLinkShape(KvBoundingBox&, KvVector3& base, float& radius,
                                       float& height) override;
    bool TestRay(const KvRay& ray, const KvVector3&, uint32_t, uint32_t, KvVector3& point,
                 KvVector3& worldPoint, KvVector3& normal, KvVector3& worldNormal, float& distance,
                 uint8_t& polygon, const KvCollisionFace*& face, uint32_t& hitCode) override;
    bool TestSweep(float, const KvVector3&, const KvVector3&, bool, uint32_t, uint32_t, KvVector3&,
                   KvVector3&, float&) override {
        return false;
    }
    KvBoundingBox Box() const;
    // One step, turning back at the edges of its walk, and linked again.
    void Step();

    KvSimRoom* mRoom = nullptr;
    KvVector3 mPosition;
    KvVector3 mVelocity;
    KvVector2 mMin;
    KvVector2 mMax;
};

// 20 x 15 rooms of 8 x 8 x 3 joined by doors, each with floor, ceiling, walls and 24 crates, and
// 100 soldiers among them; always built the same. The scene and the portal world are installed
// for the map's lifetime.
class TsCrateRoomsMap {
public:
    static constexpr int kGridX = 20;
    static constexpr int kGridY = 15;
    static constexpr float kRoomSide = 8.0f;
    static constexpr float kRoomHeight = 3.0f;
    static constexpr int kCratesPerRoom = 24;
    static constexpr int kSoldiers = 100;

    TsCrateRoomsMap();
    TsCrateRoomsMap(const TsCrateRoomsMap&) = delete;
    TsCrateRoomsMap& operator=(const TsCrateRoomsMap&) = delete;

    KvSimRoom* Room(int i, int j) const { return mScene->mRooms[j * kGridX + i]; }
    int32_t FaceCount() const { return mFaces; }

    // In this order, so that the soldiers leave their voxels before the rooms go.
    std::vector<std::unique_ptr<KvMapRoomGeometry>> mGeometries;
    std::unique_ptr<KvSimScene> mScene;
    std::unique_ptr<TsPortalWorld> mWorld;
    std::vector<std::unique_ptr<TsCrateRoomsSoldier>> mSoldiers;

private:
    void AddRoom(int i, int j);

    KvRandom mRandom;
    int32_t mFaces = 0;
};

struct TsCrateRoomsRay {
    KvSimRoom* mRoom = nullptr;
    KvRay mRay;
};

// The benchmark's rays: from eye height at random spots of random rooms, any heading, pitched
// up to 45 degrees either way; the same every time.
std::vector<TsCrateRoomsRay> TsCrateRoomsRays(const TsCrateRoomsMap& map, int count);
// The length the benchmark casts them to.
inline constexpr float kTsCrateRoomsRayLength = 200.0f;
