// The scene build: cache or map, the derivation passes, elevations, structures and foliage.

#include <cmath>
#include <set>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/mapped_file.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "framework/managers/state_flags.h"
#include "state/default_state_mgr.h"
#include "world/paths/path_data_builder.h"
#include "world/rooms/voxel_contents.h"
#include "world/scene/sim_level_registry.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"
#include "world/scene/sim_settings.h"

namespace {

// So small a tolerance is enough because BuildElevations copies these same tags into the scene's
// list.
constexpr float kElevationTolerance = 1.1920929e-7f;

} // namespace

// ---- structures ------------------------------------------------------------------------------

int32_t KvSimStructure::IndexOfRoom(uint16_t roomId) const {
    for (int32_t i = 0; i < mRooms.GetCount(); ++i) {
        if (mRooms[i]->mId == roomId) {
            return i;
        }
    }
    return -1;
}

KvSimRoom* KvSimStructure::FindRoom(uint16_t roomId) const {
    const int32_t index = IndexOfRoom(roomId);
    return index < 0 ? nullptr : mRooms[index];
}

namespace {

// Gives null for negative and too large indices, so the getters below can be called without a
// range check.
template <typename T> T* SceneStructureEntry(const KvArray<T*>& list, int32_t index) {
    return index >= 0 && index < list.GetCount() ? list[index] : nullptr;
}

} // namespace

KvSimRoom* KvSimStructure::GetGroundRoom(int32_t index) const {
    return SceneStructureEntry(mGroundRooms, index);
}
KvSimRoom* KvSimStructure::GetUpperRoom(int32_t index) const {
    return SceneStructureEntry(mUpperRooms, index);
}
KvSimPortal* KvSimStructure::GetEntrance(int32_t index) const {
    return SceneStructureEntry(mEntrances, index);
}
KvSimPortal* KvSimStructure::GetGroundOpening(int32_t index) const {
    return SceneStructureEntry(mGroundOpenings, index);
}
KvSimPortal* KvSimStructure::GetUpperOpening(int32_t index) const {
    return SceneStructureEntry(mUpperOpenings, index);
}

int32_t KvSimStructure::GetOpeningCount(uint32_t kind) const {
    switch (kind) {
    case 0:
        return mEntrances.GetCount();
    case 1:
        return mGroundOpenings.GetCount();
    case 2:
        return mUpperOpenings.GetCount();
    default:
        return 0;
    }
}

KvSimPortal* KvSimStructure::GetOpening(uint32_t kind, int32_t index) const {
    switch (kind) {
    case 0:
        return GetEntrance(index);
    case 1:
        return GetGroundOpening(index);
    case 2:
        return GetUpperOpening(index);
    default:
        return nullptr;
    }
}

// Reads the global scene's elevation list, so BuildElevations must have run for the current rooms.
// With elevations 0, 3 and 6, a plan floor tagged 3 gives 1.
int32_t KvSimStructure::ElevationIndex(KvSimRoom* room, int32_t planFloor) {
    if (!gKvSimScene || !room || planFloor < 0 || planFloor >= room->mPlanFloors.GetCount()) {
        return -1;
    }
    const float tag = room->mPlanFloors[planFloor].mElevationTag;
    const KvArray<float>& elevations = gKvSimScene->mElevations;
    for (int32_t e = 0; e < elevations.GetCount(); ++e) {
        if (std::fabs(elevations[e] - tag) <= kElevationTolerance) {
            return e;
        }
    }
    return -1;
}

int32_t KvSimStructure::FloorOfPoint(KvSimRoom* room, float z) {
    if (!room || room->mPlanFloors.GetCount() == 0) {
        return -1;
    }
    // With a single plan floor the height is not looked at.
    if (room->mPlanFloors.GetCount() == 1) {
        return ElevationIndex(room, 0);
    }
    int32_t chosen = 0;
    bool found = false;
    float best = 0.0f;
    for (int32_t f = 0; f < room->mPlanFloors.GetCount(); ++f) {
        const float base = room->mPlanFloors[f].mBaseHeight;
        // Picks the highest base below z: for bases 1, 4 and 7, a z of 5 chooses the one at 4. At
        // z 0.5 none lies below, and the first plan floor remains the choice.
        if (base < z && base > 1.1754944e-38f && (!found || base > best)) {
            best = base;
            chosen = f;
            found = true;
        }
    }
    return ElevationIndex(room, chosen);
}

