/*
 * Turns lobby requests into assignments that the server posts to the whole group.
 * RegisterLobbyHandlers binds request ids to handlers, and a handler first passes IsServerFor,
 * which also proves that the settings record exists, then usually a check of the sender and of the
 * parameter count before it reads a value. Many handlers then compare the value with the record,
 * drop a repeat, post a chat line through Announce and end in PostAssignment. Changes to shared
 * settings mostly need the holder of server access, while requests about one player mostly go
 * through IsSenderOrAuthority. Handlers read the record as const, so what they compare against
 * moves on when an assignment is applied.
 */
#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"

// Every shared lobby setting changes on the server only: a request is checked here against the
// server's settings record and answered with its assignment, which every state manager applies.
// Refusals and announcements are chat lines (message 90) built from string table 38.

namespace {

// Inclusive limit: 36 is accepted and 37 is refused. The refusal line in HandleMaxPlayersRequest
// spells the number out as text, so the two have to change together.
constexpr uint32_t kMaxLobbyPlayers = 36;
// Exclusive bound for company indexes, so 0 to 4 are valid. It equals the next constant by value
// only: this one limits the index into mPlatoonCompany, the other is a value stored in an entry of
// that table.
constexpr int32_t kLobbyCompanyCount = 5;
constexpr int32_t kLobbyCompanyClosed = 5;
// Takes the place of a requested restriction file that the data manager does not know; see
// HandleKitRestrictRequest.
constexpr const char* kDefaultKitRestriction = "no_restrictions.kil";
constexpr const char* kMultiplayerActorPrefix = "mp_plt";

// The table number sits above the low 20 bits and the entry fills them: entry 549 becomes 38 *
// 1048576 + 549 = 39846437. Without a string manager the text stays empty, so a line built from
// several entries is still sent, only with less in it.
KvWString LobbyText(uint32_t entry) {
    KvWString text;
    if (KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, (38u << 20) | entry);
    }
    return text;
}

KvWString LobbyOnOff(bool on) {
    return LobbyText(on ? 549 : 550);
}

KvWString LobbyEnabled(bool on) {
    return LobbyText(on ? 557 : 556);
}

// An entry of a run of texts, none outside it.
KvWString LobbyTextOf(int32_t value, int32_t first, int32_t count, uint32_t firstEntry) {
    // The range is half open and is tested before the cast, so a negative value cannot wrap round
    // to a huge entry number. With first 2, count 3 and firstEntry 395, the value 3 gives entry
    // 396, while 5 lies outside and gives an empty text.
    if (value < first || value >= first + count) {
        return KvWString();
    }
    return LobbyText(firstEntry + static_cast<uint32_t>(value - first));
}

// The lobby configurations 2, 3 and 4 by name.
KvWString LobbyConfigName(int32_t config) {
    return LobbyTextOf(config, 2, 3, 395);
}

// A string id of -1 marks a name that carries its own literal text in mText. With any other id the
// literal is not used, even when there is no string manager and the result is empty.
KvWString LobbyName(const OruRulesShownName& name) {
    if (name.mStringId != -1) {
        KvWString text;
        if (KvStrMgr* strings = GetStrMgr()) {
            strings->GetString(text, static_cast<uint32_t>(name.mStringId));
        }
        return text;
    }
    return KvWString(name.mText);
}

// Hands out the state manager's own record and not a copy. Handlers dereference it without a test
// because IsServerFor has already checked it for null, so that call has to come first.
OruGameInfo* LobbyInfo() {
    return gIOruStateMgr->GetOruGameInfo();
}

OruPlayerInfo* LobbyPlayer(int8_t slot) {
    return gIOruNetworkMgr->GetPlayerBySlot(slot);
}

// Every player record of the network manager, in its order.
template <typename F> void LobbyForEachPlayer(F&& visit) {
    // The highest position is itself a valid index, hence <=. Positions without a player give null
    // and are skipped, so visitors can take a reference.
    for (int32_t i = 0; i <= gIOruNetworkMgr->GetHighestPosition(); ++i) {
        if (OruPlayerInfo* player = gIOruNetworkMgr->GetPlayerAt(i)) {
            visit(*player);
        }
    }
}

// Checks the count only, not the types, and has to pass before a handler dereferences GetParam for
// a required index. Extra parameters are accepted, which is how HandlePlatoonCompanyRequest can
// take an optional third one.
bool LobbyHasParams(const KvGameMessage* message, int32_t count, const char* handler) {
    if (message->GetParamCount() >= count) {
        return true;
    }
    KvLog("OruRulesMgr::", handler, " - message ", message->GetId(), " lacks its parameters, ignored");
    return false;
}

// A null parameter gives a string built from a null pointer instead of a crash. Callers that need
// the raw characters therefore test Chars() and put "" in its place.
KvString LobbyParamText(const KvGameMessage* message, int32_t index) {
    const KvObject* param = message->GetParam(index);
    return KvString(param ? param->GetStr() : nullptr);
}

bool LobbyStartsWith(const KvString& text, const char* prefix) {
    // A string without characters never matches, and the comparison is case-sensitive: "mp_plt_a"
    // passes for the prefix "mp_plt", "MP_PLT_a" does not.
    const char* chars = text.Chars();
    return chars && std::strncmp(chars, prefix, std::strlen(prefix)) == 0;
}

// A company index from the network indexes the lobby's company table.
bool LobbyIsCompany(int32_t company, const char* handler) {
    if (company >= 0 && company < kLobbyCompanyCount) {
        return true;
    }
    KvLog("OruRulesMgr::", handler, " - company ", company, " out of range, ignored");
    return false;
}

} // namespace

