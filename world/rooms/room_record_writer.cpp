/*
 * Writes one room record to a binary stream in the field order the map loader reads back. The
 * record's version picks the opening fields and decides whether a trailer ends it; in between come
 * an optional box, the levels, the plan floors and the marked tags. Lists go out as a 32-bit count
 * followed by their items, so a reader knows where each one stops.
 */
#include "world/rooms/room_record_writer.h"

#include "foundation/streams/binary_writer.h"
#include "world/scene/chunk_header.h"

void KvMapRoomRecordWriter::Write(KvBinaryWriter& out, const KvMapRoomRecord& record) {
    if (record.mVersion < 3) {
        out.WriteU8(record.mLegacyBytes[0]);
        if (record.mLegacyBytes[0] == 0) {
            out.WriteU8(record.mLegacyBytes[1]);
        }
        out.WriteU8(record.mLegacyBytes[2]);
    } else {
        out.WriteU32(record.mMapValue);
    }
    out.WriteU8(record.mMapBox ? 1 : 0);
    if (record.mMapBox) {
        WriteVector3(out, record.mMapBoxMin);
        WriteVector3(out, record.mMapBoxMax);
    }
    out.WriteU32(static_cast<uint32_t>(record.mLevels.size()));
    for (const KvMapRoomRecord::Level& level : record.mLevels) {
        KvWriteStoredText(out, level.mName);
        out.WriteU32(static_cast<uint32_t>(level.mVolumes.size()));
        // Twelve matrix floats and two corners make 72 bytes, the volume size
        // KvSimLevel::LoadFromMap checks its count against.
        for (const KvMapRoomRecord::Volume& volume : level.mVolumes) {
            for (const float f : volume.mToWorld) {
                out.WriteF32(f);
            }
            WriteVector3(out, volume.mMin);
            WriteVector3(out, volume.mMax);
        }
        out.WriteU32(static_cast<uint32_t>(level.mPlanFloorTags.size()));
        for (const float tag : level.mPlanFloorTags) {
            out.WriteF32(tag);
        }
        out.WriteU8(level.mClosingByte);
    }
    out.WriteU32(static_cast<uint32_t>(record.mPlanFloors.size()));
    for (const KvMapRoomRecord::PlanFloor& floor : record.mPlanFloors) {
        out.WriteF32(floor.mElevationTag);
        out.WriteF32(floor.mBaseHeight);
    }
    out.WriteU32(static_cast<uint32_t>(record.mMarkedTags.size()));
    for (const float tag : record.mMarkedTags) {
        out.WriteF32(tag);
    }
    if (record.mVersion >= 3) {
        out.WriteU32(record.mTrailer);
    }
}
