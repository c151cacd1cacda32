#include "world/scene/sim_scene.h"

#include <gtest/gtest.h>

#include "testsupport/world/sim_scene_builder.h"

namespace {

TEST(SimSceneTest, FindsRoomsAndLevelsByNameIdAndPoint) {
    TsBuiltScene built(TsIndoorOutdoorDoorScene());
    KvSimScene& scene = built.Scene();
    EXPECT_EQ(scene.FindRoom("1yard"), &built.Room(1));
    EXPECT_EQ(scene.FindRoom("garden"), nullptr);
    EXPECT_EQ(scene.FindRoomById(0), &built.Room(0));
    EXPECT_EQ(scene.FindRoomById(7), nullptr);
    EXPECT_EQ(scene.FindRoomAt({3, 3, 1}), &built.Room(0));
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
    EXPECT_EQ(built.Scene().FindRoomAt({5, 5, 2}), &built.Room(1));
    EXPECT_EQ(built.Scene().FindRoomAt({5, 5, 0.5f}), &built.Room(0));
}

} // namespace
