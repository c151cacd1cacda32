/*
 * Keeps the progress of a mission: which objectives are listed and in what state, which settings
 * apply, when the time limit starts and how the end is reported. RegisterProgressHandlers ties
 * message ids to the handlers, and these change the members that the getters read. An objective
 * entry holds just an id and a state; its texts are looked up by that id in the data manager's
 * definitions. Settings come from the game record, the mission or the options, depending on the
 * game mode. HandleEndMission posts a state change request, the same id that brings
 * HandleGameStateSet its work, so the end time is stamped along that path.
 */
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "framework/options/options.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"

namespace {

// These are compared with the top byte of a state word, so they must go through ProgMainState or a
// shift by 24 before they meet a whole word.
constexpr uint32_t kProgMainStateLobby = 3;
constexpr uint32_t kProgMainStatePlaying = 6;
constexpr uint32_t kProgMainStateEnded = 7;

// The main state sits in the top 8 bits: 0x06010000 gives 6, whatever the lower 24 bits hold.
constexpr uint32_t ProgMainState(uint32_t word) {
    return word >> 24;
}

// Entries are counted from a base of 38 shifted left by 20 bits, so an entry number has to stay
// below 1048576 to keep clear of the next base. Without a string manager the text comes back
// empty.
KvWString ProgString(uint32_t entry) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, (38u << 20) + entry);
    }
    return text;
}

// Handlers call this before they touch a parameter, because it also covers a null message, which
// is logged with id 0. The count is a minimum, so extra parameters are accepted. On false the
// caller has to leave without reading the message.
bool ProgHasParams(const KvGameMessage* message, int32_t count, const char* handler) {
    if (message && message->GetParamCount() >= count) {
        return true;
    }
    KvLog("OruRulesMgr::", handler, " - message ", message ? message->GetId() : 0,
          " lacks its parameters, ignored");
    return false;
}

bool ProgIsMultiplayer() {
    return gIOruStateMgr->IsMultiplayer();
}

bool ProgIsSinglePlayer() {
    return gIOruStateMgr->IsGameMode1();
}

bool ProgIsGameModeTwo() {
    return gIOruStateMgr->IsGameMode2();
}

const OruGameInfo* ProgGameInfo() {
    return gIOruStateMgr->GetOruGameInfo();
}

// Callers test the result for null and bring their own default, as they do with ProgGameInfo.
const OruOptions* ProgOptions() {
    return gIOruStateMgr->GetOruOptions();
}

// The callers read the record only after a true result; on false they go on to the options.
bool ProgMissionSettings(OruRulesMissionSettings* out) {
    return gIOruDataMgr->GetMissionSettings(out);
}

// Without a clock the time is 0, so a start or end stamped then counts from zero.
float ProgGameTime() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// An id of -1 means the name carries its own text. With any other id the string table decides, and
// if there is no string manager the result is empty; mText is not used as a fallback.
KvWString ProgShownName(const OruRulesShownName& name) {
    if (name.mStringId != -1) {
        KvWString text;
        if (const KvStrMgr* strings = GetStrMgr()) {
            strings->GetString(text, static_cast<uint32_t>(name.mStringId));
        }
        return text;
    }
    return KvWString(name.mText);
}

// A definition's text: the string table's when it names one, else as written.
KvWString ProgDefinitionText(const KvString& text, int32_t stringId) {
    if (stringId == -1) {
        return KvWString(text);
    }
    KvWString shown;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(shown, static_cast<uint32_t>(stringId));
    }
    return shown;
}

// Builds a chat line of four parameters with the text as the third, addressed to group 1. The
// reference from Create is dropped at the end whether or not there was a message manager to post
// through.
void ProgPostServerChat(const KvWString& text) {
    KvGameMessage* chat = KvGameMessage::Create(kMsgID_ChatLine);
    chat->AddParam(KvChar::CreateWith(KvGroupOwner(1)));
    chat->AddParam(KvChar::CreateWith(0));
    chat->AddParam(KvUIStr::CreateWith(text));
    chat->AddParam(KvChar::CreateWith(0));
    chat->SetRecipients(KvGroupMask(1, 1));
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, chat, 0);
    }
    chat->RemoveRef();
}

} // namespace