int32_t OruRulesMgr::RegisterLobbyHandlers() {
    struct Entry {
        uint16_t id;
        void (OruRulesMgr::*function)(KvGameMessage*);
    };
    // Where a handler answers with a literal id, that id is the request id plus one, for example
    // 233 answered by 234 and 324 by 325. Other answers use the named kMsgID constants.
    const Entry entries[] = {
        {233, &OruRulesMgr::HandleMaxPlayersRequest},
        {235, &OruRulesMgr::HandlePasswdReqdRequest},
        {237, &OruRulesMgr::HandleThreatIndicatorRequest},
        {243, &OruRulesMgr::HandleLobbyConfigRequest},
        {245, &OruRulesMgr::HandleActiveModRequest},
        {247, &OruRulesMgr::HandleGameTimeLimitRequest},
        {249, &OruRulesMgr::HandleRespawnTypeRequest},
        {251, &OruRulesMgr::HandlePlatoonCompanyRequest},
        {278, &OruRulesMgr::HandlePlayerVotingRequest},
        {384, &OruRulesMgr::HandleRequestToLockMission},
        {290, &OruRulesMgr::HandleIFFRequest},
        {292, &OruRulesMgr::HandlePlayerReadyRequest},
        {260, &OruRulesMgr::HandleAutoStartRequest},
        {262, &OruRulesMgr::HandleSetupTimeRequest},
        {324, &OruRulesMgr::HandleAfterActionTimeRequest},
        {264, &OruRulesMgr::HandleDifficultyRequest},
        {266, &OruRulesMgr::HandleRespawnCountRequest},
        {268, &OruRulesMgr::HandleRandomZonesRequest},
        {270, &OruRulesMgr::HandleAllowObserversRequest},
        {320, &OruRulesMgr::HandleAllowAutoTargetRequest},
        {322, &OruRulesMgr::HandleHeartbeatOnRequest},
        {272, &OruRulesMgr::HandleArcadeModeRequest},
        {274, &OruRulesMgr::HandleAIBackupRequest},
        {276, &OruRulesMgr::HandleRandomTeamsRequest},
        {288, &OruRulesMgr::HandleKitRestrictRequest},
        {298, &OruRulesMgr::HandleCallVoteRequest},
        {308, &OruRulesMgr::HandleMapScriptModsRequest},
        {299, &OruRulesMgr::HandleRequestServerAccess},
        {301, &OruRulesMgr::HandleReleaseServerAccess},
        {255, &OruRulesMgr::HandleRequestKit},
        {257, &OruRulesMgr::HandleRequestActor},
        {253, &OruRulesMgr::HandleRequestTeamAssignment},
        {282, &OruRulesMgr::HandleRequestPlatoonLeaderVote},
        {284, &OruRulesMgr::HandleRequestObserverMode},
        {315, &OruRulesMgr::HandleRequestPlayerNameUpdate},
        {313, &OruRulesMgr::HandleRegisterVoteRequest},
    };
    for (const Entry& e : entries) {
        // The first nonzero code ends the loop and goes back to the caller. Entries registered
        // before it are not undone here, so a failure leaves the table partly registered.
        const int32_t code = RegisterHandler(e.id, this, e.function, 0);
        if (code != 0) {
            return code;
        }
    }
    return 0;
}

// ---- shared paths ----

bool OruRulesMgr::IsServerFor(const char* handler) const {
    // The record is tested together with the role, so the log line below also appears on a server
    // whose record does not exist yet. Code after a successful call may use LobbyInfo() without a
    // null test.
    if (IsServer() && LobbyInfo()) {
        return true;
    }
    KvLog("OruRulesMgr::", handler, " - Only server should handle this");
    return false;
}

bool OruRulesMgr::HasServerAccess(const KvGameMessage* message, const char* handler) const {
    const OruGameInfo* info = LobbyInfo();
    // A negative holder means that nobody has access. Without the >= 0 test, a message whose
    // sender slot is negative could match the empty holder. The server gets no exception here: it
    // too must be the holder to pass.
    if (info && info->mServerAccessHolder >= 0 && message->GetSender() == info->mServerAccessHolder) {
        return true;
    }
    KvLog("OruRulesMgr::", handler, " - Server access not granted");
    return false;
}

// A request that changes one player's choices comes from that player, the server or the holder.
bool OruRulesMgr::IsSenderOrAuthority(const KvGameMessage* message, int8_t slot, const char* handler) const {
    const int8_t sender = message->GetSender();
    const OruGameInfo* info = LobbyInfo();
    // Wider than HasServerAccess: the player itself, the owner of group 1 and the holder all pass.
    // The slot comes from the request's parameters and the sender from the message, so this
    // comparison is what ties the two together.
    if (sender == slot || sender == GetGroupOwner(1) ||
        (info && info->mServerAccessHolder >= 0 && sender == info->mServerAccessHolder)) {
        return true;
    }
    KvLog("OruRulesMgr::", handler, " - request for slot ", static_cast<int>(slot), " from slot ",
          static_cast<int>(sender), " - ignoring");
    return false;
}

void OruRulesMgr::Announce(const KvWString& text) {
    KvGameMessage* line = KvGameMessage::Create(kMsgID_ChatLine);
    // The chat line takes its values by position: speaker, kind, text and a final 0, the same
    // layout that SendPrivateLine fills. An announcement speaks as the local player with kind 0.
    line->AddParam(KvChar::CreateWith(GetLocalPlayer()));
    line->AddParam(KvChar::CreateWith(0));
    line->AddParam(KvUIStr::CreateWith(text));
    line->AddParam(KvChar::CreateWith(0));
    PostToGroupOne(line);
    line->RemoveRef();
}

// Reaches one slot instead of the group. Most refusals in these handlers pass the local player as
// speaker and kind 1, while HandleRequestPlatoonLeaderVote passes the voter's own slot and kind 0.
// Without a message manager nothing is posted, but the reference is still released.
void OruRulesMgr::SendPrivateLine(int8_t slot, const KvWString& text, int8_t speaker, int8_t kind) {
    KvGameMessage* line = KvGameMessage::Create(kMsgID_ChatLine);
    line->AddParam(KvChar::CreateWith(speaker));
    line->AddParam(KvChar::CreateWith(kind));
    line->AddParam(KvUIStr::CreateWith(text));
    line->AddParam(KvChar::CreateWith(0));
    line->SetRecipient(slot);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(line, 0);
    }
    line->RemoveRef();
}

void OruRulesMgr::PostAssignment(uint16_t id, const KvGameMessage* request) {
    KvGameMessage* assignment = KvGameMessage::Create(id);
    // All parameters are copied in their order, so a request and its assignment must share one
    // layout. A handler that replaces or withholds a value cannot use this and builds its own
    // message, as HandlePasswdReqdRequest and HandleKitRestrictRequest do.
    assignment->CopyParams(*request);
    PostToGroupOne(assignment);
    assignment->RemoveRef();
}

// Sends the slot followed by three zeros, in the order HandleRequestTeamAssignment reads them:
// company, platoon, fire team. It posts the assignment directly, so the refusals of that handler
// (closed company, random teams and so on) do not apply to a reset.
void OruRulesMgr::ResetPlayerTeam(int8_t slot) {
    KvGameMessage* team = KvGameMessage::Create(kMsgID_TeamAssignment);
    team->AddParam(KvChar::CreateWith(slot));
    team->AddInt(0);
    team->AddInt(0);
    team->AddInt(0);
    PostToGroupOne(team);
    team->RemoveRef();
}

// ---- settings from the holder of server access ----

