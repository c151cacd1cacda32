/*
 * Moves a mission setup between XML sections, arrays in memory and a binary stream. Units nest in
 * XML, but are held in flat arrays where a parent lists its children by mVaskId; reading flattens
 * the tree and writing rebuilds it through an index by id. The unit, zone and plan readers append,
 * so a fresh XML load needs Clear first, while ReadBinary clears for itself. The binary form
 * leaves the units out, and its writer, reader and size method share one layout and must change
 * together.
 */
#include "data/mission/setup_file.h"

#include <unordered_map>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_tag.h"

namespace {

// Scans from the front, so the first of several entries with the same id wins. The pointer leads
// into the array and holds only until that array changes.
template <typename Entry> const Entry* SetupFind(const KvArray<Entry>& entries, int32_t vaskId) {
    for (const Entry& entry : entries) {
        if (entry.mVaskId == vaskId) {
            return &entry;
        }
    }
    return nullptr;
}

// Appends the entry and returns it where it now lives, or null when the array could not grow.
template <typename Entry> Entry* SetupAppend(KvArray<Entry>& entries, const Entry& entry) {
    // The address is taken after the add, as growth may move the entries. It holds until the next
    // append to the same array.
    const int32_t index = entries.Add(entry);
    return index < 0 ? nullptr : &entries[index];
}

// Makes room for n more entries at once. Growing one growth step at a time would build a fresh
// array of default entries (with their default file names) per step: quadratic in a large
// mission. The capacity ends where the single adds would have left it.
template <typename Entry> void SetupReserve(KvArray<Entry>& entries, int32_t n) {
    const int32_t count = entries.GetCount();
    // With 3 entries and n = 40 the count goes to 43 and back to 3, which keeps the room but not
    // the extra entries.
    if (n > 0 && entries.SetSize(count + n)) {
        entries.SetSize(count);
    }
}

// Totals for one Units element, with one field for each array that ReadUnits fills.
struct SetupUnitCounts {
    int32_t mCompanies = 0;
    int32_t mPlatoons = 0;
    int32_t mTeams = 0;
    int32_t mActors = 0;
    int32_t mVehicles = 0;
};

// Counts what ReadUnits will append, walking the same elements it reads.
SetupUnitCounts SetupCountUnits(const KvXMLTag& parent) {
    SetupUnitCounts counts;
    // Follows only the nesting that ReadUnits follows: a Team directly under a Company counts for
    // nothing, here or there. A change to the walk there belongs here too, though a wrong total
    // costs only time or room, as the appends still grow the arrays.
    for (const KvXMLTag* company = parent.mFirstChild; company; company = company->mNextSibling) {
        if (!company->mName.EqualsChars("Company")) {
            continue;
        }
        ++counts.mCompanies;
        for (const KvXMLTag* unit = company->mFirstChild; unit; unit = unit->mNextSibling) {
            if (unit->mName.EqualsChars("Vehicle")) {
                ++counts.mVehicles;
                continue;
            }
            if (!unit->mName.EqualsChars("Platoon")) {
                continue;
            }
            ++counts.mPlatoons;
            for (const KvXMLTag* team = unit->mFirstChild; team; team = team->mNextSibling) {
                if (!team->mName.EqualsChars("Team")) {
                    continue;
                }
                ++counts.mTeams;
                for (const KvXMLTag* actor = team->mFirstChild; actor; actor = actor->mNextSibling) {
                    if (actor->mName.EqualsChars("Actor")) {
                        ++counts.mActors;
                    }
                }
            }
        }
    }
    return counts;
}

// A parent that lists an id no entry has: the writer says so and leaves the id out.
void SetupReportMissing(const char* parent, int32_t parentId, const char* child, int32_t childId) {
    KvLog("SetupFile::WriteUnits: ", parent, " ", parentId, " lists ", child, " ", childId,
          ", which is not in the setup; skipped");
}

// Twelve bytes, x first, in the order SetupReadVector takes them.
void SetupWriteVector(KvBinaryWriter& out, const KvVector3& v) {
    out.WriteF32(v.x);
    out.WriteF32(v.y);
    out.WriteF32(v.z);
}

KvVector3 SetupReadVector(KvBinaryReader& in) {
    KvVector3 v;
    // Separate statements fix the order of the reads; as arguments of one call they could run in
    // any order.
    v.x = in.ReadF32();
    v.y = in.ReadF32();
    v.z = in.ReadF32();
    return v;
}

} // namespace