// Stops at the first registration that returns a nonzero code and hands that code back; entries
// registered before it stay registered. 0 means the whole table went through.
int32_t OruRulesMgr::RegisterProgressHandlers() {
    struct Entry {
        uint16_t id;
        void (OruRulesMgr::*function)(KvGameMessage*);
    };
    // Both end-of-mission ids share one handler, which does not look at the message and so treats
    // them alike.
    const Entry entries[] = {
        {kMsgID_MissionLoaded, &OruRulesMgr::HandleMissionLoaded},
        {kMsgID_StateChangeRequest, &OruRulesMgr::HandleGameStateSet},
        {kMsgID_ResetObjectives, &OruRulesMgr::HandleResetObjectives},
        {kMsgID_AddObjective, &OruRulesMgr::HandleAddObjective},
        {kMsgID_RemoveObjective, &OruRulesMgr::HandleRemoveObjective},
        {kMsgID_ObjectiveStateOne, &OruRulesMgr::HandleSetObjectiveStateOne},
        {kMsgID_ObjectiveStateTwo, &OruRulesMgr::HandleSetObjectiveStateTwo},
        {kMsgID_AddTriple, &OruRulesMgr::HandleAddTriple},
        {kMsgID_ScriptFileName, &OruRulesMgr::HandleSetScriptFileName},
        {kMsgID_AddSlot61, &OruRulesMgr::HandleAddSlot61},
        {kMsgID_RemoveSlot61, &OruRulesMgr::HandleRemoveSlot61},
        {kMsgID_AddSlot62, &OruRulesMgr::HandleAddSlot62},
        {kMsgID_EndMissionB, &OruRulesMgr::HandleEndMission},
        {kMsgID_EndMissionA, &OruRulesMgr::HandleEndMission},
        {kMsgID_PlayerTookSoldier, &OruRulesMgr::HandlePlayerTookSoldier},
        {kMsgID_UpdatePlatoonLeader, &OruRulesMgr::HandleUpdatePlatoonLeader},
        {kMsgID_RestartTimeLimit, &OruRulesMgr::HandleRestartTimeLimit},
    };
    for (const Entry& e : entries) {
        const int32_t code = RegisterHandler(e.id, this, e.function, 0);
        if (code != 0) {
            return code;
        }
    }
    return 0;
}

// ---- settings ----

uint32_t OruRulesMgr::GetDifficultyScale() const {
    // Levels outside 0 to 2, negative ones included, fall to 100.
    switch (mDifficultyLevel) {
    case 0:
        return 50;
    case 1:
        return 60;
    case 2:
        return 70;
    default:
        return 100;
    }
}

// -1 stands for no game type. The record's id is narrowed to 16 signed bits, so a stored 0xFFFF
// also reads as -1. Outside multiplayer the id is looked up from the chosen file name instead.
int16_t OruRulesMgr::GetGameType() const {
    if (ProgIsMultiplayer()) {
        const OruGameInfo* info = ProgGameInfo();
        return info ? static_cast<int16_t>(info->mGameTypeId) : -1;
    }
    if (mGameTypeFileName.IsEmpty()) {
        return -1;
    }
    return gIOruDataMgr->GetGameTypeId(mGameTypeFileName);
}

// Uses the same source as GetGameType, but outside multiplayer a file name being set is enough; no
// id is looked up for it.
bool OruRulesMgr::HasGameType() const {
    if (ProgIsMultiplayer()) {
        const OruGameInfo* info = ProgGameInfo();
        return info && static_cast<int16_t>(info->mGameTypeId) != -1;
    }
    return !mGameTypeFileName.IsEmpty();
}

// String 423 stands in both when there is no game type and when the data manager has no name for
// the id.
KvWString OruRulesMgr::GetGameTypeName() const {
    const int16_t id = GetGameType();
    OruRulesShownName name;
    if (id != -1 && gIOruDataMgr->GetGameTypeName(id, &name)) {
        return ProgShownName(name);
    }
    return ProgString(423);
}

// In single player the mission's value wins over the option. In the other modes the option holds
// unless the game record forbids it, which yields 0.
uint32_t OruRulesMgr::GetAutoTarget() const {
    const OruOptions* options = ProgOptions();
    const uint32_t option = options ? static_cast<uint32_t>(options->mAutoTarget) : 0;
    if (ProgIsSinglePlayer()) {
        OruRulesMissionSettings settings;
        return ProgMissionSettings(&settings) ? settings.mAutoTarget : option;
    }
    const OruGameInfo* info = ProgGameInfo();
    const KvConstants* constants = GetKvConstants();
    const uint8_t firstFlag = constants ? constants->mFlags[0] : 0;
    // The game's permission is compared with the first constant flag, not with plain false. If
    // that flag is 0, a record with mAllowAutoTarget false matches and the answer is 0. With no
    // game record the option stands.
    if (info && static_cast<uint8_t>(info->mAllowAutoTarget) == firstFlag) {
        return 0;
    }
    return option;
}