void OruRulesMgr::HandleMaxPlayersRequest(KvGameMessage* message) {
    const char* name = "HandleMaxPlayersRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const uint16_t n = message->GetParam(0)->GetUShort();
    if (n == LobbyInfo()->mMaxPlayers) {
        return;
    }
    // The value was read as unsigned, so there is no negative case. With a record of 16, a request
    // for 36 is announced and assigned, one for 40 gets only the chat line naming the limit, and
    // one for 16 has already returned in silence.
    if (n <= kMaxLobbyPlayers) {
        Announce(LobbyText(543) + KvWString::FromInt(n));
        PostAssignment(234, message);
    } else {
        Announce(LobbyText(393) + "36");
    }
}

void OruRulesMgr::HandlePasswdReqdRequest(KvGameMessage* message) {
    const char* name = "HandlePasswdReqdRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const OruGameInfo& info = *LobbyInfo();
    const bool required = message->GetParam(0)->GetBool();
    // The flag and the password are stored before the test for a repeat further down, so that
    // early return suppresses only the chat line and the assignment, not the update.
    SetPasswordRequired(kPasswordEntry_Join, required ? 1 : 0);
    bool changed = false;
    if (required) {
        const KvString password = LobbyParamText(message, 1);
        const KvString* current = GetPassword(kPasswordEntry_Join);
        // A new password counts as a change even while the requirement stays on. Without this
        // flag, a request that swaps only the password would look like a repeat and nobody would
        // be told.
        if (!current || !(password == *current)) {
            SetPassword(kPasswordEntry_Join, password);
            changed = true;
        }
    } else {
        // Switching the requirement off also replaces the stored password. The changed flag stays
        // false here, so a second request to switch off is silent.
        SetPassword(kPasswordEntry_Join, KvString(""));
    }
    const bool wasRequired = info.mPlayerPasswordRequired;
    if (required == wasRequired && !changed) {
        return;
    }
    // An equal flag can only get this far with a new password, and that reads entry 547. Going
    // from off to on reads 545, and from on to off reads 546.
    const uint32_t what = required == wasRequired ? 547 : (required ? 545 : 546);
    Announce(LobbyText(544) + LobbyText(what));
    // The password itself never leaves the server.
    KvGameMessage* assignment = KvGameMessage::Create(236);
    assignment->AddBool(required);
    PostToGroupOne(assignment);
    assignment->RemoveRef();
}

void OruRulesMgr::HandleThreatIndicatorRequest(KvGameMessage* message) {
    const char* name = "HandleThreatIndicatorRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const bool on = message->GetParam(0)->GetBool();
    // In this mode the current value comes from the state manager's option and not from the lobby
    // record, so a request that equals the record can still count as a change.
    const bool current = gIOruStateMgr->IsGameMode1() ? gIOruStateMgr->IsThreatIndicatorOptionOn()
                                                      : LobbyInfo()->mThreatIndicator;
    if (on == current) {
        return;
    }
    Announce(LobbyText(548) + LobbyOnOff(on));
    PostAssignment(238, message);
}

void OruRulesMgr::HandleIFFRequest(KvGameMessage* message) {
    const char* name = "HandleIFFRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const int32_t mode = message->GetParam(0)->GetInt();
    if (mode == LobbyInfo()->mIFF) {
        return;
    }
    KvWString text = LobbyText(551);
    // Mode 0 borrows entry 550, the text LobbyOnOff uses for off; modes 1 and 2 have their own
    // entries, 552 and 553.
    if (mode == 0) {
        text += LobbyText(550);
    } else if (mode == 1 || mode == 2) {
        text += LobbyText(mode == 1 ? 552 : 553);
    }
    Announce(text);
    PostAssignment(291, message);
}

void OruRulesMgr::HandleMapScriptModsRequest(KvGameMessage* message) {
    const char* name = "HandleMapScriptModsRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 2, name)) {
        return;
    }
    const OruGameInfo& info = *LobbyInfo();
    const int32_t a = message->GetParam(0)->GetInt();
    const int32_t b = message->GetParam(1)->GetInt();
    // The two values are announced separately but assigned together. With a record of {1, 0} and a
    // request of {1, 2}, only the second line appears (entry 542 and "2"), and then one assignment
    // carries both. The assignment has to come last: info refers to the live record, so posting
    // earlier could hide a difference that is still to be tested.
    if (a != info.mMapScriptMods[0]) {
        Announce(LobbyText(554) + LobbyTextOf(a, 0, 4, 264));
    }
    if (b != info.mMapScriptMods[1]) {
        Announce(LobbyText(542) + KvWString::FromInt(b));
    }
    if (a != info.mMapScriptMods[0] || b != info.mMapScriptMods[1]) {
        PostAssignment(309, message);
    }
}

void OruRulesMgr::HandleLobbyConfigRequest(KvGameMessage* message) {
    const char* name = "HandleLobbyConfigRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const int32_t config = message->GetParam(0)->GetInt();
    if (config == LobbyInfo()->mLobbyConfig) {
        return;
    }
    // Config 3 reads entry 394 followed by 396. A config outside 2 to 4 has no name, so only entry
    // 394 is shown.
    Announce(LobbyText(394) + LobbyConfigName(config));
    PostAssignment(244, message);
}

void OruRulesMgr::HandleGameTimeLimitRequest(KvGameMessage* message) {
    const char* name = "HandleGameTimeLimitRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const int32_t seconds = message->GetParam(0)->GetInt();
    const float current = LobbyInfo()->mGameTimeLimit;
    // The record keeps the limit as a float and the request brings an integer, so the request is
    // converted for the comparison.
    if (static_cast<float>(seconds) != current) {
        // A limit of 0 means no limit in these texts: 600 to 0 reads entry 556, 0 to 600 reads
        // 557, and 600 to 900 reads 547, the entry that the password handler also uses for a
        // changed value.
        const uint32_t what = seconds == 0 ? 556 : (current == 0.0f ? 557 : 547);
        Announce(LobbyText(555) + LobbyText(what));
    }
    // Outside the comparison on purpose of the flow: a repeated limit is assigned again, just
    // without a chat line. A listener must expect assignments that change nothing.
    PostAssignment(248, message);
}

void OruRulesMgr::HandleRespawnTypeRequest(KvGameMessage* message) {
    const char* name = "HandleRespawnTypeRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const OruGameInfo& info = *LobbyInfo();
    const int32_t type = message->GetParam(0)->GetInt();
    if (type == info.mRespawnType) {
        return;
    }
    // This line is a notice and not a refusal: the new type is still announced and assigned. The
    // opposite order is stricter, as HandleAIBackupRequest refuses to switch on while the respawn
    // type is not 0.
    if (info.mAIBackup && type != 0) {
        Announce(LobbyText(460));
    }
    Announce(LobbyText(558) + LobbyTextOf(type, 0, 4, 316));
    PostAssignment(250, message);
}

