// The script's small ids: bindings to objects and units, temporary handles, and texts.
#include "ai/behaviors/flee_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "data/mission/mission_file.h"
#include "data/mission/script_data.h"
#include "foundation/strings/wide_string.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "script/oru_script_mgr.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"

namespace {

// Resolves the small integer ids used by a script into game objects, organisation units, zones and
// text resources. A unit is a packed 32-bit address with company, platoon and team in its top
// three bytes, and 0xFF marks a level left open. BindDependencies fills the id tables by name from
// the current mission's script record, while the BindTemp methods add handles that
// ClearTempEntries later drops together. The member walks and flee orders descend from company or
// platoon to team to soldier, each level calling the one below.
const ScriptData* CurrentScriptRecord() {
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    return mission ? mission->mScript.get() : nullptr;
}

// A byte of a unit address names a record only below its array's count; 0xFF never does.
MPCompanyRecord* CompanyAt(uint32_t c) {
    if (!gOruRulesMgr || c >= static_cast<uint32_t>(gOruRulesMgr->GetCompanyCount())) {
        return nullptr;
    }
    return gOruRulesMgr->GetCompany(static_cast<int32_t>(c));
}

// Each level looks up its parent first, so a bad company byte ends the lookup before the platoon
// byte is used. The unsigned compare needs no separate test for negative values.
MPPlatoonRecord* PlatoonAt(uint32_t c, uint32_t p) {
    const MPCompanyRecord* company = CompanyAt(c);
    if (!company || p >= static_cast<uint32_t>(company->GetPlatoonCount())) {
        return nullptr;
    }
    return company->GetPlatoon(static_cast<int32_t>(p));
}

MPTeamRecord* TeamAt(uint32_t c, uint32_t p, uint32_t t) {
    const MPPlatoonRecord* platoon = PlatoonAt(c, p);
    if (!platoon || t >= static_cast<uint32_t>(platoon->GetTeamCount())) {
        return nullptr;
    }
    return platoon->GetTeam(static_cast<int32_t>(t));
}

// The address 0x01020300 splits into company 1, platoon 2 and team 3; the lowest byte is not read
// by these helpers.
uint32_t CompanyByte(uint32_t address) {
    return address >> 24;
}
uint32_t PlatoonByte(uint32_t address) {
    return (address >> 16) & 0xFFu;
}
uint32_t TeamByte(uint32_t address) {
    return (address >> 8) & 0xFFu;
}

} // namespace

// An address that stops at a platoon has 0xFF as its team byte, so it gives null here but still
// resolves in PlatoonOf and CompanyOf.
MPTeamRecord* OruScriptMgr::TeamOf(uint32_t unitAddress) {
    return TeamAt(CompanyByte(unitAddress), PlatoonByte(unitAddress), TeamByte(unitAddress));
}

MPPlatoonRecord* OruScriptMgr::PlatoonOf(uint32_t unitAddress) {
    return PlatoonAt(CompanyByte(unitAddress), PlatoonByte(unitAddress));
}

MPCompanyRecord* OruScriptMgr::CompanyOf(uint32_t unitAddress) {
    return CompanyAt(CompanyByte(unitAddress));
}

// On a miss objectId keeps the caller's value, so the return value has to be tested first.
bool OruScriptMgr::BoundObject(int32_t scriptId, int32_t& objectId) const {
    const auto it = mObjectIds.find(scriptId);
    if (it == mObjectIds.end()) {
        return false;
    }
    objectId = it->second;
    return true;
}

bool OruScriptMgr::BoundUnit(int32_t scriptId, uint32_t& unitAddress) const {
    const auto it = mUnitAddresses.find(scriptId);
    if (it == mUnitAddresses.end()) {
        return false;
    }
    unitAddress = it->second;
    return true;
}