uint8_t OruRulesMgr::GetUseDefaultPlan() const {
    OruRulesMissionSettings settings;
    // The mode is tested first, so the mission's settings are not even asked for outside single
    // player. If neither they nor the options are there, the answer is 1.
    if (ProgIsSinglePlayer() && ProgMissionSettings(&settings)) {
        return settings.mUseDefaultPlan;
    }
    const OruOptions* options = ProgOptions();
    return options ? options->mUseDefaultPlan : 1;
}

uint8_t OruRulesMgr::GetAutoReload() const {
    OruRulesMissionSettings settings;
    // Same order as GetUseDefaultPlan: mission, then options, then 1.
    if (ProgIsSinglePlayer() && ProgMissionSettings(&settings)) {
        return settings.mAutoReload;
    }
    const OruOptions* options = ProgOptions();
    return options ? options->mAutoReloadOn : 1;
}

// In multiplayer the game record alone decides, and a missing record means off. Otherwise the
// difficulty is checked before the mission and the options.
uint8_t OruRulesMgr::GetHeartbeatOn() const {
    if (ProgIsMultiplayer()) {
        const OruGameInfo* info = ProgGameInfo();
        return info && info->mHeartbeatOn ? 1 : 0;
    }
    // This has to come ahead of the mission's settings: at level 2 a mission with mHeartbeatOn set
    // to 1 still gets 0.
    if (mDifficultyLevel > 0) {
        return 0;
    }
    OruRulesMissionSettings settings;
    if (ProgMissionSettings(&settings)) {
        return settings.mHeartbeatOn;
    }
    const OruOptions* options = ProgOptions();
    return options ? options->mHeartbeatAlwaysOn : 1;
}

// A mission id of 0xFFFF means that none is chosen.
bool OruRulesMgr::HasMissionSelection() const {
    if (!ProgIsMultiplayer()) {
        return false;
    }
    const OruGameInfo* info = ProgGameInfo();
    return info && info->mMissionId != 0xFFFF;
}

// Works like GetHeartbeatOn but without the difficulty check, so the mission's value counts at
// every level.
uint8_t OruRulesMgr::GetThreatIndicatorOn() const {
    if (ProgIsMultiplayer()) {
        const OruGameInfo* info = ProgGameInfo();
        return info && info->mThreatIndicator ? 1 : 0;
    }
    OruRulesMissionSettings settings;
    if (ProgMissionSettings(&settings)) {
        return settings.mThreatIndicatorOn;
    }
    const OruOptions* options = ProgOptions();
    return options ? options->mThreatIndicatorEnabled : 1;
}

// ---- objectives ----

const OruObjectiveDefinition* OruRulesMgr::FindObjectiveDefinition(int32_t id) const {
    // A linear search by script id in which null entries are skipped and the first match wins.
    // Null is a normal result, since an objective can be listed without having a definition.
    const int32_t count = gIOruDataMgr->GetObjectiveDefinitionCount();
    for (int32_t i = 0; i < count; ++i) {
        const OruObjectiveDefinition* definition = gIOruDataMgr->GetObjectiveDefinition(i);
        if (definition && definition->mScriptId == id) {
            return definition;
        }
    }
    return nullptr;
}

// 0 is the state of a freshly added objective and also the answer for an id that is not listed, so
// the two cannot be told apart here.
int32_t OruRulesMgr::GetObjectiveState(int32_t id) const {
    for (const OruObjective& objective : mObjectives) {
        if (objective.mId == id) {
            return objective.mState;
        }
    }
    return 0;
}

// The index is a position in the current list, not an id, and it shifts when an earlier objective
// is removed. A bad index and a missing definition both give empty text.
KvWString OruRulesMgr::GetObjectiveText(int32_t index) const {
    if (index < 0 || index >= mObjectives.GetCount()) {
        return KvWString();
    }
    const OruObjectiveDefinition* definition = FindObjectiveDefinition(mObjectives[index].mId);
    return definition ? ProgDefinitionText(definition->mText, definition->mStringId) : KvWString();
}

