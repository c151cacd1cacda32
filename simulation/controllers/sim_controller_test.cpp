/*
 * Checks KvSimController in a built scene of two rooms, with fakes behind its node, world object
 * and world interface. Tests set the fakes' plain fields directly, and the counters and lists in
 * them show how the controller called out. Most tests move the node, mark the transform dirty,
 * call the controller and compare its state with the rooms' own lists. Children are locals of a
 * test, so they are taken out of mChildren before they go.
 */
#include "simulation/controllers/sim_controller.h"

#include <vector>

#include <gtest/gtest.h>

#include "testsupport/foundation/log_capture.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/render/world_interface.h"

namespace {

// mReads counts position reads only, so it can stand for the number of transform refreshes; it is
// mutable because the getter is const.
class FakeNode final : public IKvNode {
public:
    KvVector3 GetLocalPosition() const override {
        ++mReads;
        return mPosition;
    }
    KvQuaternion GetLocalOrientation() const override { return mOrientation; }
    float GetLocalScale() const override { return mScale; }
    void UpdateWorldTransform() override { ++mUpdates; }

    KvVector3 mPosition;
    KvQuaternion mOrientation;
    float mScale = 1.0f;
    mutable int mReads = 0;
    int mUpdates = 0;
};

// The kind starts at 1, under which the node's own transform is the world transform. mRooms keeps
// each SetRenderRoom argument in order, null included.
class FakeWorldObject final : public IKvWorldObject {
public:
    int32_t GetKind() const override { return mKind; }
    void BringUpToDate() override { ++mBroughtUpToDate; }
    KvVector3 GetWorldPosition() const override { return mPosition; }
    KvQuaternion GetWorldOrientation() const override { return mOrientation; }
    float GetWorldScale() const override { return mScale; }
    void SetRenderRoom(KvRenderRoom* room) override { mRooms.push_back(room); }

    int32_t mKind = 1;
    KvVector3 mPosition;
    KvQuaternion mOrientation;
    float mScale = 1.0f;
    int mBroughtUpToDate = 0;
    std::vector<KvRenderRoom*> mRooms;
};

// Holds the global pointer for as long as it lives. DestroyWorldObject only records its argument
// and deletes nothing, since the fake objects belong to the tests or the fixture.
class FakeWorldInterface final : public IKvWorldInterface {
public:
    FakeWorldInterface() { gKvWorldInterface = this; }
    ~FakeWorldInterface() { gKvWorldInterface = nullptr; }
    void DestroyWorldObject(IKvWorldObject* object) override { mDestroyed.push_back(object); }

    std::vector<IKvWorldObject*> mDestroyed;
};

// Counts relinks instead of linking.
class CountingController final : public KvSimController {
public:
    using KvSimController::KvSimController;
    // Goes on to the base after counting, so the room check and the walk over the children still
    // run as in a plain controller.
    void RelinkToVoxels() override {
        ++mRelinks;
        KvSimController::RelinkToVoxels();
    }
    int mRelinks = 0;
};

// The house and the yard, installed as the scene.
class SimControllerTest : public ::testing::Test {
protected:
    SimControllerTest() : mBuilt(TsIndoorOutdoorDoorScene(), true) {
        mController.mSceneNode = &mNode;
        mController.mWorldObject = &mObject;
        // The render rooms are made-up addresses that must not be dereferenced: FakeWorldObject
        // stores them and tests compare them. Two different values let a test tell which room was
        // passed on.
        mBuilt.Room(0).mRenderRoom = reinterpret_cast<KvRenderRoom*>(0x100);
        mBuilt.Room(1).mRenderRoom = reinterpret_cast<KvRenderRoom*>(0x200);
    }

    // Writing the node's field tells the controller nothing, so without the mark it would go on
    // serving its cached position.
    void MoveTo(const KvVector3& p) {
        mNode.mPosition = p;
        mController.MarkTransformDirty();
    }

