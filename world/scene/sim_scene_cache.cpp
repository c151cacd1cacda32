// The scene cache: the derived data of every room and the transition lines, in three framed
// sections after a two-word header.

#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "platform/files/atomic_file.h"
#include "world/scene/sim_level_registry.h"
#include "world/scene/sim_scene.h"

namespace {

// A ceiling on the line count, whatever the size of the file.
constexpr uint64_t kMaxCachedLines = 65536;
// Kind, empty name, index, height, ladder flag, ends, four empty names, line, normal, floor
// points and path points.
constexpr size_t kSmallestCachedLine = 4 + 4 + 4 + 4 + 1 + 16 + 16 + 12 + 8 + 24 + 8;

// The section's length, then its tag.
size_t SceneCacheBeginSection(KvBinaryWriter& out, const char* tag) {
    // The length is not known yet, so a zero holds its place. Its position is returned for
    // SceneCacheEndFrame to patch once the body is written.
    const size_t start = out.Size();
    out.WriteU32(0);
    WriteKvString(out, KvString(tag));
    return start;
}

// Serves sections and records alike. For a record the body starts right after the length word; for
// a section it starts after the tag, so the tag is not counted.
void SceneCacheEndFrame(KvBinaryWriter& out, size_t lengthAt, size_t bodyStart) {
    out.PatchU32(lengthAt, static_cast<uint32_t>(out.Size() - bodyStart));
}

// The section frame: its length must cover the rest of the section exactly and its tag must be
// the one expected here. The body comes back as a reader of its own.
bool SceneCacheOpenSection(KvBinaryReader& in, const char* tag, KvBinaryReader& body) {
    const uint32_t length = in.ReadU32();
    KvString stored;
    ReadKvString(in, stored);
    // The length is compared only after the tag has been read, because it counts the bytes that
    // follow the tag.
    if (!in.Ok() || !stored.EqualsString(KvString(tag)) || length > in.Remaining()) {
        in.SetFailed();
        return false;
    }
    // Taking the view moves the outer reader past the whole body, so it stands at the next section
    // however much of this one is used.
    body = KvBinaryReader(in.ReadView(length), length, in.Source());
    return true;
}

bool SceneCacheOpenRecord(KvBinaryReader& in, KvBinaryReader& record) {
    const uint32_t length = in.ReadU32();
    if (!in.Ok() || length > in.Remaining()) {
        in.SetFailed();
        return false;
    }
    record = KvBinaryReader(in.ReadView(length), length, in.Source());
    return true;
}

// A record is sound only when its reader used every byte and no more.
bool SceneCacheRecordDone(KvBinaryReader& record) {
    return record.Ok() && record.AtEnd();
}

} // namespace

// The order of the sections is the order the reader needs: lines check their path points against
// the rooms' data, and the rooms' links refer to the lines. No room count is stored, so the reader
// must have the same rooms in the same order.
void KvSimScene::Write(KvBinaryWriter& out) const {
    size_t section = SceneCacheBeginSection(out, "RoomData");
    size_t sectionBody = out.Size();
    for (const KvSimRoom* room : mRooms) {
        const size_t record = out.Size();
        out.WriteU32(0);
        room->WriteCache(out);
        room->WritePartition(out);
        SceneCacheEndFrame(out, record, record + 4);
    }
    SceneCacheEndFrame(out, section, sectionBody);

    section = SceneCacheBeginSection(out, "TransitionLineData");
    sectionBody = out.Size();
    out.WriteU32(static_cast<uint32_t>(mTransitionLines.GetCount()));
    for (const KvTransitionLine* line : mTransitionLines) {
        const size_t record = out.Size();
        out.WriteU32(0);
        line->Write(out);
        SceneCacheEndFrame(out, record, record + 4);
    }
    SceneCacheEndFrame(out, section, sectionBody);

    section = SceneCacheBeginSection(out, "RoomTransitionLineData");
    sectionBody = out.Size();
    for (const KvSimRoom* room : mRooms) {
        const size_t record = out.Size();
        out.WriteU32(0);
        room->WriteCacheLinks(out);
        SceneCacheEndFrame(out, record, record + 4);
    }
    SceneCacheEndFrame(out, section, sectionBody);
}

// The version comes first so that it can be checked before anything else is parsed.
void KvSimScene::WriteCacheBytes(KvBinaryWriter& out) const {
    out.WriteF32(kCacheVersion);
    out.WriteF32(kCacheHeaderWord);
    Write(out);
}

bool KvSimScene::WriteCache(const KvFileName& fileName) const {
    KvBinaryWriter out(1 << 16);
    WriteCacheBytes(out);
    // Through a temporary file, so a crash or a full disk never leaves half a cache to be read; not
    // flushed, since a cache lost to a power cut is derived again on the next load.
    PlatAtomicFile file;
    // A failure to open, write or commit ends the same way: the temporary file is abandoned and
    // the caller gets false. A file name without characters is passed as an empty string, not as
    // null.
    if (!file.Open(fileName.Chars() ? fileName.Chars() : "") || !file.Write(out.Data(), out.Size()) ||
        !file.Commit(PlatAtomicFile::Flush::kRebuildable)) {
        file.Abandon();
        KvLog("KvSimScene: Couldn't open SHT file for writing.");
        return false;
    }
    return true;
}