// Drops the forces together with the map's own sections, so that a load does not add to the
// previous setup.
void SetupFile::Clear() {
    ClearForcesAndNotes();
    mEffects.SetSize(0);
    mObjects.SetSize(0);
    mRooms.SetSize(0);
    mDoors.SetSize(0);
    mSounds.SetSize(0);
    mZones.SetSize(0);
}

// Zones, rooms, doors, sounds, objects and effects stay, so the forces can be replaced around
// them. The unit arrays go together because they refer to each other by id: clearing mActors alone
// would leave teams listing actors that WriteUnits cannot find.
void SetupFile::ClearForcesAndNotes() {
    mActors.SetSize(0);
    mCompanies.SetSize(0);
    mNotes.SetSize(0);
    mPlans.SetSize(0);
    mDefaultPlans.SetSize(0);
    mPlatoons.SetSize(0);
    mStations.SetSize(0);
    mTeams.SetSize(0);
    mVehicles.SetSize(0);
    mWaypoints.SetSize(0);
}

// The result tells whether the name was known, not whether the content was good. A second ZoneList
// adds its zones to those of the first.
bool SetupFile::ReadEngineElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    if (name.EqualsChars("Units")) {
        ReadUnits(element);
    } else if (name.EqualsChars("ZoneList")) {
        ReadZoneList(element);
    } else if (name.EqualsChars("PlanList")) {
        ReadPlanList(element);
    } else if (name.EqualsChars("WaypointList")) {
        ReadWaypointList(element);
    } else if (name.EqualsChars("SoundList")) {
        ReadSoundList(element);
    } else if (name.EqualsChars("RoomList")) {
        ReadRoomList(element);
    } else if (name.EqualsChars("DoorList")) {
        ReadDoorList(element);
    } else if (name.EqualsChars("ObjectList")) {
        ReadObjectList(element);
    } else if (name.EqualsChars("EffectList")) {
        ReadEffectList(element);
    } else if (name.EqualsChars("StationList")) {
        ReadStationList(element);
    } else if (name.EqualsChars("DefaultPlanList")) {
        ReadDefaultPlanList(element);
    } else {
        return false;
    }
    return true;
}

// Takes the zones alone; an element with another name leaves the setup unchanged and gives false.
bool SetupFile::ReadZoneElement(const KvXMLTag& element) {
    if (!element.mName.EqualsChars("ZoneList")) {
        return false;
    }
    ReadZoneList(element);
    return true;
}

void SetupFile::WriteEngineSections(KvXMLTag& engine) const {
    // The unit tree is reached only through companies, so without one there is no Units element,
    // even if the other unit arrays hold entries.
    if (mCompanies.GetCount() > 0) {
        KvXMLTag* units = NewXMLTag("Units");
        engine.AddChild(units);
        WriteUnits(*units);
    }
    WriteZoneList(engine);
    WritePlanList(engine);
    WriteWaypointList(engine);
    WriteSoundList(engine);
    WriteRoomList(engine);
    WriteDoorList(engine);
    WriteObjectList(engine);
    WriteEffectList(engine);
    WriteStationList(engine);
    WriteDefaultPlanList(engine);
}

void SetupFile::ReadUnits(const KvXMLTag& parent) {
    // Counting first lets the arrays grow once for the whole tree. The room is added to the
    // present count, so entries from an earlier read stay.
    const SetupUnitCounts counts = SetupCountUnits(parent);
    SetupReserve(mCompanies, counts.mCompanies);
    SetupReserve(mPlatoons, counts.mPlatoons);
    SetupReserve(mTeams, counts.mTeams);
    SetupReserve(mActors, counts.mActors);
    SetupReserve(mVehicles, counts.mVehicles);
    for (const KvXMLTag* child = parent.mFirstChild; child; child = child->mNextSibling) {
        if (!child->mName.EqualsChars("Company")) {
            continue;
        }
        SetupFileCompanyEntry entry;
        // Has to run before the append, which stores the entry as it then stands. The children are
        // then listed in the stored company, not in this local one.
        entry.ReadAttributes(*child);
        SetupFileCompanyEntry* company = SetupAppend(mCompanies, entry);
        // With no stored company there is nowhere to list its units, so reading ends and later
        // companies are not read either.
        if (!company) {
            return;
        }
        // Children are appended to arrays, never to the company itself, so its address holds
        // while its own children are read.
        for (const KvXMLTag* unit = child->mFirstChild; unit; unit = unit->mNextSibling) {
            if (unit->mName.EqualsChars("Platoon")) {
                ReadPlatoon(*unit, *company);
            } else if (unit->mName.EqualsChars("Vehicle")) {
                ReadVehicle(*unit, *company);
            }
        }
    }
}

