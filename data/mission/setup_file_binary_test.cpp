/*
 * Checks the compact binary form of SetupFile from both ends: the bytes it writes and the way it
 * takes them back or refuses them. Each setup is built in memory and goes through SetupBytes,
 * which also holds the measured size to the size written. The good blocks are then read into a
 * second SetupFile and written again, so a field lost on the way shows up as differing bytes. The
 * damaged ones are made by overwriting one count or size in a good block, or by outgrowing what a
 * mission may carry.
 */
#include <gtest/gtest.h>

#include <vector>

#include "data/mission/setup_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// Returns a copy, since the writer that holds the bytes ends with this call. The size check inside
// does not stop the test, so a wrong size and wrong bytes can both be reported in one run.
std::vector<uint8_t> SetupBytes(const SetupFile& setup) {
    KvBinaryWriter out;
    setup.WriteBinary(out);
    EXPECT_EQ(setup.GetBinarySize(), out.Size());
    return out.Bytes();
}

} // namespace

// Six sections of one u32 count each give 6 * 4 = 24 bytes; an empty section still writes its
// count, because the reader finds sections by order alone.
TEST(SetupFileBinaryTest, AnEmptySetupIsSixZeroCounts) {
    EXPECT_EQ(SetupBytes(SetupFile()), std::vector<uint8_t>(24, 0));
}

