/*
 * Turns a map room's collision faces, forest instances and helper nodes into floor and water
 * triangles, wall segments, cylinders, cover points and path points. The room's mObjects holds the
 * triangles, walls and cylinders, while the levels refer to their share of them by index, so
 * renumbering a list must reach the levels too. Finalize hands the triangles to the levels first,
 * because whatever is placed later asks a level for the floor beneath it. Walls come last, since
 * those that no level takes are removed and the rest move down.
 */
#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_room.h"
#include "world/scene/wall_polygon_builder.h"

namespace {

const std::string kCeilingBannerLine(55, '+');

// The caller owns `reported`, so a pass that keeps one flag over its whole loop logs the overflow
// once, however many faces follow.
template <typename T>
bool RoomListHasSpace(const KvArray<T>& list, bool& reported, const KvString& room, const char* what) {
    if (list.GetCount() < kMaxRoomObjects) {
        return true;
    }
    if (!reported) {
        KvLog("KvSimRoom::Finalize: room ", room, " has more than ", kMaxRoomObjects, " ", what,
              "; the rest are left out");
        reported = true;
    }
    return false;
}

// The passes read the plane and the three corners through these pointers without further checks,
// so a face that lacks one has to be dropped first.
bool FaceIsComplete(const KvCollisionFace& face) {
    return face.mPlane && face.mVertices[0] && face.mVertices[1] && face.mVertices[2];
}

// A mesh whose faces have no vertices leaves the box as it was, which the callers detect with
// IsEmpty.
void ExtendByMeshVertices(KvBoundingBox& box, const KvCollisionMesh& mesh) {
    for (const KvCollisionFace& face : mesh.mFaces) {
        for (const KvVector3* vertex : face.mVertices) {
            if (vertex) {
                box.ExtendByPoint(*vertex);
            }
        }
    }
}

} // namespace

void KvSimRoom::Finalize() {
    FloorPass();
    WaterPass();
    AssignFloorTriangles();
    AssignWaterTriangles();
    // The grids wait for both assignments, since they are filled from the triangles each level was
    // given.
    for (KvSimLevel* level : mLevels) {
        level->BuildGrid();
        level->AddFloorTrianglesToGrid();
        level->AddWaterTrianglesToGrid();
    }
    LoadStaticFoliage();
    LoadStaticCylinders();
    LoadCoverPoints();
    LoadPathPoints();
    PlaceWalls(0, mObjects.mWalls.GetCount());
    RemoveUnplacedWalls();
    // Removal shifts wall indices down, so walls enter the grids only once their numbers are
    // final.
    for (KvSimLevel* level : mLevels) {
        level->AddWallsToGrid();
    }
}

// One vertex above the limit rejects the whole face, while a vertex exactly at the limit passes.
bool KvSimRoom::IsUnderCeilingLimit(const KvCollisionFace& face, float limit) {
    for (const KvVector3* vertex : face.mVertices) {
        if (vertex && vertex->z > limit) {
            return false;
        }
    }
    return true;
}