// The company passed in must be the one stored in mCompanies, as the new id goes into its list and
// a local copy would lose it.
void SetupFile::ReadPlatoon(const KvXMLTag& element, SetupFileCompanyEntry& company) {
    SetupFilePlatoonEntry entry;
    entry.ReadAttributes(element);
    // The id is listed before the append. If the append fails, the company still names this
    // platoon, and WriteUnits reports it and goes on.
    company.mPlatoonIds.Add(entry.mVaskId);
    SetupFilePlatoonEntry* platoon = SetupAppend(mPlatoons, entry);
    if (!platoon) {
        return;
    }
    for (const KvXMLTag* child = element.mFirstChild; child; child = child->mNextSibling) {
        if (child->mName.EqualsChars("Team")) {
            // Teams and actors go to other arrays, so mPlatoons does not grow during this loop and
            // the platoon's address holds.
            ReadTeam(*child, *platoon);
        }
    }
}

// A team with id 12 and actors 30 and 31 ends as one entry in mTeams, whose mActorIds holds 30 and
// 31, and two entries in mActors.
void SetupFile::ReadTeam(const KvXMLTag& element, SetupFilePlatoonEntry& platoon) {
    SetupFileTeamEntry entry;
    entry.ReadAttributes(element);
    platoon.mTeamIds.Add(entry.mVaskId);
    SetupFileTeamEntry* team = SetupAppend(mTeams, entry);
    if (!team) {
        return;
    }
    for (const KvXMLTag* child = element.mFirstChild; child; child = child->mNextSibling) {
        if (child->mName.EqualsChars("Actor")) {
            ReadActor(*child, *team);
        }
    }
}

// Nothing is read below an actor, so the address of the stored entry is not needed.
void SetupFile::ReadActor(const KvXMLTag& element, SetupFileTeamEntry& team) {
    SetupFileActorEntry entry;
    entry.ReadAttributes(element);
    team.mActorIds.Add(entry.mVaskId);
    mActors.Add(entry);
}

// Vehicles belong to the company, beside its platoons; one placed inside a Platoon element is not
// read.
void SetupFile::ReadVehicle(const KvXMLTag& element, SetupFileCompanyEntry& company) {
    SetupFileVehicleEntry entry;
    entry.ReadAttributes(element);
    company.mVehicleIds.Add(entry.mVaskId);
    mVehicles.Add(entry);
}

