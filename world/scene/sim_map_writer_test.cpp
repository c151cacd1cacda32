/*
 * Checks the section writer byte for byte: the test fills the sections, writes them, and compares
 * the result with a stream put together by hand. The expected side uses plain numbers for the ids,
 * not the loader's constants, so changing a constant fails the test.
 */
#include "world/scene/sim_map_writer.h"

#include <gtest/gtest.h>

#include <string_view>

#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// The two chunks of one room without levels and one line, with the chunk headers' "Version"
// tag, against the bytes counted out field by field.
TEST(SimMapWriterTest, WritesTheRoomListAndTheTransitionLinesFieldByField) {
    KvSimMapSections sections;
    KvMapRoomRecord record;
    record.mVersion = 3;
    record.mMapValue = 7;
    record.mTrailer = 9;
    sections.mRooms.push_back({KvString("2001"), record, true});
    // The same record is reused, so the second room still holds map value 7 and trailer 9; neither
    // shows up in its expected bytes.
    record.mVersion = 2;
    record.mLegacyBytes = {0, 5, 6};
    sections.mRooms.push_back({KvString("1yard"), record, false});
    sections.mLines.push_back({KvString("d"), KvVector3(1.0f, 2.0f, 0.0f), KvVector3(1.0f, 3.0f, 0.0f)});
    sections.mChunkVersionTag = true;
    KvBinaryWriter out;
    KvSimMAPWriter::Write(out, sections);

    const auto text = [](TsBytes& b, std::string_view s) {
        // The stored length counts the closing zero: "d" becomes 2, the letter, 0.
        b.U32(static_cast<uint32_t>(s.size() + 1)).Str(s).U8(0);
    };
    TsBytes rooms;
    rooms.U32(2);
    rooms.U32(12);
    text(rooms, "Version");
    rooms.U32(3);
    text(rooms, "2001");
    rooms.U32(7).U8(0).U32(0).U32(0).U32(0).U32(9);
    rooms.U32(12);
    // This room has no version tag, so its name comes right after the 12.
    text(rooms, "1yard");
    rooms.U8(0).U8(5).U8(6).U8(0).U32(0).U32(0).U32(0);
    TsBytes lines;
    lines.U32(1);
    text(lines, "d");
    lines.F32(1).F32(2).F32(0).F32(1).F32(3).F32(0);
    TsBytes expected;
    expected.U32(11).U32(static_cast<uint32_t>(rooms.Size()));
    text(expected, "Version");
    expected.U32(1);
    text(expected, "RoomList");
    expected.Append(rooms);
    expected.U32(34).U32(static_cast<uint32_t>(lines.Size()));
    text(expected, "Version");
    expected.U32(1);
    text(expected, "TransitionLines");
    expected.Append(lines);
    EXPECT_EQ(TsHex(out.Bytes()), TsHex(expected.Bytes()));
}

} // namespace