// The order of the tests matters where the slope limits overlap: a normal z of 0.78 lies under the
// wall limit but is already a floor candidate, so it never reaches the wall test.
void KvSimRoom::FloorPass() {
    if (!mMapRoom) {
        return;
    }
    // One tagged mesh puts the whole room into tagged mode, where untagged meshes give no floors.
    // The scan must finish before the first face is judged, as the tagged mesh may come last.
    bool tagged = false;
    for (const KvCollisionMesh& mesh : mMapRoom->mMeshes) {
        tagged = tagged || (mesh.mFlags & kMeshFlagTaggedFloor) != 0;
    }
    // The bounds' minimum already lies a margin below the lowest vertex, so the limit is the
    // lowest vertex plus 0.4: untagged floors are the upward faces near the bottom of the room.
    const float allowance = IsOutdoor() ? kOutdoorCeilingAllowance : kIndoorCeilingAllowance;
    // With the lowest vertex at z 10, an indoor room's bounds start at 8.5 and the limit is 1.5 +
    // 8.5 + 0.4 = 10.4. Outdoors the margin and the allowance are both 1000 and cancel in the same
    // way.
    const float ceilingLimit = allowance + mBounds.mMin.z + kCeilingAllowanceExtra;
    const KvString name = GetSourceName();
    bool bannerWritten = false;
    bool floorsFull = false;
    KvWallPolygonBuilder walls;
    for (const KvCollisionMesh& mesh : mMapRoom->mMeshes) {
        if (mesh.mFlags & kMeshFlagNotSimulated) {
            continue;
        }
        const bool meshTagged = (mesh.mFlags & kMeshFlagTaggedFloor) != 0;
        for (size_t f = 0; f < mesh.mFaces.size(); ++f) {
            const KvCollisionFace& face = mesh.mFaces[f];
            if (!FaceIsComplete(face)) {
                continue;
            }
            const KvVector3 normal = face.mPlane->Normal();
            const float nz = normal.z;
            const bool candidate = nz >= kFloorSlopeLimit || meshTagged;
            // The report does not end the face's handling: a steep one with normal z -0.5 still
            // goes on to the wall test, while one at -1 gives nothing.
            if (candidate && nz < 0.0f) {
                if (!bannerWritten) {
                    KvLog(kCeilingBannerLine);
                    KvLog(kCeilingBannerLine);
                    KvLog("Ceilings tagged as a floors in room ", name);
                    KvLog("This can cause problems with placing objects in this room with Vask.");
                    KvLog(kCeilingBannerLine);
                    KvLog(kCeilingBannerLine);
                    bannerWritten = true;
                }
                KvLog("Bad floor triangle: NORMAL: ", normal, " V0: ", *face.mVertices[0], " ",
                      " V1: ", *face.mVertices[1], " ", " V2: ", *face.mVertices[2]);
            }
            // Upright faces of a tagged mesh fail this test and can still become walls.
            if (candidate && !(nz <= 0.0f || std::fabs(nz) <= 0.0001f)) {
                const bool floor = tagged ? meshTagged
                                          : (mesh.mFlags & kMeshFlagFloorAnyHeight) != 0 ||
                                                IsUnderCeilingLimit(face, ceilingLimit);
                if (floor && RoomListHasSpace(mObjects.mFloors, floorsFull, name, "floor triangles")) {
                    KvFloorTriangle triangle;
                    triangle.Set(&face, static_cast<uint16_t>(f));
                    triangle.mMeshFlags = mesh.mFlags;
                    mObjects.mFloors.Add(triangle);
                }
                // An upward candidate stops here even when it was refused as a floor, so a flat
                // face above the ceiling limit does not reach the wall builder.
                continue;
            }
            if (-kWallSlopeLimit < nz && nz < kWallSlopeLimit) {
                walls.AddFace(&face);
            }
        }
    }
    walls.BuildStrips();
    walls.EmitWalls(mObjects.mWalls);
}

// Meshes are chosen by material alone, so water flagged as not simulated still counts. Its faces
// may look up or down, but upright ones are dropped, as their plane gives no height at a point.
void KvSimRoom::WaterPass() {
    if (!mMapRoom) {
        return;
    }
    bool full = false;
    for (const KvCollisionMesh& mesh : mMapRoom->mMeshes) {
        if (!mesh.mHasMaterial || mesh.mMaterial.mMaterialId != kSurfaceMaterialWater) {
            continue;
        }
        for (size_t f = 0; f < mesh.mFaces.size(); ++f) {
            const KvCollisionFace& face = mesh.mFaces[f];
            // The cap is tested last, so only a triangle that would have been kept can cause the
            // overflow line.
            if (!FaceIsComplete(face) || !(std::fabs(face.mPlane->c) > 0.0001f) ||
                !RoomListHasSpace(mObjects.mWater, full, GetSourceName(), "water triangles")) {
                continue;
            }
            KvFloorTriangle triangle;
            triangle.Set(&face, static_cast<uint16_t>(f));
            triangle.mMeshFlags = mesh.mFlags;
            mObjects.mWater.Add(triangle);
        }
    }
}

// A triangle goes to one level at most, the first that contains it, and a lone level takes them
// all untested. One that no level contains stays in the room's list without an owner.
void KvSimRoom::AssignFloorTriangles() {
    for (int32_t t = 0; t < mObjects.mFloors.GetCount(); ++t) {
        for (KvSimLevel* level : mLevels) {
            if (mLevels.GetCount() == 1 || level->ContainsTriangle(mObjects.mFloors[t])) {
                level->AddFloorTriangle(t);
                break;
            }
        }
    }
}

void KvSimRoom::AssignWaterTriangles() {
    for (int32_t t = 0; t < mObjects.mWater.GetCount(); ++t) {
        for (KvSimLevel* level : mLevels) {
            if (mLevels.GetCount() == 1 || level->ContainsTriangle(mObjects.mWater[t])) {
                level->AddWaterTriangle(t);
                break;
            }
        }
    }
}

// Levels share the room's index, so they get nothing when the list is full or Add returns a
// negative index. A cylinder over no level's floor still stays in the room's list.
void KvSimRoom::KeepStaticCylinder(const KvStaticCylinder& cylinder) {
    bool full = false;
    if (!RoomListHasSpace(mObjects.mCylinders, full, GetSourceName(), "static cylinders")) {
        return;
    }
    const int32_t index = mObjects.mCylinders.Add(cylinder);
    if (index < 0) {
        return;
    }
    for (KvSimLevel* level : mLevels) {
        KvVector3 floor;
        if (level->GetFloorPoint(cylinder.mBase, floor)) {
            level->AddStaticCylinder(index, cylinder);
        }
    }
}