// One array's entries by id, built once per write so that a large tree is written in linear time.
// The first entry with an id wins, as with SetupFind.
template <typename Entry> class SetupIdIndex {
public:
    // The map points into the array, so the array must outlive the index and must not change while
    // it is in use. WriteUnits keeps to this by building the index anew on each call and changing
    // no array.
    explicit SetupIdIndex(const KvArray<Entry>& entries) {
        mById.reserve(static_cast<size_t>(entries.GetCount()));
        for (const Entry& entry : entries) {
            // emplace leaves an existing key alone, so of two entries with id 7 the first stays;
            // assigning through the brackets would keep the last.
            mById.emplace(entry.mVaskId, &entry);
        }
    }
    const Entry* Find(int32_t vaskId) const {
        const auto found = mById.find(vaskId);
        return found == mById.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<int32_t, const Entry*> mById;
};

// The unit arrays by id, for one write of the unit tree. Outside the unnamed namespace, as the
// header names it.
struct SetupUnitIndex {
    // Companies need no index: WriteUnits walks them directly and no parent lists them by id.
    explicit SetupUnitIndex(const SetupFile& setup)
        : mPlatoons(setup.mPlatoons), mTeams(setup.mTeams), mActors(setup.mActors),
          mVehicles(setup.mVehicles) {}

    SetupIdIndex<SetupFilePlatoonEntry> mPlatoons;
    SetupIdIndex<SetupFileTeamEntry> mTeams;
    SetupIdIndex<SetupFileActorEntry> mActors;
    SetupIdIndex<SetupFileVehicleEntry> mVehicles;
};

void SetupFile::WriteUnits(KvXMLTag& parent) const {
    // One index is passed down the whole tree, so a child costs one lookup instead of a scan.
    // Entries that no parent lists are not written.
    const SetupUnitIndex index(*this);
    for (const SetupFileCompanyEntry& company : mCompanies) {
        KvXMLTag* companyElement = NewXMLTag("Company");
        company.WriteIds(*companyElement);
        if (company.mAllied) {
            companyElement->AddAttribute("Allied", "1");
        }
        parent.AddChild(companyElement);
        // Platoons come before vehicles, whatever order the elements had when read, as the two id
        // lists do not record how they were mixed.
        for (int32_t platoonId : company.mPlatoonIds) {
            WritePlatoon(index, *companyElement, company.mVaskId, platoonId);
        }
        for (int32_t vehicleId : company.mVehicleIds) {
            const SetupFileVehicleEntry* vehicle = index.mVehicles.Find(vehicleId);
            // Tested before the element is made, so an unknown id leaves no empty Vehicle behind.
            if (!vehicle) {
                SetupReportMissing("company", company.mVaskId, "vehicle", vehicleId);
                continue;
            }
            KvXMLTag* element = NewXMLTag("Vehicle");
            vehicle->WriteAttributes(*element);
            companyElement->AddChild(element);
        }
    }
}

void SetupFile::WritePlatoon(const SetupUnitIndex& index, KvXMLTag& companyElement, int32_t companyId,
                             int32_t platoonId) const {
    const SetupFilePlatoonEntry* platoon = index.mPlatoons.Find(platoonId);
    if (!platoon) {
        SetupReportMissing("company", companyId, "platoon", platoonId);
        return;
    }
    KvXMLTag* element = NewXMLTag("Platoon");
    platoon->WriteIds(*element);
    companyElement.AddChild(element);
    // Teams follow the order of the id list, not that of mTeams. An id listed twice gives two Team
    // elements.
    for (int32_t teamId : platoon->mTeamIds) {
        WriteTeam(index, *element, platoonId, teamId);
    }
}

void SetupFile::WriteTeam(const SetupUnitIndex& index, KvXMLTag& platoonElement, int32_t platoonId,
                          int32_t teamId) const {
    const SetupFileTeamEntry* team = index.mTeams.Find(teamId);
    if (!team) {
        SetupReportMissing("platoon", platoonId, "team", teamId);
        return;
    }
    KvXMLTag* element = NewXMLTag("Team");
    team->WriteIds(*element);
    // The flag decides, not the value, so plan 0 is written too.
    if (team->mHasPlan) {
        element->AddAttribute("Plan", SetupFormatInt(team->mPlan).Chars());
    }
    platoonElement.AddChild(element);
    for (int32_t actorId : team->mActorIds) {
        const SetupFileActorEntry* actor = index.mActors.Find(actorId);
        if (!actor) {
            SetupReportMissing("team", teamId, "actor", actorId);
            continue;
        }
        KvXMLTag* actorElement = NewXMLTag("Actor");
        actor->WriteAttributes(*actorElement);
        element->AddChild(actorElement);
    }
}

void SetupFile::ReadZoneList(const KvXMLTag& list) {
    for (const KvXMLTag* child = list.mFirstChild; child; child = child->mNextSibling) {
        if (child->mName.EqualsChars("Zone")) {
            SetupFileZoneEntry zone;
            zone.ReadAttributes(*child);
            mZones.Add(zone);
        }
    }
}

void SetupFile::WriteZoneList(KvXMLTag& engine) const {
    // An empty array gives no element at all rather than an empty list.
    if (mZones.GetCount() == 0) {
        return;
    }
    KvXMLTag* list = NewXMLTag("ZoneList");
    engine.AddChild(list);
    for (const SetupFileZoneEntry& zone : mZones) {
        KvXMLTag* element = NewXMLTag("Zone");
        zone.WriteAttributes(*element);
        list->AddChild(element);
    }
}

void SetupFile::ReadPlanList(const KvXMLTag& list) {
    for (const KvXMLTag* child = list.mFirstChild; child; child = child->mNextSibling) {
        if (!child->mName.EqualsChars("Plan")) {
            continue;
        }
        SetupFilePlanEntry entry;
        entry.ReadAttributes(*child);
        // The plan is stored first and its actions are built in the stored entry, so they need not
        // be copied with it. If the append fails, its actions are skipped and the next plan is
        // tried.
        if (SetupFilePlanEntry* plan = SetupAppend(mPlans, entry)) {
            ReadPlanActions(*child, *plan);
        }
    }
}

void SetupFile::ReadPlanActions(const KvXMLTag& planElement, SetupFilePlanEntry& plan) {
    for (const KvXMLTag* child = planElement.mFirstChild; child; child = child->mNextSibling) {
        // The element name picks the action type. Null marks a name without one, which is passed
        // over; the others keep their document order.
        std::unique_ptr<SetupFilePlanAction> action = SetupFilePlanAction::CreateForElement(child->mName);
        if (!action) {
            continue;
        }
        action->ReadElement(*child);
        // The plan owns the action from here on.
        plan.mActions.push_back(std::move(action));
    }
}

void SetupFile::WritePlanList(KvXMLTag& engine) const {
    if (mPlans.GetCount() == 0) {
        return;
    }
    KvXMLTag* list = NewXMLTag("PlanList");
    engine.AddChild(list);
    for (const SetupFilePlanEntry& plan : mPlans) {
        KvXMLTag* element = NewXMLTag("Plan");
        plan.WriteIds(*element);
        if (plan.mAssigned) {
            element->AddAttribute("Assigned", "1");
        }
        list->AddChild(element);
        for (const auto& action : plan.mActions) {
            element->AddChild(action->WriteElement());
        }
    }
}

// A count, then 54 bytes for a zone, or 58 when mSound is set. The stream carries no field names,
// so ReadZoneSection has to take the fields in exactly this order.
void SetupFile::WriteZoneSection(KvBinaryWriter& out) const {
    out.WriteU32(static_cast<uint32_t>(mZones.GetCount()));
    for (const SetupFileZoneEntry& zone : mZones) {
        out.WriteI32(zone.mVaskId);
        out.WriteI32(zone.mType);
        SetupWriteVector(out, zone.mPos0);
        SetupWriteVector(out, zone.mPos1);
        out.WriteI32(zone.mLvl);
        out.WriteF32(zone.mFacing);
        out.WriteU8(zone.mInsertion);
        out.WriteU8(zone.mExtraction);
        out.WriteI32(zone.mPoint);
        out.WriteI32(zone.mBase);
        out.WriteU8(zone.mCentralArea);
        out.WriteU8(zone.mReconIn);
        out.WriteU8(zone.mReconOut);
        out.WriteU8(zone.mSound);
        // The reader has mSound by now and so knows whether four more bytes belong to this zone.
        if (zone.mSound) {
            out.WriteI32(zone.mEnvTag);
        }
    }
}

// Appends without clearing mZones. On false, the zones read whole before the damage are still in
// the array.
bool SetupFile::ReadZoneSection(KvBinaryReader& in) {
    const uint32_t count = in.ReadU32();
    // The count is tested before the loop, at the least size a zone can have, so a damaged number
    // cannot start a long run of adds.
    if (!in.CheckCount(count, SetupFileZoneEntry::kBinarySize, kMaxStreamedZones)) {
        in.ReportDamage("SetupFile zones");
        return false;
    }
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        SetupFileZoneEntry zone;
        zone.mVaskId = in.ReadI32();
        zone.mType = in.ReadI32();
        zone.mPos0 = SetupReadVector(in);
        zone.mPos1 = SetupReadVector(in);
        zone.mLvl = in.ReadI32();
        zone.mFacing = in.ReadF32();
        zone.mInsertion = in.ReadU8();
        zone.mExtraction = in.ReadU8();
        zone.mPoint = in.ReadI32();
        zone.mBase = in.ReadI32();
        zone.mCentralArea = in.ReadU8();
        zone.mReconIn = in.ReadU8();
        zone.mReconOut = in.ReadU8();
        zone.mSound = in.ReadU8();
        if (zone.mSound) {
            zone.mEnvTag = in.ReadI32();
        }
        // Keeps out a record that broke off partway.
        if (in.Ok()) {
            mZones.Add(zone);
        }
    }
    // The loop also ends on a failed read, so the reader is asked again to tell that from a full
    // count.
    if (!in.Ok()) {
        in.ReportDamage("SetupFile zones");
        return false;
    }
    return true;
}

