#include "data/mission/setup_file.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_tag.h"

namespace {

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
    const int32_t index = entries.Add(entry);
    return index < 0 ? nullptr : &entries[index];
}

// Makes room for n more entries at once. Growing one growth step at a time would build a fresh
// array of default entries (with their default file names) per step: quadratic in a large
// mission. The capacity ends where the single adds would have left it.
template <typename Entry> void SetupReserve(KvArray<Entry>& entries, int32_t n) {
    const int32_t count = entries.GetCount();
    if (n > 0 && entries.SetSize(count + n)) {
        entries.SetSize(count);
    }
}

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

void SetupWriteVector(KvBinaryWriter& out, const KvVector3& v) {
    out.WriteF32(v.x);
    out.WriteF32(v.y);
    out.WriteF32(v.z);
}

KvVector3 SetupReadVector(KvBinaryReader& in) {
    KvVector3 v;
    v.x = in.ReadF32();
    v.y = in.ReadF32();
    v.z = in.ReadF32();
    return v;
}

} // namespace

void SetupFile::Clear() {
    mActors.SetSize(0);
    mCompanies.SetSize(0);
    mPlans.SetSize(0);
    mPlatoons.SetSize(0);
    mTeams.SetSize(0);
    mVehicles.SetSize(0);
    mZones.SetSize(0);
}

void SetupFile::ClearForcesAndNotes() {
    mActors.SetSize(0);
    mCompanies.SetSize(0);
    mPlans.SetSize(0);
    mPlatoons.SetSize(0);
    mTeams.SetSize(0);
    mVehicles.SetSize(0);
}

bool SetupFile::ReadEngineElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    if (name.EqualsChars("Units")) {
        ReadUnits(element);
    } else if (name.EqualsChars("ZoneList")) {
        ReadZoneList(element);
    } else if (name.EqualsChars("PlanList")) {
        ReadPlanList(element);
    } else {
        return false;
    }
    return true;
}

bool SetupFile::ReadZoneElement(const KvXMLTag& element) {
    if (!element.mName.EqualsChars("ZoneList")) {
        return false;
    }
    ReadZoneList(element);
    return true;
}

void SetupFile::WriteEngineSections(KvXMLTag& engine) const {
    if (mCompanies.GetCount() > 0) {
        KvXMLTag* units = NewXMLTag("Units");
        engine.AddChild(units);
        WriteUnits(*units);
    }
    WriteZoneList(engine);
    WritePlanList(engine);
}

void SetupFile::ReadUnits(const KvXMLTag& parent) {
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
        entry.ReadAttributes(*child);
        SetupFileCompanyEntry* company = SetupAppend(mCompanies, entry);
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

void SetupFile::ReadPlatoon(const KvXMLTag& element, SetupFileCompanyEntry& company) {
    SetupFilePlatoonEntry entry;
    entry.ReadAttributes(element);
    company.mPlatoonIds.Add(entry.mVaskId);
    SetupFilePlatoonEntry* platoon = SetupAppend(mPlatoons, entry);
    if (!platoon) {
        return;
    }
    for (const KvXMLTag* child = element.mFirstChild; child; child = child->mNextSibling) {
        if (child->mName.EqualsChars("Team")) {
            ReadTeam(*child, *platoon);
        }
    }
}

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

void SetupFile::ReadActor(const KvXMLTag& element, SetupFileTeamEntry& team) {
    SetupFileActorEntry entry;
    entry.ReadAttributes(element);
    team.mActorIds.Add(entry.mVaskId);
    mActors.Add(entry);
}

void SetupFile::ReadVehicle(const KvXMLTag& element, SetupFileCompanyEntry& company) {
    SetupFileVehicleEntry entry;
    entry.ReadAttributes(element);
    company.mVehicleIds.Add(entry.mVaskId);
    mVehicles.Add(entry);
}

void SetupFile::WriteUnits(KvXMLTag& parent) const {
    for (const SetupFileCompanyEntry& company : mCompanies) {
        KvXMLTag* companyElement = NewXMLTag("Company");
        company.WriteIds(*companyElement);
        if (company.mAllied) {
            companyElement->AddAttribute("Allied", "1");
        }
        parent.AddChild(companyElement);
        for (int32_t platoonId : company.mPlatoonIds) {
            WritePlatoon(*companyElement, company.mVaskId, platoonId);
        }
        for (int32_t vehicleId : company.mVehicleIds) {
            const SetupFileVehicleEntry* vehicle = FindVehicle(vehicleId);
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

void SetupFile::WritePlatoon(KvXMLTag& companyElement, int32_t companyId, int32_t platoonId) const {
    const SetupFilePlatoonEntry* platoon = FindPlatoon(platoonId);
    if (!platoon) {
        SetupReportMissing("company", companyId, "platoon", platoonId);
        return;
    }
    KvXMLTag* element = NewXMLTag("Platoon");
    platoon->WriteIds(*element);
    companyElement.AddChild(element);
    for (int32_t teamId : platoon->mTeamIds) {
        WriteTeam(*element, platoonId, teamId);
    }
}

void SetupFile::WriteTeam(KvXMLTag& platoonElement, int32_t platoonId, int32_t teamId) const {
    const SetupFileTeamEntry* team = FindTeam(teamId);
    if (!team) {
        SetupReportMissing("platoon", platoonId, "team", teamId);
        return;
    }
    KvXMLTag* element = NewXMLTag("Team");
    team->WriteIds(*element);
    if (team->mHasPlan) {
        element->AddAttribute("Plan", SetupFormatInt(team->mPlan).Chars());
    }
    platoonElement.AddChild(element);
    for (int32_t actorId : team->mActorIds) {
        const SetupFileActorEntry* actor = FindActor(actorId);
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
        if (SetupFilePlanEntry* plan = SetupAppend(mPlans, entry)) {
            ReadPlanActions(*child, *plan);
        }
    }
}

void SetupFile::ReadPlanActions(const KvXMLTag& planElement, SetupFilePlanEntry& plan) {
    for (const KvXMLTag* child = planElement.mFirstChild; child; child = child->mNextSibling) {
        std::unique_ptr<SetupFilePlanAction> action = SetupFilePlanAction::CreateForElement(child->mName);
        if (!action) {
            continue;
        }
        action->ReadElement(*child);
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
        if (zone.mSound) {
            out.WriteI32(zone.mEnvTag);
        }
    }
}

bool SetupFile::ReadZoneSection(KvBinaryReader& in) {
    const uint32_t count = in.ReadU32();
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
        if (in.Ok()) {
            mZones.Add(zone);
        }
    }
    if (!in.Ok()) {
        in.ReportDamage("SetupFile zones");
        return false;
    }
    return true;
}

uint32_t SetupFile::GetZoneSectionSize() const {
    uint32_t size = 4;
    for (const SetupFileZoneEntry& zone : mZones) {
        size += SetupFileZoneEntry::kBinarySize + (zone.mSound ? 4u : 0u);
    }
    return size;
}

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