void KvSimRoom::LoadStaticFoliage() {
    const IKvWorldInterface& world = GetWorldInterface();
    KvForest* forest = world.GetForestObject(mRenderRoom);
    if (!forest) {
        return;
    }
    const uint16_t kinds = world.GetForestKindCount(forest);
    for (uint16_t kind = 0; kind < kinds; ++kind) {
        const uint16_t count = world.GetForestInstanceCount(forest, kind);
        for (uint16_t i = 0; i < count; ++i) {
            const KvForestInstance* instance = world.GetForestInstance(forest, kind, i);
            const KvCollisionGeometry* model = instance ? world.GetModelGeometry(instance->mModel) : nullptr;
            if (!model) {
                continue;
            }
            KvBoundingBox trunk;
            KvBoundingBox canopy;
            bool hasCanopy = false;
            for (const KvCollisionMesh& mesh : model->mMeshes) {
                // The canopy is known by its full mesh name and is measured even when flagged as
                // not simulated. Other meshes with that flag count for neither box.
                const bool canopyMesh = mesh.mName.EqualsChars("staticfoliage");
                if ((mesh.mFlags & kMeshFlagNotSimulated) && !canopyMesh) {
                    continue;
                }
                hasCanopy = hasCanopy || canopyMesh;
                ExtendByMeshVertices(canopyMesh ? canopy : trunk, mesh);
            }
            if (trunk.IsEmpty()) {
                continue;
            }
            const KvVector3 slack(0.001f, 0.001f, 0.001f);
            trunk.Inflate(slack);
            canopy.Inflate(slack);
            const float s = instance->mScale;
            const KvVector3 trunkSize = trunk.mMax - trunk.mMin;
            const KvVector3 canopySize = canopy.mMax - canopy.mMin;
            KvStaticCylinder cylinder;
            // At scale 2, a trunk box 0.402 wide and 3.002 high gives a radius of 2 * 0.5 * 0.402
            // = 0.402 and a height of 6.004.
            cylinder.mRadius = s * 0.5f * std::fmax(trunkSize.x, trunkSize.y);
            cylinder.mCanopyRadius =
                hasCanopy && !canopy.IsEmpty() ? s * 0.5f * std::fmax(canopySize.x, canopySize.y) : 0.0f;
            cylinder.mHeight = s * trunkSize.z;
            const KvVector3& p = instance->mPosition;
            // The axis runs through the instance's position, not the centre of the trunk box; only
            // the height of the box's bottom is carried over.
            cylinder.mBase = KvVector3(p.x, p.y, p.z + s * trunk.mMin.z);
            KeepStaticCylinder(cylinder);
        }
    }
}

// Mesh flags are not looked at, so a post kept out of the simulation still gives a cylinder. Its
// axis is the centre of its box, unlike a tree's.
void KvSimRoom::LoadStaticCylinders() {
    if (!mMapRoom) {
        return;
    }
    for (const KvCollisionMesh& mesh : mMapRoom->mMeshes) {
        if (!mesh.mName.StartsWith("staticcylinder")) {
            continue;
        }
        KvBoundingBox box;
        ExtendByMeshVertices(box, mesh);
        if (box.IsEmpty()) {
            continue;
        }
        box.Inflate(KvVector3(0.001f, 0.001f, 0.001f));
        const KvVector3 size = box.mMax - box.mMin;
        KvStaticCylinder cylinder;
        cylinder.mRadius = 0.5f * std::fmax(size.x, size.y);
        cylinder.mBase =
            KvVector3((box.mMin.x + box.mMax.x) * 0.5f, (box.mMin.y + box.mMax.y) * 0.5f, box.mMin.z);
        cylinder.mHeight = size.z;
        KeepStaticCylinder(cylinder);
    }
}