// Must equal what WriteZoneSection writes: two zones, one of them with sound, give 4 + 54 + 58 =
// 116.
uint32_t SetupFile::GetZoneSectionSize() const {
    uint32_t size = 4;
    for (const SetupFileZoneEntry& zone : mZones) {
        size += SetupFileZoneEntry::kBinarySize + (zone.mSound ? 4u : 0u);
    }
    return size;
}

// This and the lookups below scan on each call and give null for an unknown id. To resolve many
// ids at once, an index as in WriteUnits is cheaper.
const SetupFileCompanyEntry* SetupFile::FindCompany(int32_t vaskId) const {
    return SetupFind(mCompanies, vaskId);
}
const SetupFilePlatoonEntry* SetupFile::FindPlatoon(int32_t vaskId) const {
    return SetupFind(mPlatoons, vaskId);
}
const SetupFileTeamEntry* SetupFile::FindTeam(int32_t vaskId) const {
    return SetupFind(mTeams, vaskId);
}
const SetupFileActorEntry* SetupFile::FindActor(int32_t vaskId) const {
    return SetupFind(mActors, vaskId);
}
const SetupFileVehicleEntry* SetupFile::FindVehicle(int32_t vaskId) const {
    return SetupFind(mVehicles, vaskId);
}
const SetupFilePlanEntry* SetupFile::FindPlan(int32_t vaskId) const {
    return SetupFind(mPlans, vaskId);
}
const SetupFileZoneEntry* SetupFile::FindZone(int32_t vaskId) const {
    return SetupFind(mZones, vaskId);
}
const SetupFileWaypointEntry* SetupFile::FindWaypoint(int32_t vaskId) const {
    return SetupFind(mWaypoints, vaskId);
}

