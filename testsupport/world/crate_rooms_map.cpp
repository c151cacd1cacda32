/*
 * Generates a repeatable indoor map: a grid of rooms joined by doorways, with random crates inside
 * and soldiers walking about, plus rays to cast through it. The constructor works in stages, each
 * using the one before: rooms, doorways, partitions, portal world, soldiers. Step then moves a
 * soldier and renews its links in the room. Fixed seeds drive all random choices, so adding or
 * removing a draw changes everything drawn after it.
 */
#include "testsupport/world/crate_rooms_map.h"

#include <cmath>

#include "foundation/maths/intersection.h"
#include "foundation/maths/maths.h"
#include "testsupport/world/grid_doorway.h"
#include "testsupport/world/room_grid.h"
#include "world/rooms/partition_group.h"

namespace {

// Distances along a wall from its low corner, and the top of the opening. Wall meshes and doorways
// both use them, so the hole and its doorway coincide; change them only together.
constexpr float kDoorLow = 3.5f;
constexpr float kDoorHigh = 4.5f;
constexpr float kDoorTop = 2.2f;
constexpr float kSide = TsCrateRoomsMap::kRoomSide;
constexpr float kHeight = TsCrateRoomsMap::kRoomHeight;

class CrateMesh : public TsRoomMesh {
public:
    using TsRoomMesh::TsRoomMesh;

    // Four sides facing outwards and a top. There is no bottom face, since AddRoom stands crates
    // on the floor at z = 0.
    void Crate(const KvVector3& lo, const KvVector3& hi) {
        Upright({lo.x, lo.y}, {lo.x, hi.y}, lo.z, hi.z, {-1, 0});
        Upright({hi.x, lo.y}, {hi.x, hi.y}, lo.z, hi.z, {1, 0});
        Upright({lo.x, lo.y}, {hi.x, lo.y}, lo.z, hi.z, {0, -1});
        Upright({lo.x, hi.y}, {hi.x, hi.y}, lo.z, hi.z, {0, 1});
        Quad({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z});
    }
};

// A wall along one side of a room, with a door gap in its middle when a neighbour is there.
void CrateRoomWall(CrateMesh& mesh, KvVector2 a, KvVector2 b, const KvVector2& inward, bool door) {
    if (!door) {
        mesh.Upright(a, b, 0.0f, kHeight, inward);
        return;
    }
    // Dividing by kSide makes d one unit long, which holds only if a and b are a full side apart.
    // For a = (0, 0) and b = (0, kSide), d is (0, 1) and the gap runs from (0, 3.5) to (0, 4.5).
    const KvVector2 d = (b - a) * (1.0f / kSide);
    const KvVector2 gapLow = a + d * kDoorLow;
    const KvVector2 gapHigh = a + d * kDoorHigh;
    mesh.Upright(a, gapLow, 0.0f, kHeight, inward);
    mesh.Upright(gapHigh, b, 0.0f, kHeight, inward);
    // The piece above the opening, from 2.2 up to the ceiling.
    mesh.Upright(gapLow, gapHigh, kDoorTop, kHeight, inward);
}

} // namespace

// The box argument is left untouched; for a cylinder only the base, radius and height are filled
// in.
KvVoxelLinkShape TsCrateRoomsSoldier::GetVoxelLinkShape(KvBoundingBox&, KvVector3& base, float& radius,
                                                        float& height) {
    base = mPosition;
    radius = 0.3f;
    height = 1.8f;
    return KvVoxelLinkShape::kCylinder;
}

// Encloses the cylinder above, with mPosition at the feet: at (2, 3, 0) it spans (1.7, 2.7, 0) to
// (2.3, 3.3, 1.8).
KvBoundingBox TsCrateRoomsSoldier::Box() const {
    return KvBoundingBox(mPosition - KvVector3(0.3f, 0.3f, 0.0f), mPosition + KvVector3(0.3f, 0.3f, 1.8f));
}

