/*
 * Runs the simulation manager's world queries against small scenes built for the purpose: a
 * two-level stair for floors and plan floors, and a long room with upright panes for occlusion,
 * picks and rays. Most tests walk a table of cases, and those with differing scenes build a fresh
 * one for each case. The tests that need the camera start the manager up first, and the occlusion
 * test also makes it the global one, because the callback looks there. Whatever points into a
 * case's scene has to be moved on or unlinked before it is used again.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/placed_node.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/primitives/collision_face.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

// An upright body the picks can strike; a soldier when it has a human part.
class SceneQueryBody final : public OruSimController, public ISimHuman {
public:
    // The body carries its own scene node, so writing mNode.mPosition and marking the transform
    // dirty is enough to move it.
    SceneQueryBody() : OruSimController(KvString("body")) {
        mSceneNode = &mNode;
        mCollision3DKind = kCollisionCylinder;
        mCylinder3DRadius = 0.4f;
        mCylinder3DHeight = 1.8f;
    }
    // The position is set before the body is linked to the room, so that the link is made at the
    // new place. A caller undoes this with UnlinkFromVoxels and SetRoom(nullptr) before the body
    // goes out of scope.
    void Place(KvSimRoom& room, const KvVector3& p) {
        mNode.mPosition = p;
        MarkTransformDirty();
        SetRoom(&room);
        mEyeRoom = &room;
        room.LinkController(this);
    }
    // A field of view of 0 makes the body no human, and ZoomScaledRange then leaves the pick range
    // as it is.
    bool IsHuman() const override { return mFieldOfView > 0.0f; }
    ISimHuman* GetHuman() override { return IsHuman() ? this : nullptr; }
    int32_t GetCompanyIndex() const override { return mCompany; }
    float GetCurrentFieldOfView() const override { return mFieldOfView; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }

    TsPlacedNode mNode;
    int32_t mCompany = 0;
    float mFieldOfView = 0.0f;
};

// The stair scene with the upper level's plan floors as given.
TsMapScene SceneQueryStairs(bool planFloors, std::vector<float> upperTags) {
    TsMapScene scene = TsTwoLevelStairScene();
    KvMapRoomRecord& record = scene.mRooms[0].mRecord;
    record.mLevels[1].mPlanFloorTags = upperTags;
    // The stair scene's own list is thrown away, so that a case without plan floors really has
    // none.
    record.mPlanFloors.clear();
    if (planFloors) {
        // The ground comes first and the upper ones follow: {2, 5} gives the floors 0, 2 and 5.
        record.mPlanFloors.push_back({0.0f, 0.0f});
        for (float tag : upperTags) {
            record.mPlanFloors.push_back({tag, tag});
        }
    }
    return scene;
}

// A long room (x 0 to 80, y 0 to 10) with upright panes across it at x 2, 3, 4 ..., each facing
// the low end; see-through panes are of a surface that stops no sight ray and counts as a layer.
struct SceneQueryRange {
    SceneQueryRange(int32_t panes, bool seeThrough) : mBuilt(Description(panes), true) {
        if (panes > 0) {
            // The panes are in the second mesh, which is touched only if there are some.
            for (KvCollisionFace& face : mBuilt.Room(0).mMapRoom->mMeshes[1].mFaces) {
                // 0xC shares bit 4 with both see-through masks of the queries, 6 and 4, and bit 8
                // with the layer mask. Surface 0 shares none, so such a pane stops the ray.
                face.mSurface = seeThrough ? 0xC : 0;
            }
        }
    }
    static TsMapScene Description(int32_t panes) {
        std::vector<TsMapWall> walls;
        for (int32_t i = 0; i < panes; ++i) {
            const float x = 2.0f + static_cast<float>(i);
            walls.push_back(TsWall({x, 0.0f}, {x, 10.0f}, {-1.0f, 0.0f}, 0.0f, 3.0f));
        }
        return TsFlatRoomScene("range", 0, 0, 80, 10, walls);
    }
    TsBuiltScene mBuilt;
};

TEST(SceneQueriesTest, DropsAndPlanFloorsOnTheStairs) {
    OruSimulationMgr sim;
    enum Op { kFloor, kPlanFloor, kOther };
    struct Case {
        const char* what;
        bool planFloors;
        Op op;
        KvVector3 point;
        float planFloor;
        bool result;
        // Expected height after the call, on failure too: a plain drop that fails leaves z alone,
        // while a failed plan floor drop sets it to 0.
        float z;
        float other;
    } cases[] = {
        {"without plan floors a plan floor drop is a plain one",
         false,
         kPlanFloor,
         {6, 2, 2.5f},
         7.0f,
         true,
         3.0f,
         0},
        {"0.9 under the landing still finds it", false, kPlanFloor, {6, 2, 2.1f}, 7.0f, true, 3.0f, 0},
        {"1.1 under the landing finds the ground", false, kFloor, {6, 2, 1.9f}, 0, true, 0.0f, 0},
        {"0.9 under the landing, plain drop", true, kFloor, {6, 2, 2.1f}, 0, true, 3.0f, 0},
        {"no floor leaves z", true, kFloor, {20, 20, 1.5f}, 0, false, 1.5f, 0},
        {"the plan floor's level, even above the point", true, kPlanFloor, {6, 2, 0.5f}, 5.0f, true, 3.0f, 0},
        {"the first level of the plan floor, not the highest",
         true,
         kPlanFloor,
         {6, 2, 9.0f},
         0.0f,
         true,
         0.0f,
         0},
        {"a plan floor no level has gives z 0", true, kPlanFloor, {6, 2, 2.0f}, 7.0f, false, 0.0f, 0},
        {"no floor under a plan floor drop gives z 0",
         true,
         kPlanFloor,
         {20, 20, 2.0f},
         2.0f,
         false,
         0.0f,
         0},
        {"the stair asked with its first floor", true, kOther, {2, 5, 3.5f}, 2.0f, true, 1.5f, 5.0f},
        {"the stair asked with its second floor", true, kOther, {2, 5, 3.5f}, 5.0f, true, 1.5f, 2.0f},
        {"the stair asked with another floor", true, kOther, {2, 5, 3.5f}, 9.0f, true, 1.5f, 2.0f},
        {"no stair there", true, kOther, {20, 20, 3.5f}, 2.0f, false, 3.5f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, as the plan floor list differs between them.
        TsBuiltScene built(SceneQueryStairs(c.planFloors, {2.0f, 5.0f}), true);
        KvVector3 p = c.point;
        // A value that no plan floor has, so that the last case shows a failed query leaving it
        // alone.
        float other = -1.0f;
        const bool result = c.op == kFloor       ? sim.DropToFloor(p)
                            : c.op == kPlanFloor ? sim.DropToPlanFloor(p, c.planFloor)
                                                 : sim.GetOtherPlanFloorAt(p, c.planFloor, other);
        EXPECT_EQ(result, c.result);
        EXPECT_FLOAT_EQ(p.z, c.z);
        // The queries may change the height but must not shift the point sideways.
        EXPECT_FLOAT_EQ(p.x, c.point.x);
        if (c.op == kOther) {
            EXPECT_FLOAT_EQ(other, c.other);
        }
    }
}

TEST(SceneQueriesTest, PlanFloorIndicesAndRoomIndicesFromScriptsStayInsideTheScene) {
    OruSimulationMgr sim;
    TsBuiltScene built(SceneQueryStairs(true, {2.0f, 5.0f}), true);
    // Fills the list that the index queries read. It holds 0, 2 and 5, so 5 is at index 2 and
    // index 1 gives 2.
    built.Scene().BuildElevations();
    EXPECT_EQ(sim.FindPlanFloorIndex(5.0f), 2u);
    EXPECT_EQ(sim.FindPlanFloorIndex(0.0f), 0u);
    EXPECT_EQ(sim.FindPlanFloorIndex(7.0f), 0u) << "a missing value answers as the first";
    EXPECT_FLOAT_EQ(sim.GetPlanFloor(1), 2.0f);
    // One below the list, the first index past its three floors, and the largest number there is.
    for (int32_t index : {-1, 3, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_FLOAT_EQ(sim.GetPlanFloor(index), 0.0f);
        EXPECT_EQ(sim.GetRoomMapLinkByIndex(index), 0u);
        // Starts at 1 so that the 0 checked below must have been written by the call.
        KvVector2 a(1, 1);
        KvVector2 b(1, 1);
        sim.GetTransitionLine(index, a, b);
        EXPECT_FLOAT_EQ(a.x, 0.0f);
    }
}

TEST(SceneQueriesTest, OcclusionCountsSeeThroughLayersUpToFiveAndAWallHidesWhole) {
    OruSimulationMgr sim;
    sim.Startup();
    // GetCameraOcclusionCallback hands out a plain function that finds the manager through this
    // global; without it the camera cases would give 0.
    gOruSimulationMgr = &sim;
    struct Case {
        int32_t panes;
        bool seeThrough;
        bool fromCamera;
        float occlusion;
    } cases[] = {
        {0, true, false, 0.0f},  {3, true, false, 0.6f}, {7, true, false, 1.0f},
        {1, false, false, 1.0f}, {3, true, true, 0.6f},  {1, false, true, 1.0f},
    };
    // Off the diagonal that splits each pane into its two triangles.
    const KvVector3 eye(1.0f, 4.0f, 1.5f);
    // Beyond the last pane in the table: seven of them stand at x 2 to 8, so each one lies between
    // eye and target.
    const KvVector3 target(15.0f, 4.0f, 1.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.panes << " panes, see-through " << c.seeThrough << ", camera " << c.fromCamera);
        SceneQueryRange range(c.panes, c.seeThrough);
        KvSimRoom& room = range.mBuilt.Room(0);
        // Set again for each case, since the room belongs to that case's scene.
        sim.GetSimCamera()->SetRoom(&room);
        sim.GetSimCamera()->SetPosition(eye);
        const float occlusion = c.fromCamera ? sim.GetCameraOcclusionCallback()(target)
                                             : sim.GetOcclusion(target, &eye, &room, 0);
        EXPECT_NEAR(occlusion, c.occlusion, 1e-5f);
        EXPECT_NEAR(sim.GetOcclusion(target, nullptr, nullptr, 0), c.occlusion, 1e-5f) << "the camera's room";
    }
    sim.GetSimCamera()->SetRoom(nullptr);
    EXPECT_FLOAT_EQ(sim.GetOcclusion(target, nullptr, nullptr, 0), 0.0f) << "no room, no occlusion";
    // Cleared because the manager is local to this test.
    gOruSimulationMgr = nullptr;
    KvSimScene::Destroy();
}

TEST(SceneQueriesTest, APickStopsAtTenLayersAndAZoomedSightReachesFurther) {
    OruSimulationMgr sim;
    sim.Startup();
    struct Case {
        int32_t panes;
        float targetX;
        float fieldOfView;
        bool found;
    } cases[] = {
        {3, 15.0f, 0.0f, true},
        {9, 15.0f, 0.0f, true},
        {10, 15.0f, 0.0f, false},
        {0, 70.0f, 0.0f, false},
        // tan(pi / 4) / tan(fov / 2) = 2: twice the pick range.
        {0, 70.0f, 2.0f * std::atan(0.5f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.panes << " panes, target at " << c.targetX);
        SceneQueryRange range(c.panes, true);
        KvSimRoom& room = range.mBuilt.Room(0);
        // The viewer gets a position and an eye room but is not linked into the room like the
        // target.
        SceneQueryBody viewer;
        viewer.mFieldOfView = c.fieldOfView;
        viewer.mNode.mPosition = KvVector3(1.0f, 4.0f, 0.0f);
        viewer.MarkTransformDirty();
        viewer.mEyeRoom = &room;
        SceneQueryBody target;
        // Another company than the viewer's 0; sameSide starts as true, so the false expected
        // below has to come from the pick.
        target.mCompany = 1;
        target.Place(room, KvVector3(c.targetX, 4.0f, 0.0f));
        sim.GetSimCamera()->SetPosition(KvVector3(1.0f, 4.0f, 1.5f));

        bool sameSide = true;
        float distance = 0.0f;
        IOruSimController* picked = sim.PickTarget(&viewer, sameSide, distance);
        EXPECT_EQ(picked, c.found ? static_cast<IOruSimController*>(&target) : nullptr);
        if (picked) {
            EXPECT_FALSE(sameSide);
            // Both stand at the same y and z, so the distance is 15 - 1 = 14, without the target's
            // radius of 0.4 taken off.
            EXPECT_NEAR(distance, c.targetX - 1.0f, 1e-4f);
        }
        // The body ends with this pass of the loop, before the scene does, so the room must let go
        // of it first.
        target.UnlinkFromVoxels();
        target.SetRoom(nullptr);
    }
    KvSimScene::Destroy();
}

TEST(SceneQueriesTest, RayQueriesOfNoLengthFindNothing) {
    OruSimulationMgr sim;
    SceneQueryRange range(1, false);
    KvSimRoom& room = range.mBuilt.Room(0);
    const KvVector3 from(1.0f, 5.0f, 1.0f);
    KvVector3 point;
    KvVector3 normal;
    float distance = 0.0f;
    // A made-up id, to show that the room's id is written even though the ray fails.
    uint32_t roomId = 77;
    EXPECT_FALSE(sim.GetRayCallback()(&room, from, from, point, normal, distance));
    EXPECT_FALSE(sim.CastRayFromPoint(&room, -1, from, from, point, normal, distance, roomId));
    EXPECT_EQ(roomId, room.mId);

    // The ray runs from x 1 towards 9 and is stopped by the solid pane at x 2, after a distance of
    // 1.
    ASSERT_TRUE(sim.GetRayCallback()(&room, from, KvVector3(9, 5, 1), point, normal, distance));
    EXPECT_FLOAT_EQ(point.x, 2.0f) << "the pane";
    EXPECT_FLOAT_EQ(distance, 1.0f);
}

} // namespace