// A cover node's name holds an angle in degrees and, after a second underscore, a suffix. The node
// named CoverDir_ plus that suffix shows which way the cover faces; without it the cover node is
// skipped.
void KvSimRoom::LoadCoverPoints() {
    if (!mMapRoom) {
        return;
    }
    const IKvWorldInterface& world = GetWorldInterface();
    const KvRenderModel* model = mMapRoom->mRoomModel;
    const int32_t count = world.GetHelperNodeCount(model);
    for (int32_t i = 0; i < count; ++i) {
        KvVector3 position;
        KvString nodeName;
        world.GetHelperNode(model, i, position, nodeName);
        if (!nodeName.StartsWith("CoverPt_")) {
            continue;
        }
        const std::string text = nodeName.Chars();
        const size_t first = text.find('_');
        const size_t second = text.find('_', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string angleText = text.substr(first + 1, second - first - 1);
        // Reading stops at the first character that is not a digit, so 30deg gives 30, and text
        // with no number in front gives 0.
        const long degrees = std::strtol(angleText.c_str(), nullptr, 10);
        // The factor is 1/180, so degrees become radians. The angle counts to either side of the
        // direction: 30 gives a sector 60 degrees wide, and values above 90 are cut to 90.
        const float halfAngle = std::fmin(static_cast<float>(degrees) * kPi * 0.0055555557f, kPi * 0.5f);
        const KvString directionName(("CoverDir_" + text.substr(second + 1)).c_str());
        KvVector3 directionNode;
        if (!world.FindHelperNode(model, directionName, directionNode)) {
            continue;
        }
        // A direction node straight above or below gives atan2(0, 0) = 0: the sector faces +x.
        const float angle = std::atan2(directionNode.y - position.y, directionNode.x - position.x);
        const KvVector2 firstEdge(std::cos(angle + halfAngle), std::sin(angle + halfAngle));
        const KvVector2 secondEdge(std::cos(angle - halfAngle), std::sin(angle - halfAngle));
        // There is no break here, so a node above several storeys gives a point on the floor of
        // each.
        for (KvSimLevel* level : mLevels) {
            KvVector3 floor;
            if (level->GetFloorPoint(position, floor)) {
                level->AddCoverPoint(floor, firstEdge, secondEdge, 0, 1);
            }
        }
    }
}

// A node goes to the first level that finds a floor for it, so with stacked storeys the order of
// mLevels decides which one gets the point.
void KvSimRoom::LoadPathPoints() {
    if (!mMapRoom) {
        return;
    }
    const IKvWorldInterface& world = GetWorldInterface();
    const KvRenderModel* model = mMapRoom->mRoomModel;
    const int32_t count = world.GetHelperNodeCount(model);
    for (int32_t i = 0; i < count; ++i) {
        KvVector3 position;
        KvString nodeName;
        world.GetHelperNode(model, i, position, nodeName);
        if (!nodeName.StartsWith("pathpoint")) {
            continue;
        }
        for (KvSimLevel* level : mLevels) {
            KvVector3 floorPoint;
            if (level->GetFloorPoint(position, floorPoint)) {
                level->AddPathPoint(floorPoint);
                break;
            }
        }
    }
}

// Comparing rises lets a constant gap between wall and floor cancel out. A floor rising 0.5 and a
// wall plane rising 0.505 differ by 0.005 and match; a wall rising 0.52 does not.
bool KvSimRoom::WallFollowsFloor(const KvFloorTriangle& floor, const KvWallSegment& wall) {
    const KvVector2& a = wall.mFootprint.mA;
    const KvVector2& b = wall.mFootprint.mB;
    const float floorRise = floor.HeightAt(b) - floor.HeightAt(a);
    const float wallRise = wall.PlaneHeightAt(b) - wall.PlaneHeightAt(a);
    return std::fabs(floorRise - wallRise) <= 0.01f;
}

void KvSimRoom::PlaceWalls(int32_t first, int32_t end) {
    for (int32_t w = first; w < end && w < mObjects.mWalls.GetCount(); ++w) {
        KvWallSegment& wall = mObjects.mWalls[w];
        for (KvSimLevel* level : mLevels) {
            if (level->mFloorTriangles.GetCount() == 0) {
                continue;
            }
            float height = 0.0f;
            const KvFloorTriangle* floor = level->FindFloorUnderWall(wall, height);
            if (!floor) {
                continue;
            }
            // Nearly upright walls keep their position, and WallFollowsFloor is not asked for
            // heights on a plane that has none.
            const float lean = wall.mFootprint.mFacing.z;
            if ((lean < -0.01f || lean > 0.01f) && WallFollowsFloor(*floor, wall)) {
                // This moves the shared segment, so the levels after this one are tested against
                // the moved wall.
                wall.AlignToHeight(height);
            }
            wall.mFlags = static_cast<uint16_t>(wall.mFlags | kWallFlagPlaced);
            level->mWalls.Add(static_cast<uint16_t>(w));
        }
    }
}

void KvSimRoom::RemoveUnplacedWalls() {
    KvArray<KvWallSegment>& walls = mObjects.mWalls;
    // The index stays put after a removal, because the next wall has moved into its slot.
    for (int32_t w = 0; w < walls.GetCount();) {
        if (walls[w].mFlags & kWallFlagPlaced) {
            ++w;
            continue;
        }
        const int32_t count = walls.GetCount();
        for (int32_t k = w + 1; k < count; ++k) {
            walls[k - 1] = walls[k];
        }
        walls.SetSize(count - 1);
        // Levels hold positions in the wall array, so each must hear of every removal at once:
        // when wall 1 of 3 goes, the former wall 2 becomes wall 1.
        for (KvSimLevel* level : mLevels) {
            level->RemoveWallIndex(static_cast<uint16_t>(w));
        }
    }
}