namespace {

// mRoom, mEnvTag and mCold: 4 + 4 + 1.
constexpr uint32_t kRoomBytes = 9;
// A string takes 4 bytes for its buffer size and then the buffer, so the least is 4, plus two
// flags.
constexpr uint32_t kDoorMinBytes = 6;
// mVaskId 4, string size 4, four floats 16, mMaxPlays 4, three flags 3, mSpeed 4, mType 4 and the
// point count 4 make 43.
constexpr uint32_t kSoundMinBytes = 43;
constexpr uint32_t kPointBytes = 16;
// mVaskId 4, position 12, then mLvl, mAction and mTextId 12. A text comes on top only when mTextId
// is -1.
constexpr uint32_t kWaypointMinBytes = 28;
constexpr uint32_t kDefaultPlanMinBytes = 8;
// Position 12, mLvl 4, string size 4 and mScriptId 4.
constexpr uint32_t kDefaultPlanPointMinBytes = 24;

// A count of records of at least `minBytes` each, held to the bytes left and the mission cap.
bool SetupReadCount(KvBinaryReader& in, uint32_t minBytes, uint32_t& count) {
    count = in.ReadU32();
    // The division turns the cap in bytes into a cap in records. minBytes must not exceed the
    // smallest record that can be written, or a good count near the end of the stream would be
    // refused.
    return in.CheckCount(count, minBytes, SetupFile::kMaxMissionStreamBytes / minBytes);
}

// A string whose buffer size is checked against the mission cap before the string is built.
bool SetupReadString(KvBinaryReader& in, KvString& s) {
    // The copy reads ahead, so the real reader still stands before the size when ReadKvString
    // needs it.
    KvBinaryReader probe = in;
    const uint32_t capacity = probe.ReadU32();
    if (!probe.Ok() || capacity > SetupFile::kMaxMissionStreamBytes) {
        // A failure in the copy does not reach the real reader, so it is marked here. The callers
        // ignore the result and test the reader instead.
        in.SetFailed();
        return false;
    }
    ReadKvString(in, s);
    return in.Ok();
}

uint32_t SetupStringSize(const KvString& s) {
    return 4 + s.Capacity();
}

} // namespace

