/*
 * Checks which standing positions attach an object to a door's portal, and where the nearest point
 * of the opening lies. Both tests build the same scene, whose door lies in the plane x = 6 with an
 * opening that starts at y = 2.5 and ends at z = 2.2. The post enters the room and its voxels when
 * placed, and leaves them and its portals when destroyed.
 */
#include <gtest/gtest.h>

#include "simulation/mission/portal_attachment.h"
#include "simulation/oru_sim_controller.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"

namespace {

// A post 0.2 wide standing where the test puts it, linked into the house's voxels.
class PortalTestPost final : public OruSimController {
public:
    // Voxel links are made last, once size, position and room are set, because
    // AttachToNearbyPortals finds portals through them.
    void StandAt(KvSimRoom* room, const KvVector3& at) {
        mCollision3DKind = kCollisionCylinder;
        mCylinder3DRadius = 0.1f;
        mCylinder3DHeight = 2.0f;
        mWorldPosition = at;
        mTransformDirty = 0;
        mNodeDirty = 0;
        SetRoom(room);
        RelinkToVoxels();
    }
    ~PortalTestPost() override {
        DetachFromPortals();
        UnlinkFromVoxels();
        SetRoom(nullptr);
    }
};

TEST(PortalAttachmentTest, AnObjectJoinsThePortalsWhoseOpeningItTouches) {
    TsBuiltScene built(TsIndoorOutdoorDoorScene(), true);
    KvSimRoom& house = built.Room(0);
    ASSERT_EQ(house.mPortals.GetCount(), 1);
    KvSimPortal& door = *house.mPortals[0];
    const struct {
        KvVector3 at;
        bool joins;
    } cases[] = {
        {{5.9f, 3.0f, 0.0f}, true},  // 0.1 in front of the opening
        {{5.9f, 2.4f, 0.0f}, true},  // beside the jamb, 0.14 from its corner
        {{5.7f, 3.0f, 0.0f}, false}, // 0.3 in front
        {{5.9f, 1.0f, 0.0f}, false}, // against the wall beside it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.y * 10.0f + c.at.x);
        // Lives for one round, so the door's list is empty again before the next position is
        // tried.
        PortalTestPost post;
        post.StandAt(&house, c.at);
        AttachToNearbyPortals(post);
        EXPECT_EQ(post.mPortals.GetCount(), c.joins ? 1 : 0);
        EXPECT_EQ(door.mControllers.GetCount(), c.joins ? 1 : 0);
    }
    EXPECT_EQ(door.mControllers.GetCount(), 0) << "each post left as it went";
}

TEST(PortalAttachmentTest, TheNearestPointOfAnOpeningStaysWithinIt) {
    TsBuiltScene built(TsIndoorOutdoorDoorScene(), true);
    const KvSimPortal& door = *built.Room(0).mPortals[0];
    // The second point drops to (6, 0, 5) on the plane and is then clamped to the side and top of
    // the opening; the third already lies within it and stays.
    const struct {
        KvVector3 from;
        KvVector3 nearest;
    } cases[] = {
        {{4.0f, 3.0f, 1.0f}, {6.0f, 3.0f, 1.0f}},
        {{7.0f, 0.0f, 5.0f}, {6.0f, 2.5f, 2.2f}},
        {{6.0f, 3.5f, 0.0f}, {6.0f, 3.5f, 0.0f}},
    };
    for (const auto& c : cases) {
        const KvVector3 p = NearestPointOfOpening(door, c.from);
        EXPECT_NEAR(p.x, c.nearest.x, 1e-5f);
        EXPECT_NEAR(p.y, c.nearest.y, 1e-5f);
        EXPECT_NEAR(p.z, c.nearest.z, 1e-5f);
    }
}

} // namespace
