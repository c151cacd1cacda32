#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "world/rooms/room_record_writer.h"

class KvBinaryWriter;

// The simulation's sections at the end of a map file, for the writer: the room list (chunk 11)
// and the transition lines (chunk 34), each as its records.
struct KvSimMapSections {
    struct Room {
        KvString mName;
        KvMapRoomRecord mRecord;
        // Without it the room's header carries no "Version" tag and the room reads with the
        // version of the header before it.
        bool mVersionTag = true;
    };
    struct Line {
        KvString mName;
        KvVector3 mFirst;
        KvVector3 mSecond;
    };

    std::vector<Room> mRooms;
    std::vector<Line> mLines;
    // Whether the two chunk headers carry the "Version" tag.
    bool mChunkVersionTag = false;
    bool mWithTransitionLines = true;
};

// Writes the simulation's sections in the form KvSimMAPLoader reads.
class KvSimMAPWriter {
public:
    // Chunk 11, then chunk 34 when the sections have it.
    static void Write(KvBinaryWriter& out, const KvSimMapSections& sections);
    // The bodies alone, for a caller that frames them itself.
    static void WriteRoomList(KvBinaryWriter& out, const KvSimMapSections& sections);
    static void WriteTransitionLines(KvBinaryWriter& out, const KvSimMapSections& sections);
    // One chunk around a body written already.
    static void WriteChunk(KvBinaryWriter& out, uint32_t id, const KvString& tag, bool versionTag,
                           const KvBinaryWriter& body);
};