// Works in three passes: find the range of elevations, sort the rooms against the lowest one, then
// sort the portals that lead outdoors. The lists are only appended to, so this is meant for a
// structure that has all its rooms and has not been computed before.
void KvSimStructure::ComputeFloors(KvSimRoom* outdoorRoom) {
    (void)outdoorRoom;
    // Start value for the minimum. It stays at 1000 when no plan floor has an elevation, and the
    // rooms and outdoor openings then all count as ground.
    mLowestFloor = 1000;
    mFloorCount = 0;
    for (KvSimRoom* room : mRooms) {
        for (int32_t f = 0; f < room->mPlanFloors.GetCount(); ++f) {
            const int32_t e = ElevationIndex(room, f);
            if (e != -1) {
                mFloorCount = std::max(mFloorCount, e);
                mLowestFloor = std::min(mLowestFloor, e);
            }
        }
    }
    // Until here this held the highest elevation index. The count therefore runs from the scene's
    // elevation 0, not from the structure's lowest floor: a building on elevations 2 and 3 gets 4.
    mFloorCount += 1;
    for (KvSimRoom* room : mRooms) {
        // Adds the room once per plan floor, so a room with two floors can stand in both lists or
        // twice in one. A floor without an elevation gives -1 and counts as ground.
        for (int32_t f = 0; f < room->mPlanFloors.GetCount(); ++f) {
            (ElevationIndex(room, f) > mLowestFloor ? mUpperRooms : mGroundRooms).Add(room);
        }
    }
    for (KvSimRoom* room : mRooms) {
        for (KvSimPortal* portal : room->mPortals) {
            // The room on the far side. Portals between indoor rooms, or with nothing behind them,
            // are skipped.
            KvSimRoom* other = portal->mRoomA != room ? portal->mRoomA : portal->mRoomB;
            if (!other || !other->IsOutdoor()) {
                continue;
            }
            // At ground height an opening is an entrance if the room has a level at the portal's
            // centre, otherwise just a ground opening.
            if (FloorOfPoint(room, portal->mCentre.z) <= mLowestFloor) {
                (room->FindLevelAt(portal->mCentre) ? mEntrances : mGroundOpenings).Add(portal);
            } else {
                mUpperOpenings.Add(portal);
            }
        }
    }
}

// ---- scene ---------------------------------------------------------------------------------

KvTransitionLine* KvSimScene::GetTransitionLine(int32_t index) const {
    return index >= 0 && index < mTransitionLines.GetCount() ? mTransitionLines[index] : nullptr;
}

KvSimLevel* KvSimScene::FindLevelById(uint16_t id) const {
    for (KvSimRoom* room : mRooms) {
        for (KvSimLevel* level : room->mLevels) {
            if (level->mId == id) {
                return level;
            }
        }
    }
    return nullptr;
}

KvSimStructure* KvSimScene::GetStructure(int32_t index) const {
    return index >= 0 && index < mStructures.GetCount() ? mStructures[index] : nullptr;
}

KvSimStructure* KvSimScene::FindStructureOfRoom(uint16_t roomId) const {
    for (KvSimStructure* structure : mStructures) {
        if (structure->IndexOfRoom(roomId) >= 0) {
            return structure;
        }
    }
    return nullptr;
}

void KvSimScene::ClearTransitionLines() {
    for (KvTransitionLine* line : mTransitionLines) {
        delete line;
    }
    mTransitionLines.SetSizeExact(0);
    // The levels hold the same pointers, so their lists must be emptied too or they would point at
    // deleted lines.
    for (KvSimRoom* room : mRooms) {
        for (KvSimLevel* level : room->mLevels) {
            level->mTransitionLines.SetSize(0);
        }
    }
}

void KvSimScene::RemovePortal(int32_t index) {
    if (index < 0 || index >= mPortals.GetCount()) {
        return;
    }
    KvSimPortal* portal = mPortals[index];
    // Closes the gap by shifting, which keeps the order of the remaining portals. The next portal
    // now has the removed one's index, and Unload relies on that.
    for (int32_t j = index + 1; j < mPortals.GetCount(); ++j) {
        mPortals[j - 1] = mPortals[j];
    }
    mPortals.SetSize(mPortals.GetCount() - 1);
    // Needs the portal's name, and the rooms below need its pointer, so the delete comes last.
    mPortalTable.Unfile(portal, portal->mName);
    if (portal->mRoomA) {
        portal->mRoomA->RemovePortal(portal);
    }
    // A portal with the same room on both sides is taken out of it once.
    if (portal->mRoomB && portal->mRoomB != portal->mRoomA) {
        portal->mRoomB->RemovePortal(portal);
    }
    delete portal;
}