bool TsCrateRoomsSoldier::TestRay(const KvRay& ray, const KvVector3&, uint32_t, uint32_t, KvVector3& point,
                                  KvVector3& worldPoint, KvVector3& normal, KvVector3& worldNormal,
                                  float& distance, uint8_t& polygon, const KvCollisionFace*& face,
                                  uint32_t& hitCode) {
    // These three are reset even on a miss; the point, normal and distance are written only on a
    // hit.
    face = nullptr;
    hitCode = 0;
    polygon = 0;
    float tNear = 0.0f;
    float tFar = 0.0f;
    // A negative tNear means the box was entered behind the origin, so a ray starting inside a
    // soldier does not hit that soldier.
    if (!IntersectRayBox(ray.mOrigin, ray.mDirection, Box(), tNear, tFar) || tNear < 0.0f) {
        return false;
    }
    point = worldPoint = ray.mOrigin + ray.mDirection * tNear;
    // The normal simply points back along the ray and is not that of the box face that was hit.
    normal = worldNormal = -ray.mDirection;
    // Counted in lengths of the direction vector, so it is a true distance only for unit
    // directions, as TsCrateRoomsRays makes them.
    distance = tNear;
    return true;
}

void TsCrateRoomsSoldier::Step() {
    // Only a trial step: if it would leave the bounds, that axis turns round and the move below
    // uses the new velocity. With the limit at 7.5, x = 7.48 and a speed of 0.05, the soldier ends
    // at 7.43.
    const KvVector3 next = mPosition + mVelocity;
    if (next.x < mMin.x || next.x > mMax.x) {
        mVelocity.x = -mVelocity.x;
    }
    if (next.y < mMin.y || next.y > mMax.y) {
        mVelocity.y = -mVelocity.y;
    }
    mPosition = mPosition + mVelocity;
    // Old links go first; otherwise the soldier would stay linked where it no longer stands. The
    // room stays the same because the bounds keep the soldier inside it.
    KvPartitionGroup::UnlinkAllOfController(mVoxelLinks);
    mRoom->LinkController(this);
}

TsCrateRoomsMap::TsCrateRoomsMap() : mRandom(0x5EED) {
    mScene = std::make_unique<KvSimScene>();
    for (int j = 0; j < kGridY; ++j) {
        for (int i = 0; i < kGridX; ++i) {
            AddRoom(i, j);
        }
    }
    for (int j = 0; j < kGridY; ++j) {
        for (int i = 0; i < kGridX; ++i) {
            // Each room links only to its next neighbour in x and in y, so every shared wall gets
            // one doorway and not two.
            if (i + 1 < kGridX) {
                TsAddGridDoorway(*mScene, Room(i, j), Room(i + 1, j), "door", i, j, i + 1, j, kSide, kDoorLow,
                                 kDoorHigh, kDoorTop);
            }
            if (j + 1 < kGridY) {
                TsAddGridDoorway(*mScene, Room(i, j), Room(i, j + 1), "door", i, j, i, j + 1, kSide, kDoorLow,
                                 kDoorHigh, kDoorTop);
            }
        }
    }
    for (KvSimRoom* room : mScene->mRooms) {
        room->BuildPartition();
    }
    mWorld = std::make_unique<TsPortalWorld>(*mScene);
    for (int n = 0; n < kSoldiers; ++n) {
        auto soldier = std::make_unique<TsCrateRoomsSoldier>();
        const int i = static_cast<int>(mRandom.Next() % kGridX);
        const int j = static_cast<int>(mRandom.Next() % kGridY);
        soldier->mRoom = Room(i, j);
        // The bounds keep the centre 0.5 from the walls, more than the 0.3 radius. Crates are not
        // considered, so soldiers walk through them.
        soldier->mMin = KvVector2(static_cast<float>(i) * kSide + 0.5f, static_cast<float>(j) * kSide + 0.5f);
        soldier->mMax = soldier->mMin + KvVector2(kSide - 1.0f, kSide - 1.0f);
        soldier->mPosition = KvVector3(mRandom.RangeFloat(soldier->mMin.x, soldier->mMax.x),
                                       mRandom.RangeFloat(soldier->mMin.y, soldier->mMax.y), 0.0f);
        // Movement per Step, not per second, with no upward part.
        soldier->mVelocity =
            KvVector3(mRandom.RangeFloat(-0.1f, 0.1f), mRandom.RangeFloat(-0.1f, 0.1f), 0.0f);
        soldier->mRoom->LinkController(soldier.get());
        mSoldiers.push_back(std::move(soldier));
    }
}

