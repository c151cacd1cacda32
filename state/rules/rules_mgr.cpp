/*
 * Keeps a game's rules on a machine: player records, the tree of companies and platoons, the
 * mission result, the time limit and the cheat flags. State changes mostly arrive as messages:
 * RegisterHandlers ties message ids to handlers, which check what they need before they write.
 * Adding a player takes two steps: the server picks a free id and announces it to group 1, and
 * handling that announcement creates the record. ResetForMission saves the last result and clears
 * mission state but keeps the players. Update ends the mission once the time limit has passed, and
 * the getters answer null or zero for unknown indices.
 */
#include "state/rules/rules_mgr.h"

#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "framework/console/console.h"
#include "framework/console/console_command.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "state/default_state_mgr.h"

// May be null: the cheat commands test it before reading a flag, and the destructor clears it if
// it points to the object being destroyed.
OruRulesMgr* gOruRulesMgr = nullptr;

namespace {

// The parameters a handler reads; a message from another machine may carry fewer.
bool RulesHasParams(const KvGameMessage* message, int32_t count, const char* handler) {
    // Tests the count only, not the parameter types. A null message fails here too, so handlers
    // call this before they dereference the message.
    if (message && message->GetParamCount() >= count) {
        return true;
    }
    KvLog("OruRulesMgr::", handler, " - message ", message ? message->GetId() : 0,
          " lacks its parameters, ignored");
    return false;
}

// The index is not checked here. Handlers first call RulesHasParams with a count above the highest
// index they read, such as 9 for indices 0 to 8.
const KvObject* RulesParam(const KvGameMessage* message, int32_t index) {
    return message->GetParam(index);
}

// A parameter's text as a KvString; unallocated when it is no text.
KvString RulesParamText(const KvGameMessage* message, int32_t index) {
    const KvObject* param = message->GetParam(index);
    const char* text = param ? param->GetStr() : nullptr;
    return KvString(text);
}

// The cheat commands flip the local flags through their messages, so the change takes the same
// path as any other, then show the state the rules manager holds afterwards, under the name the
// player typed (typing "SuperMan" answers "SuperMan On").
uint8_t RulesToggleCommand(int32_t argc, const char** argv, const char* name, uint16_t id,
                           bool (OruRulesMgr::*state)() const) {
    if (argc > 0 && argv && argv[0]) {
        name = argv[0];
    }
    KvGameMessage* message = KvGameMessage::Create(id);
    // Addressed to the local slot alone, so a cheat typed here does not flip the flags of other
    // machines.
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    // Drops the creator's reference, whether or not there was a message manager to post to.
    message->RemoveRef();
    if (KvConsole* console = KvConsole::Get()) {
        // The member pointer picks which flag to read, so one function serves the four commands.
        // Without a rules manager the answer is "Off".
        const bool on = gOruRulesMgr && (gOruRulesMgr->*state)();
        console->Print("%s %s", name, on ? "On" : "Off");
    }
    return 1;
}

// The wrappers supply only what differs between the commands: the fallback name, the message id
// and the getter for the resulting state.
uint8_t RulesShadowCommand(KvConsoleVariable*, int32_t argc, const char** argv) {
    return RulesToggleCommand(argc, argv, "shadow", kMsgID_ToggleShadow, &OruRulesMgr::IsShadow);
}
uint8_t RulesTeamShadowCommand(KvConsoleVariable*, int32_t argc, const char** argv) {
    return RulesToggleCommand(argc, argv, "teamshadow", kMsgID_ToggleTeamShadow, &OruRulesMgr::IsTeamShadow);
}
uint8_t RulesSupermanCommand(KvConsoleVariable*, int32_t argc, const char** argv) {
    return RulesToggleCommand(argc, argv, "superman", kMsgID_ToggleSuperman, &OruRulesMgr::IsSuperman);
}
uint8_t RulesTeamSupermanCommand(KvConsoleVariable*, int32_t argc, const char** argv) {
    return RulesToggleCommand(argc, argv, "teamsuperman", kMsgID_ToggleTeamSuperman,
                              &OruRulesMgr::IsTeamSuperman);
}

KvConsoleCommand gRulesShadowCommand("shadow", RulesShadowCommand, 0, false);
KvConsoleCommand gRulesTeamShadowCommand("teamshadow", RulesTeamShadowCommand, 0, false);
KvConsoleCommand gRulesSupermanCommand("superman", RulesSupermanCommand, 0, false);
KvConsoleCommand gRulesTeamSupermanCommand("teamsuperman", RulesTeamSupermanCommand, 0, false);

} // namespace