void KvSimScene::Derive() {
    // Portals whose name holds a "t" get their lines from the map's own list.
    const int32_t portalCount = mPortals.GetCount();
    for (int32_t i = 0; i < portalCount; ++i) {
        if (!mPortals[i]->mName.Contains("t")) {
            AddPortalTransitionLines(mPortals[i]);
        }
    }
    if (KvSimSettings::Get().mDerivePathData) {
        KvPathDataBuilder(mRooms, mPathCounters).Run();
    }
}

bool KvSimScene::ShouldUseCache(bool buildBinary, bool cacheExists, bool cacheOlderThanMap, float version) {
    (void)buildBinary;
    // Compared exactly: a cache with any other version number is ignored, however close it is.
    return cacheExists && !cacheOlderThanMap && version == kCacheVersion;
}

// Takes one of two routes, cache or map, and then runs the same closing steps for both. A cache
// that fails partway falls back to the map route, which derives the data and writes a new cache.
void KvSimScene::Build(KvSimMAPLoader& loader, const KvFileName& mapFile, bool callOnBuilt) {
    ClearTransitionLines();
    gKvVoxelQueryStamps = KvVoxelQueryStamps();
    KvResetSimLevelIds();

    KvFileName cacheName(mapFile);
    cacheName.SetExtension("sht");
    const bool buildBinary = gIOruStateMgr->IsModeFlagSet(kStateFlag_BuildBinary);
    const bool exists = cacheName.Exists();
    KvMappedFile cacheFile;
    const uint8_t* cacheData = exists ? cacheFile.Open(cacheName.Chars(), false) : nullptr;
    const std::string cacheSource(cacheName.Chars() ? cacheName.Chars() : "cache");
    // Without a cache file the reader covers zero bytes. The version it returns counts only once
    // the data pointer and Ok() have been checked below.
    KvBinaryReader cache(cacheData, cacheData ? cacheFile.GetSize() : 0, cacheSource);
    const float version = cache.ReadF32();
    bool useCache = cacheData && cache.Ok() &&
                    ShouldUseCache(buildBinary, exists, cacheName.IsOlderThan(mapFile), version);
    if (cacheData && !useCache) {
        KvLog("KvSimScene: ", cacheSource,
              " is older than its map or of another version; deriving from the map");
    }

    for (KvSimRoom* room : mRooms) {
        room->BuildBounds();
    }
    if (useCache) {
        // Steps over the header's second word; its value is not checked.
        cache.ReadF32();
        if (!Read(cache, false)) {
            KvLog("KvSimScene: ", cacheSource, " is damaged at offset ", cache.Position(),
                  "; deriving from the map");
            useCache = false;
        }
    }
    // Closed before WriteCache replaces the same file. The reader points into this mapping and
    // must not be used after this line.
    cacheFile.Close();
    if (!useCache) {
        KvLog("KvSimScene::Build() - Loading room data from .MAP");
        loader.LoadRoomsAndTransitionLines();
        // Numbering starts over, and the levels get their ids in list order, room by room.
        KvResetSimLevelIds();
        for (KvSimRoom* room : mRooms) {
            room->mNeedsData = 0;
            for (KvSimLevel* level : room->mLevels) {
                level->AssignNewId();
            }
        }
    }
    // On the map route this runs before Derive and WriteCache, so changes an override makes to the
    // scene are in place for both. On the cache route it runs after the read.
    if (callOnBuilt) {
        OnBuilt();
    }
    if (!useCache) {
        Derive();
        WriteCache(cacheName);
    }
    mBounds.Reset();
    for (KvSimRoom* room : mRooms) {
        mBounds.ExtendByBox(room->mBounds);
    }
    for (KvSimRoom* room : mRooms) {
        room->ComputeReference();
    }
    // Must come before BuildStructures, which sorts floors by their index in the elevation list.
    BuildElevations();
    BuildStructures();
    SetFoliageVariation();
}

void KvSimScene::BuildElevations() {
    // The set drops duplicates and sorts ascending: tags 3, 0, 3, 6 become 0, 3, 6. A higher index
    // thus means a higher tag, which the comparisons in ComputeFloors depend on.
    std::set<float> tags;
    for (KvSimRoom* room : mRooms) {
        for (const KvPlanFloor& floor : room->mPlanFloors) {
            tags.insert(floor.mElevationTag);
        }
    }
    mElevations.SetSize(0);
    for (float tag : tags) {
        mElevations.Add(tag);
    }
}

