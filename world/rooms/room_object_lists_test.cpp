/*
 * Checks the stored form of a room's object lists, using built scenes and hand-made bytes. One
 * test writes a whole room, reads it back and follows a triangle to its source face. The others
 * feed in face indices and a count that must be refused, and expect the list concerned to be empty
 * afterwards.
 */
#include "world/rooms/room_object_lists.h"

#include <gtest/gtest.h>

#include "testsupport/foundation/byte_builder.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

TEST(RoomObjectListsTest, StoredFormRoundTripsAndFindsTheSourceFacesAgain) {
    TsBuiltScene built(TsTwoLevelStairScene());
    KvSimRoom& room = built.Room(0);
    KvStaticCylinder post;
    post.mBase.Set(1, 2, 0);
    post.mRadius = 0.2f;
    post.mCanopyRadius = 0.0f;
    post.mHeight = 2.5f;
    room.mObjects.mCylinders.Add(post);
    TsMapWall source;
    source.mA = {0, 0};
    source.mB = {8, 0};
    source.mFacing = {0, 1};
    room.mObjects.mWalls.Add(TsBuiltScene::MakeWall(source));

    KvBinaryWriter out;
    room.mObjects.Write(out);
    // Six floors of 53 bytes and a mesh index each, no water, one wall, one cylinder.
    ASSERT_EQ(out.Size(), 4 + 6 * 55 + 4 + 4 + 98 + 4 + 24u);
    // The fifth floor is the ramp's first face: face 0 of mesh 1.
    KvBinaryReader probe(out.Data() + 4 + 4 * 55, 55);
    // The probe skips the count and four floors, 4 + 4 * 55 = 224 bytes, so it covers the fifth
    // floor and its mesh index.
    KvFloorTriangle stored;
    stored.Read(probe);
    EXPECT_EQ(stored.mFaceIndex, 0);
    EXPECT_EQ(probe.ReadU16(), 1);

    KvRoomObjectLists back;
    KvBinaryReader in(out.Data(), out.Size());
    ASSERT_TRUE(back.Read(in, room.mMapRoom));
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(back.mFloors.GetCount(), 6);
    EXPECT_EQ(back.mFloors[4].mSourceFace, &room.mMapRoom->mMeshes[1].mFaces[0]);
    EXPECT_EQ(back.mCylinders[0].mHeight, 2.5f);
    // Writing what was read and comparing the bytes covers the stored fields not checked one by
    // one.
    KvBinaryWriter again;
    back.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST(RoomObjectListsTest, IndicesThatNameNoFaceFailTheRead) {
    TsBuiltScene built(TsBoxRoomScene());
    KvSimRoom& room = built.Room(0);
    KvFloorTriangle triangle = room.mObjects.mFloors[0];
    struct Case {
        const char* name;
        uint16_t faceIndex;
        uint16_t meshIndex;
    } cases[] = {{"no such mesh", 0, 9}, {"no such face", 2, 0}, {"no mesh at all", 0, 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        triangle.mFaceIndex = c.faceIndex;
        KvBinaryWriter out;
        out.WriteU32(1);
        triangle.Write(out);
        out.WriteU16(c.meshIndex);
        // Empty water, wall and cylinder lists complete the stream, so the bad index alone can
        // make the read fail.
        out.WriteU32(0);
        out.WriteU32(0);
        out.WriteU32(0);
        KvRoomObjectLists back;
        KvBinaryReader in(out.Data(), out.Size());
        EXPECT_FALSE(back.Read(in, room.mMapRoom));
        EXPECT_EQ(back.mFloors.GetCount(), 0);
    }
}

TEST(RoomObjectListsTest, CountsBeyondTheBytesLeftFailTheRead) {
    // No floors, no water, then a count of 1000 walls with only 98 bytes behind it, which is one
    // wall's worth.
    const TsBytes bytes = TsBytes().U32(0).U32(0).U32(1000).Zeros(98);
    KvRoomObjectLists back;
    KvBinaryReader in(bytes.Data(), bytes.Size());
    EXPECT_FALSE(back.Read(in, nullptr));
    EXPECT_EQ(back.mWalls.GetCount(), 0);
}

} // namespace