OruRulesMgr::OruRulesMgr() = default;

// The owned records are freed first. The global pointers are cleared only where they still refer
// to this object, so destroying an old manager does not unhook one installed after it.
OruRulesMgr::~OruRulesMgr() {
    ClearOrganisation();
    for (int id = 0; id < kMaxPlayerIds; ++id) {
        ReleasePlayerRecord(id);
    }
    if (gOruRulesMgr == this) {
        gOruRulesMgr = nullptr;
    }
    if (gKvGameRulesMgr == this) {
        gKvGameRulesMgr = nullptr;
    }
    if (gKvRecipientGroups == this) {
        gKvRecipientGroups = nullptr;
    }
}

int32_t OruRulesMgr::Initialize(const char* name, uint8_t gameId, uint32_t version,
                                uint32_t requiredVersion) {
    // The base class goes first. If it fails, its code is passed on, the existing player records
    // stay and the manager is not marked as initialised.
    const int32_t code = KvGameRulesMgr::Initialize(name, gameId, version, requiredVersion);
    if (code != 0) {
        KvLog("OruRulesMgr: Could not initialize KvGameRulesMgr");
        return code;
    }
    // A second initialisation must not leak the records of the first.
    for (int id = 0; id < kMaxPlayerIds; ++id) {
        ReleasePlayerRecord(id);
    }
    SetInitialized(true);
    return 0;
}

// Returns 0 on success, otherwise the first error code. It stops at that error, so handlers
// registered before it stay registered and the later groups are not tried.
int32_t OruRulesMgr::RegisterHandlers() {
    struct Entry {
        uint16_t id;
        void (OruRulesMgr::*function)(KvGameMessage*);
    };
    // Both mission result ids share one handler, which tells them apart by the message id.
    const Entry entries[] = {
        {kMsgID_ToggleShadow, &OruRulesMgr::HandleToggleShadow},
        {kMsgID_ToggleTeamShadow, &OruRulesMgr::HandleToggleTeamShadow},
        {kMsgID_ToggleSuperman, &OruRulesMgr::HandleToggleSuperman},
        {kMsgID_ToggleTeamSuperman, &OruRulesMgr::HandleToggleTeamSuperman},
        {kMsgID_SetInvulnerable, &OruRulesMgr::HandleSetInvulnerable},
        {kMsgID_SetUnlimitedAmmo, &OruRulesMgr::HandleSetUnlimitedAmmo},
        {kMsgID_ResetManagers, &OruRulesMgr::HandleReset},
        {kMsgID_EmptyFourTwentyOne, &OruRulesMgr::HandleIgnored},
        {kMsgID_AddPlayerRequest, &OruRulesMgr::HandleAddPlayerRequest},
        {kMsgID_PlayerAdded, &OruRulesMgr::HandlePlayerAdded},
        {kMsgID_RemovePlayer, &OruRulesMgr::HandleRemovePlayer},
        {kMsgID_PlayerDataRequest, &OruRulesMgr::HandlePlayerDataRequest},
        {kMsgID_PlayerData, &OruRulesMgr::HandlePlayerData},
        {kMsgID_AddCompany, &OruRulesMgr::HandleAddCompany},
        {kMsgID_AddPlatoon, &OruRulesMgr::HandleAddPlatoon},
        {kMsgID_AddFireTeam, &OruRulesMgr::HandleAddFireTeam},
        {kMsgID_PlaceSoldier, &OruRulesMgr::HandlePlaceSoldier},
        {kMsgID_AddCompanyEntry, &OruRulesMgr::HandleAddCompanyEntry},
        {kMsgID_PasswordQuery, &OruRulesMgr::HandlePasswordQuery},
        {kMsgID_MissionResult, &OruRulesMgr::HandleMissionResult},
        {kMsgID_MissionResultCode, &OruRulesMgr::HandleMissionResult},
        {kMsgID_EmptyFiftySix, &OruRulesMgr::HandleIgnored},
        {kMsgID_OrganisationValues, &OruRulesMgr::HandleOrganisationValues},
    };
    for (const Entry& e : entries) {
        const int32_t code = RegisterHandler(e.id, this, e.function, 0);
        if (code != 0) {
            return code;
        }
    }
    int32_t code = RegisterOrganisationHandlers();
    if (code == 0) {
        code = RegisterLobbyHandlers();
    }
    return code != 0 ? code : RegisterProgressHandlers();
}

