#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/files/file_name.h"
#include "world/paths/path_queries.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/transition_line.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvSimMAPLoader;
class KvSimScene;

// A connected group of indoor rooms with plan floors: one building, for the AI.
class KvSimStructure {
public:
    explicit KvSimStructure(uint32_t index) : mIndex(index) {}

    void AddRoom(KvSimRoom* room) { mRooms.Add(room); }
    int32_t IndexOfRoom(uint16_t roomId) const;
    KvSimRoom* FindRoom(uint16_t roomId) const;
    KvSimRoom* GetGroundRoom(int32_t index) const;
    KvSimRoom* GetUpperRoom(int32_t index) const;
    KvSimPortal* GetEntrance(int32_t index) const;
    KvSimPortal* GetGroundOpening(int32_t index) const;
    KvSimPortal* GetUpperOpening(int32_t index) const;
    // Kind 0 entrances, 1 ground openings, 2 upper openings; other kinds have none.
    int32_t GetOpeningCount(uint32_t kind) const;
    KvSimPortal* GetOpening(uint32_t kind, int32_t index) const;
    void ComputeFloors(KvSimRoom* outdoorRoom);

    // The elevation index of the plan floor chosen for height z.
    static int32_t FloorOfPoint(KvSimRoom* room, float z);
    // The first elevation of the scene within 1.1920929e-7 of the plan floor's tag; -1 for none.
    static int32_t ElevationIndex(KvSimRoom* room, int32_t planFloor);

    uint32_t mIndex = 0;
    int32_t mFloorCount = 1;
    int32_t mLowestFloor = 1000;
    KvArray<KvSimRoom*> mRooms{1};
    KvArray<KvSimRoom*> mGroundRooms{1};
    KvArray<KvSimRoom*> mUpperRooms{1};
    KvArray<KvSimPortal*> mEntrances{1};
    KvArray<KvSimPortal*> mGroundOpenings{1};
    KvArray<KvSimPortal*> mUpperOpenings{1};
};

// The static simulation world of the loaded map: its rooms and portals and what is derived from
// them, either worked out from the map or read back from the scene cache beside it.
class KvSimScene {
public:
    // Makes the scene and fills gKvSimScene when there is none.
    static void Create();
    static void Destroy();

    static constexpr float kCacheVersion = 2.907f;
    static constexpr float kCacheHeaderWord = 1.0f;

    KvSimScene() : mRooms(1), mPortals(1) {}
    virtual ~KvSimScene();
    KvSimScene(const KvSimScene&) = delete;
    KvSimScene& operator=(const KvSimScene&) = delete;

    // The scene owns what it is given; false when the list could not grow (the object is gone).
    bool AddRoom(KvSimRoom* room);
    bool AddPortal(KvSimPortal* portal);

    KvSimRoom* FindRoom(const KvString& name) const;
    KvSimRoom* FindRoomById(uint16_t id) const;
    KvSimPortal* FindPortal(const KvString& name) const;
    // Over the rooms whose bounds hold the point: the level whose floor under the point has the
    // highest lowest corner; ties keep the earlier room.
    KvSimLevel* FindLevelAt(const KvVector3& point) const;
    KvSimRoom* FindRoomAt(const KvVector3& point) const;

    // A line of the map from p to q: kept when the points half a metre to either side of its
    // middle lie over floors of two different levels, logged and dropped otherwise.
    void AddTransitionLine(const KvString& name, const KvVector3& p, const KvVector3& q);
    // Lines across an upright or sloped opening, in pieces no wider than the portal line depth;
    // an opening without a floor on either side gets none.
    void AddPortalTransitionLines(KvSimPortal* portal);

    // Finishes the scene after the map load: from the cache when it can be trusted, otherwise
    // from the map, then derives and writes the cache.
    void Build(KvSimMAPLoader& loader, const KvFileName& mapFile, bool callOnBuilt);
    // Whether a cache may stand in for the map. "-buildbinary" no longer decides it: a cache of
    // another version or older than its map is never read.
    static bool ShouldUseCache(bool buildBinary, bool cacheExists, bool cacheOlderThanMap, float version);
    void Unload();
    void ResetForReuse();
    // Out of the portal list and both rooms' lists, then deleted; later portals move down.
    virtual void RemovePortal(int32_t index);
    virtual void Derive();
    virtual void OnBuilt() {}
    // The three sections after the header. False on any damage; what the read gave the rooms
    // and the lines is then dropped again.
    virtual bool Read(KvBinaryReader& in, bool skipTransitionLines);
    virtual void Write(KvBinaryWriter& out) const;
    // Header and sections, replacing the file whole; a file that cannot be written is logged
    // and the scene goes on without it.
    bool WriteCache(const KvFileName& fileName) const;
    void WriteCacheBytes(KvBinaryWriter& out) const;
    void ClearTransitionLines();
    // Drops what a cache read gave every room and the scene's lines.
    void DiscardCacheData();

    KvTransitionLine* GetTransitionLine(int32_t index) const;
    KvSimLevel* FindLevelById(uint16_t id) const;
    KvSimStructure* GetStructure(int32_t index) const;
    KvSimStructure* FindStructureOfRoom(uint16_t roomId) const;
    void BuildStructures();
    void BuildElevations();
    void SetFoliageVariation();

    KvArray<KvSimRoom*> mRooms;
    KvArray<KvSimPortal*> mPortals;
    KvArray<KvTransitionLine*> mTransitionLines{1};
    KvArray<KvSimStructure*> mStructures{1};
    KvArray<float> mElevations{1};
    KvBoundingBox mBounds;
    KvPathSearchCounters mPathCounters;
    // What the world interface returned for the loaded map; machines compare it to find a
    // player with another map.
    uint32_t mMapHandle = 0;

private:
    // Index, levels, and the three lists that hold the line; false (nothing kept) when a list
    // cannot grow.
    void KeepLine(KvTransitionLine* line, KvSimLevel* first, KvSimLevel* second);
    KvSimLevel* FindFloor(const KvVector3& point, KvSimRoom*& room) const;
    bool ReadSections(KvBinaryReader& in, bool skipTransitionLines);
    bool ReadTransitionLines(KvBinaryReader& in);
    void GrowStructure(KvSimStructure& structure, KvSimRoom* room, KvArray<uint8_t>& visited);
};

extern KvSimScene* gKvSimScene;
