/*
 * Checks portals on their own, with no scene or real rooms: the tests set names and room pointers
 * by hand, call Setup where the kind or shape matters, and read the public members back.
 */
#include "world/rooms/sim_portal.h"

#include <gtest/gtest.h>

namespace {

// A doorway in the plane x = 6, 1 wide and 2.2 high, with its corners in order round the edge; the
// first three give the plane.
const KvVector3 kDoorCorners[4] = {{6, 2.5f, 0}, {6, 3.5f, 0}, {6, 3.5f, 2.2f}, {6, 2.5f, 2.2f}};

TEST(SimPortalTest, NamesMakeDoorsAndWindows) {
    // The letters match in lower case only and d is tried before w: window_d is a door despite its
    // w, and D_W is neither.
    struct Case {
        const char* name;
        uint8_t door;
        uint8_t window;
    } cases[] = {
        {"d_front", 1, 0}, {"w_front", 0, 1}, {"window_d", 1, 0},
        {"gap", 0, 0},     {"D_W", 0, 0},     {"arch_w", 0, 1},
    };
    for (const Case& c : cases) {
        KvSimPortal portal;
        portal.mName = c.name;
        portal.Setup(kDoorCorners, {6, 3, 1.1f});
        EXPECT_EQ(portal.mDoor, c.door) << c.name;
        EXPECT_EQ(portal.mWindow, c.window) << c.name;
    }
}

TEST(SimPortalTest, SetupTakesCentrePlaneAndOutline) {
    KvSimPortal portal;
    portal.Setup(kDoorCorners, {6, 3, 1.1f});
    EXPECT_EQ(portal.mCentre, KvVector3(6, 3, 1.1f));
    // The normal lies along x; its sign depends on the corner order, so either direction passes.
    EXPECT_NEAR(std::fabs(portal.mPlane.a), 1.0f, 1e-6f);
    EXPECT_NEAR(portal.mPlane.SignedDistance({6, 0, 0}), 0.0f, 1e-5f);
    EXPECT_EQ(portal.mOutline->mCount, 4);
    KvVector2 min;
    KvVector2 max;
    portal.GetBounds2D(min, max);
    EXPECT_EQ(min, KvVector2(6, 2.5f));
    EXPECT_EQ(max, KvVector2(6, 3.5f));
}

TEST(SimPortalTest, GetFootprintSpansTheOpening) {
    KvSimPortal portal;
    portal.Setup(kDoorCorners, {6, 3, 1.1f});
    KvFootprintBox footprint;
    // This far point would stretch the result to 100 if GetFootprint did not reset the box first.
    footprint.ExtendByPoint({100, 100, 100});
    portal.GetFootprint(footprint);
    EXPECT_EQ(footprint.mMin, KvVector3(6, 2.5f, 0));
    EXPECT_EQ(footprint.mMax, KvVector3(6, 3.5f, 2.2f));
    EXPECT_NEAR(footprint.mA.x, 6.0f, 1e-5f);
    EXPECT_NEAR(footprint.mB.x, 6.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(footprint.mA.y - footprint.mB.y), 1.0f, 1e-5f);
}

TEST(SimPortalTest, ControllersAttachedTwiceNeedTwoDetaches) {
    KvSimPortal portal;
    // Made-up addresses will do, because the portal stores and compares these pointers without
    // following them.
    auto* first = reinterpret_cast<KvSimController*>(0x10);
    auto* second = reinterpret_cast<KvSimController*>(0x20);
    portal.AttachController(first);
    portal.AttachController(second);
    portal.AttachController(first);
    // The list first, second, first becomes second, first: the earlier entry goes and the later
    // one stays.
    portal.DetachController(first);
    ASSERT_EQ(portal.mControllers.GetCount(), 2);
    EXPECT_EQ(portal.mControllers[0], second);
    EXPECT_EQ(portal.mControllers[1], first);
    portal.DetachController(reinterpret_cast<KvSimController*>(0x30));
    EXPECT_EQ(portal.mControllers.GetCount(), 2);
}

TEST(SimPortalTest, CellsGoToTheSideOfTheirRoom) {
    KvSimPortal portal;
    auto* roomA = reinterpret_cast<KvSimRoom*>(0x10);
    auto* roomB = reinterpret_cast<KvSimRoom*>(0x20);
    portal.mRoomA = roomA;
    portal.mRoomB = roomB;
    portal.AddCell(roomA, 1, 2, 3);
    portal.AddCell(roomB, 4, 5, 6);
    portal.AddCell(roomB, 7, 8, 9);
    EXPECT_EQ(portal.mRoomACells.GetCount(), 1);
    ASSERT_EQ(portal.mRoomBCells.GetCount(), 2);
    EXPECT_EQ(portal.mRoomBCells[1].mZ, 9);
    portal.ClearCells();
    EXPECT_EQ(portal.mRoomACells.GetCount(), 0);
    EXPECT_EQ(portal.mRoomBCells.GetCount(), 0);
}

} // namespace
