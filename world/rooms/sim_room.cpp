/*
 * Loads a room's levels and plan floors from its map record, builds its bounds and partition, and
 * answers floor, level and ray queries. BuildBounds has to come before BuildPartition, which lays
 * the partition over those bounds and enters the portals added so far. The room owns its levels
 * and its partition, while portals and controllers are only listed. Unload keeps or drops the
 * loaded data depending on mNeedsData.
 */
#include "world/rooms/sim_room.h"

#include <cfloat>
#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/intersection.h"
#include "world/render/world_interface.h"

uint16_t gKvSimRoomCounter = 0;

namespace {

// Far beyond any real map; a bigger count is damage.
constexpr uint32_t kMaxRoomLevels = 1024;
constexpr uint32_t kMaxPlanFloors = 1024;
constexpr uint32_t kMaxPlanFloorMarks = 4096;
// Name, volume count, tag count and the closing byte of the smallest level record.
constexpr size_t kSmallestLevelRecord = 13;

bool IsFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

KvSimRoom::KvSimRoom() : mId(gKvSimRoomCounter++), mPortals(1), mNeighbours(1), mLevels(1), mPlanFloors(1) {}

KvSimRoom::~KvSimRoom() {
    mPartition.reset();
    DestroyLevels();
    mControllers.RemoveAll();
}

// The list is emptied after the deletes, so the destructor finds nothing to free again when Unload
// has already run.
void KvSimRoom::DestroyLevels() {
    for (KvSimLevel* level : mLevels) {
        delete level;
    }
    mLevels.SetSizeExact(0);
}

bool KvSimRoom::LoadFromMap(KvBinaryReader& in, uint32_t version) {
    if (version < 3) {
        // Older records hold two or three bytes here, as a first byte of 0 brings an extra one: 0,
        // 5, 7 takes three and 1, 7 takes two. A wrong step would shift every later field.
        if (in.ReadU8() == 0) {
            in.ReadU8();
        }
        in.ReadU8();
        mMapValue = 0;
    } else {
        mMapValue = in.ReadU32();
    }
    mMapBoxPresent = in.ReadU8();
    if (mMapBoxPresent != 0) {
        ReadVector3(in, mMapBoxMin);
        ReadVector3(in, mMapBoxMax);
    }
    const uint32_t levelCount = in.ReadU32();
    // The count is held to the bytes left before any level is made: 100 levels need at least 1300
    // bytes.
    bool ok = in.CheckCount(levelCount, kSmallestLevelRecord, kMaxRoomLevels);
    for (uint32_t i = 0; ok && i < levelCount; ++i) {
        auto* level = new KvSimLevel();
        level->mObjects = &mObjects;
        level->mRoom = this;
        ok = level->LoadFromMap(in) && mLevels.Add(level) >= 0;
        // A level that failed to load or to be added is not in mLevels, so DestroyLevels below
        // would not reach it.
        if (!ok) {
            delete level;
        }
    }
    ok = ok && ReadPlanFloors(in, version);
    if (ok && version >= 3) {
        in.ReadU32();
    }
    if (ok && in.Ok()) {
        return true;
    }
    // Said here as well as by the reader, which reports only the first damage it meets and may
    // have met it inside a level's name.
    in.SetFailed();
    KvLog("KvSimRoom::LoadFromMap: damaged map record of room ", GetSourceName(), " in [", in.Source(),
          "] at offset ", in.Position());
    // Levels, plan floors and the box flag go together, so a damaged record leaves no half-loaded
    // room.
    DestroyLevels();
    mPlanFloors.SetSizeExact(0);
    mMapBoxPresent = 0;
    return false;
}

// The floors come first, 8 bytes each for tag and base height, then a list of 4-byte tags that
// mark floors among those just read.
bool KvSimRoom::ReadPlanFloors(KvBinaryReader& in, uint32_t) {
    const uint32_t count = in.ReadU32();
    if (!in.CheckCount(count, 8, kMaxPlanFloors)) {
        return false;
    }
    if (count != 0 && !mPlanFloors.SetSize(static_cast<int32_t>(count))) {
        in.SetFailed();
        return false;
    }
    for (int32_t i = 0; i < static_cast<int32_t>(count); ++i) {
        KvPlanFloor& floor = mPlanFloors[i];
        floor.mElevationTag = in.ReadF32();
        floor.mBaseHeight = in.ReadF32();
        floor.mMarked = 0;
    }
    const uint32_t markCount = in.ReadU32();
    if (!in.CheckCount(markCount, 4, kMaxPlanFloorMarks)) {
        return false;
    }
    for (uint32_t k = 0; k < markCount; ++k) {
        const float tag = in.ReadF32();
        for (KvPlanFloor& floor : mPlanFloors) {
            // Exact float equality: a tag shared by two floors marks both, and one that matches no
            // floor is passed over without failing the record.
            if (floor.mElevationTag == tag) {
                floor.mMarked = 1;
            }
        }
    }
    return in.Ok();
}

// Finds the nearest hit on the map's collision faces. On a miss distance is FLT_MAX and point is
// left alone. The distance counts in lengths of the ray's direction, so it is a true distance only
// when that direction has unit length.
bool KvSimRoom::IntersectRayGeometry(const KvRay& ray, KvVector3& point, float& distance) const {
    distance = FLT_MAX;
    float tNear = 0.0f;
    float tFar = 0.0f;
    if (!mMapRoom || !IntersectRayBox(ray.mOrigin, ray.mDirection, mBounds, tNear, tFar)) {
        return false;
    }
    bool hit = false;
    for (const KvCollisionMesh& mesh : mMapRoom->mMeshes) {
        for (const KvCollisionFace& face : mesh.mFaces) {
            // Faces edge-on to the ray or turned away from it are skipped, so a ray passes through
            // a face from behind.
            if (!face.mPlane || !face.mVertices[0] || !face.mVertices[1] || !face.mVertices[2] ||
                KvVector3::Dot(face.mPlane->Normal(), ray.mDirection) >= 0.0f) {
                continue;
            }
            // Moller-Trumbore.
            const KvVector3& v0 = *face.mVertices[0];
            // With corners (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25, 0.25, 4) along (0, 0,
            // -2), det is 2, u and v are 0.25 and t is 2, so the hit is (0.25, 0.25, 0).
            const KvVector3 e1 = *face.mVertices[1] - v0;
            const KvVector3 e2 = *face.mVertices[2] - v0;
            const KvVector3 p = KvVector3::Cross(ray.mDirection, e2);
            const float det = KvVector3::Dot(e1, p);
            if (det == 0.0f) {
                continue;
            }
            const float inverse = 1.0f / det;
            const KvVector3 s = ray.mOrigin - v0;
            const float u = KvVector3::Dot(s, p) * inverse;
            const KvVector3 q = KvVector3::Cross(s, e1);
            const float v = KvVector3::Dot(ray.mDirection, q) * inverse;
            const float t = KvVector3::Dot(e2, q) * inverse;
            // u, v and their sum keep the hit inside the triangle. An equal t does not replace the
            // earlier face, and !(t > 0) also turns away a NaN.
            if (u < 0.0f || u > 1.0f || v < 0.0f || u + v > 1.0f || !(t > 0.0f) || t >= distance) {
                continue;
            }
            distance = t;
            point = ray.mOrigin + ray.mDirection * t;
            hit = true;
        }
    }
    return hit;
}

void KvSimRoom::CreateIndoorPartition() {
    mPartition = std::make_unique<KvIndoorPartitionGroup>();
}

void KvSimRoom::CreateOutdoorPartition() {
    mPartition = std::make_unique<KvOutdoorPartitionGroup>();
}

// Has to run before BuildPartition, which makes an indoor partition when it finds none.
void KvSimRoom::CreatePartitionForName() {
    if (GetSourceName().StartsWith("1")) {
        CreateOutdoorPartition();
    } else {
        CreateIndoorPartition();
    }
}

KvString KvSimRoom::GetSourceName() const {
    return mMapRoom ? mMapRoom->mName : KvString("");
}

uint32_t KvSimRoom::GetRenderRoomValue() const {
    return GetWorldInterface().GetRoomValue(mRenderRoom);
}

// Both rooms of the portal must be set by now, since the neighbour is read from them. A portal
// with this room on both sides makes the room its own neighbour; a second portal to the same room
// adds no second entry.
void KvSimRoom::AddPortal(KvSimPortal* portal) {
    if (mPortals.Add(portal) < 0) {
        return;
    }
    KvSimRoom* other = portal->mRoomA != this ? portal->mRoomA : portal->mRoomB;
    for (KvSimRoom* neighbour : mNeighbours) {
        if (neighbour == other) {
            return;
        }
    }
    mNeighbours.Add(other);
}

// Returns the index the portal had, or the unchanged count, which is no valid index, when it is
// not listed. Later portals move down by one.
int32_t KvSimRoom::RemovePortal(KvSimPortal* portal) {
    const int32_t count = mPortals.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (mPortals[i] == portal) {
            for (int32_t j = i + 1; j < count; ++j) {
                mPortals[j - 1] = mPortals[j];
            }
            mPortals.SetSize(count - 1);
            return i;
        }
    }
    return count;
}