// Adds the indoor rooms with plan floors that can be reached through neighbours. Outdoor rooms end
// the walk, so two buildings joined only by the outdoors stay separate.
void KvSimScene::GrowStructure(KvSimStructure& structure, KvSimRoom* room, KvArray<uint8_t>& visited) {
    for (KvSimRoom* neighbour : room->mNeighbours) {
        if (!neighbour || neighbour->mId >= visited.GetCount() || visited[neighbour->mId] ||
            neighbour->IsOutdoor() || neighbour->mPlanFloors.GetCount() == 0) {
            continue;
        }
        structure.AddRoom(neighbour);
        // Marked before the recursion; otherwise two rooms that neighbour each other would call
        // back and forth without end.
        visited[neighbour->mId] = 1;
        GrowStructure(structure, neighbour, visited);
    }
}

void KvSimScene::BuildStructures() {
    // Old structures are deleted first, so the function can run again on the same scene, as
    // ResetForReuse does.
    for (KvSimStructure* structure : mStructures) {
        delete structure;
    }
    mStructures.SetSizeExact(0);
    KvSimRoom* outdoor = nullptr;
    for (KvSimRoom* room : mRooms) {
        if (room->IsOutdoor()) {
            outdoor = room;
            break;
        }
    }
    // Without an outdoor room the scene ends up with no structures.
    if (!outdoor) {
        return;
    }
    // Indexed by room id but sized by room count, so a room whose id is not below the count
    // neither starts a structure nor joins one.
    KvArray<uint8_t> visited(mRooms.GetCount());
    visited.SetSize(mRooms.GetCount());
    for (uint8_t& flag : visited) {
        flag = 0;
    }
    for (int32_t id = 0; id < mRooms.GetCount(); ++id) {
        if (visited[id]) {
            continue;
        }
        KvSimRoom* room = FindRoomById(static_cast<uint16_t>(id));
        if (!room || room->IsOutdoor()) {
            continue;
        }
        visited[id] = 1;
        if (room->mPlanFloors.GetCount() == 0) {
            continue;
        }
        // The index equals the place the structure takes in the list. If the add below fails, the
        // next structure gets the same index.
        auto* structure = new KvSimStructure(static_cast<uint32_t>(mStructures.GetCount()));
        structure->AddRoom(room);
        GrowStructure(*structure, room, visited);
        // Needs the complete room list, hence after the growing.
        structure->ComputeFloors(outdoor);
        if (mStructures.Add(structure) < 0) {
            delete structure;
        }
    }
}

void KvSimScene::SetFoliageVariation() {
    IKvWorldInterface& world = GetWorldInterface();
    for (KvSimRoom* room : mRooms) {
        KvForest* forest = world.GetForestObject(room->mRenderRoom);
        if (!forest) {
            continue;
        }
        const uint16_t kinds = world.GetForestKindCount(forest);
        for (uint16_t kind = 0; kind < kinds; ++kind) {
            const uint16_t instances = world.GetForestInstanceCount(forest, kind);
            for (uint16_t n = 0; n < instances; ++n) {
                KvForestInstance* instance = world.GetForestInstance(forest, kind, n);
                // Drawn before the instance is checked, so a missing instance or model still uses
                // up one number and does not shift the values of those after it.
                const int32_t variation = GetGlobalRandom().RangeInt(0, 99);
                if (instance && instance->mModel) {
                    world.SetModelVariation(instance->mModel, variation);
                }
            }
        }
    }
}

void KvSimScene::Unload() {
    mPathCounters.Reset();
    // The index advances only past portals that stay, because a removal moves the next portal into
    // the same place.
    for (int32_t i = 0; i < mPortals.GetCount();) {
        if (mPortals[i]->mTemporary) {
            RemovePortal(i);
        } else {
            ++i;
        }
    }
    for (KvSimRoom* room : mRooms) {
        // Copied: the unload may free the map record that holds the name.
        const KvString filedName = KvSimNameOf(room);
        room->Unload();
        // A room that lost its map record has lost the name it was filed under, so it is taken out
        // by the saved name and filed again as it is now.
        if (!room->mMapRoom) {
            mRoomTable.Unfile(room, filedName);
            mRoomTable.File(room);
        }
    }
    GetWorldInterface().ResetDynamicState();
    for (KvSimStructure* structure : mStructures) {
        delete structure;
    }
    mStructures.SetSizeExact(0);
}

void KvSimScene::ResetForReuse() {
    gKvVoxelQueryStamps = KvVoxelQueryStamps();
    // Brings back the structures Unload deleted. The elevations they need are still there, since
    // Unload leaves that list alone.
    BuildStructures();
}
