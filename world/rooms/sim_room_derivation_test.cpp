/*
 * Derives small synthetic rooms and checks what Finalize leaves in their lists and levels. A test
 * fills a DerivationInput, DeriveTestRoom turns it into a finished room, and the expectations
 * count or measure the result. Since the whole derivation runs, a wall count is the count after
 * unplaced walls are gone, and a cover or path point needs a floor that an earlier step accepted.
 * Where a test depends on an exact face normal, it overwrites the planes through mEdit instead of
 * modelling the slope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "testsupport/foundation/log_capture.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/sim_room.h"

namespace {

// One room made the way the map loader makes it: geometry reported by the render side, bounds,
// its record, then the derivation.
struct DerivedRoom {
    // Declared before the room so that it is destroyed after it: the room keeps a raw pointer to
    // geometry that this world owns.
    TsFakeWorldInterface mWorld;
    KvSimRoom mRoom;
};

struct DerivationInput {
    std::string mName = "room";
    std::vector<TsMapMesh> mMeshes;
    std::vector<KvMapRoomRecord::Level> mLevels;
    std::vector<TsFakeWorldInterface::HelperNode> mNodes;
    std::vector<std::vector<TsMapMesh>> mTreeModels;
    std::vector<TsSynthTree> mTrees;
    // Runs on the finished geometry before the world and the room get it, so a changed plane
    // affects every later step.
    std::function<void(KvMapRoomGeometry&)> mEdit;
};

// The level consists of a single box volume, which is all that these tests need to decide which
// triangles it holds.
KvMapRoomRecord::Level DerivationLevel(const char* name, KvVector3 min, KvVector3 max) {
    KvMapRoomRecord::Level level;
    level.mName = name;
    KvMapRoomRecord::Volume volume;
    volume.mMin = min;
    volume.mMax = max;
    level.mVolumes.push_back(volume);
    return level;
}

TsMapMesh DerivationMesh(const char* name, uint32_t flags = 0) {
    TsMapMesh mesh;
    mesh.mName = name;
    mesh.mFlags = flags;
    return mesh;
}

// The rectangle becomes two triangles, which is why the floor counts in the tests come in twos.
TsMapMesh DerivationFloorMesh(float x0, float y0, float x1, float y1, float z, uint32_t flags = 0) {
    TsMapMesh mesh = DerivationMesh("floor", flags);
    TsAddFloorRect(mesh, x0, y0, x1, y1, z);
    return mesh;
}

// The world is filled completely before the room is set up, because Finalize asks it for trees and
// helper nodes. A record that fails to read marks the test as failed but does not stop the
// derivation.
std::unique_ptr<DerivedRoom> DeriveTestRoom(const DerivationInput& input) {
    auto derived = std::make_unique<DerivedRoom>();
    for (const auto& model : input.mTreeModels) {
        derived->mWorld.AddModel(TsSynthGeometry("tree", model));
    }
    auto geometry = TsSynthGeometry(input.mName, input.mMeshes);
    if (input.mEdit) {
        input.mEdit(*geometry);
    }
    const int32_t index = derived->mWorld.AddRoom(std::move(geometry));
    for (const auto& node : input.mNodes) {
        derived->mWorld.AddHelperNode(index, node.mName, node.mPosition);
    }
    for (const TsSynthTree& tree : input.mTrees) {
        derived->mWorld.AddForestInstance(index, tree.mKind, tree.mModel, tree.mPosition, tree.mScale);
    }
    KvSimRoom& room = derived->mRoom;
    room.mMapRoom = derived->mWorld.GetRoom(index).mGeometry.get();
    room.mRenderRoom = derived->mWorld.RenderRoom(index);
    // The partition's kind has to be known before the bounds are built, since indoor and outdoor
    // rooms take different margins, and the floor pass derives its ceiling limit from those
    // bounds.
    room.CreatePartitionForName();
    room.BuildBounds();
    KvMapRoomRecord record;
    record.mLevels = input.mLevels;
    // The levels pass through the record's byte form, so LoadFromMap creates them just as it does
    // for a real map.
    const std::vector<uint8_t> bytes = TsRoomRecordBytes(record);
    KvBinaryReader in(bytes.data(), bytes.size(), "derivation");
    EXPECT_TRUE(room.LoadFromMap(in, record.mVersion));
    room.Finalize();
    return derived;
}

// When this is a room's only level it takes every triangle without a containment test, so tests
// that use it depend on the passes and not on level volumes.
const KvMapRoomRecord::Level kWideLevel = DerivationLevel("ground", {-50, -50, -50}, {50, 50, 50});

TEST(SimRoomDerivationTest, FloorPassChoosesFloorsByTagSlopeAndCeiling) {
    // The lowest vertex is at z 0, so the ceiling limit is 0.4.
    struct Case {
        const char* mWhat;
        std::vector<TsMapMesh> mMeshes;
        int32_t mFloors;
        int32_t mWalls;
    };
    TsMapMesh low = DerivationFloorMesh(0, 0, 4, 4, 0);
    TsMapMesh raised = DerivationFloorMesh(4, 0, 8, 4, 0.4001f);
    TsMapMesh raisedAnyHeight = DerivationFloorMesh(4, 0, 8, 4, 0.4001f, kMeshFlagFloorAnyHeight);
    TsMapMesh tagged = DerivationFloorMesh(0, 0, 4, 4, 0.2f, kMeshFlagTaggedFloor);
    TsMapMesh notSimulated = DerivationFloorMesh(4, 4, 8, 8, 0, kMeshFlagNotSimulated);
    // The two triangles of this quad join into one segment. It stands on the edge of the low
    // floor, so a level takes it and it survives the removal.
    TsMapMesh wall = DerivationMesh("walls");
    TsAddWall(wall, {0, 0}, {4, 0}, 0, 3, {0, 1});
    // In the tagged case the low floor at z 0 is refused and the two floors counted are those at
    // 0.2. The wall's mesh has no tag and still counts, because tagged mode restricts floors only.
    // The raised floor that is dropped does not turn into a wall either, as its normal points
    // straight up.
    const Case cases[] = {
        {"untagged floors under the ceiling limit", {low, wall}, 2, 1},
        {"a floor 0.0001 above the limit is dropped", {low, raised}, 2, 0},
        {"unless its mesh is a floor at any height", {low, raisedAnyHeight}, 4, 0},
        {"tagged mode takes floors from tagged meshes only", {low, tagged, wall}, 2, 1},
        {"meshes out of the simulation give nothing", {notSimulated}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        DerivationInput input;
        input.mMeshes = c.mMeshes;
        input.mLevels = {kWideLevel};
        auto derived = DeriveTestRoom(input);
        EXPECT_EQ(derived->mRoom.mObjects.mFloors.GetCount(), c.mFloors);
        EXPECT_EQ(derived->mRoom.mObjects.mWalls.GetCount(), c.mWalls);
    }
}

TEST(SimRoomDerivationTest, SlopeLimitsAreInclusiveForFloorsAndExclusiveForWalls) {
    // A probe beside a floor of two triangles, its planes set to the normal z under test: a flat
    // triangle at z 0.1 counts as a floor or not, an upright quad shows as a wall or not.
    struct Case {
        const char* mWhat;
        bool mUpright;
        float mNormalZ;
        int32_t mFloors;
        int32_t mWalls;
    };
    // The neighbouring float towards zero is the closest value on the other side of a limit, so
    // swapping a strict comparison for an inclusive one would fail a case. In the last case
    // 0.7953982 exceeds the floor limit, which makes the quad a floor candidate; its top at z 3 is
    // above 0.4, so it ends as neither floor nor wall.
    const Case cases[] = {
        {"at the floor limit", false, kFloorSlopeLimit, 3, 0},
        {"just below the floor limit", false, std::nextafter(kFloorSlopeLimit, 0.0f), 2, 0},
        {"at the negated wall limit", true, -kWallSlopeLimit, 2, 0},
        {"just inside the negated wall limit", true, -std::nextafter(kWallSlopeLimit, 0.0f), 2, 1},
        {"at the wall limit, a floor candidate too high to be one", true, kWallSlopeLimit, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        DerivationInput input;
        TsMapMesh probe = DerivationMesh("probe");
        if (c.mUpright) {
            TsAddWall(probe, {0, 4}, {8, 4}, 0, 3, {0, 1});
        } else {
            // At z 0.1 the triangle is below the ceiling limit of 0.4, so only its slope decides.
            TsAddFacingTriangle(probe, {0, 0, 0.1f}, {2, 0, 0.1f}, {0, 2, 0.1f}, {0, 0, 1});
        }
        input.mMeshes = {DerivationFloorMesh(0, 0, 8, 8, 0), probe};
        input.mLevels = {kWideLevel};
        const float nz = c.mNormalZ;
        // Mesh 1 is the probe, the second mesh of the input. Its vertices stay where they are and
        // only the planes change; the y part is chosen so that the normal keeps length 1.
        input.mEdit = [nz](KvMapRoomGeometry& geometry) {
            for (KvPlane& plane : geometry.mMeshes[1].mPlanes) {
                plane = KvPlane(0, std::sqrt(1 - nz * nz), nz, 0);
            }
        };
        auto derived = DeriveTestRoom(input);
        EXPECT_EQ(derived->mRoom.mObjects.mFloors.GetCount(), c.mFloors);
        EXPECT_EQ(derived->mRoom.mObjects.mWalls.GetCount(), c.mWalls);
    }
}

TEST(SimRoomDerivationTest, DownwardFacesOfTaggedFloorsAreReportedOnce) {
    // Capturing starts before the derivation, and the whole list of messages is compared, so an
    // extra line from any step would fail the test.
    TsLogCapture log;
    DerivationInput input;
    input.mName = "cellar";
    TsMapMesh mesh = DerivationMesh("ceiling", kMeshFlagTaggedFloor);
    mesh.mVertices = {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}};
    mesh.mFaces = {{0, 1, 2}, {0, 2, 3}};
    input.mMeshes = {mesh};
    input.mLevels = {kWideLevel};
    // Both planes are made to face straight down at z 2. A normal z of -1 is also outside the wall
    // range, so the faces are only reported.
    input.mEdit = [](KvMapRoomGeometry& geometry) {
        for (KvPlane& plane : geometry.mMeshes[0].mPlanes) {
            plane = KvPlane(0, 0, -1, 2);
        }
    };
    auto derived = DeriveTestRoom(input);
    const std::string pluses(55, '+');
    // The banner comes once and is followed by one line for each of the two triangles. The doubled
    // spaces belong to the text, as the pass logs a separate space before each label.
    const std::vector<std::string> expected = {
        pluses + "\n",
        pluses + "\n",
        "Ceilings tagged as a floors in room cellar\n",
        "This can cause problems with placing objects in this room with Vask.\n",
        pluses + "\n",
        pluses + "\n",
        "Bad floor triangle: NORMAL: <0, 0, -1> V0: <0, 0, 2>  V1: <1, 0, 2>  V2: <1, 1, 2>\n",
        "Bad floor triangle: NORMAL: <0, 0, -1> V0: <0, 0, 2>  V1: <1, 1, 2>  V2: <0, 1, 2>\n",
    };
    EXPECT_EQ(log.Messages(), expected);
    EXPECT_EQ(derived->mRoom.mObjects.mFloors.GetCount(), 0);
}

TEST(SimRoomDerivationTest, TrianglesGoToTheFirstLevelHoldingThemOrToTheOnlyLevel) {
    struct Case {
        const char* mWhat;
        std::vector<KvMapRoomRecord::Level> mLevels;
        std::vector<int32_t> mPerLevel;
    };
    // The level west ends at x 4.5, so it holds the first rectangle but not the second, which runs
    // from x 4 to 8. The level after it holds both and still gets only the two triangles that west
    // left.
    const Case cases[] = {
        {"one level takes all, even outside its volume",
         {DerivationLevel("far", {100, 100, 100}, {101, 101, 101})},
         {4}},
        {"first holding level",
         {DerivationLevel("west", {-1, -1, -1}, {4.5f, 5, 1}),
          DerivationLevel("all", {-1, -1, -1}, {9, 5, 1})},
         {2, 2}},
        {"held by none",
         {DerivationLevel("a", {20, 0, 0}, {21, 1, 1}), DerivationLevel("b", {30, 0, 0}, {31, 1, 1})},
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        DerivationInput input;
        TsMapMesh floors = DerivationFloorMesh(0, 0, 4, 4, 0);
        TsAddFloorRect(floors, 4, 0, 8, 4, 0);
        // The flag keeps this mesh out of the floor pass, so it adds nothing to the floor counts,
        // while the water pass takes it regardless. Its two triangles are expected in every case,
        // even when no level holds them.
        TsMapMesh water = DerivationFloorMesh(0, 0, 1, 1, 0, kMeshFlagNotSimulated);
        water.mHasMaterial = true;
        water.mMaterialId = kSurfaceMaterialWater;
        input.mMeshes = {floors, water};
        input.mLevels = c.mLevels;
        auto derived = DeriveTestRoom(input);
        ASSERT_EQ(derived->mRoom.mLevels.GetCount(), static_cast<int32_t>(c.mPerLevel.size()));
        for (size_t l = 0; l < c.mPerLevel.size(); ++l) {
            EXPECT_EQ(derived->mRoom.mLevels[static_cast<int32_t>(l)]->mFloorTriangles.GetCount(),
                      c.mPerLevel[l]);
        }
        EXPECT_EQ(derived->mRoom.mObjects.mWater.GetCount(), 2);
    }
}

TEST(SimRoomDerivationTest, CylindersComeFromPostMeshesAndTreeModels) {
    struct Case {
        const char* mWhat;
        std::vector<TsMapMesh> mTreeModel;
        const char* mRoomMesh;
        int32_t mCylinders;
        float mCanopyRadius;
    };
    // The trunk is a flat quad without depth in y, so its radius comes from its width in x.
    TsMapMesh trunk = DerivationMesh("trunk");
    TsAddWall(trunk, {-0.2f, 0}, {0.2f, 0}, 0, 3, {0, 1});
    TsMapMesh canopy = DerivationMesh("staticfoliage", kMeshFlagNotSimulated);
    TsAddFloorRect(canopy, -1, -1, 1, 1, 3);
    TsMapMesh canopyLike = DerivationMesh("staticfoliage2", kMeshFlagNotSimulated);
    TsAddFloorRect(canopyLike, -1, -1, 1, 1, 3);
    // The canopy radius is given before scaling. In the last case the tree has only a canopy and
    // gives no cylinder, so the one that is counted must come from the post.
    const Case cases[] = {
        {"trunk and canopy", {trunk, canopy}, "mesh", 1, 1.001f},
        {"trunk without canopy", {trunk}, "mesh", 1, 0.0f},
        {"canopy only", {canopy}, "mesh", 0, 0.0f},
        {"a canopy must match the whole name", {canopyLike}, "mesh", 0, 0.0f},
        {"any mesh named staticcylinder...", {canopy}, "staticcylinder_07", 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        DerivationInput input;
        // The post is flagged as not simulated to show that its name alone is enough.
        TsMapMesh post = DerivationMesh(c.mRoomMesh, kMeshFlagNotSimulated);
        TsAddWall(post, {2, 2}, {2.5f, 2}, 0, 1, {0, 1});
        input.mMeshes = {DerivationFloorMesh(0, 0, 8, 8, 0), post};
        input.mLevels = {kWideLevel};
        input.mTreeModels = {c.mTreeModel};
        input.mTrees = {{0, 0, KvVector3(5, 5, 0), 2.0f}};
        auto derived = DeriveTestRoom(input);
        ASSERT_EQ(derived->mRoom.mObjects.mCylinders.GetCount(), c.mCylinders);
        if (c.mCylinders == 0) {
            continue;
        }
        const KvStaticCylinder& cylinder = derived->mRoom.mObjects.mCylinders[0];
        if (std::string(c.mRoomMesh) == "mesh") {
            // The slack adds 0.002 to the trunk's width of 0.4 and height of 3 before the scale of
            // 2 applies: the radius is 0.402 and the height 6.004. The base lies at 2 * -0.001 =
            // -0.002.
            EXPECT_NEAR(cylinder.mRadius, 2 * 0.5f * 0.402f, 1e-4f);
            EXPECT_NEAR(cylinder.mHeight, 2 * 3.002f, 1e-4f);
            EXPECT_NEAR(cylinder.mCanopyRadius, 2 * c.mCanopyRadius, 1e-3f);
            EXPECT_NEAR(cylinder.mBase.z, -0.002f, 1e-4f);
        } else {
            // The post spans x 2 to 2.5, which puts its axis at 2.25 and makes its radius half of
            // 0.502.
            EXPECT_NEAR(cylinder.mBase.x, 2.25f, 1e-4f);
            EXPECT_NEAR(cylinder.mRadius, 0.251f, 1e-4f);
            EXPECT_NEAR(cylinder.mHeight, 1.002f, 1e-4f);
        }
    }
}

TEST(SimRoomDerivationTest, CoverNodesNeedTheirDirectionNodeAndClampTheirAngle) {
    struct Case {
        const char* mWhat;
        std::vector<TsFakeWorldInterface::HelperNode> mNodes;
        int32_t mCoverPoints;
        KvVector2 mFirstEdge;
        KvVector2 mSecondEdge;
    };
    const KvVector3 at(2, 2, 1);
    // In the second case the direction is +y, or 90 degrees, so the edges lie at 120 and 60
    // degrees: (-0.5, 0.866) and (0.5, 0.866). The last node, at x 20, is within the level's box,
    // which reaches to 50, but beyond the floor that ends at x 8, so it gives no point.
    const Case cases[] = {
        {"half angle clamped to a right angle",
         {{"CoverPt_120_x", at}, {"CoverDir_x", KvVector3(3, 2, 1)}},
         1,
         {0, 1},
         {0, -1}},
        {"leading digits only",
         {{"CoverPt_30deg_7", at}, {"CoverDir_7", KvVector3(2, 5, 1)}},
         1,
         {-0.5f, 0.8660254f},
         {0.5f, 0.8660254f}},
        {"direction straight above faces +x",
         {{"CoverPt_90_u", at}, {"CoverDir_u", KvVector3(2, 2, 3)}},
         1,
         {0, 1},
         {0, -1}},
        {"no direction node", {{"CoverPt_90_y", at}, {"CoverDir_z", KvVector3(3, 2, 1)}}, 0, {}, {}},
        {"no second underscore", {{"CoverPt_90", at}, {"CoverDir_90", KvVector3(3, 2, 1)}}, 0, {}, {}},
        {"outside every level",
         {{"CoverPt_90_o", KvVector3(20, 2, 1)}, {"CoverDir_o", KvVector3(21, 2, 1)}},
         0,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        DerivationInput input;
        input.mMeshes = {DerivationFloorMesh(0, 0, 8, 8, 0)};
        input.mLevels = {kWideLevel};
        input.mNodes = c.mNodes;
        auto derived = DeriveTestRoom(input);
        const KvSimLevel& level = *derived->mRoom.mLevels[0];
        ASSERT_EQ(level.mCoverPoints.GetCount(), c.mCoverPoints);
        if (c.mCoverPoints == 0) {
            continue;
        }
        const KvCoverPoint& point = level.mCoverPoints[0];
        EXPECT_EQ(point.mDirectional, 1);
        EXPECT_EQ(point.mState, 0);
        // The node hangs at z 1 and its point lands on the floor at z 0.
        EXPECT_NEAR(point.mPosition.z, 0.0f, 1e-6f);
        EXPECT_NEAR(point.mFirstEdge.x, c.mFirstEdge.x, 1e-4f);
        EXPECT_NEAR(point.mFirstEdge.y, c.mFirstEdge.y, 1e-4f);
        EXPECT_NEAR(point.mSecondEdge.x, c.mSecondEdge.x, 1e-4f);
        EXPECT_NEAR(point.mSecondEdge.y, c.mSecondEdge.y, 1e-4f);
    }
}

TEST(SimRoomDerivationTest, CoverNodeOverTwoLevelsGivesOnePointEachAndPathNodesTheFirstOnly) {
    DerivationInput input;
    TsMapMesh floors = DerivationFloorMesh(0, 0, 8, 8, 0);
    TsAddFloorRect(floors, 0, 0, 8, 8, 3);
    TsMapMesh any = floors;
    // The upper floor at z 3 is far above the ceiling limit of 0.4, so without this flag the level
    // high would have no floor.
    any.mFlags = kMeshFlagFloorAnyHeight;
    input.mMeshes = {any};
    input.mLevels = {DerivationLevel("low", {-1, -1, -1}, {9, 9, 1}),
                     DerivationLevel("high", {-1, -1, 2}, {9, 9, 4})};
    // All nodes are above both floors, so each level could take them. The last one, at x 40, has
    // no floor under it and must give no path point.
    input.mNodes = {{"CoverPt_45_1", KvVector3(4, 4, 5)},
                    {"CoverDir_1", KvVector3(5, 4, 5)},
                    {"pathpoint_b", KvVector3(4, 4, 5)},
                    {"pathpoint_out", KvVector3(40, 4, 5)}};
    auto derived = DeriveTestRoom(input);
    ASSERT_EQ(derived->mRoom.mLevels.GetCount(), 2);
    ASSERT_EQ(derived->mRoom.mLevels[0]->mCoverPoints.GetCount(), 1);
    ASSERT_EQ(derived->mRoom.mLevels[1]->mCoverPoints.GetCount(), 1);
    EXPECT_NEAR(derived->mRoom.mLevels[1]->mCoverPoints[0].mPosition.z, 3.0f, 1e-5f);
    // The level low comes first in the list, so it gets the path point at z 0, although the floor
    // at z 3 is closer to the node.
    ASSERT_EQ(derived->mRoom.mLevels[0]->mPathPoints.GetCount(), 1);
    EXPECT_EQ(derived->mRoom.mLevels[1]->mPathPoints.GetCount(), 0);
    EXPECT_NEAR(derived->mRoom.mLevels[0]->mPathPoints[0].mPosition.z, 0.0f, 1e-5f);
}

TEST(SimRoomDerivationTest, WallsNoLevelStandsOnAreRemovedAndIndicesFollow) {
    DerivationInput input;
    TsMapMesh walls = DerivationMesh("walls");
    // A wall 1.0 above the floor is still in the way; one whose bottom is 2.0 above is not.
    TsAddWall(walls, {0, 0}, {8, 0}, 0, 3, {0, 1});
    TsAddWall(walls, {0, 8}, {8, 8}, 2.0f, 3, {0, -1});
    // Added after the wall that gets dropped, so its index may have to move down for the level to
    // keep finding it.
    TsAddWall(walls, {0, 0}, {0, 8}, 1.0f, 3, {1, 0});
    input.mMeshes = {DerivationFloorMesh(0, 0, 8, 8, 0), walls};
    input.mLevels = {kWideLevel};
    auto derived = DeriveTestRoom(input);
    const KvRoomObjectLists& objects = derived->mRoom.mObjects;
    ASSERT_EQ(objects.mWalls.GetCount(), 2);
    const KvSimLevel& level = *derived->mRoom.mLevels[0];
    ASSERT_EQ(level.mWalls.GetCount(), 2);
    // Every index must fall inside the shortened list and lead to a wall that was placed. The
    // limit of 1.5 separates the kept bottoms, 0 and 1, from the dropped one at 2.
    for (uint16_t index : level.mWalls) {
        ASSERT_LT(index, 2);
        const KvWallSegment& wall = objects.mWalls[index];
        EXPECT_TRUE(wall.mFlags & kWallFlagPlaced);
        EXPECT_LT(wall.Bottom(), 1.5f);
    }
    // Two different indices into a list of two mean that each remaining wall is listed once.
    EXPECT_NE(level.mWalls[0], level.mWalls[1]);
}

} // namespace

namespace {

TEST(SimRoomDerivationTest, LeaningWallOnAFloorIsMovedToWhereItMeetsTheFloor) {
    // Rising from y 4 at the floor to y 5 at z 3, facing -y and up; its strip's segment lies at
    // mid height (y 4.5) until the wall is placed.
    DerivationInput input;
    TsMapMesh wall = DerivationMesh("lean");
    // The wall climbs 3 while moving 1 in y, so (0, -3, 1) is perpendicular to it. At unit length
    // its z is about 0.316, too steep for a floor and well over the 0.01 from which a wall counts
    // as leaning.
    const KvVector3 front(0, -3, 1);
    TsAddFacingTriangle(wall, {0, 4, 0}, {8, 4, 0}, {8, 5, 3}, front);
    TsAddFacingTriangle(wall, {0, 4, 0}, {8, 5, 3}, {0, 5, 3}, front);
    input.mMeshes = {DerivationFloorMesh(0, 0, 8, 8, 0), wall};
    input.mLevels = {kWideLevel};
    auto derived = DeriveTestRoom(input);
    ASSERT_EQ(derived->mRoom.mObjects.mWalls.GetCount(), 1);
    const KvWallSegment& placed = derived->mRoom.mObjects.mWalls[0];
    EXPECT_GT(placed.mFootprint.mFacing.z, 0.01f);
    // Wall and floor both rise by 0 along x, so they match and the segment is aligned to the
    // floor's height. At z 0 the wall's plane is at y 4, half a unit from the mid-height line.
    EXPECT_NEAR(placed.mFootprint.mA.y, 4.0f, 1e-3f);
    EXPECT_NEAR(placed.mFootprint.mB.y, 4.0f, 1e-3f);
    EXPECT_NEAR(placed.PlaneHeightAt(placed.mFootprint.mA), 0.0f, 1e-3f);
}

} // namespace
