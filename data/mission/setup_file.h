#pragma once

#include <cstdint>

#include "data/mission/plan_actions.h"
#include "data/mission/setup_entries.h"
#include "data/mission/setup_placed_entries.h"
#include "data/mission/setup_route_entries.h"
#include "foundation/containers/array.h"

class IOruSimulationMgr;
class KvBinaryReader;
class KvBinaryWriter;
class KvXMLTag;
struct SetupUnitIndex;

// The setup data of a mission or a table of organisation: flat arrays of entries that refer to
// one another by VaskId. A parent lists its children's ids; a child is the first entry of its
// array with that id, so an id that names nothing is always possible and always checked.
// Readers append; the owner clears before each load.
class SetupFile {
public:
    // Most entries one zone section of a stream may carry.
    static constexpr uint32_t kMaxStreamedZones = 4096;
    // Largest mission stream sent to a client; no block inside one can be larger.
    static constexpr uint32_t kMaxMissionStreamBytes = 16384;

    SetupFile() = default;
    virtual ~SetupFile() = default;
    SetupFile(const SetupFile&) = default;
    SetupFile& operator=(const SetupFile&) = default;

    // Empties every array; the storage stays.
    virtual void Clear();
    // Empties the forces and what only they use (notes, default plans, stations, waypoints);
    // the zones and the placed items of the map stay.
    void ClearForcesAndNotes();

    // One child of a mission's "Engine" element; false (nothing read) for a section it does not know.
    bool ReadEngineElement(const KvXMLTag& element);
    // One child of a mission's "Shell" or "Lobby" element: only a "ZoneList" is read.
    bool ReadZoneElement(const KvXMLTag& element);
    // One child of a mission's "Editor" element: only a "NoteList" is read.
    bool ReadEditorElement(const KvXMLTag& element);
    // "Units" when there is a company, then each list that has entries.
    void WriteEngineSections(KvXMLTag& engine) const;
    // "NoteList" into the "Editor" element, when there is a note.
    void WriteNoteList(KvXMLTag& editor) const;

    // The "Company" children of the parent and everything below them.
    void ReadUnits(const KvXMLTag& parent);
    void WriteUnits(KvXMLTag& parent) const;
    void ReadZoneList(const KvXMLTag& list);
    void ReadPlanList(const KvXMLTag& list);
    void ReadPlanActions(const KvXMLTag& planElement, SetupFilePlanEntry& plan);
    void ReadWaypointList(const KvXMLTag& list);
    void ReadSoundList(const KvXMLTag& list);
    void ReadDefaultPlanList(const KvXMLTag& list);
    void ReadRoomList(const KvXMLTag& list);
    void ReadDoorList(const KvXMLTag& list);
    void ReadObjectList(const KvXMLTag& list);
    void ReadEffectList(const KvXMLTag& list);
    void ReadStationList(const KvXMLTag& list);
    void ReadNoteList(const KvXMLTag& list);

    // Asks the path search for the walkable path of every waypoint link. A link to an id that
    // no waypoint has is logged and keeps an empty path.
    void BuildWaypointLinkPaths(IOruSimulationMgr& search);

    // The zones in their binary form: a u32 count, then each zone's record.
    void WriteZoneSection(KvBinaryWriter& out) const;
    // Appends the zones of the section. A count the bytes left cannot hold fails the reader
    // before anything is sized from it.
    bool ReadZoneSection(KvBinaryReader& in);
    uint32_t GetZoneSectionSize() const;

    // The compact form a mission carries between machines: rooms, doors, sounds, the waypoints
    // with an action, zones and default plans, each a u32 count and its records.
    void WriteBinary(KvBinaryWriter& out) const;
    // Clears, then appends the block's entries. Every count and string size is held to the bytes
    // left and to what a sent mission can carry; a damaged block fails the reader, is reported
    // once, and leaves only the entries read before the damage.
    bool ReadBinary(KvBinaryReader& in);
    uint32_t GetBinarySize() const;

    // The first entry with the id, or null.
    const SetupFileCompanyEntry* FindCompany(int32_t vaskId) const;
    const SetupFilePlatoonEntry* FindPlatoon(int32_t vaskId) const;
    const SetupFileTeamEntry* FindTeam(int32_t vaskId) const;
    const SetupFileActorEntry* FindActor(int32_t vaskId) const;
    const SetupFileVehicleEntry* FindVehicle(int32_t vaskId) const;
    const SetupFilePlanEntry* FindPlan(int32_t vaskId) const;
    const SetupFileZoneEntry* FindZone(int32_t vaskId) const;
    const SetupFileWaypointEntry* FindWaypoint(int32_t vaskId) const;

    KvArray<SetupFileActorEntry> mActors{20};
    KvArray<SetupFileCompanyEntry> mCompanies{2};
    KvArray<SetupFileEffectEntry> mEffects{5};
    KvArray<SetupFileNoteEntry> mNotes{2};
    KvArray<SetupFileObjectEntry> mObjects{2};
    KvArray<SetupFilePlanEntry> mPlans{20};
    KvArray<SetupFilePlatoonEntry> mPlatoons{10};
    KvArray<SetupFileRoomEntry> mRooms{5};
    KvArray<SetupFileDoorEntry> mDoors{5};
    KvArray<SetupFileSoundEntry> mSounds{5};
    KvArray<SetupFileStationEntry> mStations{10};
    KvArray<SetupFileTeamEntry> mTeams{5};
    KvArray<SetupFileVehicleEntry> mVehicles{5};
    KvArray<SetupFileWaypointEntry> mWaypoints{20};
    KvArray<SetupFileZoneEntry> mZones{5};
    KvArray<SetupFileDefaultPlanEntry> mDefaultPlans{1};
    // The id the next entry made in memory (the multiplayer set-up) takes.
    int32_t mNextEntryId = 1;

private:
    void ReadPlatoon(const KvXMLTag& element, SetupFileCompanyEntry& company);
    void ReadTeam(const KvXMLTag& element, SetupFilePlatoonEntry& platoon);
    void ReadActor(const KvXMLTag& element, SetupFileTeamEntry& team);
    void ReadVehicle(const KvXMLTag& element, SetupFileCompanyEntry& company);
    void WritePlatoon(const SetupUnitIndex& index, KvXMLTag& companyElement, int32_t companyId,
                      int32_t platoonId) const;
    void WriteTeam(const SetupUnitIndex& index, KvXMLTag& platoonElement, int32_t platoonId,
                   int32_t teamId) const;
    void WriteZoneList(KvXMLTag& engine) const;
    void WritePlanList(KvXMLTag& engine) const;
    void WriteWaypointList(KvXMLTag& engine) const;
    void WriteSoundList(KvXMLTag& engine) const;
    void WriteRoomList(KvXMLTag& engine) const;
    void WriteDoorList(KvXMLTag& engine) const;
    void WriteObjectList(KvXMLTag& engine) const;
    void WriteEffectList(KvXMLTag& engine) const;
    void WriteStationList(KvXMLTag& engine) const;
    void WriteDefaultPlanList(KvXMLTag& engine) const;
};
