/*
 * Tests the room graph from its parts upwards: portal kinds and attenuation, ways inside a room,
 * whole routes, hearing along them and timed door changes. Where a test needs doors or glass in a
 * grid, it hangs the controllers in the doorways before the graph or room info is built, because
 * portal kinds are read from them at that point. Graph indices count along x first and then up in
 * y, so in a grid two wide, room (0, 1) is index 2. Expected costs are in hundredths of a decibel.
 */
#include "world/sound/room_graph.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/world/fake_portal_controllers.h"
#include "testsupport/world/room_grid.h"

namespace {

// A portal of the given height standing alone, for its kind.
struct RoomGraphLonePortal {
    explicit RoomGraphLonePortal(float height) {
        const KvVector3 corners[4] = {{0, 0, 0}, {0, 1, 0}, {0, 1, height}, {0, 0, height}};
        portal.Setup(corners, KvVector3(0.0f, 0.5f, height * 0.5f));
    }
    KvSimPortal portal;
};

TEST(RoomGraphPortalKind, KindAndCostFollowTheFirstController) {
    TsPortalControllers controllers;
    enum class Made { kNone, kOpenDoor, kClosedDoor, kIntactGlass, kBrokenGlass, kOther };
    struct Case {
        Made made;
        float height;
        bool doorOverride;
        bool opening;
        int32_t kind;
        int32_t cost;
    };
    // The heights 1.2 and 1.25 bracket the limit between a low opening and a full one. Both cost
    // 0, so only the kind tells them apart. A controller that is neither door nor glass leaves the
    // portal an opening.
    const Case cases[] = {
        {Made::kIntactGlass, 2.2f, false, false, kPortalKindIntactGlass, 800},
        {Made::kClosedDoor, 2.2f, false, false, kPortalKindClosedDoor, 2400},
        {Made::kBrokenGlass, 2.2f, false, false, kPortalKindBrokenGlass, 25},
        {Made::kOpenDoor, 2.2f, false, false, kPortalKindOpenDoor, 50},
        {Made::kNone, 2.2f, false, false, kPortalKindOpening, 0},
        {Made::kOther, 1.25f, false, false, kPortalKindOpening, 0},
        {Made::kNone, 1.2f, false, false, kPortalKindLowOpening, 0},
        // With the override the opening flag decides a door, and glass counts as broken.
        {Made::kOpenDoor, 2.2f, true, false, kPortalKindClosedDoor, 2400},
        {Made::kClosedDoor, 2.2f, true, true, kPortalKindOpenDoor, 50},
        {Made::kIntactGlass, 2.2f, true, false, kPortalKindBrokenGlass, 25},
    };
    for (const Case& c : cases) {
        RoomGraphLonePortal lone(c.height);
        switch (c.made) {
        case Made::kOpenDoor:
            lone.portal.AttachController(controllers.MakeDoor(true));
            break;
        case Made::kClosedDoor:
            lone.portal.AttachController(controllers.MakeDoor(false));
            break;
        case Made::kIntactGlass:
            lone.portal.AttachController(controllers.MakeGlass(false));
            break;
        case Made::kBrokenGlass:
            lone.portal.AttachController(controllers.MakeGlass(true));
            break;
        case Made::kOther:
            lone.portal.AttachController(controllers.MakeOther());
            break;
        case Made::kNone:
            break;
        }
        PropPortalInfo info;
        info.mPortal = &lone.portal;
        info.ComputeKind(c.doorOverride, c.opening);
        EXPECT_EQ(info.mKind, c.kind) << static_cast<int>(c.made) << " " << c.height;
        EXPECT_EQ(info.GetRange(), c.cost) << static_cast<int>(c.made) << " " << c.height;
    }
    // The kind starts at -1, which matches no known kind, so an info that was not computed is
    // priced as unknown instead of passing as a free opening.
    PropPortalInfo unset;
    EXPECT_EQ(unset.GetRange(), 6000);
}

TEST(RoomGraphAttenuation, HundredthsOfADecibelBeyondTheReference) {
    struct Case {
        float distance;
        float reference;
        int32_t attenuation;
    };
    // 20 over a reference of 10 gives 2000 log10(2) = 602.06, kept as 602. 5 over 2 gives 795.88,
    // kept as 795, so rounding to nearest would fail here.
    const Case cases[] = {
        {20.0f, 10.0f, 602},
        {10.0f, 10.0f, 0},
        {5.0f, 2.0f, 795},
        {0.0f, 10.0f, 0},
        {100.0f, 10.0f, 2000},
        // No reference to scale by, or no end to the distance: the cap, never an overflow.
        {5.0f, 0.0f, 1000000},
        {INFINITY, 10.0f, 1000000},
        {NAN, 10.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KvSoundAttenuation(c.distance, c.reference), c.attenuation)
            << c.distance << " " << c.reference;
    }
}

TEST(RoomGraphLegs, PortalPairsAndLegsCarryDistancePenaltyAndCost) {
    TsPortalControllers controllers;
    TsRoomGrid grid(3, 1, 8.0f, {1});
    KvSimPortal* west = grid.Doorway(grid.Room(0), grid.Room(1));
    KvSimPortal* east = grid.Doorway(grid.Room(1), grid.Room(2));
    east->AttachController(controllers.MakeDoor(false));
    RoomPortalInfo info;
    info.Init(grid.Room(1));
    ASSERT_EQ(info.mPortalCount, 2);

    // The screen in the middle room stands across the straight line between its doorways.
    const PortalPairInfo* across = info.FindPair(west, east);
    ASSERT_NE(across, nullptr);
    // The doorways face each other over the room's full width of 8. The cost belongs to the portal
    // at the far end, here the closed door, so the same pair read backwards keeps the distance and
    // penalty but not the cost.
    EXPECT_FLOAT_EQ(across->mDistance, 8.0f);
    EXPECT_EQ(across->mPenalty, 300);
    EXPECT_EQ(across->mPortalCost, 2400);
    const PortalPairInfo* back = info.FindPair(east, west);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mPenalty, 300);
    EXPECT_EQ(back->mPortalCost, 0) << "the way back leads to the open doorway";
    EXPECT_EQ(info.FindPair(west, grid.Doorway(grid.Room(0), grid.Room(0))), nullptr);
    EXPECT_EQ(info.GetPortalCost(east), 2400);
    // Asking for the cost of a portal the room lacks gives 10000, while a leg measured to such a
    // portal, as at the end of this test, carries 6000.
    EXPECT_EQ(info.GetPortalCost(nullptr), 10000);