void OruRulesMgr::HandlePlatoonCompanyRequest(KvGameMessage* message) {
    const char* name = "HandlePlatoonCompanyRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 2, name)) {
        return;
    }
    const OruGameInfo& info = *LobbyInfo();
    const int32_t value = message->GetParam(0)->GetInt();
    const int32_t company = message->GetParam(1)->GetInt();
    if (!LobbyIsCompany(company, name)) {
        return;
    }
    // An optional third parameter. It skips the configuration rules and the first round of team
    // resets, but the change is still announced, and closing a company still resets its players.
    const bool quiet = message->GetParamCount() > 2 && message->GetParam(2)->GetBool();
    const int32_t current = info.mPlatoonCompany[company];
    const bool configTwo = info.mLobbyConfig == 2;
    // Runs before the test for an unchanged value, so repeating the current setting of company 1
    // still resets its players in fire teams above 1.
    if (!quiet && configTwo && !HasGameType() && company == 1) {
        LobbyForEachPlayer([&](OruPlayerInfo& player) {
            if (player.mPlatoon == 1 && player.mFireTeam > 1) {
                ResetPlayerTeam(player.mSystemId);
            }
        });
    }
    if (value == current) {
        return;
    }
    if (!quiet) {
        // In configuration 2, company 1 is the one that stays open: a request to open company 0 is
        // refused here, and a request to close company 1 is refused just below. Both refusals go
        // to everyone and leave the record as it is.
        if (configTwo && company != 1 && value != kLobbyCompanyClosed) {
            Announce(LobbyText(461) + KvWString::FromInt(company) + LobbyText(386) + LobbyText(395));
            return;
        }
        if (configTwo && company == 1 && value == kLobbyCompanyClosed) {
            Announce(LobbyText(461) + "1" + LobbyText(386) + LobbyText(395) + LobbyText(462));
            return;
        }
        // Configuration 3 allows no company to be opened, so any value other than closed is
        // refused, whichever company it names.
        if (info.mLobbyConfig == 3 && value != kLobbyCompanyClosed) {
            Announce(LobbyText(461) + KvWString::FromInt(company) + LobbyText(386) + LobbyText(396) +
                     LobbyText(463));
            return;
        }
    }
    KvWString text = LobbyTextOf(company, 0, 4, 399);
    // The entries do not follow the values in order (2 reads 562 and 3 reads 561), so LobbyTextOf
    // with its plain offset would pick the wrong texts.
    switch (value) {
    case 0:
        text += LobbyText(559);
        break;
    case 1:
        text += LobbyText(560);
        break;
    case 2:
        text += LobbyText(562);
        break;
    case 3:
        text += LobbyText(561);
        break;
    case 4:
        text += LobbyText(398);
        text += LobbyText(403);
        break;
    default:
        break;
    }
    Announce(text);
    if (value == kLobbyCompanyClosed && current != kLobbyCompanyClosed) {
        // The player's mPlatoon is compared with the company index, so despite its name it holds
        // the first of the three team values. The resets are posted ahead of the assignment that
        // closes the company.
        LobbyForEachPlayer([&](OruPlayerInfo& player) {
            if (player.mPlatoon == company) {
                ResetPlayerTeam(player.mSystemId);
            }
        });
    }
    PostAssignment(252, message);
}

void OruRulesMgr::HandleAutoStartRequest(KvGameMessage* message) {
    const char* name = "HandleAutoStartRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const bool on = message->GetParam(0)->GetBool();
    if (on == LobbyInfo()->mAutoStart) {
        return;
    }
    Announce(LobbyText(563) + LobbyEnabled(on));
    PostAssignment(261, message);
}

void OruRulesMgr::HandleSetupTimeRequest(KvGameMessage* message) {
    const char* name = "HandleSetupTimeRequest";
    // No value is read or compared, so the request is passed on without a chat line even if it
    // changes nothing. HandleAfterActionTimeRequest and HandlePlayerVotingRequest work the same
    // way.
    if (IsServerFor(name) && HasServerAccess(message, name)) {
        PostAssignment(263, message);
    }
}

void OruRulesMgr::HandleAfterActionTimeRequest(KvGameMessage* message) {
    const char* name = "HandleAfterActionTimeRequest";
    if (IsServerFor(name) && HasServerAccess(message, name)) {
        PostAssignment(325, message);
    }
}

void OruRulesMgr::HandleDifficultyRequest(KvGameMessage* message) {
    const char* name = "HandleDifficultyRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const OruGameInfo& info = *LobbyInfo();
    const int32_t level = message->GetParam(0)->GetInt();
    if (info.mLobbyConfig != 2 && level != 1) {
        KvWString text = LobbyText(464) + LobbyText(386);
        if (info.mLobbyConfig == 3 || info.mLobbyConfig == 4) {
            text += LobbyConfigName(info.mLobbyConfig);
        }
        Announce(text);
    }
    // One request can produce two lines. In configuration 3 with level 1 recorded, a request for 2
    // first reads 464, 386 and 396, and then 564 and 567. Neither test stops the assignment that
    // follows.
    if (level != info.mDifficulty) {
        Announce(LobbyText(564) + LobbyTextOf(level, 0, 3, 565));
    }
    PostAssignment(265, message);
}

void OruRulesMgr::HandleRespawnCountRequest(KvGameMessage* message) {
    const char* name = "HandleRespawnCountRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const OruGameInfo& info = *LobbyInfo();
    const int32_t count = message->GetParam(0)->GetInt();
    if (count == info.mRespawnCount) {
        return;
    }
    // Types 1 and 2 announce the number itself. Types 0 and 3 get a notice that names the type
    // instead, using entries 316 and 319, the same ones HandleRespawnTypeRequest reaches as 316
    // plus the type. A count of 0 is assigned without a chat line.
    if (count > 0) {
        if (info.mRespawnType == 1 || info.mRespawnType == 2) {
            Announce(LobbyText(568) + KvWString::FromInt(count));
        } else if (info.mRespawnType == 0 || info.mRespawnType == 3) {
            Announce(LobbyText(465) + LobbyText(466) + LobbyText(info.mRespawnType == 0 ? 316 : 319));
        }
    }
    PostAssignment(267, message);
}