// Returns the text as written in the definition even if it names a string id, unlike
// GetObjectiveText. For a definition with text "fourth" and a string id, this gives "fourth" while
// the lookup by index gives the string table's text. The objective need not be listed.
KvWString OruRulesMgr::GetObjectiveTextById(int32_t id) const {
    const OruObjectiveDefinition* definition = FindObjectiveDefinition(id);
    return definition ? KvWString(definition->mText) : KvWString();
}

// -1 covers a bad index, a missing definition and a definition that has no string id.
int32_t OruRulesMgr::GetObjectiveStringId(int32_t index) const {
    if (index < 0 || index >= mObjectives.GetCount()) {
        return -1;
    }
    const OruObjectiveDefinition* definition = FindObjectiveDefinition(mObjectives[index].mId);
    return definition ? definition->mStringId : -1;
}

int32_t OruRulesMgr::GetObjectiveStringIdById(int32_t id) const {
    const OruObjectiveDefinition* definition = FindObjectiveDefinition(id);
    return definition ? definition->mStringId : -1;
}

KvWString OruRulesMgr::GetObjectiveDescription(int32_t index) const {
    if (index < 0 || index >= mObjectives.GetCount()) {
        return KvWString();
    }
    const OruObjectiveDefinition* definition = FindObjectiveDefinition(mObjectives[index].mId);
    return definition ? ProgDefinitionText(definition->mDescription, definition->mDescriptionId)
                      : KvWString();
}

int32_t OruRulesMgr::GetObjectiveDescriptionId(int32_t index) const {
    if (index < 0 || index >= mObjectives.GetCount()) {
        return -1;
    }
    const OruObjectiveDefinition* definition = FindObjectiveDefinition(mObjectives[index].mId);
    return definition ? definition->mDescriptionId : -1;
}

// Empties the list and fills it again from the definitions marked mAddPregame, in definition order
// and with state 0. States reached before are lost.
void OruRulesMgr::HandleResetObjectives(KvGameMessage* message) {
    (void)message;
    mObjectives.SetSize(0);
    const int32_t count = gIOruDataMgr->GetObjectiveDefinitionCount();
    for (int32_t i = 0; i < count; ++i) {
        const OruObjectiveDefinition* definition = gIOruDataMgr->GetObjectiveDefinition(i);
        if (definition && definition->mAddPregame) {
            mObjectives.Add(OruObjective{definition->mScriptId, 0});
        }
    }
}

// Appends at the end with state 0. The id is not checked against the definitions or the list, so
// an unknown id is listed too and simply has no text.
void OruRulesMgr::HandleAddObjective(KvGameMessage* message) {
    if (ProgHasParams(message, 1, "HandleAddObjective")) {
        mObjectives.Add(OruObjective{message->GetParam(0)->GetInt(), 0});
    }
}

// Removes the first entry with the id and ignores an id that is not listed.
void OruRulesMgr::HandleRemoveObjective(KvGameMessage* message) {
    if (!ProgHasParams(message, 1, "HandleRemoveObjective")) {
        return;
    }
    const int32_t id = message->GetParam(0)->GetInt();
    const int32_t count = mObjectives.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (mObjectives[i].mId == id) {
            // The later entries move down one place so that the order stays, which the getters by
            // index depend on. Taking 14 out of 12, 14, 13 puts 13 at index 1; the last place is
            // then cut off.
            for (int32_t j = i + 1; j < count; ++j) {
                mObjectives[j - 1] = mObjectives[j];
            }
            mObjectives.SetSize(count - 1);
            return;
        }
    }
}

// Shared by both state handlers; the handler name is passed along just for the log line. The first
// entry with the id is changed, and an id that is not listed is ignored rather than added.
void OruRulesMgr::SetObjectiveState(KvGameMessage* message, int32_t state, const char* handler) {
    if (!ProgHasParams(message, 1, handler)) {
        return;
    }
    const int32_t id = message->GetParam(0)->GetInt();
    for (OruObjective& objective : mObjectives) {
        if (objective.mId == id) {
            objective.mState = state;
            return;
        }
    }
}

void OruRulesMgr::HandleSetObjectiveStateOne(KvGameMessage* message) {
    SetObjectiveState(message, 1, "HandleSetObjectiveStateOne");
}

void OruRulesMgr::HandleSetObjectiveStateTwo(KvGameMessage* message) {
    SetObjectiveState(message, 2, "HandleSetObjectiveStateTwo");
}

