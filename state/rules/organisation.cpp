/*
 * Answers questions about the tree of companies, platoons, fire teams and members: who receives a
 * player's messages, who is still in play, and which platoon belongs to a company chosen before
 * the game. Lookups go down the tree by index, and a missing step ends in null, 0, -1 or false, so
 * callers can probe positions without checking them first. Message handlers bound by
 * RegisterOrganisationHandlers change the same records, for example by clearing the alive flag
 * that the in-play counts read later. The local player's three fire teams are kept as stored
 * indices, refreshed by EstablishLocalFireTeamIndices instead of searched for on each read.
 */
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"

namespace {

// This is a value stored in the settings table, while the 5 below is the table's size. The two are
// equal but independent: valid indices run from 0 to 4, and an entry holding 5 marks a company
// without a setting.
constexpr int32_t kCompanySettingNone = 5;
constexpr int32_t kCompanySettingCount = 5;

// Guards the handlers' GetParam calls, which index without a check of their own. It compares the
// count only, so the parameter types must still match what the handler reads. A null message is
// logged with id 0.
bool OrgHasParams(const KvGameMessage* message, int32_t count, const char* handler) {
    if (message && message->GetParamCount() >= count) {
        return true;
    }
    KvLog("OruRulesMgr::", handler, " - message ", message ? message->GetId() : 0,
          " lacks its parameters, ignored");
    return false;
}

const char* OrgAlphaName() {
    const OruConstants* constants = GetOruConstants();
    return constants ? constants->mAlphaTeamName.Chars() : "_Alpha";
}
const char* OrgBravoName() {
    const OruConstants* constants = GetOruConstants();
    return constants ? constants->mBravoTeamName.Chars() : "_Bravo";
}
const char* OrgCharlieName() {
    const OruConstants* constants = GetOruConstants();
    return constants ? constants->mCharlieTeamName.Chars() : "_Charlie";
}
// Falls back to the literal also when the constants hold no characters. A null prefix would make
// OrgStartsWith fail for every platoon, and CanRespawn would then refuse everyone.
const char* OrgPlatoonPrefix() {
    const OruConstants* constants = GetOruConstants();
    return constants && constants->mPlatoonName.Chars() ? constants->mPlatoonName.Chars() : "_Platoon";
}

// Compares case by case up to the end of the prefix, so "_Platoon1" matches "_Platoon" and
// "Support" fails at its first character. A text shorter than the prefix fails at its terminator,
// before the loop can read past it. An empty prefix matches any text that has characters.
bool OrgStartsWith(const KvString& text, const char* prefix) {
    const char* chars = text.Chars();
    if (!chars || !prefix) {
        return false;
    }
    for (; *prefix; ++prefix, ++chars) {
        if (*chars != *prefix) {
            return false;
        }
    }
    return true;
}

const OruGameInfo* OrgGameInfo() {
    return gIOruStateMgr->GetOruGameInfo();
}

// The setting of a chosen company; none for a number outside the table.
int32_t OrgCompanySetting(int32_t chosen) {
    const OruGameInfo* info = OrgGameInfo();
    if (!info || chosen < 0 || chosen >= kCompanySettingCount) {
        return kCompanySettingNone;
    }
    return info->mPlatoonCompany[chosen];
}

IOruRulesSoldier* OrgSoldier(int32_t objectId) {
    return gIOruSimulationMgr->GetSimHumanOrVehicle(objectId);
}

// The three outputs are optional, and an invalid reference leaves them untouched, so a caller must
// look at the result before using them.
bool OrgReadRef(const OruRulesMgr::FireTeamRef& ref, int32_t* company, int32_t* platoon, int32_t* fireTeam) {
    if (!ref.mValid) {
        return false;
    }
    if (company) {
        *company = static_cast<int32_t>(ref.mCompany);
    }
    if (platoon) {
        *platoon = static_cast<int32_t>(ref.mPlatoon);
    }
    if (fireTeam) {
        *fireTeam = static_cast<int32_t>(ref.mFireTeam);
    }
    return true;
}

} // namespace

