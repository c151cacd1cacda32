/*
 * Checks what a visibility pass records (rooms, screen rectangles, objects, active occluders) and
 * what Render then draws from it. The fixture builds a map of three rooms and gives the camera its
 * room and scene by hand. A case sets the scene's flags, aims with Look, runs VisibilityPass and
 * then reads view list 0, where the result stays until something replaces it. The last two tests
 * do without the fixture: one grows a view list of its own, the other fills the camera's cull
 * volume slots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "scene/objects/node.h"
#include "scene/world/portal_view.h"
#include "scene/world/world_camera.h"
#include "scene/world/world_object.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/scene/scene_builder.h"

namespace {

// Counts its draws and the view list each came with.
class CountingObject final : public KvWorldObject {
public:
    // Reports success without drawing. The list it keeps tells a draw from the pass's records
    // apart from a draw of every room, which comes with null.
    bool DrawInView(KvCamera* camera, KvPortalViewList* viewList) override {
        (void)camera;
        ++mDraws;
        mLastList = viewList;
        return true;
    }
    int mDraws = 0;
    KvPortalViewList* mLastList = nullptr;
};

KvScreenRect Viewport(const KvCamera& camera) {
    // The rectangle takes both x limits first and then both y limits, which is the viewport's
    // left, right, top, bottom.
    return {camera.mViewport.mLeft, camera.mViewport.mRight, camera.mViewport.mTop, camera.mViewport.mBottom};
}

// The picture of a quad wholly in view, widened by two pixels on every side.
KvScreenRect PictureOf(const KvCamera& camera, const KvVector3 corners[4]) {
    KvScreenRect rect;
    for (int i = 0; i < 4; ++i) {
        float screen[4];
        // Fills four floats, of which the first two are the pixel position. A corner at (100, 50)
        // adds the square from 98 to 102 by 48 to 52. A corner behind the eye has no such
        // position, hence the need for a quad wholly in view.
        camera.ProjectToScreen(corners[i], screen);
        rect.Extend(KvScreenRect(screen[0] - 2.0f, screen[0] + 2.0f, screen[1] - 2.0f, screen[1] + 2.0f));
    }
    return rect;
}

void ExpectRect(const KvScreenRect& actual, const KvScreenRect& expected, const std::string& what) {
    // Allows a thousandth of a pixel for rounding, as both sides project the same corners by
    // separate calculations.
    EXPECT_NEAR(actual.mMinX, expected.mMinX, 1e-3f) << what;
    EXPECT_NEAR(actual.mMaxX, expected.mMaxX, 1e-3f) << what;
    EXPECT_NEAR(actual.mMinY, expected.mMinY, 1e-3f) << what;
    EXPECT_NEAR(actual.mMaxY, expected.mMaxY, 1e-3f) << what;
}

// Rooms A (x in [-10, 0]), B (x in [0, 10]) and C (x in [-20, -10]), floors at z 0. A sees into B
// through two doorways in x = 0 (y in [-1, 1] and [2, 4]); the doorway to C in x = -10 has its
// normal pointing from A towards +x, so an eye in A stands on its far side. B holds an occluder
// off to the side and an object at (5, 0, 1).
class WorldVisibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        mA = mBuild.Room("A", {-5.0f, 0.0f, 0.0f}, 5.0f);
        mB = mBuild.Room("B", {5.0f, 0.0f, 0.0f}, 5.0f);
        mC = mBuild.Room("C", {-15.0f, 0.0f, 0.0f}, 5.0f);
        mDoor1 = mBuild.DoorwayAlongX(mA, mB, 0.0f);
        mDoor2 = mBuild.Portal(
            mA, mB, {{0.0f, 4.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 2.0f, 2.0f}, {0.0f, 4.0f, 2.0f}},
            "door2");
        mDoorC = mBuild.DoorwayAlongX(mA, mC, -10.0f);
        // From an eye in A this stands at x 8, behind the object at x 5, so activating it cannot
        // hide the object.
        mOccluder = mBuild.Polygon(mB, 1, {{8.0f, -4.0f, 0.0f}, {8.0f, -3.0f, 0.0f}, {8.0f, -3.0f, 1.0f}});
        mObject = mBuild.Scene().CreateObject();
        mObject->SetNode(new KvNode);
        mObject->SetPlacementMode(KvWorldObject::kNodeAsIs);
        // The sphere is written straight into the node, so the culling tests know exactly where
        // the object is without giving it a model.
        mObject->GetNode()->mWorldSphere = KvSphere({5.0f, 0.0f, 1.0f}, 0.5f);
        mObject->SetRoom(mB);
        // Comes after the rooms, doorways and occluder exist, because it works out what the pass
        // needs from them, such as the portal spheres.
        mBuild.Finish();
        mCamera.mCurrentRoom = mA;
        mCamera.mScene = &mBuild.Scene();
    }

    void Look(const KvVector3& eye, const KvVector3& direction) {
        mCamera.mLocalPosition = eye;
        mCamera.mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        mCamera.mLocalForward = direction;
        // The local values take effect here, so this must come last; a pass run before it would
        // still use the previous view.
        mCamera.UpdateTransform();
    }

    // Keyed by room name for lookup. The pointers lead into the list itself, so they hold only
    // until the next pass or until the list grows; each use takes a fresh map.
    std::map<std::string, const KvPortalViewRecord*> Records() {
        std::map<std::string, const KvPortalViewRecord*> out;
        KvPortalViewList& list = mBuild.Scene().GetViewList(0);
        for (int32_t i = 0; i < list.GetRecordCount(); ++i) {
            const KvPortalViewRecord& record = list.GetRecord(i);
            out[record.mRoom->GetName().Chars()] = &record;
        }
        return out;
    }

    TsSceneBuilder mBuild;
    KvWorldRoom* mA = nullptr;
    KvWorldRoom* mB = nullptr;
    KvWorldRoom* mC = nullptr;
    KvWorldPortal* mDoor1 = nullptr;
    KvWorldPortal* mDoor2 = nullptr;
    KvWorldPortal* mDoorC = nullptr;
    KvPolygonOccluder* mOccluder = nullptr;
    KvWorldObject* mObject = nullptr;
    KvWorldCamera mCamera;
};

// The expected rooms decide whether B has a record at all, and bRect says what to check of its
// rectangle. kNone and kAny both leave the rectangle unchecked. The flags are 2 for drawing the
// first record, plus 8 for no portals or 4 for every room.
TEST_F(WorldVisibilityTest, TheViewListOfEachEyeAndFlag) {
    enum class BRect { kNone, kUnionOfDoors, kViewport, kAny };
    struct Case {
        const char* what;
        KvVector3 eye;
        KvVector3 look;
        uint32_t flags;
        // Rooms and their depths, in record order.
        std::vector<std::pair<std::string, int32_t>> rooms;
        BRect bRect;
    } cases[] = {
        {"two doorways into B",
         {-9.0f, 1.5f, 1.0f},
         {1, 0, 0},
         2,
         {{"A", 0}, {"B", 1}},
         BRect::kUnionOfDoors},
        {"in the doorway's plane, looking through",
         {0.0f, 0.0f, 1.0f},
         {1, 0, 0},
         2,
         {{"A", 0}, {"B", 1}},
         BRect::kAny},
        {"in the doorway's plane, looking along it",
         {0.0f, 0.0f, 1.0f},
         {0, 1, 0},
         2,
         {{"A", 0}, {"B", 1}},
         BRect::kViewport},
        {"the far side of C's doorway", {-5.0f, 0.0f, 1.0f}, {-1, 0, 0}, 2, {{"A", 0}}, BRect::kNone},
        {"standing in C's doorway", {-10.0f, 0.0f, 1.0f}, {-1, 0, 0}, 2, {{"A", 0}, {"C", 1}}, BRect::kNone},
        {"turned away from B", {-5.0f, 1.5f, 1.0f}, {-1, 0, 0}, 2, {{"A", 0}}, BRect::kNone},
        {"no portals (8)", {-5.0f, 1.5f, 1.0f}, {1, 0, 0}, 2 | 8, {{"A", 0}}, BRect::kNone},
        {"every room (4): no pass", {-5.0f, 1.5f, 1.0f}, {1, 0, 0}, 2 | 4, {}, BRect::kNone},
    };
    for (const Case& c : cases) {
        KvWorldScene& scene = mBuild.Scene();
        // The case with flag 4 runs no pass and expects no records, so those left by the case
        // before it must be gone.
        scene.GetViewList(0).SetRecordCount(0);
        scene.mFlags = c.flags;
        Look(c.eye, c.look);
        // A value that none of these cases produces: a pass that runs counts the volumes anew, so
        // a 7 afterwards proves that none did.
        mCamera.mCullVolumeCount = 7;
        const int32_t passes = scene.mPassCounter;
        mCamera.VisibilityPass();

        KvPortalViewList& list = scene.GetViewList(0);
        // Stops the test on a mismatch, since the loop below reads a record for each expected
        // room.
        ASSERT_EQ(list.GetRecordCount(), static_cast<int32_t>(c.rooms.size())) << c.what;
        for (size_t i = 0; i < c.rooms.size(); ++i) {
            const KvPortalViewRecord& record = list.GetRecord(static_cast<int32_t>(i));
            EXPECT_EQ(std::string(record.mRoom->GetName().Chars()), c.rooms[i].first) << c.what;
            EXPECT_EQ(record.mDepth, c.rooms[i].second) << c.what;
            EXPECT_EQ(record.mOwnerRoom, record.mRoom) << c.what;
        }
        // The camera is back where it was, whatever views the pass took.
        EXPECT_EQ(mCamera.mWorldPosition, c.eye) << c.what;
        // Without a pass there are no records, and looking up room A further down would give a
        // null pointer.
        if (c.flags & 4) {
            EXPECT_EQ(scene.mPassCounter, passes) << c.what;
            EXPECT_EQ(mCamera.mCullVolumeCount, 7) << c.what << ": the cull volumes are left alone";
            continue;
        }
        EXPECT_EQ(scene.mPassCounter, passes + 1) << c.what;
        auto records = Records();
        if (!c.rooms.empty()) {
            // The camera's own room is seen through the whole screen, whichever way the camera
            // looks.
            ExpectRect(*records["A"], Viewport(mCamera), std::string(c.what) + ": the start room");
        }
        const KvPortalViewRecord* b = records.count("B") ? records["B"] : nullptr;
        if (c.bRect == BRect::kUnionOfDoors) {
            ASSERT_NE(b, nullptr);
            // B keeps one rectangle that grows with each doorway leading to it. The eye at y 1.5
            // is midway across the doorways' span from y -1 to 4, 2.5 to either side at a distance
            // of 9, so all corners are in view as PictureOf needs.
            KvScreenRect expected = PictureOf(mCamera, mDoor1->mCorners);
            expected.Extend(PictureOf(mCamera, mDoor2->mCorners));
            ExpectRect(*b, expected, c.what);
            // Guards against a rectangle that grew far past the doorways.
            EXPECT_LT(b->mMaxX - b->mMinX, 640.0f) << c.what;
            ASSERT_EQ(b->mObjects.GetCount(), 1) << c.what << ": reached twice, collected once";
            EXPECT_EQ(b->mObjects[0], mObject) << c.what;
            ASSERT_EQ(mCamera.mCullVolumeCount, 1) << c.what << ": its occluder is activated once";
            EXPECT_EQ(mCamera.mCullVolumes[0], mOccluder) << c.what;
        } else if (c.bRect == BRect::kViewport) {
            // The eye is inside the doorway and looks along its plane, so the doorway's corners
            // give no usable picture. B gets the whole viewport instead of vanishing.
            ASSERT_NE(b, nullptr);
            ExpectRect(*b, Viewport(mCamera), c.what);
        }
        // The marks belong to the portals and not to a pass, so one left set would carry over into
        // the next case.
        EXPECT_EQ(mDoor1->mInTraversal + mDoor2->mInTraversal + mDoorC->mInTraversal, 0u) << c.what;
    }
}

// Without flag 2 neither the camera's room nor what was collected for it is drawn; with it both
// are; with flag 4 every room's objects are drawn without a view list.
TEST_F(WorldVisibilityTest, TheFirstRecordIsDrawnOnlyWithFlagTwo) {
    KvWorldScene& scene = mBuild.Scene();
    CountingObject inA;
    CountingObject inB;
    for (CountingObject* object : {&inA, &inB}) {
        object->SetNode(new KvNode);
        object->SetPlacementMode(KvWorldObject::kNodeAsIs);
    }
    inA.GetNode()->mWorldSphere = KvSphere({-2.0f, 1.5f, 1.0f}, 0.5f);
    inB.GetNode()->mWorldSphere = KvSphere({4.0f, 1.5f, 1.0f}, 0.5f);
    inA.SetRoom(mA);
    inB.SetRoom(mB);
    scene.mBatchingEnabled = 0;
    struct Case {
        uint32_t flags;
        int drawsInA;
        int drawsInB;
        bool withList;
    } cases[] = {{2, 1, 1, true}, {0, 0, 1, true}, {4, 1, 1, false}};
    // Flag 0 skips record 0, which is A's, so inA is not drawn while B's record still is. With
    // flag 4 the pass does nothing and Render goes through the rooms itself.
    for (const Case& c : cases) {
        // mLastList is not reset. That is fine because inB is drawn in each case and so holds the
        // list of this case.
        inA.mDraws = inB.mDraws = 0;
        scene.mFlags = c.flags;
        // The line from here to inB meets the wall between the doorways, y 1 to 2. B's single
        // rectangle joins both doorways and so includes that gap.
        Look({-5.0f, 1.5f, 1.0f}, {1, 0, 0});
        mCamera.VisibilityPass();
        mCamera.Render();
        EXPECT_EQ(inA.mDraws, c.drawsInA) << c.flags;
        EXPECT_EQ(inB.mDraws, c.drawsInB) << c.flags;
        EXPECT_EQ(inB.mLastList, c.withList ? &scene.GetViewList(0) : nullptr) << c.flags;
    }
    // Both are locals of this test while the rooms belong to the fixture and live longer, so they
    // leave their rooms first.
    inA.SetRoom(nullptr);
    inB.SetRoom(nullptr);
}

// An object of the room beyond a doorway the eye stands close to is drawn with the eye's room
// when it may be seen through portals and its sphere reaches the doorway's, even out of view.
TEST_F(WorldVisibilityTest, ObjectsBeyondANearbyPortalJoinTheStartRoom) {
    struct Case {
        uint8_t seenThroughPortals;
        KvVector3 centre;
        bool collected;
    } cases[] = {
        {1, {1.0f, 0.0f, 1.0f}, true}, {0, {1.0f, 0.0f, 1.0f}, false}, {1, {6.0f, 0.0f, 1.0f}, false}};
    // With a radius of 0.5 the sphere at x 1 comes as near as x 0.5, inside the sphere around a
    // doorway two units wide at x 0. The one at x 6 comes no nearer than 5.5.
    for (const Case& c : cases) {
        KvWorldObject* object = mBuild.Scene().CreateObject();
        object->SetNode(new KvNode);
        object->SetPlacementMode(KvWorldObject::kNodeAsIs);
        object->GetNode()->mWorldSphere = KvSphere(c.centre, 0.5f);
        object->SetSeenThroughPortals(c.seenThroughPortals);
        object->SetRoom(mB);
        // Turned away from B, half a metre from the doorway.
        Look({-0.5f, 0.0f, 1.0f}, {-1, 0, 0});
        mCamera.VisibilityPass();
        const auto records = Records();
        // B has no record of its own, so the object can only have been collected through the
        // nearby doorway.
        ASSERT_EQ(records.size(), 1u);
        const KvPortalViewRecord& start = *records.at("A");
        bool found = false;
        // Searches for this one object, as the test makes no claim about what else the start
        // record holds.
        for (KvWorldObject* collected : start.mObjects) {
            found = found || collected == object;
        }
        EXPECT_EQ(found, c.collected) << c.centre.x << " " << int{c.seenThroughPortals};
        // The scene owns what CreateObject gave, so it has to do the destroying; a plain delete
        // would leave its table with a dangling pointer.
        mBuild.Scene().DestroyObject(object);
    }
}

// The reach holds every corner of every room and whatever the pass collected, and no object
// the pass left out.
TEST_F(WorldVisibilityTest, TheDrawnReachHoldsEveryRoomAndTheCollectedObjectsOnly) {
    // Far down B's side, beyond every room's floor.
    mObject->GetNode()->mWorldSphere = KvSphere({40.0f, 0.0f, 1.0f}, 0.5f);
    const KvVector3 eye(-9.0f, 1.5f, 1.0f);
    // The farthest point of a sphere is the distance to its centre plus its radius: 49 along x and
    // 1.5 along y give about 49.02, so 49.52 in all.
    const float object = std::sqrt(DistanceSquaredVector3(eye, KvVector3(40.0f, 0.0f, 1.0f))) + 0.5f;
    // The farthest floor corner of any room, found independently of the scene. B ends at x 10, 19
    // along x from the eye, so this is far below the object's 49.52.
    float corners = 0.0f;
    for (KvWorldRoom* room : mBuild.Scene().mRooms) {
        for (const KvVector3& corner : room->mGeometry->mPositions) {
            corners = std::max(corners, std::sqrt(DistanceSquaredVector3(eye, corner)));
        }
    }
    const struct {
        const char* what;
        KvVector3 look;
        uint32_t flags;
        bool collected;
    } cases[] = {
        {"looking into B", {1, 0, 0}, 2, true},
        {"turned away from B", {-1, 0, 0}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mBuild.Scene().mFlags = c.flags;
        Look(eye, c.look);
        mCamera.VisibilityPass();
        const float reach = mBuild.Scene().GetDrawnReach(eye);
        // The rooms count in both cases, even with B out of view, because the reach covers every
        // room's geometry and not just the visible ones.
        EXPECT_GE(reach, corners);
        if (c.collected) {
            EXPECT_GE(reach, object);
        } else {
            // The margin of 10 puts the limit near 39.5, well above the rooms' own reach, so the
            // check fails only if the object was counted.
            EXPECT_LT(reach, object - 10.0f) << "an object left out holds no fog";
        }
    }
    // No new pass runs before the call. The flag alone makes the reach infinite, although the list
    // still holds the records of the last case.
    mBuild.Scene().mFlags = 2 | KvWorldScene::kDrawAllRooms;
    EXPECT_EQ(mBuild.Scene().GetDrawnReach(eye), std::numeric_limits<float>::infinity())
        << "drawing every room collects nothing to bound";
}

// Records move when the list grows past its 50; a room still finds its own by index.
TEST(KvPortalViewListTest, ARoomFindsItsRecordAfterTheListGrows) {
    TsSceneBuilder build;
    std::vector<KvWorldRoom*> rooms;
    // Stands apart from the scene's own lists, so nothing but this test adds to it or empties it.
    KvPortalViewList list;
    for (int i = 0; i < 130; ++i) {
        rooms.push_back(build.Room(("r" + std::to_string(i)).c_str()));
        // Returns the new record's index, which the room remembers; the index stays right when
        // growing moves the records.
        ASSERT_EQ(list.AddRecord(rooms.back(), KvPortalViewRecord(KvScreenRect(0, 1, 0, 1), rooms.back(), i)),
                  i);
    }
    EXPECT_GE(list.mRecords.GetCapacity(), 150);
    // Taken after the last add on purpose: a pointer from before the list grew would lead to
    // memory the records have left.
    KvPortalViewRecord* first = list.RecordOf(*rooms[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mRoom, rooms[0]);
    // Joins (0, 1, 0, 1) with (-5, 0, 0, 9) to x -5 to 1 and y 0 to 9. Reading it back by index
    // proves that the pointer leads to the stored record and not to a copy.
    first->Extend(KvScreenRect(-5, 0, 0, 9));
    EXPECT_EQ(list.GetRecord(0).mMinX, -5.0f);
    EXPECT_EQ(list.GetRecord(0).mMaxY, 9.0f);
    EXPECT_EQ(list.RecordOf(*rooms[129])->mDepth, 129);

    // A record count past the end gives fresh records; a negative one empties the list.
    ASSERT_NE(list.RecordAt(140), nullptr);
    // Asking for index 140 with 130 records adds eleven, 130 to 140. Those in between, such as
    // 135, have no room yet.
    EXPECT_EQ(list.GetRecordCount(), 141);
    EXPECT_EQ(list.GetRecord(135).mRoom, nullptr);
    EXPECT_EQ(list.RecordAt(-1), nullptr);
    EXPECT_TRUE(list.SetRecordCount(-3));
    EXPECT_EQ(list.GetRecordCount(), 0);
    // The room may still remember index 0, so the lookup has to notice that the list no longer
    // reaches that far.
    EXPECT_EQ(list.RecordOf(*rooms[0]), nullptr) << "a room whose record is gone finds none";
}

// The camera has 200 cull volume slots: occluders past them stay inactive, once logged.
TEST(KvWorldVisibilityTest, AFullListOfCullVolumesLeavesFurtherOccludersInactive) {
    TsLogCapture log;
    TsSceneBuilder build;
    KvWorldRoom* room = build.Room("hall", {0.0f, 0.0f, 0.0f}, 50.0f);
    // Three more than the slots, 203 in all, so the last three find none free.
    const int count = static_cast<int>(KvCamera::kCullVolumeSlots) + 3;
    std::vector<KvPolygonOccluder*> occluders;
    for (int i = 0; i < count; ++i) {
        // Steps of 0.3 with a width of 0.2 leave gaps of 0.1, so no occluder covers another. They
        // run from y -40 to 20.8, within the floor's 50 to either side.
        const float y = -40.0f + 0.3f * static_cast<float>(i);
        occluders.push_back(
            build.Polygon(room, static_cast<uint16_t>(i),
                          {{20.0f, y, 0.0f}, {20.0f, y + 0.2f, 0.0f}, {20.0f, y + 0.2f, 1.0f}}));
    }
    build.Finish();
    KvWorldCamera camera;
    camera.mCurrentRoom = room;
    camera.mScene = &build.Scene();
    // Outside the floor on purpose, as the room is set by hand: from 120 away the whole row fits
    // in the view.
    camera.mLocalPosition = KvVector3(-100.0f, 0.0f, 1.0f);
    camera.mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
    camera.UpdateTransform();
    camera.VisibilityPass();
    EXPECT_EQ(camera.mCullVolumeCount, static_cast<int32_t>(KvCamera::kCullVolumeSlots));
    // The slots are a fixed number, and a full list must not grow.
    EXPECT_EQ(camera.mCullVolumes.size(), KvCamera::kCullVolumeSlots);
    // Occluders 200 to 202 are the ones left out because slots are handed out in the order the
    // occluders were built.
    for (int i = static_cast<int>(KvCamera::kCullVolumeSlots); i < count; ++i) {
        EXPECT_EQ(occluders[static_cast<size_t>(i)]->mWorking, 0) << i;
    }
    // Runs out of slots a second time, which would log again if the camera did not remember having
    // done so; the search past the first hit looks for that second line.
    camera.VisibilityPass();
    const std::string text = log.Text();
    const std::string line = "KvWorldScene::VisibilityPass: the camera's 200 cull volumes are taken, further "
                             "occluders stay inactive";
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "logged once: " << text;
}

} // namespace
