/*
 * Registers the lobby's message handlers and applies what they receive to two kinds of state: the
 * shared game record and the players' records. Handlers first test the sender against the owner of
 * group 1, then fetch parameters through a bounds-checked helper, then store. Changes to the
 * game's settings raise mGameInfoChanged, while changes to a player's record are mostly announced
 * by a message posted to the local player. A player may have two records here, one held by the
 * network manager and one of this machine's own, and the player handlers keep both in step.
 * RegisterHandlers has to run before any of this is reached through the messages it lists.
 */
#include <cstring>
#include <initializer_list>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "framework/options/options.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"

// The assignments every machine takes from the server's rules manager. Values are stored as
// sent, but nothing from the network indexes a table or follows a record unchecked: a
// client's data tables may not yet match the server's.

namespace {

// Shown for the game type id 0xFFFF, which HandleGameTypeAssign treats as the mission type without
// asking the data tables. Text and string id are stored together, so change them as a pair.
constexpr uint32_t kMissionGameTypeNameId = 0x26001A7;
constexpr const char* kMissionGameTypeName = "Mission";

// Shared by IsFromLobbyServer and by HandleLocalGameInfo, which runs its own sender test because
// it accepts a second sender.
void LogOnlyServer(const char* handler) {
    KvLog("OruStateMgr::", handler, " - Only server should send this");
}

// The owner of group 1 counts as the server. Without a rules manager the owner is asked for
// directly, so the sender test still works then.
int8_t LobbyServerSlot() {
    return gKvGameRulesMgr ? gKvGameRulesMgr->GetGroupOwner(1) : KvGroupOwner(1);
}

int8_t LobbyLocalSlot() {
    return gKvGameRulesMgr ? gKvGameRulesMgr->GetLocalPlayer() : KvLocalPlayerSlot();
}

// Without a rules manager, a machine counts as a client exactly when it does not own group 1, the
// same group that LobbyServerSlot uses to find the server.
bool LobbyIsClient() {
    return gKvGameRulesMgr ? gKvGameRulesMgr->IsClient() : !KvOwnsGroup(1);
}

// The i-th parameter, or null (logged) when the message is short.
const KvObject* LobbyParam(const KvGameMessage* message, int32_t i, const char* handler) {
    // The count is tested before GetParam is called, so a short message never reads past its end.
    // Only the upper bound is tested: callers must pass an index of 0 or more. A parameter that is
    // present but null is reported the same way as a missing one.
    const KvObject* param = i < message->GetParamCount() ? message->GetParam(i) : nullptr;
    if (!param) {
        KvLog("OruStateMgr::", handler, " - message ", message->GetId(), " lacks parameter ", i, ", ignored");
    }
    return param;
}

// A parameter without characters gives an empty string, so callers never build a KvString from
// null. The parameter itself must not be null, so fetch it through LobbyParam first.
KvString LobbyText(const KvObject* param) {
    const char* chars = param->GetStr();
    return KvString(chars ? chars : "");
}

// The message carries only its id, so the receiver has to look up what changed in the record.
// RemoveRef gives up this function's own reference whether or not the message was posted; without
// a message manager the notice is simply dropped.
void LobbyPostToLocalPlayer(uint16_t id) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

} // namespace

// Handlers must call this before storing anything, since it is what keeps one client from changing
// another's settings. The handler name only serves the log line.
bool OruStateMgr::IsFromLobbyServer(const KvGameMessage* message, const char* handler) const {
    if (message->GetSender() == LobbyServerSlot()) {
        return true;
    }
    LogOnlyServer(handler);
    return false;
}