int32_t OruRulesMgr::RegisterOrganisationHandlers() {
    struct Entry {
        uint16_t id;
        void (OruRulesMgr::*function)(KvGameMessage*);
    };
    const Entry entries[] = {
        {kMsgID_SoldierCasualty, &OruRulesMgr::HandleSoldierCasualty},
        {kMsgID_VehicleCasualty, &OruRulesMgr::HandleVehicleCasualty},
        {kMsgID_SoldierFled, &OruRulesMgr::HandleSoldierFled},
        {kMsgID_LocalSoldierChanged, &OruRulesMgr::HandleLocalSoldierChanged},
        {kMsgID_IncCompanyRespawns, &OruRulesMgr::HandleIncCompanyRespawns},
        {kMsgID_SetCompanyValue, &OruRulesMgr::HandleSetCompanyValue},
        {kMsgID_SoldierKilled, &OruRulesMgr::HandleSoldierKilled},
    };
    for (const Entry& e : entries) {
        // The first failure ends the loop and its code goes to the caller. Handlers registered
        // before it are not removed here.
        const int32_t code = RegisterHandler(e.id, this, e.function, 0);
        if (code != 0) {
            return code;
        }
    }
    return 0;
}

// ---- recipients ----

uint64_t OruRulesMgr::GetRecipientsFor(int8_t slot, uint8_t group, uint8_t mode) const {
    // The mode is handed on unchanged to the mask lookups. A player found in no company or platoon
    // gets an empty mask, not an error.
    switch (group) {
    case 1: {
        const int32_t company = FindCompanyOfPlayer(slot, mode);
        return company < 0 ? 0 : GetCompanyMask(company, mode);
    }
    case 2: {
        const int32_t company = FindCompanyOfPlayer(slot, mode);
        // This runs even when the company is -1; the test on the next line turns a miss of either
        // kind into an empty mask.
        const int32_t platoon = FindPlatoonOfPlayer(slot, company, mode);
        return company < 0 || platoon < 0 ? 0 : GetPlatoonMask(company, platoon, mode);
    }
    case 3:
        // The owner's bit is taken out of group 5 before the fallen and the observers are added,
        // so an owner who is one of those is still included. With owner 0, player 3 fallen and
        // player 7 in group 5, the mask holds bits 3 and 7, which is 0x88.
        return (GetGroupMembersMask(5) & ~KvSlotBit(GetGroupOwner(5))) | mFallenPlayers | mObserverPlayers;
    default:
        // The base must be named here. An unqualified call would reach this class's own
        // GetChannelRecipients, which calls GetRecipientsFor again with the same values and would
        // never end.
        return KvGameRulesMgr::GetChannelRecipients(slot, static_cast<int8_t>(group), mode);
    }
}

// Applies the sender's standing before the group is resolved, with mode 3 throughout. The order of
// the tests matters: flag 0 is settled first, so the owner of group 3 gets its recipients even
// when it is fallen or observing.
uint64_t OruRulesMgr::GetRecipientsForSender(int8_t slot, uint8_t group, uint8_t flag) const {
    if (flag == 0) {
        return slot == GetGroupOwner(3) ? GetRecipientsFor(slot, group, 3) : 0;
    }
    if (((mFallenPlayers | mObserverPlayers) & KvSlotBit(slot)) != 0) {
        // Groups 0 and 3 both lead a fallen or observing sender to group 3, while company and
        // platoon groups give nobody. This keeps those senders from reaching the players still in
        // the game.
        return group == 0 || group == 3 ? GetRecipientsFor(slot, 3, 3) : 0;
    }
    return GetRecipientsFor(slot, group, 3);
}

// The framework knows these two by the base's names.
uint64_t OruRulesMgr::GetChannelRecipients(int8_t sender, int8_t channel, uint8_t group) const {
    // The base's channel becomes the group and its group becomes the mode. A negative channel
    // survives the cast: -1 turns into 255, falls to the default case and is cast back to -1 for
    // the base.
    return GetRecipientsFor(sender, static_cast<uint8_t>(channel), group);
}

uint64_t OruRulesMgr::GetTextRecipients(int8_t sender, int8_t channel, uint8_t flag) const {
    return GetRecipientsForSender(sender, static_cast<uint8_t>(channel), flag);
}

