/*
 * Loads a map in two passes over one byte stream. LoadMap opens the file and LoadMapBytes hands
 * the stream to the world interface, whose callbacks fill the global scene with rooms, portals and
 * links. LoadRoomsAndTransitionLines then reads the room list and the transition lines from the
 * same stream, filling rooms that the first pass made. A refused map load destroys the scene,
 * while a damaged list leaves it standing.
 */
#include "world/scene/sim_map_loader.h"

#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "world/scene/chunk_header.h"
#include "world/scene/map_room_records.h"
#include "world/scene/sim_scene.h"

namespace {

// Room ids are 16-bit.
constexpr uint32_t kMaxMapRooms = 65535;
// Chunk type, an empty name and the shortest room record (an old one without levels).
constexpr size_t kSmallestRoomEntry = 22;
// Upper limit on a claimed line count; the smallest entry size below ties the count to the bytes
// left as well.
constexpr uint32_t kMaxMapTransitionLines = 65536;
// An empty name and two points.
constexpr size_t kSmallestTransitionLine = 28;

const std::string kMapLoaderStars(78, '*');

} // namespace

KvSimMAPLoader::KvSimMAPLoader() {
    IKvWorldInterface& world = GetWorldInterface();
    world.CreateMapLoader();
    world.SetPortalCallback(&KvSimMAPLoader::OnPortal);
    world.SetRoomCallback(&KvSimMAPLoader::OnRoom);
    world.SetPortalLinkCallback(&KvSimMAPLoader::OnPortalLink);
    world.SetModelExtensionReader(ExtensionReader());
    world.SetReleaseCallback(&KvMapRoomRecords::Release);
    world.SetCloneCallback(&KvSimMAPLoader::CloneRecord);
}

// Adapts the record store's Clone to the callback's signature; the copied geometry is not needed
// for it.
uint32_t KvSimMAPLoader::CloneRecord(uint32_t handle, KvGeometryObject* /*copy*/) {
    return KvMapRoomRecords::Clone(handle);
}

KvSimMAPLoader::~KvSimMAPLoader() {
    GetWorldInterface().DestroyMapLoader();
}

bool KvSimMAPLoader::LoadMap(const KvFileName& mapFile) {
    mMapFile.Close();
    const uint8_t* data = mMapFile.Open(mapFile.Chars(), false);
    if (!data) {
        KvLog("KvSimMAPLoader: Could not open map file ", mapFile);
        // Create followed by Destroy leaves no scene here either, the same end state as a map that
        // the world interface refuses.
        KvSimScene::Create();
        KvSimScene::Destroy();
        return false;
    }
    // The mapping stays open in mMapFile because the list pass reads these bytes after this call
    // returns.
    return LoadMapBytes(mapFile, data, mMapFile.GetSize());
}

bool KvSimMAPLoader::LoadMapBytes(const KvFileName& mapFile, const uint8_t* data, size_t size) {
    // The callbacks do nothing without a scene, so it must exist before the world interface starts
    // reading.
    KvSimScene::Create();
    gKvSimRoomCounter = 0;
    // Headers without a version tag inherit this value, so one left from an earlier load would
    // change how the first records are read.
    mRoomVersion = 0;
    mSourceName = mapFile.IsEmpty() ? "map" : mapFile.Chars();
    // Null data gives an empty reader, whatever size was passed.
    mStream = KvBinaryReader(data, data ? size : 0, mSourceName);
    uint32_t handle = 0;
    if (!GetWorldInterface().LoadMap(mapFile, mStream, handle, 0)) {
        KvSimScene::Destroy();
        return false;
    }
    gKvSimScene->mMapHandle = handle;
    return true;
}

// Chunk 34 must come after chunk 11, since the search only moves forward; if the rooms fail, the
// lines are not looked for.
bool KvSimMAPLoader::LoadRoomsAndTransitionLines() {
    return LoadRooms() && LoadTransitionLines();
}