// Stops at the first nonzero code and returns it. Entries registered before that stay registered,
// and the lobby flow handlers are added only once the whole table has succeeded.
int32_t OruStateMgr::RegisterHandlers() {
    using Handler = void (OruStateMgr::*)(KvGameMessage*);
    // Each row ties a message id to a member function taking the message. A handler added to the
    // class receives nothing until it has a row here or is registered elsewhere.
    const struct {
        uint16_t id;
        Handler handler;
    } handlers[] = {
        {231, &OruStateMgr::HandleLocalGameInfo},
        {234, &OruStateMgr::HandleMaxPlayersAssign},
        {236, &OruStateMgr::HandlePasswdReqdAssign},
        {238, &OruStateMgr::HandleThreatIndicatorAssign},
        {239, &OruStateMgr::HandleSetupTimeRemainingAssign},
        {240, &OruStateMgr::HandleGameTypeAssign},
        {242, &OruStateMgr::HandleMissionNameAssign},
        {244, &OruStateMgr::HandleLobbyConfigAssign},
        {246, &OruStateMgr::HandleActiveModAssign},
        {248, &OruStateMgr::HandleGameTimeLimitAssign},
        {250, &OruStateMgr::HandleRespawnTypeAssign},
        {252, &OruStateMgr::HandlePlatoonCompanyAssign},
        {254, &OruStateMgr::HandleMPTeamAssignment},
        {256, &OruStateMgr::HandleKitAssignment},
        {258, &OruStateMgr::HandleActorAssignment},
        {259, &OruStateMgr::HandleHostGameInfo},
        {261, &OruStateMgr::HandleAutoStartAssign},
        {263, &OruStateMgr::HandleSetupTimeAssign},
        {265, &OruStateMgr::HandleDifficultyAssign},
        {267, &OruStateMgr::HandleRespawnCountAssign},
        {269, &OruStateMgr::HandleRandomZonesAssign},
        {271, &OruStateMgr::HandleAllowObserversAssign},
        {273, &OruStateMgr::HandleArcadeModeAssign},
        {275, &OruStateMgr::HandleAIBackupAssign},
        {277, &OruStateMgr::HandleRandomTeamsAssign},
        {279, &OruStateMgr::HandlePlayerVotingAssign},
        {280, &OruStateMgr::HandleGameInfoChanged},
        {283, &OruStateMgr::HandlePlatoonLeaderVoteAssignment},
        {285, &OruStateMgr::HandleObserverModeAssignment},
        {289, &OruStateMgr::HandleKitRestrictAssign},
        {291, &OruStateMgr::HandleIFFAssign},
        {293, &OruStateMgr::HandlePlayerReadyAssign},
        {304, &OruStateMgr::HandleReleaseServerSemaphore},
        {305, &OruStateMgr::HandleTakeServerSemaphore},
        {309, &OruStateMgr::HandleMapScriptModsAssign},
        {309, &OruStateMgr::HandleMapScriptModsAssign},
        {310, &OruStateMgr::HandleActivateVoteToKickPlayer},
        {311, &OruStateMgr::HandleDeactivateVoteToKickPlayer},
        {312, &OruStateMgr::HandlePlayerIsEligible},
        {314, &OruStateMgr::HandleRegisterVote},
        {316, &OruStateMgr::HandlePlayerNameUpdate},
        {321, &OruStateMgr::HandleAllowAutoTargetAssign},
        {323, &OruStateMgr::HandleHeartbeatOnAssign},
        {325, &OruStateMgr::HandleAfterActionTimeAssign},
    };
    for (const auto& entry : handlers) {
        // Zero means success, so the condition is true only for a failure and the code declared in
        // it is passed straight to the caller.
        if (const int32_t code = RegisterHandler(entry.id, this, entry.handler, 0)) {
            return code;
        }
    }
    return RegisterLobbyFlowHandlers();
}

// ---- settings with one field ----