// Tests the slot's bit in each company mask in turn, so the lowest index wins if a player is in
// several. The answer depends on the mode, since the masks do.
int32_t OruRulesMgr::FindCompanyOfPlayer(int8_t slot, uint8_t mode) const {
    const uint64_t bit = KvSlotBit(slot);
    for (int32_t c = 0; c < mCompanies.GetCount(); ++c) {
        if ((GetCompanyMask(c, mode) & bit) != 0) {
            return c;
        }
    }
    return -1;
}

int32_t OruRulesMgr::FindPlatoonOfPlayer(int8_t slot, int32_t company, uint8_t mode) const {
    const uint64_t bit = KvSlotBit(slot);
    for (int32_t p = 0; p < GetPlatoonCount(company); ++p) {
        if ((GetPlatoonMask(company, p, mode) & bit) != 0) {
            return p;
        }
    }
    return -1;
}

uint64_t OruRulesMgr::GetAllCompaniesMask() const {
    uint64_t mask = 0;
    for (int32_t c = 0; c < mCompanies.GetCount(); ++c) {
        mask |= GetCompanyMask(c, 1);
    }
    return mask;
}

// Zero means not yet chosen in these fields, so a single zero is enough to leave the player
// unassigned.
bool OruRulesMgr::HasTeamAssignment(const OruPlayerInfo* record) const {
    return record && record->mPlatoon != 0 && record->mFireTeam != 0 && record->mPosition != 0;
}

// ---- positions ----

MPPlatoonRecord* OruRulesMgr::GetPlatoon(int32_t company, int32_t platoon) const {
    // Every deeper lookup passes through here, so a bad company or platoon index is stopped at one
    // place and comes out as null.
    const MPCompanyRecord* record = GetCompany(company);
    return record ? record->GetPlatoon(platoon) : nullptr;
}

MPTeamRecord* OruRulesMgr::GetFireTeam(int32_t company, int32_t platoon, int32_t fireTeam) const {
    const MPPlatoonRecord* record = GetPlatoon(company, platoon);
    return record ? record->GetTeam(fireTeam) : nullptr;
}

uint32_t OruRulesMgr::GetFireTeamCount(int32_t company, int32_t platoon) const {
    const MPPlatoonRecord* record = GetPlatoon(company, platoon);
    return record ? static_cast<uint32_t>(record->GetTeamCount()) : 0;
}

uint32_t OruRulesMgr::GetMemberCount(int32_t company, int32_t platoon, int32_t fireTeam) const {
    const MPTeamRecord* record = GetFireTeam(company, platoon, fireTeam);
    return record ? static_cast<uint32_t>(record->mSlots.GetCount()) : 0;
}

// Returns -1 for a position that does not exist. IsMemberInPlay passes that value straight on to
// the soldier lookup, so it has to stay an id that no soldier has.
int32_t OruRulesMgr::GetMemberObjectId(int32_t company, int32_t platoon, int32_t fireTeam,
                                       int32_t member) const {
    const MPTeamRecord* record = GetFireTeam(company, platoon, fireTeam);
    if (!record || member < 0 || member >= record->mSlots.GetCount()) {
        return -1;
    }
    return record->mSlots[member].mObjectId;
}

// Reads the flag that HandleSoldierCasualty clears. A missing member counts as not alive, the same
// as a dead one.
bool OruRulesMgr::IsMemberAlive(int32_t company, int32_t platoon, int32_t fireTeam, int32_t member) const {
    const MPTeamRecord* record = GetFireTeam(company, platoon, fireTeam);
    return record && member >= 0 && member < record->mSlots.GetCount() && record->mSlots[member].mActive != 0;
}

uint32_t OruRulesMgr::GetCompanyEntryCount(int32_t company) const {
    const MPCompanyRecord* record = GetCompany(company);
    return record ? static_cast<uint32_t>(record->mEntries.GetCount()) : 0;
}

// ---- in play and respawning ----

bool OruRulesMgr::IsMemberInPlay(int32_t company, int32_t platoon, int32_t fireTeam, int32_t member) const {
    const MPTeamRecord* record = GetFireTeam(company, platoon, fireTeam);
    if (!record) {
        // A fire team that does not exist counts as in play, unlike a missing member of an
        // existing team. The counting methods never meet this case because they stay within the
        // team counts.
        return true;
    }
    if (IsMemberAlive(company, platoon, fireTeam, member)) {
        return true;
    }
    // A dead member remains in play while its soldier may still come back, so a change of respawn
    // rule or count can alter the totals without any casualty.
    return CanRespawn(OrgSoldier(GetMemberObjectId(company, platoon, fireTeam, member)));
}