// ---- the game time limit ----

bool OruRulesMgr::IsTimeLimitActive() const {
    // A limit of 0 stands both for a game outside multiplayer and for an unusable value, so this
    // one test covers the two cases.
    return GetTimeLimitSeconds() > 0;
}

// Gives the limit in whole seconds with the fraction cut off: 90.7 becomes 90. The result 0 means
// no limit.
int32_t OruRulesMgr::GetTimeLimitSeconds() const {
    if (!gIOruStateMgr->IsMultiplayer()) {
        return 0;
    }
    // The limit comes with the server's game record: a NaN or an absurd value means none.
    const float limit = gIOruStateMgr->GetGameTimeLimit();
    // The first test is written as a negation because a NaN fails every comparison, so it is
    // caught here along with limits below one second. The upper bound is the largest float below
    // 2^31; beyond it the cast to int32_t would overflow, which is undefined behaviour.
    if (!(limit >= 1.0f) || limit >= 2147483520.0f) {
        return 0;
    }
    return static_cast<int32_t>(limit);
}

void OruRulesMgr::Update() {
    KvGameRulesMgr::Update();
    // The limit counts only while a mission is played and fires once per mission:
    // mTimeLimitExpired blocks further calls until ResetForMission clears it.
    if (!gIOruStateMgr->IsMissionPlaying() || mTimeLimitExpired || !IsTimeLimitActive() || !gKvClock) {
        return;
    }
    const float elapsed = gKvClock->GetGameTime() - mTimeLimitStart;
    const auto limit = static_cast<float>(GetTimeLimitSeconds());
    // The comparison is strict: with a limit of 600, an elapsed time of exactly 600 does not end
    // the mission, but the first update past it does.
    if (limit < elapsed) {
        gIOruScriptMgr->MissionAccomplished();
        mTimeLimitExpired = 1;
    }
}

// ---- players ----

void OruRulesMgr::PostToGroupOne(KvGameMessage* message) {
    // The mask is taken at the moment of posting, so it covers the members the group has now. The
    // caller keeps its reference to the message and must release it.
    message->SetRecipients(GetGroupMembersMask(1));
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, message, 0);
    }
}

bool OruRulesMgr::IsFromServer(const KvGameMessage* message, const char* handler) const {
    // The owner of group 1 counts as the server. The message must not be null, as its sender is
    // read at once.
    if (message->GetSender() == GetGroupOwner(1)) {
        return true;
    }
    KvLog("OruRulesMgr::", handler, " - Only server should send this");
    return false;
}

bool OruRulesMgr::IsLocalOrFromServer(const KvGameMessage* message, const char* handler) const {
    // The cheats make soldiers immune or give endless rounds: no client may switch them for all.
    return !message->IsFromNetwork() || IsFromServer(message, handler);
}

// The table entry is emptied before the reference is dropped, so nothing that runs during the
// release can find the record there. An empty entry is left alone. The id must already be in
// range, since it is used as an index unchecked.
void OruRulesMgr::ReleasePlayerRecord(int id) {
    if (OruPlayerRecord* record = mPlayerRecords[id]) {
        mPlayerRecords[id] = nullptr;
        record->RemoveRef();
    }
}