void OruRulesMgr::HandleRandomZonesRequest(KvGameMessage* message) {
    const char* name = "HandleRandomZonesRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const OruGameInfo& info = *LobbyInfo();
    const bool on = message->GetParam(0)->GetBool();
    if (on == info.mRandomZones) {
        return;
    }
    // Only switching on conflicts with configuration 2; switching off goes through in any
    // configuration. The refusal is announced to everyone and nothing is assigned.
    if (on && info.mLobbyConfig == 2) {
        Announce(LobbyText(467) + LobbyText(386) + LobbyText(395));
        return;
    }
    Announce(LobbyText(569) + LobbyOnOff(on));
    PostAssignment(269, message);
}

void OruRulesMgr::HandleAllowObserversRequest(KvGameMessage* message) {
    const char* name = "HandleAllowObserversRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const bool allow = message->GetParam(0)->GetBool();
    if (allow == LobbyInfo()->mAllowObservers) {
        return;
    }
    if (!allow) {
        Announce(LobbyText(404));
        // Current observers are taken out one by one, since the setting alone names no player.
        // These messages use the slot and flag layout of an observer assignment and are posted
        // before the setting itself.
        LobbyForEachPlayer([&](OruPlayerInfo& player) {
            if (player.mObserver) {
                KvGameMessage* leave = KvGameMessage::Create(kMsgID_ObserverAssignment);
                leave->AddParam(KvChar::CreateWith(player.mSystemId));
                leave->AddBool(false);
                PostToGroupOne(leave);
                leave->RemoveRef();
            }
        });
    }
    Announce(LobbyText(570) + LobbyOnOff(allow));
    PostAssignment(271, message);
}

void OruRulesMgr::HandleAllowAutoTargetRequest(KvGameMessage* message) {
    const char* name = "HandleAllowAutoTargetRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    // There is no comparison with the record here or in HandleHeartbeatOnRequest, so a repeated
    // request is announced and assigned again.
    Announce(LobbyText(578) + LobbyOnOff(message->GetParam(0)->GetBool()));
    PostAssignment(321, message);
}

void OruRulesMgr::HandleHeartbeatOnRequest(KvGameMessage* message) {
    const char* name = "HandleHeartbeatOnRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    Announce(LobbyText(579) + LobbyOnOff(message->GetParam(0)->GetBool()));
    PostAssignment(323, message);
}

void OruRulesMgr::HandleArcadeModeRequest(KvGameMessage* message) {
    const char* name = "HandleArcadeModeRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const bool on = message->GetParam(0)->GetBool();
    if (on == LobbyInfo()->mArcadeMode) {
        return;
    }
    Announce(LobbyText(571) + LobbyOnOff(on));
    PostAssignment(273, message);
}

void OruRulesMgr::HandleAIBackupRequest(KvGameMessage* message) {
    const char* name = "HandleAIBackupRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const OruGameInfo& info = *LobbyInfo();
    const bool on = message->GetParam(0)->GetBool();
    // Both refusals apply only to switching on and go to the requester alone, unlike most refusals
    // of settings, which everyone sees.
    if (on && info.mLobbyConfig == 3) {
        SendPrivateLine(message->GetSender(), LobbyText(387) + LobbyText(386) + LobbyText(396),
                        GetLocalPlayer(), 1);
        return;
    }
    if (on && info.mRespawnType != 0) {
        SendPrivateLine(message->GetSender(),
                        LobbyText(387) + LobbyText(466) + LobbyTextOf(info.mRespawnType, 1, 3, 317),
                        GetLocalPlayer(), 1);
        return;
    }
    Announce(LobbyText(572) + LobbyOnOff(on));
    PostAssignment(275, message);
}

void OruRulesMgr::HandleRandomTeamsRequest(KvGameMessage* message) {
    const char* name = "HandleRandomTeamsRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const OruGameInfo& info = *LobbyInfo();
    const bool on = message->GetParam(0)->GetBool();
    // Random teams can be switched on in configuration 4 only. Configurations 2 and 3 are named in
    // the refusal, and switching off is not restricted.
    if (on && info.mLobbyConfig != 4) {
        KvWString text = LobbyText(468) + LobbyText(386);
        if (info.mLobbyConfig == 2 || info.mLobbyConfig == 3) {
            text += LobbyConfigName(info.mLobbyConfig);
        }
        Announce(text);
        return;
    }
    if (on) {
        // Assigned players are reset before the setting is posted. The current value is not
        // compared, so asking for random teams a second time resets everyone assigned since then.
        LobbyForEachPlayer([&](OruPlayerInfo& player) {
            if (player.mAssigned) {
                ResetPlayerTeam(player.mSystemId);
            }
        });
    }
    Announce(LobbyText(573) + LobbyOnOff(on));
    PostAssignment(277, message);
}