// Works through the reasons to refuse, then lets the respawn type decide. The soldier's owner must
// be a member of group 1, and its platoon's name must begin with the platoon prefix, so soldiers
// of other platoons stay dead under every respawn type.
bool OruRulesMgr::CanRespawn(const IOruRulesSoldier* soldier) const {
    if (gIOruStateMgr->IsGameMode1()) {
        return false;
    }
    if (!soldier || soldier->IsRespawnBarred()) {
        return false;
    }
    int8_t owner = -1;
    if (!gIOruSimulationMgr->GetObjectOwner(soldier->GetObjectId(), &owner) ||
        (GetGroupMembersMask(1) & KvSlotBit(owner)) == 0) {
        return false;
    }
    const int32_t company = soldier->GetCompanyIndex();
    const MPPlatoonRecord* platoon = GetPlatoon(company, soldier->GetPlatoonIndex());
    if (!platoon || !OrgStartsWith(platoon->mName, OrgPlatoonPrefix())) {
        return false;
    }
    const OruGameInfo* info = OrgGameInfo();
    if (!info) {
        return false;
    }
    // Type 1 counts per soldier and type 2 takes from one pool shared by the company; both compare
    // strictly. With a limit of 2, one respawn used still allows another and two do not. Type 3
    // has no limit, and an unknown type refuses.
    switch (info->mRespawnType) {
    case 1:
        return soldier->GetRespawnCount() < info->mRespawnCount;
    case 2: {
        const MPCompanyRecord* record = GetCompany(company);
        // The used count is raised by HandleIncCompanyRespawns, not by asking here, so repeated
        // calls do not use up the pool.
        return record && record->mRespawnsUsed < info->mRespawnCount;
    }
    case 3:
        return true;
    default:
        return false;
    }
}

int32_t OruRulesMgr::CountCompanyMembersInPlay(int32_t company) const {
    int32_t count = 0;
    for (int32_t p = 0; p < GetPlatoonCount(company); ++p) {
        const auto teams = static_cast<int32_t>(GetFireTeamCount(company, p));
        for (int32_t t = 0; t < teams; ++t) {
            const auto members = static_cast<int32_t>(GetMemberCount(company, p, t));
            for (int32_t m = 0; m < members; ++m) {
                if (IsMemberInPlay(company, p, t, m)) {
                    ++count;
                }
            }
        }
    }
    return count;
}

int32_t OruRulesMgr::CountMembersInPlay() const {
    int32_t count = 0;
    for (int32_t c = 0; c < mCompanies.GetCount(); ++c) {
        count += CountCompanyMembersInPlay(c);
    }
    return count;
}

int32_t OruRulesMgr::CountCompaniesInPlay() const {
    int32_t count = 0;
    for (int32_t c = 0; c < mCompanies.GetCount(); ++c) {
        bool found = false;
        // The flag stands in all three loop conditions, so one member in play ends the search of
        // this company and the outer loop moves on to the next.
        for (int32_t p = 0; !found && p < GetPlatoonCount(c); ++p) {
            const auto teams = static_cast<int32_t>(GetFireTeamCount(c, p));
            for (int32_t t = 0; !found && t < teams; ++t) {
                const auto members = static_cast<int32_t>(GetMemberCount(c, p, t));
                for (int32_t m = 0; !found && m < members; ++m) {
                    found = IsMemberInPlay(c, p, t, m);
                }
            }
        }
        if (found) {
            ++count;
        }
    }
    return count;
}

// ---- chosen companies ----