void KvSimScene::DiscardCacheData() {
    for (KvSimRoom* room : mRooms) {
        room->DiscardCacheData();
    }
    ClearTransitionLines();
    // Levels made from the cache have used up ids; the reset lets the derivation that follows
    // count from 0 again.
    KvResetSimLevelIds();
}

// Expects a reader already past the two header words. On failure nothing of the cache stays in the
// scene, so the caller can derive it from the map.
bool KvSimScene::Read(KvBinaryReader& in, bool skipTransitionLines) {
    if (!ReadSections(in, skipTransitionLines)) {
        in.SetFailed();
        DiscardCacheData();
        return false;
    }
    // The marks are cleared only once all three sections are sound; clearing them room by room
    // would leave rooms marked as filled when a later section fails.
    for (KvSimRoom* room : mRooms) {
        room->mNeedsData = 0;
    }
    return true;
}

bool KvSimScene::ReadSections(KvBinaryReader& in, bool skipTransitionLines) {
    KvBinaryReader section(nullptr, 0);
    if (!SceneCacheOpenSection(in, "RoomData", section)) {
        return false;
    }
    for (KvSimRoom* room : mRooms) {
        KvBinaryReader record(nullptr, 0);
        if (!SceneCacheOpenRecord(section, record)) {
            return false;
        }
        // A room that already has its data still has its record opened, which steps over it and
        // keeps the following records matched to their rooms.
        if (room->mNeedsData &&
            (!room->ReadCache(record) || !room->ReadPartition(record) || !SceneCacheRecordDone(record))) {
            return false;
        }
    }
    // Bytes left over here mean more records than the scene has rooms, so the cache does not
    // belong to this map.
    if (!section.AtEnd() || !SceneCacheOpenSection(in, "TransitionLineData", section)) {
        return false;
    }
    // When skipped, the section is still framed and stepped over, and the links below are resolved
    // against the lines the scene already holds.
    if (!skipTransitionLines && !ReadTransitionLines(section)) {
        return false;
    }
    if (!SceneCacheOpenSection(in, "RoomTransitionLineData", section)) {
        return false;
    }
    for (KvSimRoom* room : mRooms) {
        KvBinaryReader record(nullptr, 0);
        if (!SceneCacheOpenRecord(section, record)) {
            return false;
        }
        if (room->mNeedsData &&
            (!room->ReadCacheLinks(record, mTransitionLines) || !SceneCacheRecordDone(record))) {
            return false;
        }
    }
    // The second test catches anything after the last section, even one extra byte.
    return section.AtEnd() && in.AtEnd();
}

bool KvSimScene::ReadTransitionLines(KvBinaryReader& in) {
    const uint32_t count = in.ReadU32();
    // The smallest line is 101 bytes, and with its length word 105, so a made-up count is refused
    // before the loop allocates lines for it.
    if (!in.CheckCount(count, kSmallestCachedLine + 4, kMaxCachedLines)) {
        return false;
    }
    // With no lines stored, the function returns before the clearing below, and the scene's
    // present lines stay.
    if (count == 0) {
        return in.AtEnd();
    }
    ClearTransitionLines();
    for (uint32_t n = 0; n < count; ++n) {
        KvBinaryReader record(nullptr, 0);
        if (!SceneCacheOpenRecord(in, record)) {
            return false;
        }
        auto* line = new KvTransitionLine();
        // A line that was not added has no owner and is deleted here. Once added it stays in the
        // list, and Read clears the list if a later check fails.
        if (mTransitionLines.Add(line) < 0) {
            delete line;
            return false;
        }
        KvString levelNames[2];
        KvString roomNames[2];
        // The stored index must equal the line's place in the list, because the rooms' links name
        // lines by index.
        if (!line->Read(record, levelNames, roomNames) || !SceneCacheRecordDone(record) ||
            line->mIndex != static_cast<int32_t>(n)) {
            return false;
        }
        KvSimLevel* levels[2] = {nullptr, nullptr};
        int32_t* pathPoints[2] = {&line->mFirstPathPoint, &line->mSecondPathPoint};
        for (int side = 0; side < 2; ++side) {
            KvSimRoom* room = FindRoom(roomNames[side]);
            // A room or level that is not found gives a null side and is no error by itself.
            levels[side] = room ? room->FindLevelByName(levelNames[side]) : nullptr;
            const int32_t point = *pathPoints[side];
            const int32_t limit = levels[side] ? levels[side]->mPathPoints.GetCount() : 0;
            // -1 means no path point. With 5 path points, 0 to 4 pass and 5 is refused; on a side
            // without a level the limit is 0, so only -1 passes.
            if (point != -1 && (point < 0 || point >= limit)) {
                return false;
            }
        }
        line->mFirstLevel = levels[0];
        line->mSecondLevel = levels[1];
    }
    return in.AtEnd();
}