// Runs on the server only. Parameter 0 is the machine slot and parameter 1 the player's index on
// that machine; anything after them is initial player data.
void OruRulesMgr::HandleAddPlayerRequest(KvGameMessage* message) {
    if (!IsServer() || !RulesHasParams(message, 2, "HandleAddPlayerRequest")) {
        return;
    }
    const int8_t machineSlot = RulesParam(message, 0)->GetChar();
    const uint8_t localIndex = RulesParam(message, 1)->GetUChar();
    if (!IsValidSlot(machineSlot)) {
        KvLog("OruRulesMgr::HandleAddPlayerRequest - machine slot ", static_cast<int>(machineSlot),
              " out of range, ignored");
        return;
    }
    // A machine adds players only of its own: another's would take the ids its players need.
    if (message->IsFromNetwork() && message->GetSender() != machineSlot) {
        KvLog("OruRulesMgr::HandleAddPlayerRequest - request for slot ", static_cast<int>(machineSlot),
              " from slot ", static_cast<int>(message->GetSender()), " - ignoring");
        return;
    }
    // Takes the lowest free id, so ids of removed players are used again: with 0, 1 and 3 taken,
    // the new player gets 2.
    int id = 0;
    while (id < kMaxPlayerIds && mPlayerRecords[id]) {
        ++id;
    }
    // With the table full the request is dropped and no message is sent in reply.
    if (id == kMaxPlayerIds) {
        return;
    }

    // No record is made here. The announcement carries the id, slot and local index, and
    // HandlePlayerAdded builds the record from them.
    KvGameMessage* added = KvGameMessage::Create(kMsgID_PlayerAdded);
    added->AddUShort(static_cast<uint16_t>(id));
    added->AddParam(KvChar::CreateWith(machineSlot));
    added->AddUChar(localIndex);
    PostToGroupOne(added);
    added->RemoveRef();

    // The initial data is posted after the announcement because HandlePlayerData ignores an id
    // that has no record yet. The id takes the place of the first two parameters: a request with
    // five parameters becomes a message with four, the id followed by parameters 2, 3 and 4.
    if (message->GetParamCount() > 2) {
        KvGameMessage* data = KvGameMessage::Create(kMsgID_PlayerDataRequest);
        data->AddUShort(static_cast<uint16_t>(id));
        for (int32_t i = 2; i < message->GetParamCount(); ++i) {
            data->AddParamOf(*message, i);
        }
        data->SetRecipients(GetGroupSelfMask(1));
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(1, data, 0);
        }
        data->RemoveRef();
    }
}

void OruRulesMgr::HandlePlayerAdded(KvGameMessage* message) {
    if (!RulesHasParams(message, 3, "HandlePlayerAdded") || !IsFromServer(message, "HandlePlayerAdded")) {
        return;
    }
    const uint16_t id = RulesParam(message, 0)->GetUShort();
    const int8_t machineSlot = RulesParam(message, 1)->GetChar();
    const uint8_t localIndex = RulesParam(message, 2)->GetUChar();
    // The id comes from a message and is used as an array index below, so it is checked first.
    if (id >= kMaxPlayerIds) {
        return;
    }
    if (!IsValidSlot(machineSlot)) {
        KvLog("OruRulesMgr::HandlePlayerAdded - machine slot ", static_cast<int>(machineSlot),
              " out of range, ignored");
        return;
    }
    // An id that is already in use is replaced: the old record is released first so that it does
    // not leak.
    ReleasePlayerRecord(id);
    auto* record = new OruPlayerRecord();
    record->Reset();
    record->SetSlot(id);
    record->SetMachineSlot(static_cast<uint8_t>(machineSlot));
    record->SetLocalIndex(localIndex);
    // The table owns the record from here on, and ReleasePlayerRecord gives it up.
    mPlayerRecords[id] = record;
    // Links the pair of machine slot and local index to the id, which is what GetPlayerId looks
    // up.
    mPlayerIds.Add(PlayerKey(machineSlot, localIndex), id);
}

void OruRulesMgr::HandleRemovePlayer(KvGameMessage* message) {
    if (!RulesHasParams(message, 1, "HandleRemovePlayer") || !IsFromServer(message, "HandleRemovePlayer")) {
        return;
    }
    const uint16_t id = RulesParam(message, 0)->GetUShort();
    if (id < kMaxPlayerIds) {
        // Frees the id for the next request. Removing a player twice does no harm, as an empty
        // entry is skipped.
        ReleasePlayerRecord(id);
    }
}

void OruRulesMgr::HandlePlayerDataRequest(KvGameMessage* message) {
    if (!IsServer() || !RulesHasParams(message, 1, "HandlePlayerDataRequest")) {
        return;
    }
    // The server asks itself; a client's request would let it rewrite anyone's data.
    if (!IsFromServer(message, "HandlePlayerDataRequest")) {
        return;
    }
    // Only the range is checked here. Whether a record exists is settled in HandlePlayerData.
    if (RulesParam(message, 0)->GetUShort() >= kMaxPlayerIds) {
        return;
    }
    KvGameMessage* data = KvGameMessage::Create(kMsgID_PlayerData);
    // The parameters are passed on unchanged, so the id stays parameter 0, where HandlePlayerData
    // expects it.
    data->CopyParams(*message);
    PostToGroupOne(data);
    data->RemoveRef();
}