bool KvSimMAPLoader::FindChunk(uint32_t id) {
    while (mStream.Ok() && !mStream.AtEnd()) {
        const size_t at = mStream.Position();
        KvChunkHeader header;
        if (!header.Read(mStream)) {
            KvLog("KvSimMAPLoader: chunk header in [", mSourceName, "] at offset ", at, " runs past the end");
            return false;
        }
        uint64_t body = 0;
        // BodySize yields the bytes that follow the header. Marking the stream failed keeps a
        // later search from going on at a wrong offset.
        if (!header.BodySize(body)) {
            mStream.SetFailed();
            KvLog("KvSimMAPLoader: chunk ", header.mId, " in [", mSourceName, "] at offset ", at,
                  " has size ", header.mSize, ", too small for its own header");
            return false;
        }
        // Checked before the id is compared, so the wanted chunk must fit too. It also means that
        // the cast to size_t in the skip below cannot cut the value.
        if (body > mStream.Remaining()) {
            mStream.SetFailed();
            KvLog("KvSimMAPLoader: chunk ", header.mId, " in [", mSourceName, "] at offset ", at,
                  " has size ", header.mSize, ", more than the ", mStream.Remaining(), " bytes left");
            return false;
        }
        if (header.mId == id) {
            return true;
        }
        mStream.Skip(static_cast<size_t>(body));
    }
    return false;
}

bool KvSimMAPLoader::ReadRoomHeader(KvString& name, uint32_t& version) {
    const uint32_t type = mStream.ReadU32();
    if (!mStream.Ok()) {
        return false;
    }
    if (type != kRoomHeaderType) {
        KvLog("KvSimMAPLoader: Invalid room chunk type.");
        return false;
    }
    ReadKvString(mStream, name);
    // The name's place doubles as a tag: "Version" there is followed by the number and then the
    // real name. With any other string, that string is already the name.
    if (mStream.Ok() && name.EqualsChars("Version")) {
        version = mStream.ReadU32();
        ReadKvString(mStream, name);
    }
    return mStream.Ok();
}

bool KvSimMAPLoader::LoadRooms() {
    if (!FindChunk(kRoomListChunk)) {
        KvLog("KvSimMAPLoader: Couldn't find Room List ID");
        return false;
    }
    const uint32_t count = mStream.ReadU32();
    // An empty list is a success, not a missing one.
    if (mStream.Ok() && count < 1) {
        return true;
    }
    // A claim of 1000000 rooms would need 22000000 bytes and also passes the 65535 limit, so it is
    // refused before the loop.
    if (!mStream.CheckCount(count, kSmallestRoomEntry, kMaxMapRooms)) {
        KvLog("KvSimMAPLoader: room list in [", mSourceName, "] at offset ", mStream.Position(), " claims ",
              count, " rooms, more than its bytes hold");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        KvString name;
        if (!ReadRoomHeader(name, mRoomVersion)) {
            KvLog("KvSimMAPLoader: Failed to read room header for room");
            return false;
        }
        // Rooms are not made here: a listed name must match a room that OnRoom added in the first
        // pass.
        KvSimRoom* room = gKvSimScene ? gKvSimScene->FindRoom(name) : nullptr;
        if (!room) {
            KvLog(
                kMapLoaderStars, "\n", kMapLoaderStars, "\nKvSimMAPLoader ERROR: Room ", name,
                " not found.\n    Possible causes: \n\t1) Room is listed in the room list.txt file, but not "
                "in the map.\n\t2) Room is not connected to any other room in the map.\n",
                kMapLoaderStars, "\n", kMapLoaderStars);
            return false;
        }
        if (!room->LoadFromMap(mStream, mRoomVersion)) {
            return false;
        }
        // Both steps work on what the record supplied, so they run only after it was read whole.
        room->Finalize();
        room->BuildPartition();
    }
    return true;
}