    const PortalPairInfo atCentre = info.PointToPortal(east->mCentre, east);
    EXPECT_EQ(atCentre.mDistance, 0.0f);
    EXPECT_EQ(atCentre.mPortalCost, 2400) << "a leg of length 0 still passes the portal";
    EXPECT_EQ(info.PortalToPoint(east, east->mCentre).mPortalCost, 0);

    // This point lies 6 into the room, beyond the screen and 2 short of the east doorway, so its
    // ray is clear. The point of the blocked leg is only 2 into the room, on the other side of the
    // screen.
    const PortalPairInfo clear = info.PointToPortal(grid.At(1, 0, 6.0f, 4.0f, 1.1f), east);
    EXPECT_FLOAT_EQ(clear.mDistance, 2.0f);
    EXPECT_EQ(clear.mPenalty, 0);
    const PortalPairInfo blocked = info.PortalToPoint(east, grid.At(1, 0, 2.0f, 4.0f, 1.1f));
    EXPECT_EQ(blocked.mPenalty, 300);
    EXPECT_EQ(blocked.mPortalCost, 0);
    RoomPortalInfo other;
    other.Init(grid.Room(0));
    EXPECT_EQ(other.PointToPortal(grid.At(0, 0, 4.0f, 4.0f, 1.1f), east).mPortalCost, 6000)
        << "a portal the room does not have";
}