bool OruRulesMgr::FindPlatoonOfChosenCompany(int32_t chosen, int32_t* company, int32_t* platoon) const {
    int32_t foundCompany = -1;
    int32_t foundPlatoon = -1;
    // A company without a setting, or a number outside the table, skips the search. Without this
    // test a platoon whose mValueB is 0 would match chosen company 0 even when that company is
    // closed.
    if (OrgCompanySetting(chosen) != kCompanySettingNone) {
        for (int32_t c = 0; c < mCompanies.GetCount() && foundPlatoon < 0; ++c) {
            for (int32_t p = 0; p < GetPlatoonCount(c); ++p) {
                // The platoon can be used without a null test because both indices come from loops
                // bounded by the current counts. The first match wins, and the outer loop then
                // stops on foundPlatoon.
                if (GetPlatoon(c, p)->mValueB == chosen) {
                    foundCompany = c;
                    foundPlatoon = p;
                    break;
                }
            }
        }
    }
    if (company) {
        *company = foundCompany;
    }
    if (platoon) {
        *platoon = foundPlatoon;
    }
    return foundCompany >= 0 && foundPlatoon >= 0;
}

// The output is written on failure too, as -1, so an old id cannot linger in the caller's
// variable.
bool OruRulesMgr::GetLeaderObjectOfChosenCompany(int32_t chosen, int32_t* objectId) const {
    int32_t c = -1;
    int32_t p = -1;
    const bool found = FindPlatoonOfChosenCompany(chosen, &c, &p);
    if (objectId) {
        *objectId = found ? GetPlatoon(c, p)->mValueA : -1;
    }
    return found;
}

// A missing leader is reported as 0xFF, because the output is unsigned and cannot hold -1.
bool OruRulesMgr::GetLeaderOfChosenCompany(int32_t chosen, uint8_t* slot) const {
    int32_t c = -1;
    int32_t p = -1;
    const bool found = FindPlatoonOfChosenCompany(chosen, &c, &p);
    if (slot) {
        *slot = found ? static_cast<uint8_t>(GetPlatoon(c, p)->mLeader) : 0xFF;
    }
    return found;
}

// Goes the opposite way, from soldier to platoon to chosen number. Zero serves as the empty value,
// so a platoon whose number is 0 gives the same false result as an unknown soldier.
bool OruRulesMgr::GetChosenCompanyOfSoldier(int32_t objectId, int32_t* chosen) const {
    int32_t value = 0;
    if (const IOruRulesSoldier* soldier = OrgSoldier(objectId)) {
        if (const MPPlatoonRecord* platoon =
                GetPlatoon(soldier->GetCompanyIndex(), soldier->GetPlatoonIndex())) {
            value = platoon->mValueB;
        }
    }
    if (chosen) {
        *chosen = value;
    }
    return value != 0;
}

// Takes the setting from the company record in play, not from the table that
// FindPlatoonOfChosenCompany consults first. Failure writes 5 to the output.
bool OruRulesMgr::GetCompanySettingOfChosenCompany(int32_t chosen, int32_t* setting) const {
    int32_t c = -1;
    int32_t value = kCompanySettingNone;
    if (FindPlatoonOfChosenCompany(chosen, &c, nullptr)) {
        value = static_cast<int32_t>(GetCompany(c)->mValueC);
    }
    if (setting) {
        *setting = value;
    }
    return value != kCompanySettingNone;
}

// ---- fire-team references ----

bool OruRulesMgr::FindNamedTeam(int32_t company, int32_t platoon, const char* name, int32_t* fireTeam) const {
    // Compares whole names including case, so "_alpha" is not found as "_Alpha". A miss leaves the
    // output as it was.
    const MPPlatoonRecord* record = GetPlatoon(company, platoon);
    if (!record) {
        return false;
    }
    for (int32_t t = 0; t < record->GetTeamCount(); ++t) {
        if (record->GetTeam(t)->mName.EqualsChars(name)) {
            if (fireTeam) {
                *fireTeam = t;
            }
            return true;
        }
    }
    return false;
}

bool OruRulesMgr::FindAlphaTeam(int32_t company, int32_t platoon, int32_t* fireTeam) const {
    return FindNamedTeam(company, platoon, OrgAlphaName(), fireTeam);
}

bool OruRulesMgr::FindBravoTeam(int32_t company, int32_t platoon, int32_t* fireTeam) const {
    return FindNamedTeam(company, platoon, OrgBravoName(), fireTeam);
}

bool OruRulesMgr::FindCharlieTeam(int32_t company, int32_t platoon, int32_t* fireTeam) const {
    return FindNamedTeam(company, platoon, OrgCharlieName(), fireTeam);
}