void TsCrateRoomsMap::AddRoom(int i, int j) {
    const float x0 = static_cast<float>(i) * kSide;
    const float y0 = static_cast<float>(j) * kSide;
    const float x1 = x0 + kSide;
    const float y1 = y0 + kSide;
    auto geometry = std::make_unique<KvMapRoomGeometry>();
    geometry->mName = "room";
    geometry->mMeshes.resize(1);
    CrateMesh mesh(geometry->mMeshes[0]);
    mesh.Quad({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0});
    // The corners run the opposite way round from the floor's, so that both surfaces face into the
    // room.
    mesh.Quad({x0, y1, kHeight}, {x1, y1, kHeight}, {x1, y0, kHeight}, {x0, y0, kHeight});
    // A side gets a gap exactly where a neighbour exists, matching the doorways the constructor
    // adds; the outer edge of the grid stays closed.
    CrateRoomWall(mesh, {x0, y0}, {x0, y1}, {1, 0}, i > 0);
    CrateRoomWall(mesh, {x1, y0}, {x1, y1}, {-1, 0}, i + 1 < kGridX);
    CrateRoomWall(mesh, {x0, y0}, {x1, y0}, {0, 1}, j > 0);
    CrateRoomWall(mesh, {x0, y1}, {x1, y1}, {0, -1}, j + 1 < kGridY);
    for (int n = 0; n < kCratesPerRoom; ++n) {
        // The low corner stops 1.5 short of the far walls and a crate is at most 1.0 wide, so at
        // least 0.5 stays free along every wall. Crates may overlap each other.
        const KvVector3 lo(mRandom.RangeFloat(x0 + 0.5f, x1 - 1.5f), mRandom.RangeFloat(y0 + 0.5f, y1 - 1.5f),
                           0.0f);
        const KvVector3 size(mRandom.RangeFloat(0.3f, 1.0f), mRandom.RangeFloat(0.3f, 1.0f),
                             mRandom.RangeFloat(0.3f, 1.2f));
        mesh.Crate(lo, lo + size);
    }
    mFaces += static_cast<int32_t>(geometry->mMeshes[0].mFaces.size());
    TsAddIndoorRoom(*mScene, *geometry);
    // Moving the pointer leaves the geometry at its address, and the map keeps it for its own
    // lifetime.
    mGeometries.push_back(std::move(geometry));
}

std::vector<TsCrateRoomsRay> TsCrateRoomsRays(const TsCrateRoomsMap& map, int count) {
    // A generator of its own keeps the rays independent of the map's draws, and a smaller count
    // gives the first rays of a larger one.
    KvRandom r(77);
    std::vector<TsCrateRoomsRay> rays;
    for (int n = 0; n < count; ++n) {
        const int i = static_cast<int>(r.Next() % TsCrateRoomsMap::kGridX);
        const int j = static_cast<int>(r.Next() % TsCrateRoomsMap::kGridY);
        // Crates reach 1.2 at most, so an origin at 1.75 is never inside one.
        const KvVector3 origin(static_cast<float>(i) * kSide + r.RangeFloat(0.5f, kSide - 0.5f),
                               static_cast<float>(j) * kSide + r.RangeFloat(0.5f, kSide - 0.5f), 1.75f);
        const float yaw = r.RangeFloat(-kPi, kPi);
        const float pitch = r.RangeFloat(-kPi / 4.0f, kPi / 4.0f);
        // Has length 1 for any angles, since the cosine of the pitch scales the flat part: yaw 0
        // and pitch 0 give (1, 0, 0).
        const KvVector3 direction(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw),
                                  std::sin(pitch));
        rays.push_back({map.Room(i, j), KvRay(origin, direction)});
    }
    return rays;
}