void OruScriptMgr::BindDependencies() {
    const ScriptData* script = CurrentScriptRecord();
    if (!script) {
        return;
    }
    const auto bindObjects = [this](const KvArray<ScriptDependency>& entries) {
        for (const ScriptDependency& entry : entries) {
            const int32_t objectId = FindObjectByName(entry.mTag);
            if (objectId >= 0) {
                // emplace keeps an existing entry: if two dependencies share an id, the first one
                // that resolves stays bound. A name that matches no object leaves its id unbound.
                mObjectIds.emplace(static_cast<int32_t>(entry.mId), objectId);
            }
        }
    };
    // The first unit of the name in organisation order wins.
    const auto bindUnits = [this](const KvArray<ScriptDependency>& entries, int32_t depth) {
        // Without a rules manager the count is 0, so the loops below never touch the null pointer.
        const int32_t companies = gOruRulesMgr ? gOruRulesMgr->GetCompanyCount() : 0;
        for (const ScriptDependency& entry : entries) {
            bool found = false;
            for (int32_t c = 0; c < companies && !found; ++c) {
                const MPCompanyRecord* company = gOruRulesMgr->GetCompany(c);
                if (!company) {
                    continue;
                }
                const uint32_t cBits = static_cast<uint32_t>(c) << 24;
                if (depth == 0) {
                    if (company->mName == entry.mTag) {
                        // Company 2 is stored as 0x02FFFF00: platoon and team are both open, so
                        // the address can't be taken for the company's first platoon or team.
                        mUnitAddresses.emplace(static_cast<int32_t>(entry.mId), cBits | 0xFFFF00u);
                        found = true;
                    }
                    continue;
                }
                for (int32_t p = 0; p < company->GetPlatoonCount() && !found; ++p) {
                    const MPPlatoonRecord* platoon = company->GetPlatoon(p);
                    if (!platoon) {
                        continue;
                    }
                    const uint32_t pBits = cBits | static_cast<uint32_t>(p) << 16;
                    if (depth == 1) {
                        if (platoon->mName == entry.mTag) {
                            // Platoon 1 of company 2 becomes 0x0201FF00, with only the team left
                            // open.
                            mUnitAddresses.emplace(static_cast<int32_t>(entry.mId), pBits | 0xFF00u);
                            found = true;
                        }
                        continue;
                    }
                    for (int32_t t = 0; t < platoon->GetTeamCount() && !found; ++t) {
                        const MPTeamRecord* team = platoon->GetTeam(t);
                        if (team && team->mName == entry.mTag) {
                            // Team 3 of that platoon becomes 0x02010300. All three bytes are real
                            // indexes here, so TeamOf can resolve it.
                            mUnitAddresses.emplace(static_cast<int32_t>(entry.mId),
                                                   pBits | static_cast<uint32_t>(t) << 8);
                            found = true;
                        }
                    }
                }
            }
        }
    };
    // The order matters where lists share an id, because the first binding in a table stays: teams
    // come before platoons and companies, and actors before vehicles and objects.
    bindObjects(script->mDependencies[ScriptData::kDependency_Actor]);
    bindUnits(script->mDependencies[ScriptData::kDependency_Team], 2);
    bindUnits(script->mDependencies[ScriptData::kDependency_Platoon], 1);
    bindUnits(script->mDependencies[ScriptData::kDependency_Company], 0);
    bindObjects(script->mDependencies[ScriptData::kDependency_Vehicle]);
    bindObjects(script->mDependencies[ScriptData::kDependency_Object]);
}

// The three BindTemp methods draw from one counter, so a handle is used in just one of the tables.
// ClearTempEntries relies on this unbroken run of keys.
int32_t OruScriptMgr::BindTempObject(int32_t objectId) {
    mObjectIds.emplace(mNextTempHandle, objectId);
    return mNextTempHandle++;
}

int32_t OruScriptMgr::BindTempUnit(uint32_t unitAddress) {
    mUnitAddresses.emplace(mNextTempHandle, unitAddress);
    return mNextTempHandle++;
}

int32_t OruScriptMgr::BindTempZone(int32_t zoneId) {
    mLocationAliases.emplace(mNextTempHandle, zoneId);
    return mNextTempHandle++;
}