// The two scenes lie just outside the allowed range: no rooms, and 10 x 10 = 100, one more than
// the limit of 99. Lookups in the empty graph must give null, and a second release must do no
// harm.
TEST(RoomGraphBuild, RoomsTooFewOrTooManyLeaveTheGraphEmpty) {
    KvSimScene empty;
    KvRoomGraph graph;
    graph.Build(empty);
    EXPECT_EQ(graph.GetRoomCount(), 0);
    TsRoomGrid big(10, 10, 2.0f, {}, false);
    graph.Build(big.Scene());
    EXPECT_EQ(graph.GetRoomCount(), 0);
    EXPECT_EQ(graph.GetHopPortal(big.Room(0), big.Room(1)), nullptr);
    graph.Release();
    graph.Release();
}

TEST(RoomGraphRoutes, SearchAvoidsAClosedDoorForCheaperOpenings) {
    TsPortalControllers controllers;
    TsFakeSoundMgr sound;
    // 0 1
    // 2 3 (rows go up in y); the door between 0 and 1 is closed.
    // Rooms this wide make every metre count beyond the build's reference distance.
    TsRoomGrid grid(2, 2, 30.0f);
    // The door stands on the direct way from 0 to 1, so its 2400 is weighed against the longer way
    // through 2 and 3, whose doorways cost nothing.
    KvSimPortal* closed = grid.Doorway(grid.Room(0, 0), grid.Room(1, 0));
    closed->AttachController(controllers.MakeDoor(false));
    KvRoomGraph graph;
    graph.Build(grid.Scene());
    ASSERT_EQ(graph.GetRoomCount(), 4);

    const RoomPairInfo& pair = *graph.GetPair(0, 1);
    EXPECT_TRUE(pair.mAdjacent);
    EXPECT_EQ(pair.mDirectPortalCount, 1);
    EXPECT_EQ(pair.mRoute, (std::vector<int32_t>{0, 2, 3, 1}));
    EXPECT_EQ(graph.GetPair(1, 0)->mRoute, (std::vector<int32_t>{1, 3, 2, 0}));
    EXPECT_FALSE(graph.GetPair(0, 3)->mAdjacent);
    EXPECT_EQ(graph.GetPair(0, 3)->mRoute.size(), 3u);
    // The hop follows the stored route, not the portal the two rooms share: 0 towards 1 first
    // enters 2, and 1 towards 0 first enters 3.
    EXPECT_EQ(graph.GetHopPortal(grid.Room(0, 0), grid.Room(1, 0)),
              grid.Doorway(grid.Room(0, 0), grid.Room(0, 1)));
    EXPECT_EQ(graph.GetHopPortal(grid.Room(1, 0), grid.Room(0, 0)),
              grid.Doorway(grid.Room(1, 0), grid.Room(1, 1)));
    EXPECT_EQ(graph.GetHopPortal(grid.Room(0, 0), grid.Room(0, 0)), nullptr);
    KvSimRoom stranger;
    EXPECT_EQ(graph.GetHopPortal(&stranger, grid.Room(0, 0)), nullptr);

    // Once the door stands open, the direct way is the cheap one.
    controllers.SetState(closed->mControllers[0], true);
    // No door change was scheduled, so the graph learns of the open door only because this second
    // build reads the controllers again.
    graph.Build(grid.Scene());
    EXPECT_EQ(graph.GetPair(0, 1)->mRoute, (std::vector<int32_t>{0, 1}));

    // A search leaves the route's sums in the hop of its two ends.
    ASSERT_TRUE(
        graph.FindRoute(0, 3, grid.At(0, 0, 15.0f, 15.0f, 1.1f), grid.At(1, 1, 15.0f, 15.0f, 1.1f), 10.0f));
    // The ways through room 1 and room 2 are equally long here, so the open door's 50 alone
    // decides.
    EXPECT_EQ(graph.GetPair(0, 3)->mRoute, (std::vector<int32_t>{0, 2, 3}))
        << "openings cost less than a door";
    const PortalPairInfo& sums = graph.GetPair(0, 3)->mHop;
    EXPECT_EQ(sums.mPortalCost, 0);
    // 15 from the middle of room 0 to its upper doorway, sqrt(450) = 21.21 across room 2 between
    // two doorways at right angles, and 15 to the middle of room 3 make 51.21.
    EXPECT_NEAR(sums.mDistance, 15.0f + std::sqrt(2.0f * 15.0f * 15.0f) + 15.0f, 0.01f);
    EXPECT_FALSE(graph.FindRoute(0, 0, KvVector3(), KvVector3(), 10.0f));
}