void KvSimRoom::AddController(KvSimController* controller) {
    mControllers.PushBack(controller);
}

void KvSimRoom::RemoveController(KvSimController* controller) {
    for (auto it = mControllers.Begin(); it != mControllers.End(); ++it) {
        if (*it == controller) {
            mControllers.EraseAt(it);
            return;
        }
    }
}

KvSimLevel* KvSimRoom::FindLevelByName(const KvString& name) const {
    for (KvSimLevel* level : mLevels) {
        if (level->mName.EqualsString(name)) {
            return level;
        }
    }
    return nullptr;
}

// The highest of the levels' floors below the point wins: with floors at 0 and 3 under a point at
// 3.5, the one at 3. On a tie the earlier level stays. On a miss height is -FLT_MAX and triangle
// keeps the caller's value.
KvSimLevel* KvSimRoom::FindFloorAt(const KvVector3& point, const KvFloorTriangle*& triangle,
                                   float& height) const {
    height = -FLT_MAX;
    KvSimLevel* found = nullptr;
    for (KvSimLevel* level : mLevels) {
        const KvFloorTriangle* candidate = nullptr;
        float h = -FLT_MAX;
        if (level->FindFloorBelow(point, candidate, h) && h > height) {
            found = level;
            triangle = candidate;
            height = h;
        }
    }
    return found;
}