void OruRulesMgr::HandleKitRestrictRequest(KvGameMessage* message) {
    const char* name = "HandleKitRestrictRequest";
    if (!IsServerFor(name) || !HasServerAccess(message, name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    KvString file = LobbyParamText(message, 0);
    // The comparison uses the name as requested, before any fallback. An unknown file can
    // therefore end in an assignment of the default even when the default is already in force.
    if (file == LobbyInfo()->mKitRestriction) {
        return;
    }
    const IOruRulesKitRestriction* restriction = gIOruDataMgr->FindKitRestriction(file);
    if (!restriction) {
        // The variable itself is replaced, so the assignment below carries the default's file name
        // and not the unknown one. If even the default has no record, its file name serves as the
        // shown name.
        file = kDefaultKitRestriction;
        restriction = gIOruDataMgr->FindKitRestriction(file);
    }
    const KvString recordName = restriction ? restriction->GetName() : file;
    KvWString shown = gIOruUIMgr->LookUpText(recordName);
    // A result that is missing or starts with '!' is treated as no usable text, and the record's
    // own name is shown instead.
    if (!shown.Units() || shown.Units()[0] == u'!') {
        shown = KvWString(recordName);
    }
    Announce(LobbyText(574) + shown);
    KvGameMessage* assignment = KvGameMessage::Create(289);
    KvStr* text = KvStr::Create();
    text->mValue = file;
    assignment->AddParam(text);
    PostToGroupOne(assignment);
    assignment->RemoveRef();
}

void OruRulesMgr::HandlePlayerVotingRequest(KvGameMessage* message) {
    const char* name = "HandlePlayerVotingRequest";
    if (IsServerFor(name) && HasServerAccess(message, name)) {
        PostAssignment(279, message);
    }
}

// ---- requests any player may make ----

void OruRulesMgr::HandlePlayerReadyRequest(KvGameMessage* message) {
    const char* name = "HandlePlayerReadyRequest";
    if (!IsServerFor(name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    // Stricter than IsSenderOrAuthority: neither the server nor the holder can report another
    // player ready.
    if (message->GetParam(0)->GetChar() != message->GetSender()) {
        KvLog(
            "OruRulesMgr::HandlePlayerReadyRequest - Ready request received from another system - ignoring");
        return;
    }
    PostAssignment(293, message);
}

void OruRulesMgr::HandleActiveModRequest(KvGameMessage* message) {
    if (IsServerFor("HandleActiveModRequest")) {
        PostAssignment(246, message);
    }
}

// A player renames only itself: the first value names the player whose name the update changes.
void OruRulesMgr::HandleRequestPlayerNameUpdate(KvGameMessage* message) {
    const char* name = "HandleRequestPlayerNameUpdate";
    // The order of the conditions matters, as the count has to be checked before GetParam(0) is
    // read. IsSenderOrAuthority also lets the server and the holder through, so those two can
    // rename another slot.
    if (!IsServerFor(name) || !LobbyHasParams(message, 2, name) ||
        !IsSenderOrAuthority(message, message->GetParam(0)->GetChar(), name)) {
        return;
    }
    PostAssignment(316, message);
}

void OruRulesMgr::HandleCallVoteRequest(KvGameMessage* message) {
    const char* name = "HandleCallVoteRequest";
    if (!IsServerFor(name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const OruGameInfo& info = *LobbyInfo();
    // One vote at a time: a call made while another vote runs is dropped without a log line or an
    // answer.
    if (info.mVoteKickActive) {
        return;
    }
    const KvString targetName = LobbyParamText(message, 0);
    const int8_t server = GetGroupOwner(1);
    const int8_t sender = message->GetSender();
    // Only a player of the lobby calls a vote, and only on another: a name nobody holds, or the
    // server's own, names no slot to kick.
    if (sender != server && !LobbyPlayer(sender)) {
        KvLog("OruRulesMgr::HandleCallVoteRequest - request from slot ", static_cast<int>(sender),
              ", which holds no player - ignoring");
        return;
    }
    const OruPlayerInfo* target = nullptr;
    // The walk does not stop at a match, so if two players share the name, the last one in the
    // manager's order becomes the target. The server is skipped even when its name matches.
    LobbyForEachPlayer([&](OruPlayerInfo& player) {
        if (player.mUserName == targetName && player.mSystemId != server) {
            target = &player;
        }
    });
    if (!target) {
        KvLog("OruRulesMgr::HandleCallVoteRequest - no player named ",
              targetName.Chars() ? targetName.Chars() : "", " to vote on - ignoring");
        return;
    }
    const int8_t targetSlot = target->mSystemId;
    // The server and the holder need no vote: the kick goes straight to the target and the server,
    // and the handler ends without opening one.
    if (sender == server || (info.mServerAccessHolder >= 0 && sender == info.mServerAccessHolder)) {
        KvGameMessage* kick = KvGameMessage::Create(kMsgID_KickPlayer);
        kick->AddParam(KvChar::CreateWith(targetSlot));
        kick->SetRecipient(targetSlot);
        kick->AddServerRecipient();
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(1, kick, 0);
        }
        kick->RemoveRef();
        if (info.mVoteKickActive && info.mVoteKickTarget == targetSlot) {
            KvGameMessage* stop = KvGameMessage::Create(kMsgID_KickVoteStop);
            PostToGroupOne(stop);
            stop->RemoveRef();
        }
        return;
    }
    const bool dedicated = gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
    // Each player gets its own permission, addressed to that player and the server, and the caller
    // and the target are included. On a server running with the AutoServe flag, the server's own
    // slot is left out. The permissions are posted before the message that starts the vote.
    LobbyForEachPlayer([&](OruPlayerInfo& player) {
        if (dedicated && player.mSystemId == server) {
            return;
        }
        KvGameMessage* mayVote = KvGameMessage::Create(kMsgID_MayVote);
        mayVote->AddParam(KvChar::CreateWith(player.mSystemId));
        mayVote->AddBool(true);
        mayVote->SetRecipient(player.mSystemId);
        mayVote->AddServerRecipient();
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(1, mayVote, 0);
        }
        mayVote->RemoveRef();
    });
    Announce(LobbyText(469) + KvWString(target->mUserName));
    KvGameMessage* start = KvGameMessage::Create(kMsgID_KickVoteStart);
    start->AddParam(KvChar::CreateWith(targetSlot));
    start->AddStr(target->mUserName.Chars());
    PostToGroupOne(start);
    start->RemoveRef();
}

// Only the voter itself, while a vote runs and it may vote, and only as a player the network
// knows: anything else would let one machine cast votes in another's name. A player votes once
// per vote; a second vote would let it change the tally after seeing the count.
void OruRulesMgr::HandleRegisterVoteRequest(KvGameMessage* message) {
    const char* name = "HandleRegisterVoteRequest";
    if (!IsServerFor(name) || !LobbyHasParams(message, 2, name)) {
        return;
    }
    const int8_t voter = message->GetParam(0)->GetChar();
    const OruPlayerInfo* player = LobbyPlayer(voter);
    // The values 0 and 1 in mVote are votes already cast; any other value means that this player
    // has not voted yet.
    const bool alreadyVoted = player && (player->mVote == 0 || player->mVote == 1);
    if (voter != message->GetSender() || !player || !player->mEligible || alreadyVoted ||
        !LobbyInfo()->mVoteKickActive) {
        KvLog("OruRulesMgr::HandleRegisterVoteRequest - Cannot accept vote - ignoring");
        return;
    }
    // The accepted vote goes to the voter and the server only, not to the group, so the other
    // players do not receive the choice through this message.
    KvGameMessage* vote = KvGameMessage::Create(kMsgID_Vote);
    vote->CopyParams(*message);
    vote->SetRecipient(voter);
    vote->AddServerRecipient();
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, vote, 0);
    }
    vote->RemoveRef();
}

void OruRulesMgr::HandleRequestPlatoonLeaderVote(KvGameMessage* message) {
    const char* name = "HandleRequestPlatoonLeaderVote";
    if (!IsServerFor(name) || !LobbyHasParams(message, 2, name)) {
        return;
    }
    const int8_t voter = message->GetParam(0)->GetChar();
    if (!IsSenderOrAuthority(message, voter, name)) {
        return;
    }
    const OruPlayerInfo* voterRecord = LobbyPlayer(voter);
    const OruPlayerInfo* candidate = LobbyPlayer(message->GetParam(1)->GetChar());
    // The refusal is addressed to the voter named in the request, who need not be the sender when
    // the server or the holder asked on that player's behalf.
    if (voterRecord && candidate && voterRecord->mPlatoon != candidate->mPlatoon) {
        SendPrivateLine(voter, LobbyText(410), voter, 0);
        return;
    }
    PostAssignment(283, message);
}

void OruRulesMgr::HandleRequestServerAccess(KvGameMessage* message) {
    if (!IsServerFor("HandleRequestServerAccess")) {
        return;
    }
    const OruGameInfo& info = *LobbyInfo();
    const int8_t sender = message->GetSender();
    // Kept apart from the password text so that a request without a password can be told from one
    // with a wrong password when the reason is chosen.
    const bool hasPassword = message->GetParamCount() > 0 && message->GetParam(0)->GetStr() != nullptr;
    const KvString password = LobbyParamText(message, 0);
    const bool fromServer = sender == GetGroupOwner(1);
    // Access goes to a player of the lobby: a connection that holds no player would keep it
    // from everyone with nobody to take it back from.
    if (!fromServer && !LobbyPlayer(sender)) {
        KvLog("OruRulesMgr::HandleRequestServerAccess - request from slot ", static_cast<int>(sender),
              ", which holds no player - ignoring");
        return;
    }
    // The server is granted access at once, even while someone else holds it. Anyone else needs
    // all four conditions: access by password is enabled, nobody holds it, a password was sent,
    // and it matches.
    const bool granted = fromServer || (info.mServerAccessPasswordRequired && info.mServerAccessHolder < 0 &&
                                        hasPassword && PasswordEquals(kPasswordEntry_ServerAccess, password));
    if (!granted) {
        // The tests run in the order of the grant conditions, and the first that fails decides: 3
        // when access by password is not enabled, 2 when it is held, 0 when no password came, and
        // 1 for a wrong one. If slot 4 is the holder, slot 2 gets reason 2 even with the right
        // password.
        int32_t reason = 1;
        if (!info.mServerAccessPasswordRequired) {
            reason = 3;
        } else if (info.mServerAccessHolder >= 0) {
            reason = 2;
        } else if (!hasPassword) {
            reason = 0;
        }
        KvGameMessage* refused = KvGameMessage::Create(kMsgID_AccessRefused);
        refused->AddInt(reason);
        refused->SetRecipient(sender);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(1, refused, 0);
        }
        refused->RemoveRef();
        return;
    }
    // The server may be granted access without holding a player record. In that case there is no
    // name to announce, but the two messages below are still sent.
    if (const OruPlayerInfo* player = LobbyPlayer(sender)) {
        Announce(LobbyText(470) + KvWString(player->mUserName));
    }
    for (uint16_t id : {kMsgID_AccessGranted, kMsgID_AccessAssigned}) {
        KvGameMessage* assignment = KvGameMessage::Create(id);
        assignment->AddParam(KvChar::CreateWith(sender));
        PostToGroupOne(assignment);
        assignment->RemoveRef();
    }
}

// Only the holder gives its access back: a release from anyone else would strip the holder.
void OruRulesMgr::HandleReleaseServerAccess(KvGameMessage* message) {
    const char* name = "HandleReleaseServerAccess";
    if (!IsServerFor(name) || !HasServerAccess(message, name)) {
        return;
    }
    ReleaseServerAccess(message->GetSender(), 0);
}

void OruRulesMgr::HandleRequestToLockMission(KvGameMessage* message) {
    const char* name = "HandleRequestToLockMission";
    if (!IsServerFor(name)) {
        return;
    }
    // Unlike the settings handlers, this one accepts the server without its being the holder.
    // Testing the server first also avoids the refusal log line of HasServerAccess for its own
    // requests.
    if (message->GetSender() != GetGroupOwner(1) && !HasServerAccess(message, name)) {
        return;
    }
    if (!LobbyHasParams(message, 2, name)) {
        return;
    }
    const OruGameInfo& info = *LobbyInfo();
    const KvString missionFile = LobbyParamText(message, 0);
    const bool withGameType = message->GetParam(1)->GetBool();
    const KvString gameTypeFile = withGameType ? LobbyParamText(message, 2) : KvString();

    // The load message goes out before the two assignments. Its layout varies: the game type
    // string is present only when the flag before it is true, so a reader has to check the flag
    // first.
    KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadMission);
    load->AddStr(missionFile.Chars() ? missionFile.Chars() : "");
    load->AddBool(withGameType);
    if (withGameType) {
        load->AddStr(gameTypeFile.Chars() ? gameTypeFile.Chars() : "");
    }
    load->SetRecipients(GetGroupSelfMask(1));
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, load, 0);
    }
    load->RemoveRef();

    const int16_t mission = gIOruDataMgr->GetMissionId(missionFile);
    // The id is signed while the record is unsigned, so both sides are compared as 16-bit unsigned
    // values. The comparison controls the chat line only; the assignment below is sent in any
    // case.
    if (static_cast<uint16_t>(mission) != info.mMissionId) {
        OruRulesShownName missionName;
        OruRulesShownName mapName;
        if (gIOruDataMgr->GetMissionNames(mission, &missionName, &mapName)) {
            // With a game type the map's name is shown after entry 576, and without one the
            // mission's name after entry 577. If the names cannot be found, the first entry stands
            // alone.
            Announce(withGameType ? LobbyText(576) + LobbyName(mapName)
                                  : LobbyText(577) + LobbyName(missionName));
        } else {
            Announce(LobbyText(withGameType ? 576 : 577));
        }
    }
    KvGameMessage* missionAssignment = KvGameMessage::Create(kMsgID_MissionAssignment);
    missionAssignment->AddUShort(static_cast<uint16_t>(mission));
    PostToGroupOne(missionAssignment);
    missionAssignment->RemoveRef();

    // Playing without a game type is sent as -1, which becomes 65535 in the unsigned field. A
    // record that already holds 65535 thus counts as unchanged and gets no chat line.
    const int16_t gameType = withGameType ? gIOruDataMgr->GetGameTypeId(gameTypeFile) : int16_t{-1};
    if (static_cast<uint16_t>(gameType) != info.mGameTypeId) {
        OruRulesShownName typeName;
        if (gIOruDataMgr->GetGameTypeName(gameType, &typeName)) {
            Announce(LobbyText(575) + LobbyName(typeName));
        } else {
            Announce(LobbyText(575) + LobbyText(423));
        }
    }
    KvGameMessage* typeAssignment = KvGameMessage::Create(kMsgID_GameTypeAssignment);
    typeAssignment->AddUShort(static_cast<uint16_t>(gameType));
    PostToGroupOne(typeAssignment);
    typeAssignment->RemoveRef();

    // Read again: the server has applied its own assignments by now.
    const OruGameInfo& after = *LobbyInfo();
    // HasGameType() has to be asked after the assignments above, or it would answer for the
    // previous mission. The reset repeats the rule of HandlePlatoonCompanyRequest for company 1
    // and fire teams above 1.
    if (after.mLobbyConfig == 2 && !HasGameType()) {
        LobbyForEachPlayer([&](OruPlayerInfo& player) {
            if (player.mPlatoon == 1 && player.mFireTeam > 1) {
                ResetPlayerTeam(player.mSystemId);
            }
        });
    }
}