TEST(RoomGraphRoutes, ALongRouteIsKeptWholeUpToItsGoal) {
    TsRoomGrid grid(30, 1, 4.0f);
    KvRoomGraph graph;
    graph.Build(grid.Scene());
    const std::vector<int32_t>& route = graph.GetPair(0, 29)->mRoute;
    ASSERT_EQ(route.size(), 30u);
    EXPECT_EQ(route.front(), 0);
    EXPECT_EQ(route.back(), 29);
    EXPECT_EQ(graph.GetPair(29, 0)->mRoute.back(), 0);
    EXPECT_EQ(graph.GetHopPortal(grid.Room(29), grid.Room(0)), grid.Doorway(grid.Room(29), grid.Room(28)));

    KvEffectParams params;
    params.mReferenceDistance = 2.0f;
    params.mMaxDistance = 1000.0f;
    float level = -1.0f;
    // From 2 into the first room to 2 into the last is 29 rooms of 4, or 116. That costs 3526 at a
    // reference of 2, which takes 41.48 off and leaves a level of about 58.52.
    ASSERT_FALSE(graph.HearingLevel(grid.Room(0), grid.At(0, 0, 2.0f, 2.0f, 1.1f), grid.Room(29),
                                    grid.At(29, 0, 2.0f, 2.0f, 1.1f), params, level));
    // 116 m of open doorways: only the distance counts.
    EXPECT_NEAR(level, 100.0f - static_cast<float>(KvSoundAttenuation(116.0f, 2.0f)) * 0.011764706f, 0.05f);
}

