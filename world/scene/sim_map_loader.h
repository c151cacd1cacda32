#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/files/file_name.h"
#include "foundation/files/mapped_file.h"
#include "foundation/streams/binary_reader.h"
#include "world/render/world_interface.h"

// Joins a map file to the simulation's scene. While the render side reads the map it reports
// rooms, portals and portal links back here, and the scene's rooms and portals are made from
// them; afterwards the loader reads what only the simulation uses: the room list (chunk 11)
// and the transition-line list (chunk 34). One loader serves one map load.
class KvSimMAPLoader {
public:
    static constexpr uint32_t kRoomListChunk = 11;
    static constexpr uint32_t kRoomHeaderType = 12;
    static constexpr uint32_t kTransitionLineChunk = 34;

    KvSimMAPLoader();
    virtual ~KvSimMAPLoader();
    KvSimMAPLoader(const KvSimMAPLoader&) = delete;
    KvSimMAPLoader& operator=(const KvSimMAPLoader&) = delete;

    // Maps the file and loads it as LoadMapBytes does.
    bool LoadMap(const KvFileName& mapFile);
    // Makes the scene when there is none and has the world interface load the map from these
    // bytes, which must stay valid while the loader reads. On failure the scene goes.
    bool LoadMapBytes(const KvFileName& mapFile, const uint8_t* data, size_t size);

    bool LoadRoomsAndTransitionLines();
    // Each room of the list reads its record and derives its data; a damaged or unknown entry
    // ends the list with a log line, and rooms already read keep their data.
    bool LoadRooms();
    bool LoadTransitionLines();
    // A header without the "Version" tag leaves `version` as the previous header set it.
    bool ReadRoomHeader(KvString& name, uint32_t& version);
    // From the current position, up to the body of the next chunk with the id. A chunk that
    // runs past the end of the map, or whose size cannot hold its own header, ends the search
    // with a log line.
    bool FindChunk(uint32_t id);

    // The reader of the collision sections the render side meets in the map's models, installed by
    // every loader made after this call; the simulation above this library supplies it. Its
    // records are kept by KvMapRoomRecords and go with their geometry.
    static void SetModelExtensionReader(KvModelExtensionReader reader) { ExtensionReader() = reader; }

    static KvSimRoom* OnRoom(KvMapRoomGeometry* record, KvRenderRoom* renderRoom);
    static void OnPortal(const KvString& name, KvRenderPortal* renderPortal);
    static void OnPortalLink(const KvString& name, int32_t firstRoom, int32_t secondRoom,
                             const KvVector3* outline, int32_t outlineCount);

    KvBinaryReader& GetStream() { return mStream; }

private:
    static KvModelExtensionReader& ExtensionReader() {
        static KvModelExtensionReader reader = nullptr;
        return reader;
    }
    static uint32_t CloneRecord(uint32_t handle, KvGeometryObject* copy);

    KvMappedFile mMapFile;
    std::string mSourceName{"map"};
    KvBinaryReader mStream{nullptr, 0, "map"};
    // Carried from one room header to the next.
    uint32_t mRoomVersion = 0;
};