TEST(SetupFileBinaryTest, ASmallSetupWritesTheHandComputedBytesAndReadsBack) {
    SetupFile setup;
    SetupFileRoomEntry room;
    room.mRoom = 3;
    room.mEnvTag = 2;
    room.mCold = 1;
    setup.mRooms.Add(room);
    SetupFileDoorEntry door;
    door.mLocked = 1;
    setup.mDoors.Add(door);
    // This waypoint has no action set, so it must be left out of the block: the waypoint count
    // below is 1, not 2.
    SetupFileWaypointEntry quiet;
    quiet.mVaskId = 10;
    setup.mWaypoints.Add(quiet);
    SetupFileWaypointEntry acting;
    acting.mVaskId = 11;
    acting.mPos = KvVector3{1.0f, 2.0f, 3.0f};
    acting.mLvl = 1;
    acting.mAction = 2;
    acting.mTextId = 12;
    setup.mWaypoints.Add(acting);
    // A plan without points comes before one with a point, so a reader that mishandles the zero
    // point count would read plan 71 from the wrong place.
    SetupFileDefaultPlanEntry empty;
    empty.mVaskId = 70;
    setup.mDefaultPlans.Add(empty);
    SetupFileDefaultPlanEntry after;
    after.mVaskId = 71;
    after.mPoints.push_back(SetupFileDefaultPlanPoint{KvVector3{4.0f, 5.0f, 6.0f}, 2, KvString(), 9});
    setup.mDefaultPlans.Add(after);

    // The rooms take 4 + 9 bytes, the doors 4 + 6, the sounds 4, the waypoints 4 + 28, the zones 4
    // and the plans 4 + 8 + 32, 107 in all. The waypoint with text id 12 has no text size behind
    // it; the zero that follows is already the zone count.
    const TsBytes expected = TsBytes()
                                 .U32(1)
                                 .I32(3)
                                 .I32(2)
                                 .U8(1)
                                 .U32(1)
                                 .U32(0)
                                 .U8(1)
                                 .U8(0)
                                 .U32(0)
                                 .U32(1)
                                 .I32(11)
                                 .F32(1.0f)
                                 .F32(2.0f)
                                 .F32(3.0f)
                                 .I32(1)
                                 .I32(2)
                                 .I32(12)
                                 .U32(0)
                                 .U32(2)
                                 .I32(70)
                                 .U32(0)
                                 .I32(71)
                                 .U32(1)
                                 .F32(4.0f)
                                 .F32(5.0f)
                                 .F32(6.0f)
                                 .I32(2)
                                 .U32(0)
                                 .I32(9);
    const std::vector<uint8_t> bytes = SetupBytes(setup);
    EXPECT_EQ(bytes, expected.Bytes());

    SetupFile copy;
    // Companies have no section in the block, so this one can only disappear if ReadBinary clears
    // the whole setup first.
    copy.mCompanies.Add(SetupFileCompanyEntry());
    KvBinaryReader in(bytes.data(), bytes.size(), "test");
    ASSERT_TRUE(copy.ReadBinary(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(copy.mCompanies.GetCount(), 0);
    ASSERT_EQ(copy.mWaypoints.GetCount(), 1);
    EXPECT_EQ(copy.mWaypoints[0].mVaskId, 11);
    EXPECT_FALSE(copy.mWaypoints[0].mText.IsAllocated());
    ASSERT_EQ(copy.mDefaultPlans.GetCount(), 2);
    EXPECT_EQ(copy.mDefaultPlans[0].mPoints.size(), 0u);
    ASSERT_EQ(copy.mDefaultPlans[1].mPoints.size(), 1u);
    EXPECT_EQ(copy.mDefaultPlans[1].mPoints[0].mScriptId, 9);
    EXPECT_EQ(SetupBytes(copy), bytes);
}

TEST(SetupFileBinaryTest, SoundsAndTextsOfEverySizeMeasureAsWritten) {
    SetupFile setup;
    for (const char* text : {"", "w", "a much longer sound file name than the others.wav"}) {
        SetupFileSoundEntry sound;
        sound.mFile = KvFileName(text);
        sound.mPoints.push_back(SetupFilePoint{KvVector3{1.0f, 0.0f, 0.0f}, 1});
        sound.mPoints.push_back(SetupFilePoint{KvVector3{2.0f, 0.0f, 0.0f}, 2});
        setup.mSounds.Add(sound);
        SetupFileWaypointEntry waypoint;
        // Without an action the waypoint would not be written, and its text would go untested.
        waypoint.mAction = 1;
        waypoint.mText = KvString(text);
        setup.mWaypoints.Add(waypoint);
    }
    const std::vector<uint8_t> bytes = SetupBytes(setup);
    SetupFile copy;
    KvBinaryReader in(bytes.data(), bytes.size(), "test");
    ASSERT_TRUE(copy.ReadBinary(in));
    ASSERT_EQ(copy.mSounds.GetCount(), 3);
    // One more than the two points pushed above; the last one pushed, with level 2, is found at
    // index 2.
    EXPECT_EQ(copy.mSounds[2].mPoints.size(), 3u);
    EXPECT_EQ(copy.mSounds[2].mPoints[2].mLevel, 2);
    EXPECT_EQ(SetupBytes(copy), bytes);
}

TEST(SetupFileBinaryTest, CountsAndSizesPastTheBytesLeftOrTheMissionCapFailTheRead) {
    // Offsets of the room count, the door's string size and the default-plan point count.
    SetupFile setup;
    setup.mDoors.Add(SetupFileDoorEntry());
    SetupFileDefaultPlanEntry plan;
    setup.mDefaultPlans.Add(plan);
    // The block is 38 bytes: the room count at 0, the door count at 4, the door's string size at
    // 8, and the plan's point count in the last four bytes.
    const std::vector<uint8_t> good = SetupBytes(setup);
    struct Case {
        size_t offset;
        uint32_t value;
    };
    // The room count; the door string size; the default plan's point count.
    for (const Case& c :
         {Case{0, 1}, Case{0, 0xFFFFFFFFu}, Case{8, 20000}, Case{8, 0x7FFFFFFFu}, Case{good.size() - 4, 2}}) {
        // A room count of 1 takes the nine bytes after it as a room, so the later counts are read
        // nine bytes too far on. The string size 20000 is beyond both the bytes left and the 16384
        // of a sent mission. The point count of 2 has no bytes behind it at all.
        SCOPED_TRACE(c.offset);
        std::vector<uint8_t> bytes = good;
        const TsBytes word = TsBytes().U32(c.value);
        std::copy(word.Bytes().begin(), word.Bytes().end(), bytes.begin() + static_cast<long>(c.offset));
        TsLogCapture log;
        SetupFile copy;
        KvBinaryReader in(bytes.data(), bytes.size(), "peer 1");
        EXPECT_FALSE(copy.ReadBinary(in));
        // Exactly one message: however many reads fail after the first damage, the block is
        // reported once.
        EXPECT_EQ(log.Messages().size(), 1u) << log.Text();
        EXPECT_TRUE(log.Contains("KvBinaryReader: damaged SetupFile")) << log.Text();
    }
    // A block bigger than a sent mission can hold is refused even with the bytes present.
    SetupFile big;
    // 2000 rooms of 9 bytes and the six counts make 18024 bytes, over the 16384 of
    // kMaxMissionStreamBytes, so the cap alone must refuse the block.
    for (int i = 0; i < 2000; ++i) {
        big.mRooms.Add(SetupFileRoomEntry());
    }
    const std::vector<uint8_t> large = SetupBytes(big);
    TsLogCapture log;
    SetupFile copy;
    KvBinaryReader in(large.data(), large.size(), "peer 1");
    EXPECT_FALSE(copy.ReadBinary(in));
}