void OruRulesMgr::HandlePlayerData(KvGameMessage* message) {
    if (!RulesHasParams(message, 1, "HandlePlayerData") || !IsFromServer(message, "HandlePlayerData")) {
        return;
    }
    const uint16_t id = RulesParam(message, 0)->GetUShort();
    OruPlayerRecord* record = GetPlayerRecord(id);
    if (!record) {
        return;
    }
    // Parameter 0 is the id, so the loop stops at 1. It runs from the last parameter to the first:
    // with four parameters the order is 3, 2, 1. If two of them set the same value, the one with
    // the lower index wins.
    for (int32_t i = message->GetParamCount() - 1; i >= 1; --i) {
        KvObject* param = message->GetParam(i);
        // The cast below is unchecked, so the class id must prove that the parameter is a message.
        // Others are logged and skipped without losing the rest.
        if (param && param->GetClassId() == kClassId_KvGameMessage) {
            record->HandleMessage(static_cast<KvGameMessage*>(param));
        } else {
            KvLog("OruRulesMgr::HandlePlayerData - parameter ", i, " is no message, skipped");
        }
    }
}

uint16_t OruRulesMgr::GetPlayerId(int8_t machineSlot, uint8_t localIndex) const {
    if (!IsValidSlot(machineSlot)) {
        KvLog("OruRulesMgr::GetPlayerId - machine slot ", static_cast<int>(machineSlot), " out of range");
        return kNoPlayerId;
    }
    return mPlayerIds.Get(PlayerKey(machineSlot, localIndex));
}

// An unknown player gives null only because GetPlayerRecord rejects ids outside the table, so
// kNoPlayerId must stay at or above kMaxPlayerIds.
OruPlayerRecord* OruRulesMgr::GetPlayerRecordFor(int8_t machineSlot, uint8_t localIndex) const {
    return GetPlayerRecord(GetPlayerId(machineSlot, localIndex));
}

OruPlayerRecord* OruRulesMgr::GetPlayerRecord(uint16_t id) const {
    return id < kMaxPlayerIds ? mPlayerRecords[id] : nullptr;
}

// Looks only at local index 0. GetLocalPlayerIds covers machines with several players.
OruPlayerRecord* OruRulesMgr::GetLocalPlayerRecord() const {
    return GetPlayerRecordFor(GetLocalPlayer(), 0);
}

// Every machine holds every player's record, so the same scan serves server and client.
void OruRulesMgr::GetLocalPlayerIds(uint16_t* ids, int32_t* count, int32_t capacity) const {
    if (!count) {
        return;
    }
    *count = 0;
    // The count is already zero here, so a caller without an array still gets a valid count.
    if (!ids) {
        return;
    }
    for (int id = 0; id < kMaxPlayerIds; ++id) {
        const OruPlayerRecord* record = mPlayerRecords[id];
        // Records store the slot as uint8_t, so the local slot is cast in the same way; otherwise
        // a negative one would not compare equal.
        if (!record || record->GetMachineSlot() != static_cast<uint8_t>(GetLocalPlayer())) {
            continue;
        }
        // Stops at the first match that does not fit. With three local players and a capacity of
        // 2, the two lowest ids are written, the count is 2 and the third is not reported.
        if (*count >= capacity) {
            return;
        }
        ids[(*count)++] = static_cast<uint16_t>(id);
    }
}

// ---- organisation ----

MPCompanyRecord* OruRulesMgr::GetCompany(int32_t company) const {
    // Companies are addressed by their position in the list. The null for a bad index lets the
    // functions below answer 0 or do nothing without a range check of their own.
    return company >= 0 && company < mCompanies.GetCount() ? mCompanies[company] : nullptr;
}

int32_t OruRulesMgr::GetPlatoonCount(int32_t company) const {
    const MPCompanyRecord* record = GetCompany(company);
    return record ? record->GetPlatoonCount() : 0;
}

uint64_t OruRulesMgr::GetCompanyMask(int32_t company, int32_t mode) const {
    const MPCompanyRecord* record = GetCompany(company);
    return record ? record->GetCombinedMask(mode) : 0;
}

uint64_t OruRulesMgr::GetPlatoonMask(int32_t company, int32_t platoon, int32_t mode) const {
    const MPCompanyRecord* record = GetCompany(company);
    return record ? record->GetPlatoonMask(platoon, mode) : 0;
}