// Sections carry no tags: rooms, doors, sounds, waypoints, zones and default plans follow each
// other, each behind its count. A change of order or field has to be repeated in ReadBinary and
// GetBinarySize.
void SetupFile::WriteBinary(KvBinaryWriter& out) const {
    out.WriteU32(static_cast<uint32_t>(mRooms.GetCount()));
    for (const SetupFileRoomEntry& room : mRooms) {
        out.WriteI32(room.mRoom);
        out.WriteI32(room.mEnvTag);
        out.WriteU8(room.mCold);
    }
    out.WriteU32(static_cast<uint32_t>(mDoors.GetCount()));
    for (const SetupFileDoorEntry& door : mDoors) {
        WriteKvString(out, door.mDoor);
        out.WriteU8(door.mLocked);
        out.WriteU8(door.mBarred);
    }
    out.WriteU32(static_cast<uint32_t>(mSounds.GetCount()));
    for (const SetupFileSoundEntry& sound : mSounds) {
        out.WriteI32(sound.mVaskId);
        WriteKvString(out, sound.mFile);
        out.WriteF32(sound.mVolume);
        out.WriteF32(sound.mMinPeriod);
        out.WriteF32(sound.mMaxPeriod);
        out.WriteF32(sound.mHeight);
        out.WriteI32(sound.mMaxPlays);
        out.WriteU8(sound.mIs3D);
        out.WriteU8(sound.mDisableProp);
        out.WriteU8(sound.mGrounded);
        out.WriteF32(sound.mSpeed);
        out.WriteI32(sound.mType);
        out.WriteU32(static_cast<uint32_t>(sound.mPoints.size()));
        for (const SetupFilePoint& point : sound.mPoints) {
            SetupWriteVector(out, point.mPos);
            out.WriteI32(point.mLevel);
        }
    }
    // The count stands before the records, so it needs a pass of its own. Of five waypoints, two
    // with an action, the stream says 2 and the loop below writes two; if the two tests differed,
    // all that follows would be read from the wrong place.
    uint32_t withAction = 0;
    for (const SetupFileWaypointEntry& waypoint : mWaypoints) {
        withAction += waypoint.mAction != 0 ? 1u : 0u;
    }
    out.WriteU32(withAction);
    for (const SetupFileWaypointEntry& waypoint : mWaypoints) {
        if (waypoint.mAction == 0) {
            continue;
        }
        out.WriteI32(waypoint.mVaskId);
        SetupWriteVector(out, waypoint.mPos);
        out.WriteI32(waypoint.mLvl);
        out.WriteI32(waypoint.mAction);
        out.WriteI32(waypoint.mTextId);
        // The text goes out only with id -1, and the reader uses the same test to know that a
        // string follows.
        if (waypoint.mTextId == -1) {
            WriteKvString(out, waypoint.mText);
        }
    }
    WriteZoneSection(out);
    out.WriteU32(static_cast<uint32_t>(mDefaultPlans.GetCount()));
    for (const SetupFileDefaultPlanEntry& plan : mDefaultPlans) {
        out.WriteI32(plan.mVaskId);
        out.WriteU32(static_cast<uint32_t>(plan.mPoints.size()));
        for (const SetupFileDefaultPlanPoint& point : plan.mPoints) {
            SetupWriteVector(out, point.mPos);
            out.WriteI32(point.mLvl);
            WriteKvString(out, point.mAssociatedObjective);
            out.WriteI32(point.mScriptId);
        }
    }
}