void OruRulesMgr::HandleRequestKit(KvGameMessage* message) {
    const char* name = "HandleRequestKit";
    if (!IsServerFor(name) || !LobbyHasParams(message, 2, name)) {
        return;
    }
    const int8_t slot = message->GetParam(0)->GetChar();
    if (!IsSenderOrAuthority(message, slot, name)) {
        return;
    }
    const OruPlayerInfo* player = LobbyPlayer(slot);
    if (!player) {
        return;
    }
    const IOruRulesKitRestriction* restriction =
        gIOruDataMgr->FindKitRestriction(LobbyInfo()->mKitRestriction);
    KvString kit = LobbyParamText(message, 1);
    if (restriction) {
        KvString actor = player->mActorFile;
        // The actor is settled before the kit because kits are judged per actor. If the player's
        // actor is not allowed, the restriction's default actor is assigned first, and the
        // requested kit is then tested against that default and not against the old actor.
        if (!restriction->IsActorAllowed(actor)) {
            actor = restriction->GetDefaultActor();
            KvGameMessage* actorAssignment = KvGameMessage::Create(kMsgID_ActorAssignment);
            actorAssignment->AddParam(KvChar::CreateWith(slot));
            actorAssignment->AddStr(actor.Chars() ? actor.Chars() : "");
            PostToGroupOne(actorAssignment);
            actorAssignment->RemoveRef();
        }
        // A kit that is not allowed is replaced and not refused, so the player still receives an
        // assignment. This is why the message below is built by hand instead of copying the
        // request.
        if (!restriction->IsKitAllowed(actor, kit)) {
            kit = restriction->GetDefaultKit(actor);
        }
    }
    KvGameMessage* assignment = KvGameMessage::Create(kMsgID_KitAssignment);
    assignment->AddParam(KvChar::CreateWith(slot));
    KvStr* kitText = KvStr::Create();
    kitText->mValue = kit;
    assignment->AddParam(kitText);
    PostToGroupOne(assignment);
    assignment->RemoveRef();
}