// The sender must add a long followed by two ints, since the parameters are read with those types
// in that order.
void OruRulesMgr::HandleAddTriple(KvGameMessage* message) {
    if (ProgHasParams(message, 3, "HandleAddTriple")) {
        mWorkingTriples.Add(OruTriple{message->GetParam(0)->GetLong(), message->GetParam(1)->GetInt(),
                                      message->GetParam(2)->GetInt()});
    }
}

void OruRulesMgr::HandleSetScriptFileName(KvGameMessage* message) {
    if (!ProgHasParams(message, 1, "HandleSetScriptFileName")) {
        return;
    }
    // A null string is turned into an empty one before the file name is built from it.
    const char* text = message->GetParam(0)->GetStr();
    mScriptFileName = KvFileName(text ? text : "");
}

// ---- the reserved slots and the end of a mission ----

void OruRulesMgr::HandleAddSlot61(KvGameMessage* message) {
    (void)message;
    AddToAllCompanies(kPlayerSlot_Journal, 1);
}

void OruRulesMgr::HandleRemoveSlot61(KvGameMessage* message) {
    (void)message;
    RemoveFromAllCompanies(kPlayerSlot_Journal, 1);
}

void OruRulesMgr::HandleAddSlot62(KvGameMessage* message) {
    (void)message;
    AddToAllCompanies(kPlayerSlot_LocalGame, 1);
    // With the flag cleared, HandleEndMission reports the previous mission's result unless a new
    // one sets the flag again before the end.
    mMissionResultChanged = 0;
}

// Runs in a fixed order: the slot leaves the companies, the result is reported, the state is
// saved, and then the ended state is requested and sent to group 1.
void OruRulesMgr::HandleEndMission(KvGameMessage* message) {
    (void)message;
    RemoveFromAllCompanies(kPlayerSlot_LocalGame, 1);

    const OruMissionResult& result = mMissionResultChanged ? mMissionResult : mPreviousMissionResult;
    KvGameMessage* report = KvGameMessage::Create(kMsgID_MissionResult);
    report->AddInt(result.mCode);
    report->AddInt(result.mValue);
    report->AddStr(result.mText.Chars());
    PostToLocalPlayer(report);
    report->RemoveRef();

    // The state is pushed before the request below replaces its main part, so what is saved is the
    // state from before the end.
    gIOruStateMgr->PushState();
    const uint32_t state = gIOruStateMgr->GetState();
    KvGameMessage* ended = KvGameMessage::Create(kMsgID_StateChangeRequest);
    // Just the top byte is replaced, so the rest of the word survives: 0x06020304 becomes
    // 0x07020304.
    ended->AddULong((state & 0x00FFFFFFu) | (kProgMainStateEnded << 24));
    PostToLocalPlayer(ended);
    ended->RemoveRef();
    gIOruStateMgr->SendStateToGroup(1, true, false, false, false);
}

// ---- game-state changes and the time limit ----

void OruRulesMgr::HandleGameStateSet(KvGameMessage* message) {
    // Reacts to two main states. Ended stamps the end time; playing starts the time limit and, in
    // multiplayer, announces the rules in two chat lines. Other states change nothing here.
    if (!ProgHasParams(message, 1, "HandleGameStateSet")) {
        return;
    }
    const uint32_t main = ProgMainState(message->GetParam(0)->GetULong());
    if (main == kProgMainStateEnded) {
        mMissionEndTime = ProgGameTime();
        return;
    }
    if (main != kProgMainStatePlaying) {
        return;
    }
    // The offset moves the start back: at game time 100 with an offset of 30 the start is 70. This
    // comes before the multiplayer test so that the limit starts in the other modes as well.
    mTimeLimitStart = ProgGameTime() - mTimeLimitOffset;
    const OruGameInfo* info = ProgGameInfo();
    const KvStrMgr* strings = GetStrMgr();
    if (!ProgIsMultiplayer() || !info || !strings) {
        return;
    }
    // The respawn names lie in a row from string 316, so type 1 reads 317. An added type needs its
    // string at the matching place.
    KvWString respawn = ProgString(316 + static_cast<uint32_t>(info->mRespawnType));
    // A count goes with types 1 and 2; the other types pass empty text, because the pattern still
    // takes two arguments.
    KvWString count = info->mRespawnType == 1 || info->mRespawnType == 2
                          ? KvWString::FromInt(info->mRespawnCount)
                          : KvWString("");
    KvWString first;
    strings->FormatString2(first, (38u << 20) + 350, respawn.Units(), count.Units());
    ProgPostServerChat(first);

    // The lobby names start at string 300, so configuration 4 reads 304.
    KvWString lobby = ProgString(300 + static_cast<uint32_t>(info->mLobbyConfig));
    KvWString type = GetGameTypeName();
    KvWString second;
    strings->FormatString2(second, (38u << 20) + 322, lobby.Units(), type.Units());
    ProgPostServerChat(second);
}

