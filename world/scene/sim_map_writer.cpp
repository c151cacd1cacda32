/*
 * Serialises a map's room and transition-line sections into a binary stream. Each body is first
 * built in a writer of its own, because the chunk header in front of it states the body's size;
 * header and body are then appended to the output. The functions that write the bodies add no
 * header of their own.
 */
#include "world/scene/sim_map_writer.h"

#include "foundation/streams/binary_writer.h"
#include "world/scene/chunk_header.h"
#include "world/scene/sim_map_loader.h"

void KvSimMAPWriter::Write(KvBinaryWriter& out, const KvSimMapSections& sections) {
    KvBinaryWriter rooms;
    WriteRoomList(rooms, sections);
    WriteChunk(out, KvSimMAPLoader::kRoomListChunk, KvString("RoomList"), sections.mChunkVersionTag, rooms);
    if (sections.mWithTransitionLines) {
        KvBinaryWriter lines;
        WriteTransitionLines(lines, sections);
        WriteChunk(out, KvSimMAPLoader::kTransitionLineChunk, KvString("TransitionLines"),
                   sections.mChunkVersionTag, lines);
    }
}

void KvSimMAPWriter::WriteRoomList(KvBinaryWriter& out, const KvSimMapSections& sections) {
    out.WriteU32(static_cast<uint32_t>(sections.mRooms.size()));
    for (const KvSimMapSections::Room& room : sections.mRooms) {
        out.WriteU32(KvSimMAPLoader::kRoomHeaderType);
        // Tag and number go out together or not at all, so without them the room's name follows
        // the header type directly.
        if (room.mVersionTag) {
            KvWriteStoredText(out, KvString("Version"));
            out.WriteU32(room.mRecord.mVersion);
        }
        KvWriteStoredText(out, room.mName);
        KvMapRoomRecordWriter::Write(out, room.mRecord);
    }
}

void KvSimMAPWriter::WriteTransitionLines(KvBinaryWriter& out, const KvSimMapSections& sections) {
    out.WriteU32(static_cast<uint32_t>(sections.mLines.size()));
    for (const KvSimMapSections::Line& line : sections.mLines) {
        KvWriteStoredText(out, line.mName);
        WriteVector3(out, line.mFirst);
        WriteVector3(out, line.mSecond);
    }
}

void KvSimMAPWriter::WriteChunk(KvBinaryWriter& out, uint32_t id, const KvString& tag, bool versionTag,
                                const KvBinaryWriter& body) {
    // The size counts the body alone, not the id, the tags or the size field itself.
    KvChunkHeader::Write(out, id, tag, versionTag, 1, static_cast<uint32_t>(body.Size()));
    out.WriteBytes(body.Data(), body.Size());
}