bool KvSimMAPLoader::LoadTransitionLines() {
    if (!FindChunk(kTransitionLineChunk)) {
        KvLog("KvSimMAPLoader: Couldn't find KvTransitionLine List ID");
        return false;
    }
    const uint32_t count = mStream.ReadU32();
    if (!mStream.CheckCount(count, kSmallestTransitionLine, kMaxMapTransitionLines)) {
        KvLog("KvSimMAPLoader: transition-line list in [", mSourceName, "] at offset ", mStream.Position(),
              " claims ", count, " lines, more than its bytes hold");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        KvString name;
        KvVector3 first;
        KvVector3 second;
        ReadKvString(mStream, name);
        ReadVector3(mStream, first);
        ReadVector3(mStream, second);
        // One check covers the three reads, and no line is added from partly read values.
        if (!mStream.Ok()) {
            KvLog("KvSimMAPLoader: transition line ", i, " in [", mSourceName, "] runs past the end");
            return false;
        }
        if (gKvSimScene) {
            gKvSimScene->AddTransitionLine(name, first, second);
        }
    }
    return true;
}

KvSimRoom* KvSimMAPLoader::OnRoom(KvMapRoomGeometry* record, KvRenderRoom* renderRoom) {
    if (!gKvSimScene || !record) {
        return nullptr;
    }
    // A room reported again under the same name takes the newer record but keeps its first render
    // room.
    if (KvSimRoom* known = gKvSimScene->FindRoom(record->mName)) {
        known->mMapRoom = record;
        return known;
    }
    auto* room = new KvSimRoom();
    room->mRenderRoom = renderRoom;
    room->mMapRoom = record;
    room->CreatePartitionForName();
    return gKvSimScene->AddRoom(room) ? room : nullptr;
}

// The portal starts without rooms; OnPortalLink finds it by name, so it has to be reported before
// its link.
void KvSimMAPLoader::OnPortal(const KvString& name, KvRenderPortal* renderPortal) {
    if (!gKvSimScene) {
        return;
    }
    auto* portal = new KvSimPortal();
    portal->mName = name;
    portal->mRenderPortal = renderPortal;
    gKvSimScene->AddPortal(portal);
}

void KvSimMAPLoader::OnPortalLink(const KvString& name, int32_t firstRoom, int32_t secondRoom,
                                  const KvVector3* outline, int32_t outlineCount) {
    if (!gKvSimScene) {
        return;
    }
    KvSimPortal* portal = gKvSimScene->FindPortal(name);
    const int32_t roomCount = gKvSimScene->mRooms.GetCount();
    // The indices are positions in mRooms, so both rooms must have been reported before the link.
    if (!portal || firstRoom < 0 || firstRoom >= roomCount || secondRoom < 0 || secondRoom >= roomCount) {
        KvLog("KvSimMAPLoader: portal link ", name, " names rooms ", firstRoom, " and ", secondRoom, " of ",
              roomCount, (portal ? "" : " and no known portal"), "; not linked");
        return;
    }
    KvSimRoom* first = gKvSimScene->mRooms[firstRoom];
    KvSimRoom* second = gKvSimScene->mRooms[secondRoom];
    portal->mRoomA = first;
    portal->mRoomB = second;
    // The centre is the mean of the first four corners: a window at x 6, y 2 to 3 and z 0.9 to 1.6
    // gives (6, 2.5, 1.25). The rooms are joined even when there is no outline.
    if (outline && outlineCount >= 4) {
        const KvVector3 corners[4] = {outline[0], outline[1], outline[2], outline[3]};
        const KvVector3 centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
        portal->Setup(corners, centre);
    } else {
        KvLog("KvSimMAPLoader: portal ", name, " has ", outlineCount,
              " outline corners; it keeps no outline");
    }
    first->AddPortal(portal);
    // A portal from a room to itself is listed there once.
    if (firstRoom != secondRoom) {
        second->AddPortal(portal);
    }
}