void OruRulesMgr::HandleRestartTimeLimit(KvGameMessage* message) {
    // A false parameter leaves the running limit alone; true restarts it with the same offset as
    // at the start of play.
    if (ProgHasParams(message, 1, "HandleRestartTimeLimit") && message->GetParam(0)->GetBool()) {
        mTimeLimitStart = ProgGameTime() - mTimeLimitOffset;
    }
}

// Parameter 0 is the next state and parameter 1 the previous one. The work is done just for the
// step from ended to lobby in game mode two.
void OruRulesMgr::OnGameStateChanging(KvGameMessage* message) {
    if (!message || message->GetParamCount() < 2) {
        return;
    }
    const uint32_t next = message->GetParam(0)->GetULong();
    const uint32_t previous = message->GetParam(1)->GetULong();
    if (ProgMainState(previous) != kProgMainStateEnded || ProgMainState(next) != kProgMainStateLobby ||
        !ProgIsGameModeTwo()) {
        return;
    }
    // The waiting players come back into the game for the next mission; the mask is taken
    // first because the messages change it.
    const uint64_t waiting = GetGroupOthersMask(5);
    // Stops at slot 60, which leaves out the reserved slots 61 and 62 that are added to companies.
    for (int8_t slot = 0; slot <= 60; ++slot) {
        if ((waiting & KvSlotBit(slot)) == 0) {
            continue;
        }
        KvGameMessage* leave = KvGameMessage::Create(kMsgID_PlayerLeftGroup);
        leave->AddParam(KvChar::CreateWith(slot));
        leave->AddUChar(5);
        leave->AddUChar(3);
        KvGameMessage* join = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
        join->AddParam(KvChar::CreateWith(slot));
        join->AddUChar(1);
        join->AddUChar(3);
        KvGameMessage* admitted = KvGameMessage::Create(kMsgID_PlayerAdmitted);
        admitted->AddParam(KvChar::CreateWith(slot));
        admitted->AddInt(1);
        // The posting order matters: the player leaves group 5, then joins group 1, then is
        // reported as admitted. Each reference is released here even if there is no manager to
        // post through.
        for (KvGameMessage* m : {leave, join, admitted}) {
            m->SetRecipientsMode1(0);
            if (gKvGameMessageMgr) {
                gKvGameMessageMgr->Post(m, 0);
            }
            m->RemoveRef();
        }
    }
}

// Unlike OnGameStateChanging, this looks at the previous state alone, so any step out of the ended
// state counts. The teams are cleared just for games with random teams.
void OruRulesMgr::OnGameStateChanged(KvGameMessage* message) {
    if (!message || message->GetParamCount() < 2) {
        return;
    }
    const OruGameInfo* info = ProgGameInfo();
    if (!ProgIsGameModeTwo() || ProgMainState(message->GetParam(1)->GetULong()) != kProgMainStateEnded ||
        !info || !info->mRandomTeams) {
        return;
    }
    const int32_t highest = gIOruNetworkMgr->GetHighestPosition();
    // The highest position is itself valid, hence the inclusive bound. Positions in between can be
    // empty and are skipped.
    for (int32_t position = 0; position <= highest; ++position) {
        const OruPlayerInfo* player = gIOruNetworkMgr->GetPlayerAt(position);
        if (!player) {
            continue;
        }
        // The player's system id is followed by three zeros, which wipe the team assignment. One
        // message goes to group 1 for each player found.
        KvGameMessage* clear = KvGameMessage::Create(kMsgID_TeamAssignment);
        clear->AddParam(KvChar::CreateWith(player->mSystemId));
        clear->AddInt(0);
        clear->AddInt(0);
        clear->AddInt(0);
        PostToGroupOne(clear);
        clear->RemoveRef();
    }
}

void OruRulesMgr::OnMessage125(KvGameMessage* message) {
    (void)message;
    // Clears the mission's data, such as the triples and the script file name, and then the
    // groups, so nobody from the last mission stays grouped by accident.
    ResetForMission();
    ResetGroups();
}
