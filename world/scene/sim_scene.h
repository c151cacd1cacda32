#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/containers/array.h"
#include "foundation/containers/hash_table.h"
#include "foundation/files/file_name.h"
#include "world/paths/path_queries.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/transition_line.h"

class KvCoverPoint;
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

// The name a room (its map record's) or a portal is looked up by.
const KvString& KvSimNameOf(const KvSimRoom* room);
const KvString& KvSimNameOf(const KvSimPortal* portal);
void KvSimLogNameTableFull(const char* what, int32_t size, const KvString& name);

// Names to the scene's rooms or portals, answering as a search of the list in order would: the
// table holds the first item of each name, up to its size; whatever it cannot hold (a later
// item of a known name, an item past its size, an item without a name yet) waits in a short
// list that a look-up searches when the table has no answer.
template <typename T> class KvSimNameTable {
public:
    KvSimNameTable(int32_t size, const char* what) : mTable(KvString(), nullptr, size), mWhat(what) {}

    void File(T* item) {
        const KvString& name = KvSimNameOf(item);
        if (name.Length() == 0 || mTable.Get(name)) {
            mUnfiled.push_back(item);
            return;
        }
        if (mFiled >= mTable.GetSize()) {
            if (!mFullLogged) {
                mFullLogged = true;
                KvSimLogNameTableFull(mWhat, mTable.GetSize(), name);
            }
            mUnfiled.push_back(item);
            return;
        }
        mTable.Add(name, item);
        ++mFiled;
    }

    // `filedName` is the name the item had when it was filed.
    void Unfile(T* item, const KvString& filedName) {
        if (filedName.Length() > 0 && mTable.RemovePair(filedName, item)) {
            --mFiled;
            return;
        }
        mUnfiled.erase(std::remove(mUnfiled.begin(), mUnfiled.end(), item), mUnfiled.end());
    }

    T* Find(const KvString& name, const KvArray<T*>& all) const {
        if (name.Length() == 0) {
            // Nameless items are never filed, and an empty name and a missing one differ.
            for (T* item : all) {
                if (KvSimNameOf(item).EqualsString(name)) {
                    return item;
                }
            }
            return nullptr;
        }
        T* hit = mTable.Get(name);
        if (hit && KvSimNameOf(hit).EqualsString(name)) {
            return hit;
        }
        for (T* item : mUnfiled) {
            if (KvSimNameOf(item).EqualsString(name)) {
                return item;
            }
        }
        return nullptr;
    }

private:
    KvHashTable<KvString, T*> mTable;
    std::vector<T*> mUnfiled;
    int32_t mFiled = 0;
    bool mFullLogged = false;
    const char* mWhat;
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

    static constexpr int32_t kRoomTableSize = 300;
    static constexpr int32_t kPortalTableSize = 500;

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
    // The way point `beyond` metres past the next doorway on the route through the rooms from the
    // start toward the target, and the level it stands on. False in the target's room already,
    // without a route, or when the target lies within `reach` of that doorway: the last walk
    // takes the soldier there.
    bool NextPortalPoint(const KvVector3& from, const KvSimLevel* level, const KvVector3& target,
                         float beyond, float reach, KvCoverPoint& point, KvSimLevel*& nextLevel) const;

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

    KvSimNameTable<KvSimRoom> mRoomTable{kRoomTableSize, "room"};
    KvSimNameTable<KvSimPortal> mPortalTable{kPortalTableSize, "portal"};
};

extern KvSimScene* gKvSimScene;