// The outputs are filled in two steps. If no platoon is found nothing is written, but if only the
// team is missing the company and platoon have already been set while the result is false.
bool OruRulesMgr::FindTeamOfChosenCompany(int32_t chosen, const char* name, int32_t* company,
                                          int32_t* platoon, int32_t* fireTeam) const {
    int32_t c = -1;
    int32_t p = -1;
    if (!FindPlatoonOfChosenCompany(chosen, &c, &p)) {
        return false;
    }
    if (company) {
        *company = c;
    }
    if (platoon) {
        *platoon = p;
    }
    return FindNamedTeam(c, p, name, fireTeam);
}

bool OruRulesMgr::FindAlphaTeamOfChosenCompany(int32_t chosen, int32_t* company, int32_t* platoon,
                                               int32_t* fireTeam) const {
    return FindTeamOfChosenCompany(chosen, OrgAlphaName(), company, platoon, fireTeam);
}

bool OruRulesMgr::FindBravoTeamOfChosenCompany(int32_t chosen, int32_t* company, int32_t* platoon,
                                               int32_t* fireTeam) const {
    return FindTeamOfChosenCompany(chosen, OrgBravoName(), company, platoon, fireTeam);
}

bool OruRulesMgr::FindCharlieTeamOfChosenCompany(int32_t chosen, int32_t* company, int32_t* platoon,
                                                 int32_t* fireTeam) const {
    return FindTeamOfChosenCompany(chosen, OrgCharlieName(), company, platoon, fireTeam);
}

bool OruRulesMgr::GetAlphaTeam(int32_t* company, int32_t* platoon, int32_t* fireTeam) const {
    return OrgReadRef(mAlphaTeam, company, platoon, fireTeam);
}

bool OruRulesMgr::GetBravoTeam(int32_t* company, int32_t* platoon, int32_t* fireTeam) const {
    return OrgReadRef(mBravoTeam, company, platoon, fireTeam);
}

bool OruRulesMgr::GetCharlieTeam(int32_t* company, int32_t* platoon, int32_t* fireTeam) const {
    return OrgReadRef(mCharlieTeam, company, platoon, fireTeam);
}

// Clearing the valid marks is enough, since OrgReadRef does not read the indices of an invalid
// reference.
void OruRulesMgr::ClearLocalFireTeams() {
    mAlphaTeam.mValid = 0;
    mBravoTeam.mValid = 0;
    mCharlieTeam.mValid = 0;
}

// Old references are dropped before anything can fail, so a failed call leaves none behind from
// the previous soldier. One team found is enough for success, and the others stay invalid.
bool OruRulesMgr::EstablishLocalFireTeamIndices(int32_t objectId) {
    ClearLocalFireTeams();
    // With this flag set there is no fire team to find, so the call succeeds with all three
    // references empty. The test must stay ahead of the soldier lookup, which would otherwise
    // report an error.
    if (gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe)) {
        return true;
    }
    const IOruRulesSoldier* soldier = OrgSoldier(objectId);
    if (!soldier || !soldier->IsHuman()) {
        KvLog("OruRulesMgr::EstablishLocalFireTeamIndices - controller not a SimHuman");
        return false;
    }
    const int32_t c = soldier->GetCompanyIndex();
    const int32_t p = soldier->GetPlatoonIndex();
    // Entries of the two arrays belong together by position, so their order must change together.
    FireTeamRef* refs[] = {&mAlphaTeam, &mBravoTeam, &mCharlieTeam};
    const char* names[] = {OrgAlphaName(), OrgBravoName(), OrgCharlieName()};
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        int32_t t = -1;
        if (FindNamedTeam(c, p, names[i], &t)) {
            *refs[i] =
                FireTeamRef{1, static_cast<uint32_t>(c), static_cast<uint32_t>(p), static_cast<uint32_t>(t)};
            any = true;
        }
    }
    if (!any) {
        KvLog("OruRulesMgr::EstablishLocalFireTeamIndices - no fireteam found");
    }
    return any;
}

// ---- casualties and company values ----