bool SetupFile::ReadBinary(KvBinaryReader& in) {
    // Units, plans, notes, stations, objects and effects go too, although the stream does not hold
    // them, so nothing of the previous setup remains.
    Clear();
    uint32_t count = 0;
    if (SetupReadCount(in, kRoomBytes, count)) {
        for (uint32_t i = 0; i < count && in.Ok(); ++i) {
            SetupFileRoomEntry room;
            room.mRoom = in.ReadI32();
            room.mEnvTag = in.ReadI32();
            room.mCold = in.ReadU8();
            // Only whole records are stored. Those stored before a failure stay, so a caller has
            // to go by the return value.
            if (in.Ok()) {
                mRooms.Add(room);
            }
        }
    }
    if (in.Ok() && SetupReadCount(in, kDoorMinBytes, count)) {
        for (uint32_t i = 0; i < count && in.Ok(); ++i) {
            SetupFileDoorEntry door;
            SetupReadString(in, door.mDoor);
            door.mLocked = in.ReadU8();
            door.mBarred = in.ReadU8();
            if (in.Ok()) {
                mDoors.Add(door);
            }
        }
    }
    if (in.Ok() && SetupReadCount(in, kSoundMinBytes, count)) {
        for (uint32_t i = 0; i < count && in.Ok(); ++i) {
            SetupFileSoundEntry sound;
            sound.mVaskId = in.ReadI32();
            SetupReadString(in, sound.mFile);
            sound.mVolume = in.ReadF32();
            sound.mMinPeriod = in.ReadF32();
            sound.mMaxPeriod = in.ReadF32();
            sound.mHeight = in.ReadF32();
            sound.mMaxPlays = in.ReadI32();
            sound.mIs3D = in.ReadU8();
            sound.mDisableProp = in.ReadU8();
            sound.mGrounded = in.ReadU8();
            sound.mSpeed = in.ReadF32();
            sound.mType = in.ReadI32();
            uint32_t points = 0;
            if (!SetupReadCount(in, kPointBytes, points)) {
                break;
            }
            sound.mPoints.clear();
            sound.mPoints.reserve(points);
            // The reader is not tested here: the count was held to the bytes left, and a point has
            // a fixed size of 16.
            for (uint32_t p = 0; p < points; ++p) {
                SetupFilePoint point;
                point.mPos = SetupReadVector(in);
                point.mLevel = in.ReadI32();
                sound.mPoints.push_back(point);
            }
            if (in.Ok()) {
                mSounds.Add(sound);
            }
        }
    }
    if (in.Ok() && SetupReadCount(in, kWaypointMinBytes, count)) {
        for (uint32_t i = 0; i < count && in.Ok(); ++i) {
            SetupFileWaypointEntry waypoint;
            waypoint.mVaskId = in.ReadI32();
            waypoint.mPos = SetupReadVector(in);
            waypoint.mLvl = in.ReadI32();
            waypoint.mAction = in.ReadI32();
            waypoint.mTextId = in.ReadI32();
            if (waypoint.mTextId == -1) {
                SetupReadString(in, waypoint.mText);
            }
            if (in.Ok()) {
                mWaypoints.Add(waypoint);
            }
        }
    }
    if (in.Ok()) {
        // Looks at the count through a copy, because ReadZoneSection reads it again and has to
        // start in front of it. This adds the mission cap to the kMaxStreamedZones cap used there.
        KvBinaryReader probe = in;
        const uint32_t zones = probe.ReadU32();
        if (probe.CheckCount(zones, SetupFileZoneEntry::kBinarySize,
                             kMaxMissionStreamBytes / SetupFileZoneEntry::kBinarySize)) {
            ReadZoneSection(in);
        } else {
            // Only the copy has met the bad count, so the real reader has to be marked, or the
            // default plans would be read from the start of the zone section.
            in.SetFailed();
        }
    }
    if (in.Ok() && SetupReadCount(in, kDefaultPlanMinBytes, count)) {
        for (uint32_t i = 0; i < count && in.Ok(); ++i) {
            SetupFileDefaultPlanEntry plan;
            plan.mVaskId = in.ReadI32();
            uint32_t points = 0;
            if (!SetupReadCount(in, kDefaultPlanPointMinBytes, points)) {
                break;
            }
            plan.mPoints.reserve(points);
            // These points hold a string of varying length, so even an accepted count can run out
            // of data and the reader is tested at each step.
            for (uint32_t p = 0; p < points && in.Ok(); ++p) {
                SetupFileDefaultPlanPoint point;
                point.mPos = SetupReadVector(in);
                point.mLvl = in.ReadI32();
                SetupReadString(in, point.mAssociatedObjective);
                point.mScriptId = in.ReadI32();
                plan.mPoints.push_back(point);
            }
            // The last point pushed may be half-read, so the plan is dropped as a whole.
            if (in.Ok()) {
                mDefaultPlans.Add(plan);
            }
        }
    }
    if (!in.Ok()) {
        in.ReportDamage("SetupFile");
        return false;
    }
    return true;
}

uint32_t SetupFile::GetBinarySize() const {
    // Five counts for rooms, doors, sounds, waypoints and default plans; the zone section brings
    // its own. An empty setup takes 20 + 4 = 24 bytes.
    uint32_t size = 5 * 4 + GetZoneSectionSize();
    size += kRoomBytes * static_cast<uint32_t>(mRooms.GetCount());
    for (const SetupFileDoorEntry& door : mDoors) {
        size += 2 + SetupStringSize(door.mDoor);
    }
    for (const SetupFileSoundEntry& sound : mSounds) {
        // kSoundMinBytes already includes the string size, so only the buffer is added: a capacity
        // of 12 and two points give 43 + 12 + 32 = 87.
        size += kSoundMinBytes + sound.mFile.Capacity() +
                kPointBytes * static_cast<uint32_t>(sound.mPoints.size());
    }
    for (const SetupFileWaypointEntry& waypoint : mWaypoints) {
        // Must stay the same test as in WriteBinary, which leaves out waypoints without an action.
        if (waypoint.mAction != 0) {
            size += kWaypointMinBytes + (waypoint.mTextId == -1 ? SetupStringSize(waypoint.mText) : 0u);
        }
    }
    for (const SetupFileDefaultPlanEntry& plan : mDefaultPlans) {
        size += kDefaultPlanMinBytes;
        for (const SetupFileDefaultPlanPoint& point : plan.mPoints) {
            // The 24 bytes include the string size, so only the buffer comes on top.
            size += kDefaultPlanPointMinBytes + point.mAssociatedObjective.Capacity();
        }
    }
    return size;
}