void OruRulesMgr::AddToCompany(int32_t company, int8_t slot, int32_t mode) {
    // A change for a whole company is made in the masks of its platoons.
    if (MPCompanyRecord* record = GetCompany(company)) {
        record->AddToAllPlatoonMasks(slot, mode);
    }
}

void OruRulesMgr::AddToPlatoon(int32_t company, int32_t platoon, int8_t slot, int32_t mode) {
    if (MPCompanyRecord* record = GetCompany(company)) {
        record->AddToPlatoonMask(slot, platoon, mode);
    }
}

void OruRulesMgr::AddToAllCompanies(int8_t slot, int32_t mode) {
    for (int32_t c = 0; c < mCompanies.GetCount(); ++c) {
        AddToCompany(c, slot, mode);
    }
}

void OruRulesMgr::RemoveFromCompany(int32_t company, int8_t slot, int32_t mode) {
    if (MPCompanyRecord* record = GetCompany(company)) {
        record->RemoveFromAllPlatoonMasks(slot, mode);
    }
}

void OruRulesMgr::RemoveFromPlatoon(int32_t company, int32_t platoon, int8_t slot, int32_t mode) {
    if (MPCompanyRecord* record = GetCompany(company)) {
        record->RemoveFromPlatoonMask(slot, platoon, mode);
    }
}

void OruRulesMgr::RemoveFromAllCompanies(int8_t slot, int32_t mode) {
    for (int32_t c = 0; c < mCompanies.GetCount(); ++c) {
        RemoveFromCompany(c, slot, mode);
    }
}

// The list holds bare owning pointers, so the companies are deleted before the list is emptied.
// Pointers obtained from GetCompany are invalid afterwards.
void OruRulesMgr::ClearOrganisation() {
    for (MPCompanyRecord* company : mCompanies) {
        delete company;
    }
    mCompanies.SetSize(0);
    ClearLocalFireTeams();
}

void OruRulesMgr::HandleAddCompany(KvGameMessage* message) {
    if (!RulesHasParams(message, 3, "HandleAddCompany")) {
        return;
    }
    auto* company = new MPCompanyRecord();
    KvString name = RulesParamText(message, 0);
    // Without text in parameter 0 the company keeps the name it was constructed with.
    if (name.IsAllocated()) {
        company->mName = name;
    }
    company->mFlag = RulesParam(message, 2)->GetBool() ? 1 : 0;
    // The position the company gets here is the index later messages use for it, so companies must
    // be added in the same order on the machines that share those messages. If the list refuses
    // the record, nothing else owns it and it must be deleted.
    if (mCompanies.Add(company) < 0) {
        KvLog("OruRulesMgr::HandleAddCompany - no room for another company");
        delete company;
    }
}

void OruRulesMgr::HandleAddPlatoon(KvGameMessage* message) {
    if (!RulesHasParams(message, 3, "HandleAddPlatoon")) {
        return;
    }
    // The index arrives unsigned. A value such as 0xFFFFFFFF turns into -1 in the cast, and
    // GetCompany rejects it.
    if (MPCompanyRecord* company = GetCompany(static_cast<int32_t>(RulesParam(message, 1)->GetULong()))) {
        company->AddPlatoon(RulesParamText(message, 0));
    }
}

void OruRulesMgr::HandleAddFireTeam(KvGameMessage* message) {
    if (!RulesHasParams(message, 4, "HandleAddFireTeam")) {
        return;
    }
    MPCompanyRecord* company = GetCompany(static_cast<int32_t>(RulesParam(message, 1)->GetULong()));
    // The platoon is looked up only when the company exists, so either bad index ends in null and
    // the team is not added.
    MPPlatoonRecord* platoon =
        company ? company->GetPlatoon(static_cast<int32_t>(RulesParam(message, 2)->GetULong())) : nullptr;
    if (platoon) {
        platoon->AddTeam(RulesParamText(message, 0));
    }
}