// Temporary strings count separately from the handles but start from the same kFirstTempId, so
// equal numbers in the two runs are unrelated.
int32_t OruScriptMgr::MakeTempString(const KvString& text) {
    mStrings.Insert(mNextTempString, text);
    return mNextTempString++;
}

void OruScriptMgr::ClearTempEntries() {
    // The three tables share one run of keys, so the first key none holds ends it.
    for (int32_t k = kFirstTempId;; ++k) {
        // erase returns the number of entries removed, so the chain stops at the table that held
        // the key and the loop breaks only when all three return 0.
        if (!mObjectIds.erase(k) && !mUnitAddresses.erase(k) && !mLocationAliases.erase(k)) {
            break;
        }
    }
    mNextTempHandle = kFirstTempId;
    KvString text;
    // Strings have a run of their own, which ends at the first id that Lookup doesn't find. The
    // text itself is not used.
    for (int32_t k = kFirstTempId; mStrings.Lookup(k, text); ++k) {
        mStrings.Remove(k);
    }
    mNextTempString = kFirstTempId;
}

// Gives each string that starts with "?" a resource id in the mission's own table. The numbers
// follow the iteration order of mStrings and skip plain strings, so adding or removing a "?"
// string shifts the ids of those after it.
void OruScriptMgr::NumberLocalisedStrings() {
    const ScriptData* script = CurrentScriptRecord();
    if (!script || script->mTable == -1) {
        return;
    }
    // The table number sits above the low 20 bits. With table 38 the base is 39845888, and the
    // third "?" string gets 39845890.
    const uint32_t base = static_cast<uint32_t>(script->mTable) << 20;
    uint32_t n = 0;
    for (const auto& entry : mStrings) {
        if (entry.mValue.StartsWith("?")) {
            mStringResources.emplace(entry.mKey, base + n);
            ++n;
        }
    }
}

bool OruScriptMgr::GetStringResourceId(int32_t stringId, int32_t& out) const {
    const auto it = mStringResources.find(stringId);
    if (it == mStringResources.end()) {
        return false;
    }
    out = static_cast<int32_t>(it->second);
    return true;
}

// An unknown id leaves out as the caller passed it. For a known one the leading "?" is a marker
// and not part of the text, so it is cut off.
void OruScriptMgr::GetScriptString(int32_t stringId, KvString& out) const {
    if (!mStrings.Lookup(stringId, out)) {
        return;
    }
    if (out.StartsWith("?")) {
        // The new string is built in full from the old buffer before it is assigned, so reading
        // from out while replacing it works.
        out = KvString(out.Chars() + 1);
    }
}

// Builds a platoon address for each index and hands it down. For 0x01FFFF00 the calls get
// 0x0100FF00, 0x0101FF00 and so on; an address with no company visits nothing.
void OruScriptMgr::ForEachCompanyMember(uint32_t unitAddress,
                                        const std::function<void(int32_t)>& visit) const {
    const MPCompanyRecord* company = CompanyOf(unitAddress);
    const uint32_t cBits = unitAddress & 0xFF000000u;
    for (int32_t p = 0; company && p < company->GetPlatoonCount(); ++p) {
        ForEachPlatoonMember(cBits | static_cast<uint32_t>(p) << 16 | 0xFF00u, visit);
    }
}

void OruScriptMgr::ForEachPlatoonMember(uint32_t unitAddress,
                                        const std::function<void(int32_t)>& visit) const {
    const MPPlatoonRecord* platoon = PlatoonOf(unitAddress);
    const uint32_t pBits = unitAddress & 0xFFFF0000u;
    for (int32_t t = 0; platoon && t < platoon->GetTeamCount(); ++t) {
        ForEachTeamMember(pBits | static_cast<uint32_t>(t) << 8, visit);
    }
}

void OruScriptMgr::ForEachTeamMember(uint32_t unitAddress, const std::function<void(int32_t)>& visit) const {
    const MPTeamRecord* team = TeamOf(unitAddress);
    for (int32_t m = 0; team && m < team->mSlots.GetCount(); ++m) {
        // The slot's object id is passed on as stored, without checking that such an object
        // exists.
        visit(team->mSlots[m].mObjectId);
    }
}