TEST(RoomGraphDoors, ChangesTakeEffectAfterTheirDelay) {
    TsPortalControllers controllers;
    TsFakeSoundMgr sound;
    struct Case {
        bool door;
        bool openNow;
        bool opening;
        float delay;
        int32_t kind;
    };
    // The delay depends on the controller, the direction and, when closing, the door's state at
    // the call: a closed door waits 1.0 and an open one not at all.
    const Case cases[] = {
        {true, false, true, 0.5f, kPortalKindOpenDoor},
        {true, false, false, 1.0f, kPortalKindClosedDoor},
        {true, true, false, 0.0f, kPortalKindClosedDoor},
        {false, false, true, 1.5f, kPortalKindBrokenGlass},
    };
    for (const Case& c : cases) {
        TsRoomGrid grid(3, 1);
        KvSimPortal* portal = grid.Doorway(grid.Room(1), grid.Room(2));
        KvSimController* door = c.door ? controllers.MakeDoor(c.openNow) : controllers.MakeGlass(false);
        portal->AttachController(door);
        KvRoomGraph graph;
        graph.Build(grid.Scene());
        // Taken after the build, so that only refreshes caused by the update are counted.
        const int refreshes = sound.mRefreshCount;
        graph.ScheduleDoorChange(door, c.opening, 20.0f);
        const KvRoomGraph::DoorChange* record = graph.GetDoorChange(0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mPortal, portal);
        EXPECT_FLOAT_EQ(record->mApplyTime, 20.0f + c.delay);
        EXPECT_EQ(record->mIsDoor, c.door ? 1 : 0);
        if (c.delay > 0.0f) {
            graph.Update(20.0f + c.delay - 0.01f);
            EXPECT_EQ(graph.GetDoorChange(0)->mPortal, portal) << "not due yet";
        }
        // A change is due at its apply time, not only after it. Once applied, its record has a
        // null portal and is free for another door.
        graph.Update(20.0f + c.delay);
        EXPECT_EQ(graph.GetDoorChange(0)->mPortal, nullptr);
        EXPECT_EQ(sound.mRefreshCount, refreshes + 1);
        // Both rooms keep their own entry for the portal they share. If only one were updated, the
        // cost would depend on the direction of travel.
        for (int32_t room : {1, 2}) {
            RoomPortalInfo& info = *graph.GetRoomInfo(room);
            EXPECT_EQ(info.mPortals[static_cast<size_t>(info.FindPortal(portal))].mKind, c.kind);
        }
        // The way across room 1 towards the changed portal costs what the new kind costs.
        RoomPortalInfo& middle = *graph.GetRoomInfo(1);
        // The order of the portals matters, since only ways leading to the changed portal carry
        // its cost.
        PortalPairInfo* across = middle.FindPair(grid.Doorway(grid.Room(0), grid.Room(1)), portal);
        ASSERT_NE(across, nullptr);
        EXPECT_EQ(across->mPortalCost, middle.GetPortalCost(portal));
        // The build cached this total at its reference distance; it must not keep the old cost.
        EXPECT_EQ(across->GetTotal(kRoomGraphBuildReference), middle.GetPortalCost(portal));
    }
}

TEST(RoomGraphDoors, OneRecordPerDoorAndNoneForADoorOutsideAPortal) {
    TsPortalControllers controllers;
    TsRoomGrid grid(13, 2, 4.0f);
    std::vector<KvSimController*> doors;
    // Twelve doors along the lower row and one between the rows make 13, one more than there are
    // records.
    for (int i = 0; i + 1 < 13; ++i) {
        doors.push_back(controllers.MakeDoor(false));
        grid.Doorway(grid.Room(i, 0), grid.Room(i + 1, 0))->AttachController(doors.back());
    }
    doors.push_back(controllers.MakeDoor(false));
    grid.Doorway(grid.Room(0, 0), grid.Room(0, 1))->AttachController(doors.back());
    KvRoomGraph graph;
    graph.ScheduleDoorChange(doors[0], true, 0.0f);
    EXPECT_EQ(graph.GetDoorChange(0), nullptr) << "nothing before a build";
    graph.Build(grid.Scene());
    graph.ScheduleDoorChange(controllers.MakeDoor(false), true, 0.0f);
    EXPECT_EQ(graph.GetDoorChange(0)->mPortal, nullptr);

    graph.ScheduleDoorChange(doors[0], true, 0.0f);
    // The first change would be due at 0.5. The second replaces it and is due at 3.0 + 1.0 = 4.0,
    // as the door is still closed.
    graph.ScheduleDoorChange(doors[0], false, 3.0f);
    EXPECT_FLOAT_EQ(graph.GetDoorChange(0)->mApplyTime, 4.0f) << "the same door takes its own record again";
    EXPECT_EQ(graph.GetDoorChange(1)->mPortal, nullptr);
    // No update runs in between, so no record is freed: doors 1 to 11 take records 1 to 11, and
    // the thirteenth is dropped without displacing another.
    for (size_t i = 1; i < doors.size(); ++i) {
        graph.ScheduleDoorChange(doors[i], true, 0.0f);
    }
    for (int32_t i = 0; i < kRoomGraphDoorRecords; ++i) {
        EXPECT_EQ(graph.GetDoorChange(i)->mDoor, doors[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(graph.GetDoorChange(kRoomGraphDoorRecords), nullptr);
}

} // namespace