void OruRulesMgr::HandleRequestActor(KvGameMessage* message) {
    const char* name = "HandleRequestActor";
    if (!IsServerFor(name) || !LobbyHasParams(message, 2, name)) {
        return;
    }
    // The first value names the player whose actor the assignment changes.
    if (!IsSenderOrAuthority(message, message->GetParam(0)->GetChar(), name)) {
        return;
    }
    const KvString actor = LobbyParamText(message, 1);
    // Only the start of the file name is tested here. Whether the kit restriction allows the actor
    // is decided in HandleRequestKit, which replaces an actor that is not allowed.
    if (!LobbyStartsWith(actor, kMultiplayerActorPrefix)) {
        KvLog("OruRulesMgr::HandleRequestActor - Ignoring actor file ", actor.Chars() ? actor.Chars() : "",
              " Does not match multiplayer filename format mp_plt*");
        return;
    }
    PostAssignment(kMsgID_ActorAssignment, message);
}

void OruRulesMgr::HandleRequestTeamAssignment(KvGameMessage* message) {
    const char* name = "HandleRequestTeamAssignment";
    if (!IsServerFor(name) || !LobbyHasParams(message, 4, name)) {
        return;
    }
    const int8_t slot = message->GetParam(0)->GetChar();
    const int32_t company = message->GetParam(1)->GetInt();
    const int32_t platoon = message->GetParam(2)->GetInt();
    const int32_t fireTeam = message->GetParam(3)->GetInt();
    // The company has to be in range before the checks below, which use it as an index into
    // mPlatoonCompany.
    if (!IsSenderOrAuthority(message, slot, name) || !LobbyIsCompany(company, name)) {
        return;
    }
    const OruGameInfo& info = *LobbyInfo();
    const OruPlayerInfo* player = LobbyPlayer(slot);
    // Zero means no refusal, and the first matching reason wins. In configuration 2 without a game
    // type, a request for platoon 3 while random teams are on is answered with entry 343 and not
    // with 409.
    uint32_t refusal = 0;
    if (player && player->mObserver) {
        refusal = 407;
    } else if (IsTeamAssignmentTaken(company, platoon, fireTeam, slot)) {
        refusal = 342;
    } else if (info.mRandomTeams) {
        refusal = 343;
    } else if (info.mPlatoonCompany[company] == kLobbyCompanyClosed) {
        refusal = 408;
    } else if (info.mLobbyConfig == 2 && !HasGameType() && platoon == 3) {
        refusal = 409;
    }
    if (refusal != 0) {
        // The answer goes to whoever sent the request, which may be the server or the holder
        // acting for another slot.
        SendPrivateLine(message->GetSender(), LobbyText(341) + LobbyText(refusal), GetLocalPlayer(), 1);
        return;
    }
    PostAssignment(kMsgID_TeamAssignment, message);
}

void OruRulesMgr::HandleRequestObserverMode(KvGameMessage* message) {
    const char* name = "HandleRequestObserverMode";
    if (!IsServerFor(name) || !LobbyHasParams(message, 1, name)) {
        return;
    }
    const int8_t slot = message->GetParam(0)->GetChar();
    if (!IsSenderOrAuthority(message, slot, name)) {
        return;
    }
    // Only the slot is read from the request, so with observers switched off this refuses any
    // request that gets here, whatever mode it asks for.
    if (!LobbyInfo()->mAllowObservers) {
        SendPrivateLine(message->GetSender(), LobbyText(344), GetLocalPlayer(), 1);
        return;
    }
    // A player who still has a team place is told so and reset before the observer assignment is
    // posted. The line goes to the affected slot, while the refusal above goes to the sender.
    if (const OruPlayerInfo* player = LobbyPlayer(slot); player && player->mAssigned) {
        SendPrivateLine(slot, LobbyText(411), GetLocalPlayer(), 1);
        ResetPlayerTeam(slot);
    }
    PostAssignment(kMsgID_ObserverAssignment, message);
}
