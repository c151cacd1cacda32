/*
 * Checks how a scene finds rooms, levels and portals by exact name, by id and by a point in space.
 * The point tests build small scenes from map descriptions, while the name tests add bare rooms
 * and portals themselves, so that the counts can pass the 300 rooms and 500 portals the name
 * tables hold. A lookup must give the same answer whether or not the name found a place in its
 * table, and must follow when an unload or a removal takes entries away.
 */
#include "world/scene/sim_scene.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "testsupport/foundation/log_capture.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/map_room_geometry.h"

namespace {

TEST(SimSceneTest, FindsRoomsAndLevelsByNameIdAndPoint) {
    TsBuiltScene built(TsIndoorOutdoorDoorScene());
    KvSimScene& scene = built.Scene();
    EXPECT_EQ(scene.FindRoom("1yard"), &built.Room(1));
    EXPECT_EQ(scene.FindRoom("garden"), nullptr);
    EXPECT_EQ(scene.FindRoomById(0), &built.Room(0));
    EXPECT_EQ(scene.FindRoomById(7), nullptr);
    EXPECT_EQ(scene.FindRoomAt({3, 3, 1}), &built.Room(0));
    // A height of 40 still counts as inside room 1, and the level lookup must agree with the room
    // lookup for the same point.
    EXPECT_EQ(scene.FindRoomAt({12, 3, 40}), &built.Room(1));
    EXPECT_EQ(scene.FindLevelAt({12, 3, 40}), built.Room(1).mLevels[0]);
    EXPECT_EQ(scene.FindLevelAt({50, 50, 1}), nullptr);
    EXPECT_EQ(scene.FindRoomAt({3, 3, -1}), nullptr);
}

TEST(SimSceneTest, OverlappingRoomsGiveTheFloorWithTheHigherLowestCorner) {
    // A second box whose floor lies 1.0 above the first one's.
    TsMapScene description = TsBoxRoomScene();
    TsMapRoom raised = description.mRooms[0];
    raised.mName = "raised";
    for (KvVector3& vertex : raised.mMeshes[0].mVertices) {
        vertex.z += 1.0f;
    }
    raised.mRecord.mLevels[0].mVolumes[0].mMax.z = 3.0f;
    description.mRooms.push_back(raised);
    // A third, level with the first: ties keep the earlier room.
    TsMapRoom twin = description.mRooms[0];
    twin.mName = "twin";
    description.mRooms.push_back(twin);
    TsBuiltScene built(description);
    // At z 2 the point lies above both floors, so the raised one wins. At z 0.5 it is below the
    // raised floor, which leaves the box and its twin tied.
    EXPECT_EQ(built.Scene().FindRoomAt({5, 5, 2}), &built.Room(1));
    EXPECT_EQ(built.Scene().FindRoomAt({5, 5, 0.5f}), &built.Room(0));
}

// Bare rooms under the given names, in order; the records outlive the scene.
class SimSceneNamedRooms {
public:
    KvSimRoom* Add(KvSimScene& scene, const std::string& name) {
        // A deque keeps its elements in place while it grows at the end, so the pointers already
        // stored in mMapRoom stay valid.
        mRecords.emplace_back();
        mRecords.back().mName = name.c_str();
        auto* room = new KvSimRoom();
        room->mMapRoom = &mRecords.back();
        return scene.AddRoom(room) ? room : nullptr;
    }

private:
    std::deque<KvMapRoomGeometry> mRecords;
};

TEST(SimSceneTest, FindsEveryRoomAndPortalByItsExactNamePastTheTables) {
    struct Case {
        int mRooms;
        int mPortals;
        bool mOverflows;
    };
    // 300 and 500 fill the tables exactly and must log nothing, 301 and 501 are the smallest
    // overflow, and the last case puts 120 rooms and 140 portals past the end.
    const Case cases[] = {{3, 3, false}, {300, 500, false}, {301, 501, true}, {420, 640, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mRooms);
        TsLogCapture log;
        SimSceneNamedRooms records;
        KvSimScene scene;
        for (int i = 0; i < c.mRooms; ++i) {
            ASSERT_NE(records.Add(scene, "Room" + std::to_string(i)), nullptr);
        }
        for (int i = 0; i < c.mPortals; ++i) {
            auto* portal = new KvSimPortal();
            portal->mName = ("Door" + std::to_string(i)).c_str();
            ASSERT_TRUE(scene.AddPortal(portal));
        }
        for (int i = 0; i < c.mRooms; ++i) {
            ASSERT_EQ(scene.FindRoom(("Room" + std::to_string(i)).c_str()), scene.mRooms[i]) << i;
        }
        for (int i = 0; i < c.mPortals; ++i) {
            ASSERT_EQ(scene.FindPortal(("Door" + std::to_string(i)).c_str()), scene.mPortals[i]) << i;
        }
        // Names compare exactly: another case or a prefix names nothing.
        EXPECT_EQ(scene.FindRoom("room1"), nullptr);
        EXPECT_EQ(scene.FindRoom("Room"), nullptr);
        EXPECT_EQ(scene.FindPortal("DOOR1"), nullptr);
        EXPECT_EQ(scene.FindRoom(""), nullptr);
        // The first name without a place is the 301st, which has index 300. The comparison also
        // fails if the message appears when the table is merely full.
        EXPECT_EQ(log.Contains("the room table is full at 300; room Room300"), c.mOverflows);
        EXPECT_EQ(log.Contains("the portal table is full at 500; portal Door500"), c.mOverflows);
    }
}

TEST(SimSceneTest, RoomsAndPortalsLeaveTheTablesAndTheNextOfTheirNameAnswers) {
    // With 310 fillers the halls and the yard come after the table's 300 places, so the same
    // answers are checked beyond the table.
    for (const int filler : {0, 310}) {
        SCOPED_TRACE(filler);
        TsLogCapture log;
        SimSceneNamedRooms records;
        KvSimScene scene;
        for (int i = 0; i < filler; ++i) {
            records.Add(scene, "filler" + std::to_string(i))->mNeedsData = 0;
        }
        KvSimRoom* unloaded = records.Add(scene, "hall");
        KvSimRoom* kept = records.Add(scene, "hall");
        kept->mNeedsData = 0;
        records.Add(scene, "yard");
        EXPECT_EQ(scene.FindRoom("hall"), unloaded);

        auto* first = new KvSimPortal();
        first->mName = "gate";
        first->mTemporary = 1;
        auto* second = new KvSimPortal();
        second->mName = "gate";
        scene.AddPortal(first);
        scene.AddPortal(second);
        EXPECT_EQ(scene.FindPortal("gate"), first);

        // The unload drops the records of rooms that must be read again, and temporary portals.
        scene.Unload();
        EXPECT_EQ(unloaded->mMapRoom, nullptr);
        EXPECT_EQ(scene.FindRoom("hall"), kept);
        EXPECT_EQ(scene.FindRoom("yard"), nullptr);
        EXPECT_EQ(scene.FindPortal("gate"), second);
        // The temporary gate went with the unload, so the second one now stands at index 0.
        scene.RemovePortal(0);
        EXPECT_EQ(scene.FindPortal("gate"), nullptr);
    }
}

} // namespace