KvSimLevel* KvSimRoom::FindLevelAt(const KvVector3& point) const {
    const KvFloorTriangle* triangle = nullptr;
    float height = 0.0f;
    return FindFloorAt(point, triangle, height);
}

bool KvSimRoom::IsRayThroughPortal(const KvRay& ray) const {
    for (const KvSimPortal* portal : mPortals) {
        KvVector3 point;
        float t = 0.0f;
        if (GetWorldInterface().PortalRayTest(portal->mRenderPortal, ray, point, t)) {
            return true;
        }
    }
    return false;
}

// Extends whatever mBounds already holds, so a second call would apply the margin again.
void KvSimRoom::BuildBounds() {
    if (!mMapRoom) {
        return;
    }
    bool reported = false;
    for (const KvCollisionMesh& mesh : mMapRoom->mMeshes) {
        // A mesh is left out only when it has both flags; one flag alone still counts towards the
        // bounds.
        if ((mesh.mFlags & kMeshFlagOutOfBoundsA) && (mesh.mFlags & kMeshFlagOutOfBoundsB)) {
            continue;
        }
        for (const KvCollisionFace& face : mesh.mFaces) {
            for (const KvVector3* vertex : face.mVertices) {
                if (!vertex) {
                    continue;
                }
                if (!IsFinite(*vertex)) {
                    if (!reported) {
                        KvLog("KvSimRoom::BuildBounds: a vertex of room ", GetSourceName(),
                              " is not finite and is left out of its bounds");
                        reported = true;
                    }
                    continue;
                }
                mBounds.ExtendByPoint(*vertex);
            }
        }
    }
    // The margin of an empty box would turn it into all of space.
    if (mBounds.IsEmpty()) {
        return;
    }
    const KvVector3& margin = IsOutdoor() ? kOutdoorRoomMargin : kIndoorRoomMargin;
    const KvVector3 max = mBounds.mMax + margin;
    const KvVector3 min = mBounds.mMin - margin;
    mBounds.ExtendByPoint(max);
    mBounds.ExtendByPoint(min);
}