#define ORU_LOBBY_SETTING(NAME, FIELD, GETTER)                                                               \
    void OruStateMgr::NAME(KvGameMessage* message) {                                                         \
        OruGameInfo* info = GetOruGameInfo();                                                                \
        if (!info || !IsFromLobbyServer(message, #NAME)) {                                                   \
            return;                                                                                          \
        }                                                                                                    \
        if (const KvObject* value = LobbyParam(message, 0, #NAME)) {                                         \
            info->FIELD = value->GETTER();                                                                   \
            mGameInfoChanged = 1;                                                                            \
        }                                                                                                    \
    }

// Each line expands to a complete handler: it needs a game record, the server as sender and
// parameter 0, and then stores the value through the named getter. For example, the first line
// reads parameter 0 with GetUShort into mMaxPlayers. The old value is not compared, so sending the
// same value again also raises mGameInfoChanged. The getter has to suit the type the sender put in
// the message.
ORU_LOBBY_SETTING(HandleMaxPlayersAssign, mMaxPlayers, GetUShort)
ORU_LOBBY_SETTING(HandlePasswdReqdAssign, mPlayerPasswordRequired, GetBool)
ORU_LOBBY_SETTING(HandleThreatIndicatorAssign, mThreatIndicator, GetBool)
ORU_LOBBY_SETTING(HandleSetupTimeRemainingAssign, mSetupTimeRemaining, GetFloat)
ORU_LOBBY_SETTING(HandleLobbyConfigAssign, mLobbyConfig, GetInt)
ORU_LOBBY_SETTING(HandleRespawnTypeAssign, mRespawnType, GetInt)
ORU_LOBBY_SETTING(HandleRespawnCountAssign, mRespawnCount, GetInt)
ORU_LOBBY_SETTING(HandleRandomZonesAssign, mRandomZones, GetBool)
ORU_LOBBY_SETTING(HandleAllowObserversAssign, mAllowObservers, GetBool)
ORU_LOBBY_SETTING(HandleArcadeModeAssign, mArcadeMode, GetBool)
ORU_LOBBY_SETTING(HandleAIBackupAssign, mAIBackup, GetBool)
ORU_LOBBY_SETTING(HandleRandomTeamsAssign, mRandomTeams, GetBool)
ORU_LOBBY_SETTING(HandlePlayerVotingAssign, mPlayerVoting, GetBool)
ORU_LOBBY_SETTING(HandleIFFAssign, mIFF, GetInt)
ORU_LOBBY_SETTING(HandleAllowAutoTargetAssign, mAllowAutoTarget, GetBool)
ORU_LOBBY_SETTING(HandleHeartbeatOnAssign, mHeartbeatOn, GetBool)
ORU_LOBBY_SETTING(HandleAfterActionTimeAssign, mAfterActionTime, GetFloat)

#undef ORU_LOBBY_SETTING

void OruStateMgr::HandleActiveModAssign(KvGameMessage* message) {
    OruGameInfo* info = GetOruGameInfo();
    // The record is tested first, so a machine without one returns quietly and logs no complaint
    // about the sender.
    if (!info || !IsFromLobbyServer(message, "HandleActiveModAssign")) {
        return;
    }
    if (const KvObject* value = LobbyParam(message, 0, "HandleActiveModAssign")) {
        // Text goes through LobbyText, which is why this setting is not made by the macro: a null
        // string is stored as empty text.
        info->mActiveMod = LobbyText(value);
        mGameInfoChanged = 1;
    }
}

void OruStateMgr::HandleKitRestrictAssign(KvGameMessage* message) {
    OruGameInfo* info = GetOruGameInfo();
    if (!info || !IsFromLobbyServer(message, "HandleKitRestrictAssign")) {
        return;
    }
    if (const KvObject* value = LobbyParam(message, 0, "HandleKitRestrictAssign")) {
        // The restriction is kept as plain text, and an empty string is stored like any other
        // value, replacing the previous restriction.
        info->mKitRestriction = LobbyText(value);
        mGameInfoChanged = 1;
    }
}

void OruStateMgr::HandleGameTimeLimitAssign(KvGameMessage* message) {
    OruGameInfo* info = GetOruGameInfo();
    if (!info || !IsFromLobbyServer(message, "HandleGameTimeLimitAssign")) {
        return;
    }
    if (const KvObject* value = LobbyParam(message, 0, "HandleGameTimeLimitAssign")) {
        // The limit travels as an integer but is kept as a float, so a sent 30 is stored as 30.0.
        // Reading it with GetFloat, as the other time settings do, would not match the way it is
        // read here.
        info->mGameTimeLimit = static_cast<float>(value->GetInt());
        mGameInfoChanged = 1;
    }
}

void OruStateMgr::HandleDifficultyAssign(KvGameMessage* message) {
    OruGameInfo* info = GetOruGameInfo();
    if (!info || !IsFromLobbyServer(message, "HandleDifficultyAssign")) {
        return;
    }
    if (const KvObject* value = LobbyParam(message, 0, "HandleDifficultyAssign")) {
        info->mDifficulty = value->GetInt();
        // The rules manager holds the difficulty as well and must be told at once. If it does not
        // exist yet, the value remains in the record only. HandleHostGameInfo makes the same call
        // when the whole record is replaced.
        if (gOruRulesMgr) {
            gOruRulesMgr->SetDifficultyLevel(info->mDifficulty);
        }
        mGameInfoChanged = 1;
    }
}

// A platoon outside the five entries is refused: the value would land beside the table.
void OruStateMgr::HandlePlatoonCompanyAssign(KvGameMessage* message) {
    const char* name = "HandlePlatoonCompanyAssign";
    OruGameInfo* info = GetOruGameInfo();
    if (!info || !IsFromLobbyServer(message, name)) {
        return;
    }
    const KvObject* company = LobbyParam(message, 0, name);
    // The platoon is looked up only when the company was found, so a message with no parameters
    // logs one line rather than two. The company comes first in the message although the platoon
    // is the index.
    const KvObject* platoon = company ? LobbyParam(message, 1, name) : nullptr;
    if (!platoon) {
        return;
    }
    const int32_t index = platoon->GetInt();
    // Platoons 0 to 4 are accepted. An index of 5 or -1 is logged and leaves both the table and
    // mGameInfoChanged untouched.
    if (index < 0 || index >= 5) {
        KvLog("OruStateMgr::HandlePlatoonCompanyAssign - platoon ", index, " out of range, ignored");
        return;
    }
    info->mPlatoonCompany[index] = company->GetInt();
    mGameInfoChanged = 1;
}

void OruStateMgr::HandleMapScriptModsAssign(KvGameMessage* message) {
    const char* name = "HandleMapScriptModsAssign";
    OruGameInfo* info = GetOruGameInfo();
    if (!info || !IsFromLobbyServer(message, name)) {
        return;
    }
    const KvObject* first = LobbyParam(message, 0, name);
    const KvObject* second = first ? LobbyParam(message, 1, name) : nullptr;
    // Both values must be present before either is stored, so a message with one parameter cannot
    // leave a new first value beside an old second one.
    if (second) {
        info->mMapScriptMods[0] = first->GetInt();
        info->mMapScriptMods[1] = second->GetInt();
        mGameInfoChanged = 1;
    }
}

void OruStateMgr::HandleAutoStartAssign(KvGameMessage* message) {
    OruGameInfo* info = GetOruGameInfo();
    if (!info || !IsFromLobbyServer(message, "HandleAutoStartAssign")) {
        return;
    }
    const KvObject* value = LobbyParam(message, 0, "HandleAutoStartAssign");
    if (!value) {
        return;
    }
    const bool on = value->GetBool();
    // Only a change from on to off stops a running countdown, so the old mAutoStart has to be read
    // before it is overwritten below. A repeated off leaves a countdown alone, and switching on
    // does not start one here.
    if (!on && info->mAutoStart && IsStartCountdownActive()) {
        SetStartCountdown(false);
    }
    info->mAutoStart = on;
    mGameInfoChanged = 1;
}

void OruStateMgr::HandleSetupTimeAssign(KvGameMessage* message) {
    OruGameInfo* info = GetOruGameInfo();
    if (!info || !IsFromLobbyServer(message, "HandleSetupTimeAssign")) {
        return;
    }
    const KvObject* value = LobbyParam(message, 0, "HandleSetupTimeAssign");
    if (!value) {
        return;
    }
    info->mSetupTime = value->GetFloat();
    // A new setup time restarts the period from now. A sent 90 sets both the full and the
    // remaining time to 90, whatever had already elapsed, and any countdown started under the old
    // time is stopped. Without a clock the start time is 0.
    mSetupStartTime = gKvClock ? gKvClock->GetNow() : 0;
    info->mSetupTimeRemaining = info->mSetupTime;
    if (IsStartCountdownActive()) {
        SetStartCountdown(false);
    }
    mGameInfoChanged = 1;
}

// Neither names a record this machine must have: until the tables are synchronised the id is
// kept and the names stay as they were.
void OruStateMgr::HandleGameTypeAssign(KvGameMessage* message) {
    OruGameInfo* info = GetOruGameInfo();
    if (!info || !IsFromLobbyServer(message, "HandleGameTypeAssign")) {
        return;
    }
    const KvObject* value = LobbyParam(message, 0, "HandleGameTypeAssign");
    if (!value) {
        return;
    }
    const uint16_t id = value->GetUShort();
    // This test has to come before the table lookup: cast to int16_t, 0xFFFF would become -1 and
    // be passed on as an index.
    if (id == 0xFFFF) {
        info->mMultiplayerGameType = kMissionGameTypeName;
        info->mGameTypeNameId = static_cast<int32_t>(kMissionGameTypeNameId);
    } else {
        OruRulesShownName name;
        // The names are copied only when the lookup succeeds, so a failed one cannot put an
        // unfilled name into the record.
        if (gIOruDataMgr->GetGameTypeName(static_cast<int16_t>(id), &name)) {
            info->mMultiplayerGameType = name.mText;
            info->mGameTypeNameId = name.mStringId;
        } else {
            KvLog("OruStateMgr::HandleGameTypeAssign - no game type ", id, " here yet, names kept");
        }
    }
    // Stored on every path, including a failed lookup. The id can therefore be newer than the
    // names beside it, and code that needs the current type should go by the id.
    info->mGameTypeId = id;
    mGameInfoChanged = 1;
}

void OruStateMgr::HandleMissionNameAssign(KvGameMessage* message) {
    OruGameInfo* info = GetOruGameInfo();
    if (!info || !IsFromLobbyServer(message, "HandleMissionNameAssign")) {
        return;
    }
    const KvObject* value = LobbyParam(message, 0, "HandleMissionNameAssign");
    if (!value) {
        return;
    }
    const uint16_t id = value->GetUShort();
    OruRulesShownName mission;
    OruRulesShownName map;
    // One call fetches both names, so mission and map change together or not at all. An id of
    // 0xFFFF skips the lookup through the short circuit and takes the branch that keeps the old
    // names.
    if (id != 0xFFFF && gIOruDataMgr->GetMissionNames(static_cast<int16_t>(id), &mission, &map)) {
        info->mMapName = map.mText;
        info->mMapNameId = map.mStringId;
        info->mMissionName = mission.mText;
        info->mMissionNameId = mission.mStringId;
    } else {
        KvLog("OruStateMgr::HandleMissionNameAssign - no mission ", id, " here yet, names kept");
    }
    // As with the game type, the id is taken even when the names could not be found.
    info->mMissionId = id;
    mGameInfoChanged = 1;
}

// Message 280 is registered but changes nothing here. In particular it does not raise
// mGameInfoChanged; the handlers that store a setting do that themselves.
void OruStateMgr::HandleGameInfoChanged(KvGameMessage* message) {
    (void)message;
}

// ---- 231: the mask picks which values follow ----

void OruStateMgr::HandleLocalGameInfo(KvGameMessage* message) {
    const char* name = "HandleLocalGameInfo";
    OruGameInfo* info = GetOruGameInfo();
    if (!info) {
        return;
    }
    const int8_t sender = message->GetSender();
    // Besides the server, the player who holds server access may send this. The holder is -1 when
    // nobody has access, and the test for 0 or more keeps a sender of -1 from matching that.
    if (sender != LobbyServerSlot() &&
        !(info->mServerAccessHolder >= 0 && sender == info->mServerAccessHolder)) {
        LogOnlyServer(name);
        return;
    }
    const KvObject* maskParam = LobbyParam(message, 0, name);
    if (!maskParam) {
        return;
    }
    const uint32_t mask = maskParam->GetUInt();
    // Parameter 0 is the mask, and the values follow without gaps, one for each set bit from the
    // lowest up. With mask 0x12, parameter 1 is the host message and parameter 2 the server
    // status. Since take() moves on at each call, the blocks below must stay in bit order and call
    // it exactly once each.
    int32_t next = 1;
    auto take = [&]() { return LobbyParam(message, next++, name); };
    if (mask & 0x01) {
        const KvObject* value = take();
        // A missing value ends the handler, because later values could no longer be matched to
        // their bits. Fields already stored from lower bits stay as set.
        if (!value) {
            return;
        }
        const KvString text = LobbyText(value);
        // Unlike the handlers for one field, this one raises mGameInfoChanged only when the value
        // really differs, so a resent record causes no needless update.
        if (!(text == info->mGameName)) {
            info->mGameName = text;
            mGameInfoChanged = 1;
        }
    }
    if (mask & 0x02) {
        const KvObject* value = take();
        if (!value) {
            return;
        }
        const KvString text = LobbyText(value);
        if (!(text == info->mHostMessage)) {
            info->mHostMessage = text;
            mGameInfoChanged = 1;
        }
    }
    if (mask & 0x04) {
        const KvObject* value = take();
        if (!value) {
            return;
        }
        if (value->GetBool() != info->mDedicatedServer) {
            info->mDedicatedServer = value->GetBool();
            mGameInfoChanged = 1;
        }
    }
    if (mask & 0x08) {
        const KvObject* value = take();
        if (!value) {
            return;
        }
        const bool required = value->GetBool();
        if (required != info->mServerAccessPasswordRequired) {
            info->mServerAccessPasswordRequired = required;
            mGameInfoChanged = 1;
        }
        // This stands outside the comparison on purpose of order: the rules manager is told each
        // time the bit is set, even if the record already held the value, so the two cannot drift
        // apart.
        if (gKvGameRulesMgr) {
            gKvGameRulesMgr->SetPasswordRequired(kPasswordEntry_ServerAccess, required ? 1 : 0);
            const OruOptions* options = GetOruOptions();
            // Only the server fills in the password, and it takes it from its own options. The
            // message carries just the yes or no, so clients learn that a password is needed but
            // not what it is.
            if (required && gKvGameRulesMgr->IsServer() && options) {
                gKvGameRulesMgr->SetPassword(kPasswordEntry_ServerAccess, options->mRemoteServerPasswd);
            }
        }
    }
    if (mask & 0x10) {
        const KvObject* value = take();
        if (!value) {
            return;
        }
        if (value->GetInt() != info->mServerStatus) {
            mGameInfoChanged = 1;
        }
        info->mServerStatus = value->GetInt();
    }
}

// ---- the players' records ----

// The assignments apply to the player's record in the network slots on every machine, and to
// the local player's own record when the slot is this machine's.

namespace {

// The record the network manager holds for the slot, unless it is the local player's own, which
// the handlers set on their own.
OruPlayerInfo* LobbySlotRecord(int8_t slot, const OruPlayerInfo* local) {
    // Both lookups can lead to the same object. Returning null in that case keeps the handlers
    // from applying one assignment twice to it; null also stands for a slot without a record.
    OruPlayerInfo* record = gIOruNetworkMgr->GetPlayerBySlot(slot);
    return record == local ? nullptr : record;
}

} // namespace

// The slot of an assignment from the server with all its parameters, or -1 (logged).
int8_t OruStateMgr::LocalAssignmentSlot(const KvGameMessage* message, int32_t params, const char* handler) {
    if (!IsFromLobbyServer(message, handler)) {
        return -1;
    }
    // Stops at the first missing parameter. Once a slot is returned, callers may use GetParam for
    // every index below params without testing for null, so params must cover each index they
    // read.
    for (int32_t i = 0; i < params; ++i) {
        if (!LobbyParam(message, i, handler)) {
            return -1;
        }
    }
    const int8_t slot = message->GetParam(0)->GetChar();
    // All negative slots become -1, and callers give up on any value below 0. This case is not
    // logged, unlike a wrong sender or a missing parameter.
    return slot < 0 ? -1 : slot;
}

// Null means that the slot belongs to another player, or that this machine has no player record
// yet. Callers need to test for it in both cases.
OruPlayerInfo* OruStateMgr::LocalRecordFor(int8_t slot) const {
    return slot == LobbyLocalSlot() ? GetOruPlayerInfo() : nullptr;
}

void OruStateMgr::HandleMPTeamAssignment(KvGameMessage* message) {
    const int8_t slot = LocalAssignmentSlot(message, 4, "HandleMPTeamAssignment");
    if (slot < 0) {
        return;
    }
    const int32_t platoon = message->GetParam(1)->GetInt();
    const int32_t fireTeam = message->GetParam(2)->GetInt();
    const int32_t position = message->GetParam(3)->GetInt();
    OruPlayerInfo* local = LocalRecordFor(slot);
    // The network record is handled first and the local one second; either may be null. They are
    // separate objects at this point, so each compares against its own old platoon.
    for (OruPlayerInfo* record : {LobbySlotRecord(slot, local), local}) {
        if (!record) {
            continue;
        }
        // Read before the new platoon is stored, since the change of sides is found by comparing
        // the two.
        const int32_t oldPlatoon = record->mPlatoon;
        record->mPlatoon = platoon;
        record->mFireTeam = fireTeam;
        record->mPosition = position;
        // A player who changes sides loses the platoon-leader votes cast by and for them.
        if (oldPlatoon != 0 && oldPlatoon != platoon) {
            // A move from platoon 1 to 2, or from 1 to 0, clears the votes. A first assignment
            // from 0 to 1 does not, because the player had no side to leave.
            record->mPlatoonLeaderVote = -1;
            // The highest occupied slot is itself included, hence the <=. Slots below it can be
            // empty, so each entry is tested for null.
            for (int32_t other = 0; other <= gIOruNetworkMgr->GetHighestOccupiedSlot(); ++other) {
                OruPlayerInfo* voter = gIOruNetworkMgr->GetPlayerAt(other);
                if (voter && voter->mPlatoonLeaderVote == slot) {
                    voter->mPlatoonLeaderVote = -1;
                }
            }
            // This machine's own record may be a copy apart from its slot's.
            if (OruPlayerInfo* own = GetOruPlayerInfo(); own && own->mPlatoonLeaderVote == slot) {
                own->mPlatoonLeaderVote = -1;
            }
        }
        if (record == local) {
            LobbyPostToLocalPlayer(kMsgID_PlayerRecordChanged);
        }
        // Worked out after the three values are stored, because the rules manager judges the
        // record itself. Without a rules manager all three must be nonzero: platoon 1, fire team 2
        // and position 0 is not yet an assignment.
        record->mAssigned = gOruRulesMgr ? gOruRulesMgr->HasTeamAssignment(record)
                                         : platoon != 0 && fireTeam != 0 && position != 0;
    }
}

void OruStateMgr::HandleKitAssignment(KvGameMessage* message) {
    const int8_t slot = LocalAssignmentSlot(message, 2, "HandleKitAssignment");
    if (slot < 0) {
        return;
    }
    // Built once, so the network record and the local one are given the same file name. A null
    // string becomes an empty name through LobbyText.
    const KvFileName kit(LobbyText(message->GetParam(1)));
    OruPlayerInfo* local = LocalRecordFor(slot);
    if (OruPlayerInfo* record = LobbySlotRecord(slot, local)) {
        record->mKitFile = kit;
    }
    // The notice is posted only for this machine's own player. A kit change for anyone else
    // updates the network record silently.
    if (local) {
        local->mKitFile = kit;
        LobbyPostToLocalPlayer(kMsgID_PlayerRecordChanged);
    }
}

void OruStateMgr::HandleActorAssignment(KvGameMessage* message) {
    const int8_t slot = LocalAssignmentSlot(message, 2, "HandleActorAssignment");
    if (slot < 0) {
        return;
    }
    const KvFileName actor(LobbyText(message->GetParam(1)));
    OruPlayerInfo* local = LocalRecordFor(slot);
    // Works as HandleKitAssignment does: the slot's record if it is a separate object, then the
    // local one together with its notice.
    if (OruPlayerInfo* record = LobbySlotRecord(slot, local)) {
        record->mActorFile = actor;
    }
    if (local) {
        local->mActorFile = actor;
        LobbyPostToLocalPlayer(kMsgID_PlayerRecordChanged);
    }
}

void OruStateMgr::HandlePlatoonLeaderVoteAssignment(KvGameMessage* message) {
    const int8_t slot = LocalAssignmentSlot(message, 2, "HandlePlatoonLeaderVoteAssignment");
    if (slot < 0) {
        return;
    }
    const int8_t voted = message->GetParam(1)->GetChar();
    // A vote for a slot nobody holds is no vote.
    if (!gIOruNetworkMgr->GetPlayerBySlot(voted) && voted != LobbyLocalSlot()) {
        KvLog("OruStateMgr::HandlePlatoonLeaderVoteAssignment - no player in slot ",
              static_cast<int32_t>(voted), ", ignored");
        return;
    }
    OruPlayerInfo* local = LocalRecordFor(slot);
    if (OruPlayerInfo* record = LobbySlotRecord(slot, local)) {
        record->mPlatoonLeaderVote = voted;
    }
    // Only the voter's records are changed. The player voted for stores nothing, which is why
    // HandleMPTeamAssignment has to search all records to withdraw votes.
    if (local) {
        local->mPlatoonLeaderVote = voted;
        LobbyPostToLocalPlayer(kMsgID_PlayerRecordChanged);
    }
}

void OruStateMgr::HandleObserverModeAssignment(KvGameMessage* message) {
    const int8_t slot = LocalAssignmentSlot(message, 2, "HandleObserverModeAssignment");
    if (slot < 0) {
        return;
    }
    const bool observer = message->GetParam(1)->GetBool();
    OruPlayerInfo* local = LocalRecordFor(slot);
    if (OruPlayerInfo* record = LobbySlotRecord(slot, local)) {
        record->mObserver = observer;
    }
    // Local and network records get the same flag, and the local player is told only when the flag
    // is his own.
    if (local) {
        local->mObserver = observer;
        LobbyPostToLocalPlayer(kMsgID_PlayerRecordChanged);
    }
}

void OruStateMgr::HandlePlayerReadyAssign(KvGameMessage* message) {
    const char* name = "HandlePlayerReadyAssign";
    if (!IsFromLobbyServer(message, name) || !LobbyParam(message, 0, name) || !LobbyParam(message, 1, name)) {
        return;
    }
    const int8_t slot = message->GetParam(0)->GetChar();
    const bool ready = message->GetParam(1)->GetBool();
    // The network record is required here: without one the handler stops before the local record
    // is touched, even if the slot is this machine's own.
    OruPlayerInfo* record = gIOruNetworkMgr->GetPlayerBySlot(slot);
    if (!record) {
        KvLog("OruStateMgr::HandlePlayerReadyAssign - Could not find player info for SystemID");
        return;
    }
    record->mReady = ready;
    if (slot == LobbyLocalSlot()) {
        if (OruPlayerInfo* player = GetOruPlayerInfo()) {
            player->mReady = ready;
        }
    }
    // Posted for a change to any player's ready state, not just the local one, unlike the kit and
    // actor handlers.
    LobbyPostToLocalPlayer(kMsgID_PlayerRecordChanged);
}

void OruStateMgr::HandlePlayerNameUpdate(KvGameMessage* message) {
    const char* name = "HandlePlayerNameUpdate";
    if (!IsFromLobbyServer(message, name) || !LobbyParam(message, 0, name) || !LobbyParam(message, 1, name)) {
        return;
    }
    const int8_t slot = message->GetParam(0)->GetChar();
    const KvString userName = LobbyText(message->GetParam(1));
    // The local name is set before the network record is looked up, so it is kept even when that
    // lookup fails. In that case the handler returns early and no notice is posted.
    if (slot == LobbyLocalSlot()) {
        if (OruPlayerInfo* player = GetOruPlayerInfo()) {
            player->mUserName = userName;
        }
    }
    OruPlayerInfo* record = gIOruNetworkMgr->GetPlayerBySlot(slot);
    if (!record) {
        KvLog("OruStateMgr::HandlePlayerNameUpdate - Could not find player info for SystemID ");
        return;
    }
    record->mUserName = userName;
    LobbyPostToLocalPlayer(kMsgID_PlayerRecordChanged);
}

void OruStateMgr::HandlePlayerIsEligible(KvGameMessage* message) {
    const char* name = "HandlePlayerIsEligible";
    if (!IsFromLobbyServer(message, name) || !LobbyParam(message, 0, name) || !LobbyParam(message, 1, name)) {
        return;
    }
    const int8_t slot = message->GetParam(0)->GetChar();
    const bool eligible = message->GetParam(1)->GetBool();
    OruPlayerInfo* player = GetOruPlayerInfo();
    if (player && slot == LobbyLocalSlot()) {
        player->mEligible = eligible;
    }
    // The network record is changed only on a machine that is not a client. A client keeps just
    // its own player's flag, so it cannot read the others' eligibility from their records.
    if (!LobbyIsClient()) {
        if (OruPlayerInfo* record = gIOruNetworkMgr->GetPlayerBySlot(slot)) {
            record->mEligible = eligible;
        }
    }
}

void OruStateMgr::HandleRegisterVote(KvGameMessage* message) {
    const char* name = "HandleRegisterVote";
    if (!IsFromLobbyServer(message, name) || !LobbyParam(message, 0, name) || !LobbyParam(message, 1, name)) {
        return;
    }
    const int8_t slot = message->GetParam(0)->GetChar();
    const int32_t vote = message->GetParam(1)->GetInt();
    OruPlayerInfo* player = GetOruPlayerInfo();
    if (player && slot == LobbyLocalSlot()) {
        player->mVote = vote;
    }
    // Follows the same split as eligibility: the local player's vote is kept on his own machine,
    // and the votes of all slots only where the machine is not a client.
    if (!LobbyIsClient()) {
        if (OruPlayerInfo* record = gIOruNetworkMgr->GetPlayerBySlot(slot)) {
            record->mVote = vote;
        }
    }
}

// ---- server access and the kick vote ----

void OruStateMgr::HandleTakeServerSemaphore(KvGameMessage* message) {
    const char* name = "HandleTakeServerSemaphore";
    OruGameInfo* info = GetOruGameInfo();
    if (info && IsFromLobbyServer(message, name)) {
        if (const KvObject* slot = LobbyParam(message, 0, name)) {
            // From now on HandleLocalGameInfo accepts this slot's messages as well as the
            // server's. A new holder simply replaces the previous one, and mGameInfoChanged is not
            // raised.
            info->mServerAccessHolder = slot->GetChar();
        }
    }
}

void OruStateMgr::HandleReleaseServerSemaphore(KvGameMessage* message) {
    OruGameInfo* info = GetOruGameInfo();
    if (info && IsFromLobbyServer(message, "HandleReleaseServerSemaphore")) {
        // With -1 nobody but the server may send the local game information any more.
        info->mServerAccessHolder = -1;
    }
}

void OruStateMgr::HandleActivateVoteToKickPlayer(KvGameMessage* message) {
    const char* name = "HandleActivateVoteToKickPlayer";
    OruGameInfo* info = GetOruGameInfo();
    if (!info || !IsFromLobbyServer(message, name)) {
        return;
    }
    const KvObject* slot = LobbyParam(message, 0, name);
    if (!slot) {
        return;
    }
    info->mVoteKickTarget = slot->GetChar();
    info->mVoteKickActive = true;
    mGameInfoChanged = 1;
    // Both times start equal, so the vote's checks count from its beginning. Without a clock both
    // are 0.
    mVoteStartTime = gKvClock ? gKvClock->GetRealTime() : 0.0f;
    mVoteCheckTime = mVoteStartTime;
    // An end asked for after the last vote was decided must not end this one at its first step.
    mVoteEnded = 0;
}

void OruStateMgr::HandleDeactivateVoteToKickPlayer(KvGameMessage* message) {
    OruGameInfo* info = GetOruGameInfo();
    if (!info || !IsFromLobbyServer(message, "HandleDeactivateVoteToKickPlayer")) {
        return;
    }
    info->mVoteKickActive = false;
    info->mVoteKickTarget = -1;
    // Every machine clears the vote above, but only one that is not a client goes on to send the
    // messages that reset each player.
    if (!LobbyIsClient() && gKvGameMessageMgr) {
        // The last occupied slot is included, and slots from 64 up are never visited. The cap also
        // keeps the index within int8_t, which ends at 127.
        for (int32_t i = 0; i <= gIOruNetworkMgr->GetHighestOccupiedSlot() && i < 64; ++i) {
            const int8_t slot = static_cast<int8_t>(i);
            if (!gIOruNetworkMgr->GetPlayerBySlot(slot)) {
                continue;
            }
            // Each occupied slot gets two messages, the first withdrawing the right to vote and
            // the second setting the vote to 2. Both go to that player and to the server, and this
            // function drops its own reference to each after posting.
            KvGameMessage* eligible = KvGameMessage::Create(kMsgID_MayVote);
            eligible->AddParam(KvChar::CreateWith(slot));
            eligible->AddBool(false);
            eligible->SetRecipient(slot);
            eligible->AddServerRecipient();
            gKvGameMessageMgr->PostIfGroupOwner(1, eligible, 0);
            eligible->RemoveRef();
            KvGameMessage* vote = KvGameMessage::Create(kMsgID_Vote);
            vote->AddParam(KvChar::CreateWith(slot));
            vote->AddInt(2);
            vote->SetRecipient(slot);
            vote->AddServerRecipient();
            gKvGameMessageMgr->PostIfGroupOwner(1, vote, 0);
            vote->RemoveRef();
        }
    }
    mGameInfoChanged = 1;
}

// ---- 259: the server's whole record ----

void OruStateMgr::HandleHostGameInfo(KvGameMessage* message) {
    const char* name = "HandleHostGameInfo";
    // Both conditions must hold before the message is read. Further down, Level2Is2 separates the
    // case that only shows the chat lines from the one that also takes over the record.
    if (!IsFromLobbyServer(message, name) || !Level2Is2Or3()) {
        return;
    }
    const KvObject* param = LobbyParam(message, 0, name);
    // static_cast does not check the object's type, so the class id has to be compared first. A
    // missing parameter and one of another class both end as null.
    const OruGameInfo* received = param && param->GetClassId() == kClassId_OruGameInfo
                                      ? static_cast<const OruGameInfo*>(param)
                                      : nullptr;
    if (!received) {
        KvLog("OruStateMgr::HandleHostGameInfo - no game record in the message, ignored");
        return;
    }
    // Game name and host message are joined as one line: "Alpha" and "Welcome" give "Alpha:
    // Welcome".
    KvWString line(received->mGameName);
    line += ": ";
    line += KvWString(received->mHostMessage);
    PostChatLine(line);
    PostChatLine(HostAddressLine());
    if (Level2Is2()) {
        return;
    }
    // The record is copied because the received one belongs to the message. The copy is finished
    // before the old record is released, and mGameInfo then holds the new one; the old object may
    // be gone after RemoveRef, so no pointer to it should be used past this point.
    KvGameInfo* replacement = received->Clone();
    replacement->CopyFrom(*received);
    if (mGameInfo) {
        mGameInfo->RemoveRef();
    }
    mGameInfo = replacement;
    mGameInfoChanged = 1;
    if (gOruRulesMgr) {
        gOruRulesMgr->SetDifficultyLevel(received->mDifficulty);
    }
    // These two belong together: the game time elapsed on the host, and this machine's game time
    // when that value arrived. Updating one without the other would break any sum made from them.
    mHostElapsedTime = received->mElapsedGameTime;
    mHostInfoTime = gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

void OruStateMgr::PostChatLine(const KvWString& text) {
    KvGameMessage* line = KvGameMessage::Create(kMsgID_ChatLine);
    // The receiver reads the parameters by position, so their order and types have to stay: the
    // local slot, 1, the text, 0. The line is only shown on this machine, as the local player is
    // its sole recipient.
    line->AddParam(KvChar::CreateWith(LobbyLocalSlot()));
    line->AddParam(KvChar::CreateWith(1));
    line->AddParam(KvUIStr::CreateWith(text));
    line->AddParam(KvChar::CreateWith(0));
    line->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(line, 0);
    }
    line->RemoveRef();
}

// The network manager does not tell its local address yet: the line carries the text alone.
KvWString OruStateMgr::HostAddressLine() const {
    // Without a string manager the text stays empty, and HandleHostGameInfo still posts it as a
    // line of its own.
    KvWString text;
    if (KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, 0x26001D8);
    }
    return text;
}