void OruRulesMgr::HandlePlaceSoldier(KvGameMessage* message) {
    if (!RulesHasParams(message, 9, "HandlePlaceSoldier")) {
        return;
    }
    MPCompanyRecord* company = GetCompany(static_cast<int32_t>(RulesParam(message, 1)->GetULong()));
    if (!company) {
        return;
    }
    // Gathers the placement for the company to carry out. Parameter 1 has already chosen the
    // company, and parameter 5 is handed over separately as the replace flag.
    MPTeamSlotDescription d;
    d.mObjectId = static_cast<uint32_t>(RulesParam(message, 0)->GetLong());
    d.mPlatoon = RulesParam(message, 2)->GetULong();
    d.mFireTeam = RulesParam(message, 3)->GetULong();
    d.mSlot = RulesParam(message, 4)->GetULong();
    const bool replace = RulesParam(message, 5)->GetBool();
    // The slot is sent as a signed char and kept unsigned, so -1 is stored as 255.
    d.mPlayerSlot = static_cast<uint8_t>(RulesParam(message, 6)->GetChar());
    d.mAddToMasks = RulesParam(message, 7)->GetBool() ? 1 : 0;
    d.mSetLeader = RulesParam(message, 8)->GetBool() ? 1 : 0;
    company->SetTeamSlot(d, replace);
}

void OruRulesMgr::HandleAddCompanyEntry(KvGameMessage* message) {
    if (!RulesHasParams(message, 2, "HandleAddCompanyEntry")) {
        return;
    }
    if (MPCompanyRecord* company = GetCompany(static_cast<int32_t>(RulesParam(message, 1)->GetULong()))) {
        company->AddEntry(static_cast<uint32_t>(RulesParam(message, 0)->GetLong()));
        // One running total for all companies. Entries for an unknown company are not counted.
        ++mEntryCount;
    }
}

void OruRulesMgr::HandleOrganisationValues(KvGameMessage* message) {
    if (!RulesHasParams(message, 4, "HandleOrganisationValues") ||
        !IsFromServer(message, "HandleOrganisationValues")) {
        return;
    }
    MPCompanyRecord* company = GetCompany(static_cast<int32_t>(RulesParam(message, 0)->GetULong()));
    MPPlatoonRecord* platoon =
        company ? company->GetPlatoon(static_cast<int32_t>(RulesParam(message, 1)->GetULong())) : nullptr;
    // The two values belong to different records, one to the company and one to the platoon. They
    // are written only if both exist, so a bad platoon index leaves the company unchanged too.
    if (platoon) {
        company->mValueC = static_cast<uint32_t>(RulesParam(message, 2)->GetInt());
        platoon->mValueB = RulesParam(message, 3)->GetInt();
    }
}

// ---- mission ----

void OruRulesMgr::ResetForMission() {
    // The last result must be copied before the fields below are reset. A result with code 3 and
    // value 40 ends up in mPreviousMissionResult, while the current one goes back to code 0 and
    // value -1.
    mPreviousMissionResult.mCode = mMissionResult.mCode;
    mPreviousMissionResult.mValue = mMissionResult.mValue;
    mPreviousMissionResult.mText = mMissionResult.mText;
    ClearOrganisation();
    mMissionResult.mCode = 0;
    mMissionResult.mValue = -1;
    // Lets the next full mission result set the code again.
    mMissionResultSet = 0;
    // Rearms the time limit check in Update.
    mTimeLimitExpired = 0;
    // Cheats do not carry over into the next mission.
    mShadow = mTeamShadow = mSuperman = mTeamSuperman = mInvulnerable = mUnlimitedAmmo = 0;
    mSavedValueA = 0;
    mSavedValueB = 0;
    mTimeLimitOffset = 0.0f;
    mWorkingTriples.SetSize(0);
    mScriptFileName.Clear();
    mFallenPlayers = 0;
    mObserverPlayers = 0;
}

void OruRulesMgr::HandleReset(KvGameMessage* message) {
    (void)message;
    ResetForMission();
}

void OruRulesMgr::HandleMissionResult(KvGameMessage* message) {
    if (!message) {
        return;
    }
    // A message with only a code fixes the code for the rest of the mission. Another one of the
    // same kind can still replace it.
    if (message->GetId() == kMsgID_MissionResultCode) {
        if (!RulesHasParams(message, 1, "HandleMissionResult")) {
            return;
        }
        mMissionResult.mCode = RulesParam(message, 0)->GetInt();
        mMissionResultSet = 1;
        mMissionResultChanged = 1;
    } else if (message->GetId() == kMsgID_MissionResult) {
        if (!RulesHasParams(message, 3, "HandleMissionResult")) {
            return;
        }
        // A code that was set on its own outranks the one in the full result. After a lone code 2,
        // a full result with code 5 and value 10 leaves code 2 and value 10; without the lone code
        // it would be 5 and 10.
        if (!mMissionResultSet) {
            mMissionResult.mCode = RulesParam(message, 0)->GetInt();
        }
        mMissionResult.mValue = RulesParam(message, 1)->GetInt();
        mMissionResult.mText = RulesParamText(message, 2);
        mMissionResultChanged = 1;
    }
}