bool KvSimRoom::BuildPartition() {
    if (!mPartition) {
        CreateIndoorPartition();
    }
    // The partition is laid out over the finite box before an outdoor room is opened to any
    // height. In the other order the height, FLT_MAX minus -FLT_MAX, would overflow to infinity.
    const bool ok = FillPartition(mBounds);
    if (IsOutdoor()) {
        mBounds.mMin.z = -FLT_MAX;
        mBounds.mMax.z = FLT_MAX;
    }
    return ok;
}

// Failed map geometry does not end the work: the portals are still entered and the rays prepared,
// and the result carries the failure.
bool KvSimRoom::FillPartition(const KvBoundingBox& bounds) {
    if (!mPartition) {
        return false;
    }
    mPartition->Setup(bounds.mMin, bounds.mMax);
    bool ok = true;
    if (mMapRoom) {
        ok = mPartition->AddMapGeometry(*mMapRoom);
    }
    for (int32_t i = 0; i < mPortals.GetCount(); ++i) {
        mPartition->AddPortal(mPortals[i], static_cast<uint16_t>(i), this);
    }
    PrepareRays();
    return ok;
}

void KvSimRoom::ComputeReference() {
    if (mObjects.mFloors.GetCount() > 0) {
        const KvCollisionFace* face = mObjects.mFloors[0].mSourceFace;
        // The mean of the corners: (0,0,0), (3,0,0) and (0,3,0) give (1, 1, 0). If the first floor
        // has no complete face, mReference stays as it was and the portals are not tried.
        if (face && face->mVertices[0] && face->mVertices[1] && face->mVertices[2]) {
            mReference = (*face->mVertices[0] + *face->mVertices[1] + *face->mVertices[2]) * 0.33333334f;
        }
        return;
    }
    if (mPortals.GetCount() == 0) {
        return;
    }
    const KvSimPortal* portal = mPortals[0];
    KvVector3 normal = portal->mPlane.Normal();
    // The normal's side is taken as room A's, so the other room turns it round. For a centre at x
    // 6 and normal (1, 0, 0), room A gets x 6.01 and room B 5.99.
    if (portal->mRoomA != this) {
        normal = -normal;
    }
    mReference = portal->mCentre + normal * 0.01f;
}

// With mNeedsData at 0 the levels, object lists and plan floors stay, and the partition loses only
// its controller links. Otherwise they all go, while portals, neighbours and bounds remain.
void KvSimRoom::Unload() {
    if (mNeedsData == 0) {
        if (mPartition) {
            mPartition->ClearControllerLinks();
        }
        GetWorldInterface().UnloadRoom(mRenderRoom, 0);
        return;
    }
    if (mPartition) {
        // Reset rather than destroyed, so the room still has a partition object for BuildPartition
        // to fill again.
        mPartition->Reset();
    }
    mObjects.Clear();
    mPlanFloors.SetSizeExact(0);
    DestroyLevels();
    mMapBoxPresent = 0;
    mMapRoom = nullptr;
    GetWorldInterface().UnloadRoom(mRenderRoom, 1);
}