void OruRulesMgr::HandleSoldierCasualty(KvGameMessage* message) {
    if (!OrgHasParams(message, 3, "HandleSoldierCasualty")) {
        return;
    }
    const int32_t id = message->GetParam(0)->GetLong();
    IOruRulesSoldier* soldier = OrgSoldier(id);
    // The report's state is the third parameter, read as an unsigned char; the second is not used.
    // The soldier may refuse the report, and its record then stays as it is.
    if (!soldier || !soldier->AcceptsCasualty(message->GetParam(2)->GetUChar())) {
        return;
    }
    // The soldier supplies its own indices, and the id goes along so that the record can be
    // checked against them. If the position holds another soldier, nothing changes.
    if (MPCompanyRecord* company = GetCompany(soldier->GetCompanyIndex())) {
        company->SetSlotActive(soldier->GetPlatoonIndex(), soldier->GetFireTeamIndex(),
                               soldier->GetMemberIndex(), id, 0);
    }
}

void OruRulesMgr::HandleVehicleCasualty(KvGameMessage* message) {
    if (!OrgHasParams(message, 3, "HandleVehicleCasualty")) {
        return;
    }
    const int32_t id = message->GetParam(0)->GetLong();
    int32_t companyIndex = -1;
    // The lookup also yields the company index, which a soldier would report itself. The state is
    // read as an unsigned short here, not as the unsigned char of a soldier casualty.
    IOruRulesVehicle* vehicle = gIOruSimulationMgr->GetVehicle(id, &companyIndex);
    if (!vehicle || !vehicle->AcceptsCasualty(message->GetParam(2)->GetUShort())) {
        return;
    }
    // The entry's flag and the count of active entries change together, once.
    if (MPCompanyRecord* company = GetCompany(companyIndex)) {
        company->SetEntryFlag(vehicle->GetEntryIndex(), static_cast<uint32_t>(id), 0);
    }
}

void OruRulesMgr::HandleSoldierFled(KvGameMessage* message) {
    if (!OrgHasParams(message, 1, "HandleSoldierFled")) {
        return;
    }
    const int32_t id = message->GetParam(0)->GetLong();
    const IOruRulesSoldier* soldier = OrgSoldier(id);
    if (!soldier) {
        return;
    }
    if (MPTeamRecord* team = GetFireTeam(soldier->GetCompanyIndex(), soldier->GetPlatoonIndex(),
                                         soldier->GetFireTeamIndex())) {
        // Only the mark is set. The alive flag stays, so a soldier who fled still counts as in
        // play.
        team->SetSlotMarked(soldier->GetMemberIndex(), id, 1);
    }
}

void OruRulesMgr::HandleIncCompanyRespawns(KvGameMessage* message) {
    const bool localGame = gIOruNetworkMgr->IsLocalGame();
    // Outside a local game only the owner of group 1 may raise the count; otherwise any player
    // could use up another company's respawns. The sender is tested before the parameters.
    if (!localGame && message->GetSender() != GetGroupOwner(1)) {
        KvLog("OruRulesMgr::HandleIncCompanyRespawns - message received from invalid source");
        return;
    }
    if (!OrgHasParams(message, 1, "HandleIncCompanyRespawns")) {
        return;
    }
    if (MPCompanyRecord* company = GetCompany(static_cast<int32_t>(message->GetParam(0)->GetULong()))) {
        // CanRespawn compares this count with the limit under respawn type 2. With a limit of 3,
        // the third message closes the company's respawns.
        ++company->mRespawnsUsed;
    }
}

void OruRulesMgr::HandleSetCompanyValue(KvGameMessage* message) {
    if (!OrgHasParams(message, 2, "HandleSetCompanyValue")) {
        return;
    }
    // This is the company's mValueB, unrelated to the platoon field of the same name that holds
    // the chosen company number.
    if (MPCompanyRecord* company = GetCompany(static_cast<int32_t>(message->GetParam(0)->GetULong()))) {
        company->mValueB = static_cast<uint32_t>(message->GetParam(1)->GetInt());
    }
}

void OruRulesMgr::HandleLocalSoldierChanged(KvGameMessage* message) {
    if (!OrgHasParams(message, 1, "HandleLocalSoldierChanged")) {
        return;
    }
    // Without a local soldier the stored references are left as they were, not cleared.
    if (gIOruSimulationMgr->HasLocalSoldier()) {
        EstablishLocalFireTeamIndices(message->GetParam(0)->GetLong());
    }
}