    // Members are destroyed in reverse order, so the controller goes first, while its node, its
    // world object, the rooms and the global interface still exist. Keep mController last.
    FakeWorldInterface mWorld;
    TsBuiltScene mBuilt;
    FakeNode mNode;
    FakeWorldObject mObject;
    KvSimController mController{"rifleman"};
};

TEST_F(SimControllerTest, LocateRoomTakesTheHintWhenItHasAFloorThere) {
    MoveTo({3, 3, 1});
    mController.LocateRoom(&mBuilt.Room(0));
    EXPECT_EQ(mController.mRoom, &mBuilt.Room(0));
    EXPECT_EQ(mController.mLevel, mBuilt.Room(0).mLevels[0]);
    ASSERT_EQ(mObject.mRooms.size(), 1u);
    EXPECT_EQ(mObject.mRooms[0], mBuilt.Room(0).mRenderRoom);
}

TEST_F(SimControllerTest, LocateRoomFallsBackToTheSceneSearch) {
    MoveTo({12, 3, 1});
    mController.LocateRoom(&mBuilt.Room(0));
    EXPECT_EQ(mController.mRoom, &mBuilt.Room(1));
    EXPECT_EQ(mController.mLevel, mBuilt.Room(1).mLevels[0]);
    EXPECT_EQ(mBuilt.Room(1).mControllers.GetCount(), 1);
    EXPECT_EQ(mBuilt.Room(0).mControllers.GetCount(), 0);
}

TEST_F(SimControllerTest, OutsideEveryRoomTheControllerKeepsItsRoomAndSaysSoOncePerCall) {
    CountingController child("scope");
    FakeNode childNode;
    childNode.mPosition.Set(3, 3, 1);
    child.mSceneNode = &childNode;
    mController.mChildren.Add(&child);
    MoveTo({3, 3, 1});
    mController.LocateRoom(nullptr);
    ASSERT_EQ(mController.mRoom, &mBuilt.Room(0));

    TsLogCapture log;
    MoveTo({50, 50, 1});
    mController.LocateRoom(nullptr);
    mController.LocateRoom(nullptr);
    EXPECT_EQ(mController.mRoom, &mBuilt.Room(0));
    EXPECT_EQ(mController.mLevel, mBuilt.Room(0).mLevels[0]);
    // Two calls give two messages: the failure is logged on each call, and the child, which finds
    // its room, adds none.
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_EQ(log.Messages()[0],
              "KvSimController: Couldn't find a room for rifleman at location <50, 50, 1>\n");
    // The child, still in the house, is located all the same.
    EXPECT_EQ(child.mRoom, &mBuilt.Room(0));
    // The child dies with this scope while the fixture's controller lives on, so its pointer must
    // not stay in the list.
    mController.mChildren.SetSize(0);
}

TEST_F(SimControllerTest, SetRoomWithTheCurrentRoomChangesNothing) {
    mController.SetRoom(&mBuilt.Room(0));
    mController.SetRoom(&mBuilt.Room(0));
    EXPECT_EQ(mObject.mRooms.size(), 1u);
    EXPECT_EQ(mBuilt.Room(0).mControllers.GetCount(), 1);
    mController.SetRoom(nullptr);
    EXPECT_EQ(mBuilt.Room(0).mControllers.GetCount(), 0);
    ASSERT_EQ(mObject.mRooms.size(), 2u);
    EXPECT_EQ(mObject.mRooms[1], nullptr);
}

TEST_F(SimControllerTest, AKeptWorldObjectIsNeitherMovedNorDestroyed) {
    FakeWorldObject kept;
    {
        KvSimController controller("prop");
        controller.mWorldObject = &kept;
        // The flag holds back the render room update as well as the destruction; the destructor
        // still takes the controller out of the room's list.
        controller.mKeepWorldObject = 1;
        controller.SetRoom(&mBuilt.Room(1));
        EXPECT_TRUE(kept.mRooms.empty());
    }
    EXPECT_TRUE(mWorld.mDestroyed.empty());
    EXPECT_EQ(mBuilt.Room(1).mControllers.GetCount(), 0);
    {
        // The same object with the flag left at 0 is handed to DestroyWorldObject by the
        // destructor, so the flag alone made the difference above.
        KvSimController controller("crate");
        controller.mWorldObject = &kept;
    }
    ASSERT_EQ(mWorld.mDestroyed.size(), 1u);
    EXPECT_EQ(mWorld.mDestroyed[0], &kept);
}

TEST_F(SimControllerTest, DestructionLeavesPortalsAndRoom) {
    KvSimPortal* door = mBuilt.Scene().FindPortal("d_front");
    {
        KvSimController controller("breacher");
        controller.SetRoom(&mBuilt.Room(0));
        door->AttachController(&controller);
        controller.AddPortal(door);
        EXPECT_EQ(door->mControllers.GetCount(), 1);
    }
    EXPECT_EQ(door->mControllers.GetCount(), 0);
    EXPECT_EQ(mBuilt.Room(0).mControllers.GetCount(), 0);
}

TEST_F(SimControllerTest, RelinkWithoutA3DShapeStillRelinksTheChildren) {
    CountingController child("child");
    // Kind none stops only the controller's own linking; a missing room stops the walk to the
    // children too.
    mController.mCollision3DKind = kCollisionNone;
    mController.mChildren.Add(&child);
    mController.RelinkToVoxels();
    EXPECT_EQ(child.mRelinks, 0) << "no room, nothing is linked";
    mController.SetRoom(&mBuilt.Room(0));
    mController.RelinkToVoxels();
    EXPECT_EQ(child.mRelinks, 1);
    mController.mChildren.SetSize(0);
}

int32_t VoxelsHolding(const KvSimRoom& room, const KvVoxelOccupant* occupant) {
    int32_t count = 0;
    for (KvVoxelIterator it = room.mPartition->IterateAll(); it.Current(); it.Advance()) {
        for (const KvVoxelControllerLink* link = it.Current()->mControllers.mFirst; link;
             link = link->mNextOfVoxel) {
            count += link->mController == occupant ? 1 : 0;
        }
    }
    return count;
}

TEST_F(SimControllerTest, RelinkingPutsTheCylinderIntoTheVoxelsUnderItsNewPlace) {
    // At x = 6 a radius of 0.3 spans x from 5.7 to 6.3, enough to cross the doorway between the
    // rooms.
    mController.mCylinder3DRadius = 0.3f;
    mController.mCylinder3DHeight = 1.8f;
    mController.SetRoom(&mBuilt.Room(0));
    // In the doorway it reaches into the yard as well.
    MoveTo({6, 3, 0});
    mController.RelinkToVoxels();
    EXPECT_GT(VoxelsHolding(mBuilt.Room(0), &mController), 0);
    EXPECT_GT(VoxelsHolding(mBuilt.Room(1), &mController), 0);
    MoveTo({2, 2, 0});
    mController.RelinkToVoxels();
    // The links are counted along the controller's chain and then from the voxels' side. Equal
    // counts, with none in room 1, show that the move left no old link behind.
    int32_t links = 0;
    for (const KvVoxelControllerLink* link = mController.mVoxelLinks.mFirst; link;
         link = link->mNextOfController) {
        ++links;
    }
    EXPECT_EQ(links, VoxelsHolding(mBuilt.Room(0), &mController));
    EXPECT_EQ(VoxelsHolding(mBuilt.Room(1), &mController), 0);
}

TEST_F(SimControllerTest, TheLinkShapeFollowsThe3DKind) {
    mObject.mKind = 1;
    mNode.mOrientation = KvQuaternion(KvVector3(0, 0, 1), 1.5707964f);
    MoveTo({2, 2, 1});
    // The quarter turn swaps the x and y extents, giving x from -0.1 to 0.1 and y from -1 to 1.
    // Adding (2, 2, 1) makes that x 1.9 to 2.1, y 1 to 3 and z 1 to 3.
    mController.mBox = KvBoundingBox(KvVector3(-1, -0.1f, 0), KvVector3(1, 0.1f, 2));
    struct Case {
        int32_t kind;
        KvVoxelLinkShape shape;
    } cases[] = {
        {kCollisionBox, KvVoxelLinkShape::kBox},     {kCollisionSphere, KvVoxelLinkShape::kBox},
        {kCollisionPolygon, KvVoxelLinkShape::kBox}, {kCollisionCylinder, KvVoxelLinkShape::kCylinder},
        {kCollisionNone, KvVoxelLinkShape::kNone},   {9, KvVoxelLinkShape::kNone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        mController.mCollision3DKind = c.kind;
        KvBoundingBox box;
        KvVector3 base;
        float radius = 0.0f;
        float height = 0.0f;
        EXPECT_EQ(mController.GetVoxelLinkShape(box, base, radius, height), c.shape);
        if (c.shape == KvVoxelLinkShape::kBox) {
            // Turned a quarter about z, then moved.
            EXPECT_NEAR(box.mMin.x, 1.9f, 1e-5f);
            EXPECT_NEAR(box.mMax.x, 2.1f, 1e-5f);
            EXPECT_NEAR(box.mMin.y, 1.0f, 1e-5f);
            EXPECT_NEAR(box.mMax.y, 3.0f, 1e-5f);
            EXPECT_NEAR(box.mMin.z, 1.0f, 1e-5f);
        }
    }
    mController.SetRoom(&mBuilt.Room(0));
    mController.mCollision3DKind = 9;
    mController.RelinkToVoxels();
    EXPECT_TRUE(mController.mVoxelLinks.IsEmpty());
}

TEST_F(SimControllerTest, TheTransformIsRecomputedOnceAfterAMove) {
    MoveTo({1, 2, 3});
    // The base for the counts below. The first getter refreshes the whole transform and clears the
    // marks, so the next two add no read.
    const int reads = mNode.mReads;
    EXPECT_EQ(mController.GetWorldPosition(), KvVector3(1, 2, 3));
    EXPECT_EQ(mController.GetWorldPosition(), KvVector3(1, 2, 3));
    mController.GetWorldScale();
    EXPECT_EQ(mNode.mReads, reads + 1);
    EXPECT_GE(mNode.mUpdates, 1);
    MoveTo({4, 5, 6});
    EXPECT_EQ(mController.GetWorldPosition(), KvVector3(4, 5, 6));
    EXPECT_EQ(mNode.mReads, reads + 2);
}

TEST_F(SimControllerTest, TransformFollowsTheKindOfTheWorldObject) {
    mNode.mPosition.Set(1, 0, 0);
    mNode.mScale = 2.0f;
    mObject.mPosition.Set(10, 0, 0);
    mObject.mOrientation.SetAxisAngle(kVector3UnitZ, kHalfPi);
    mObject.mScale = 3.0f;

    // Kind 0 composes both transforms: the node's (1, 0, 0) times the object's scale 3 is (3, 0,
    // 0), the quarter turn makes it (0, 3, 0), and adding (10, 0, 0) gives (10, 3, 0). The scales
    // multiply to 2 * 3 = 6.
    mObject.mKind = 0;
    mController.MarkTransformDirtyAll();
    const KvVector3 placed = mController.GetWorldPosition();
    EXPECT_NEAR(placed.x, 10.0f, 1e-5f);
    EXPECT_NEAR(placed.y, 3.0f, 1e-5f);
    EXPECT_EQ(mController.GetWorldScale(), 6.0f);
    EXPECT_NEAR(mController.GetWorldOrientation().z, mObject.mOrientation.z, 1e-6f);

    mObject.mKind = 1;
    mController.MarkTransformDirtyAll();
    EXPECT_EQ(mController.GetWorldPosition(), KvVector3(1, 0, 0));
    // Neither kind 0 nor kind 1 asks the object to bring itself up to date; kind 7 below does, yet
    // still takes the node's scale of 2.
    EXPECT_EQ(mObject.mBroughtUpToDate, 0);

    mObject.mKind = 7;
    mController.MarkTransformDirtyAll();
    EXPECT_EQ(mController.GetWorldScale(), 2.0f);
    EXPECT_EQ(mObject.mBroughtUpToDate, 1);
}

TEST_F(SimControllerTest, DirtyMarksReachTheChildren) {
    KvSimController child("child");
    mController.mChildren.Add(&child);
    // New controllers start with both marks set, so one read clears them and the marks checked
    // below can only come from the parent.
    child.GetWorldPosition();
    EXPECT_EQ(child.mNodeDirty, 0);
    mController.MarkTransformDirty();
    EXPECT_EQ(child.mNodeDirty, 1);
    EXPECT_EQ(child.mTransformDirty, 0);
    mController.MarkTransformDirtyAll();
    EXPECT_EQ(child.mTransformDirty, 1);
    mController.mChildren.SetSize(0);
}

TEST(SimControllerBaseTest, StartsAsTheBaseOfEveryObject) {
    KvSimController controller("base");
    EXPECT_EQ(controller.mCollision2DKind, kCollisionCylinder);
    EXPECT_EQ(controller.mCollision3DKind, kCollisionCylinder);
    EXPECT_EQ(controller.mWorldOrientation, KvQuaternion(0, 0, 0, 1));
    EXPECT_EQ(controller.mWorldScale, 1.0f);
    EXPECT_EQ(controller.GetHitCodeByte(0xFFFF), 0);
    EXPECT_EQ(controller.GetHitCodeMaterial(0xFFFF), -1);
    uint32_t code = 5;
    controller.PackHitCodeByte(3, code);
    EXPECT_EQ(code, 5u);
    // Without a node or a world object the transform stays as built.
    EXPECT_EQ(controller.GetWorldPosition(), KvVector3(0, 0, 0));
}

} // namespace