// An index out of range also gives 0, so callers cannot tell it from an objective whose state is
// 0.
int32_t OruRulesMgr::GetObjectiveStateAt(int32_t index) const {
    return index >= 0 && index < mObjectives.GetCount() ? mObjectives[index].mState : 0;
}

void OruRulesMgr::GetTriple(int32_t index, int32_t* a, int32_t* b, int32_t* c) const {
    // Works on a copy, with a default triple standing in for a bad index. Each output pointer may
    // be null if the caller does not need that value.
    const OruTriple triple =
        index >= 0 && index < mWorkingTriples.GetCount() ? mWorkingTriples[index] : OruTriple{};
    if (a) {
        *a = triple.mA;
    }
    if (b) {
        *b = triple.mB;
    }
    if (c) {
        *c = triple.mC;
    }
}

// ---- local flags and the password query ----

void OruRulesMgr::HandleToggleShadow(KvGameMessage* message) {
    (void)message;
    // Flips the flag, so a message handled twice restores the old state.
    mShadow = mShadow ? 0 : 1;
}

void OruRulesMgr::HandleToggleTeamShadow(KvGameMessage* message) {
    (void)message;
    mTeamShadow = mTeamShadow ? 0 : 1;
}

void OruRulesMgr::HandleToggleSuperman(KvGameMessage* message) {
    if (!IsLocalOrFromServer(message, "HandleToggleSuperman")) {
        return;
    }
    mSuperman = mSuperman ? 0 : 1;
}

void OruRulesMgr::HandleToggleTeamSuperman(KvGameMessage* message) {
    if (!IsLocalOrFromServer(message, "HandleToggleTeamSuperman")) {
        return;
    }
    mTeamSuperman = mTeamSuperman ? 0 : 1;
}

void OruRulesMgr::HandleSetInvulnerable(KvGameMessage* message) {
    // The parameter check comes first because it also turns away a null message, which the sender
    // check would dereference. The flag is set rather than flipped, so a repeated message changes
    // nothing.
    if (RulesHasParams(message, 1, "HandleSetInvulnerable") &&
        IsLocalOrFromServer(message, "HandleSetInvulnerable")) {
        mInvulnerable = RulesParam(message, 0)->GetBool() ? 1 : 0;
    }
}

void OruRulesMgr::HandleSetUnlimitedAmmo(KvGameMessage* message) {
    if (RulesHasParams(message, 1, "HandleSetUnlimitedAmmo") &&
        IsLocalOrFromServer(message, "HandleSetUnlimitedAmmo")) {
        mUnlimitedAmmo = RulesParam(message, 0)->GetBool() ? 1 : 0;
    }
}

void OruRulesMgr::HandlePasswordQuery(KvGameMessage* message) {
    if (!RulesHasParams(message, 1, "HandlePasswordQuery")) {
        return;
    }
    const int8_t entry = RulesParam(message, 0)->GetChar();
    // Only these two entries have an answer here. Any other value is dropped before it can reach
    // GetPassword, whose result is dereferenced below.
    if (entry != kPasswordEntry_Join && entry != kPasswordEntry_ServerAccess) {
        return;
    }
    KvGameMessage* answer = KvGameMessage::Create(kMsgID_PasswordAnswer);
    // The entry goes back with the text, so the receiver can tell which password it was given.
    answer->AddParam(KvChar::CreateWith(entry));
    KvStr* text = KvStr::Create();
    text->mValue = *GetPassword(entry);
    answer->AddParam(text);
    // The answer goes to the local slot whoever sent the query, so the password is not addressed
    // to another machine.
    answer->SetRecipient(GetLocalPlayer());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(answer, 0);
    }
    answer->RemoveRef();
}

// Gives two ids in the table a handler that deliberately does nothing.
void OruRulesMgr::HandleIgnored(KvGameMessage* message) {
    (void)message;
}