// Appends the resource id and an empty string, in that order. Every check comes before the first
// Add, so on false the message is unchanged.
bool OruScriptMgr::AddTextParams(KvGameMessage* message, int32_t stringId) const {
    int32_t resource = -1;
    if (!message || !GetStringResourceId(stringId, resource) || resource == -1) {
        return false;
    }
    const KvStrMgr* strings = GetStrMgr();
    KvWString text;
    // An id can be numbered and still have no text in the string manager; an empty result counts
    // as no resource.
    if (!strings || strings->GetString(text, static_cast<uint32_t>(resource)).Length() == 0) {
        return false;
    }
    message->AddUInt(static_cast<uint32_t>(resource));
    message->AddStr("");
    return true;
}

namespace {

// An object that is gone, or isn't an OruSimController, matches no value at all, not even 0.
bool WithdrawnFlagIs(int32_t objectId, uint8_t value) {
    const auto* controller =
        gKvGameObjectMgr ? dynamic_cast<const OruSimController*>(gKvGameObjectMgr->GetObject(objectId))
                         : nullptr;
    return controller && controller->mRemoved == value;
}

} // namespace

// True means that no member was found with the value, so an empty team or an unresolved address
// also gives true. The platoon and company forms inherit this, and they stop at the first match.
bool OruScriptMgr::NoTeamMemberFlagEquals(uint32_t unitAddress, uint8_t value) const {
    const MPTeamRecord* team = TeamOf(unitAddress);
    for (int32_t m = 0; team && m < team->mSlots.GetCount(); ++m) {
        if (WithdrawnFlagIs(team->mSlots[m].mObjectId, value)) {
            return false;
        }
    }
    return true;
}

bool OruScriptMgr::NoPlatoonMemberFlagEquals(uint32_t unitAddress, uint8_t value) const {
    const MPPlatoonRecord* platoon = PlatoonOf(unitAddress);
    for (int32_t t = 0; platoon && t < platoon->GetTeamCount(); ++t) {
        if (!NoTeamMemberFlagEquals((unitAddress & 0xFFFF0000u) | static_cast<uint32_t>(t) << 8, value)) {
            return false;
        }
    }
    return true;
}

bool OruScriptMgr::NoCompanyMemberFlagEquals(uint32_t unitAddress, uint8_t value) const {
    const MPCompanyRecord* company = CompanyOf(unitAddress);
    for (int32_t p = 0; company && p < company->GetPlatoonCount(); ++p) {
        // Company byte kept, platoon index put in, team left open: the same address form that
        // BindDependencies stores for a platoon.
        if (!NoPlatoonMemberFlagEquals((unitAddress & 0xFF000000u) | static_cast<uint32_t>(p) << 16 | 0xFF00u,
                                       value)) {
            return false;
        }
    }
    return true;
}

void OruScriptMgr::SoldierFlee(AISoldier* soldier) {
    if (!soldier || !soldier->GetBehaviors()) {
        return;
    }
    // Clearing first leaves the flee behavior as the only one, so nothing queued earlier resumes
    // behind it.
    soldier->GetBehaviors()->Clear();
    soldier->GetBehaviors()->PushFront(new FleeBehavior());
    // A fleeing soldier's alertness is 4, unless something holds it where it is.
    SimHuman* human = soldier->GetSimHuman();
    if (human && !soldier->mAlertLocked) {
        human->mAlertLevel = 4;
    }
}

void OruScriptMgr::TeamFlee(AIFireTeam* team) {
    // A null team ends the loop before its first pass, and SoldierFlee does the same check for a
    // null member, so gaps need no handling here.
    for (int32_t m = 0; team && m < team->GetMemberCount(); ++m) {
        SoldierFlee(team->GetMember(m));
    }
}

void OruScriptMgr::PlatoonFlee(AIPlatoon* platoon) {
    for (size_t t = 0; platoon && t < platoon->mFireTeams.size(); ++t) {
        TeamFlee(platoon->mFireTeams[t].get());
    }
}
