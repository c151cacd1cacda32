/*
 * Moves the game between shell, loading, mission and debriefing, and answers the keys and reports
 * that belong to no single screen. HandleGameStateChange is the centre: the top byte of the state
 * word picks the phase, and the phase sets the video mode, changes the screens and posts what the
 * next step needs. The rules' return marker, shared with the replay list and the debriefing, turns
 * the same path into a replay's: LoadReplayMission, then StartReplay, with ReturnFromFailedReplay
 * when either fails. The other handlers mostly read the open screens, bottom first, to decide what
 * a key means.
 */
#include "ui/screens/root_container.h"

#include <algorithm>
#include <cstring>

#include "display/oru_display_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/input_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/managers/game_mgr.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "state/default_state_mgr.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"
#include "state/saves/save_game.h"
#include "state/state_mgr.h"
#include "ui/framework/component.h"
#include "ui/framework/framed_container.h"
#include "ui/screens/chat_prompt.h"
#include "ui/screens/loading_screen.h"
#include "ui/screens/replay_menu.h"
#include "ui/screens/sp_after_action.h"

namespace {

// These are values of the state word's top byte, and a mission passes through them in rising order
// from loading to after action.
constexpr uint32_t kRootPhaseShell = 3;
constexpr uint32_t kRootPhaseLoading = 4;
constexpr uint32_t kRootPhaseMissionLoading = 5;
constexpr uint32_t kRootPhaseMission = 6;
constexpr uint32_t kRootPhaseAfterAction = 7;

// The menus are laid out for this size; a mission runs in the options' mode.
constexpr uint32_t kRootMenuWidth = 640;
constexpr uint32_t kRootMenuHeight = 480;

// The flow's own messages, beside those the root hears for every screen.
constexpr uint16_t kRootFlowIds[] = {
    kMsgID_GameStateChanged, kMsgID_PlayerAdmitted,   kMsgID_TeamEvent,         kMsgID_StatusLine,
    kMsgID_QuickSaveResult,  kMsgID_RestartTimeLimit, kMsgID_MissionLoadFailed, kMsgID_ToggleConsole,
    kMsgID_EscapeKey,        kMsgID_CommandMode,      kMsgID_ChatKey,           kMsgID_TeamChatKey};

// Takes the phase out of the state word: 0x04010000 gives 4. The code that requests a new phase
// keeps the other 24 bits and replaces just this byte.
uint32_t RootPhase(uint32_t state) {
    return state >> 24;
}

// Uses up the caller's reference: the message is released here even when there is no manager to
// post it, so the caller must not touch it afterwards.
void RootPostLocal(KvGameMessage* message) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

void RootRequestState(uint32_t state) {
    KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
    request->AddULong(state);
    RootPostLocal(request);
}

bool RootFlag(uint32_t flag) {
    return gIOruStateMgr->IsModeFlagSet(flag);
}

// The server tells every player the levels it moved to; the players follow.
void RootAnnounceState() {
    gIOruStateMgr->SendStateToGroup(1, true, false, true, false);
}

// Loading moves on to the mission: the server has the teams' files written and loads the mission
// for everybody; the players' machines load what the server's steps send them.
void RootLoadMission() {
    if (gIOruStateMgr->IsMultiplayer()) {
        KvGameMessage* teams = KvGameMessage::Create(kMsgID_CreateMPToe);
        teams->SetRecipientsMode0(1);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(1, teams, 0);
        }
        teams->RemoveRef();
    }
    const KvString mission = gIOruDataMgr->GetCurrentMissionFileName();
    KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadMissionFile);
    load->AddStr(mission.Chars() ? mission.Chars() : "");
    load->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->SendIfGroupOwner(1, load, 0);
    }
    load->RemoveRef();
    // The levels are announced after the load has been sent, so a player hears of the mission's
    // loading first.
    RootAnnounceState();
}

// The screens' texts: table 38.
KvWString RootScreenText(uint32_t entry) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        // The table number sits above the lower 20 bits, so an entry has to stay below 0x100000 or
        // it would change the table. Without a string manager the text is empty.
        strings->GetString(text, (38u << 20) | entry);
    }
    return text;
}

// The entry of a fire team's call sign, by the team names of the game's constants; -1 for
// another name.
int32_t RootCallSignEntry(const KvString& name) {
    const OruConstants* constants = GetOruConstants();
    const auto named = [constants](KvString OruConstants::*field, const char* fallback) {
        // Takes the name from the game's constants, or the fallback when there are no constants or
        // the field has no characters.
        return constants && (constants->*field).Chars() ? (constants->*field).Chars() : fallback;
    };
    const struct {
        const char* mName;
        int32_t mEntry;
    } kCallSigns[] = {
        {named(&OruConstants::mAlphaTeamName, "_Alpha"), 136},
        {named(&OruConstants::mSupportTeam1Name, "Support Team 1"), 137},
        {named(&OruConstants::mBravoTeamName, "_Bravo"), 137},
        {named(&OruConstants::mSupportTeam2Name, "Support Team 2"), 138},
        {named(&OruConstants::mCharlieTeamName, "_Charlie"), 138},
        {named(&OruConstants::mSupportTeam3Name, "Support Team 3"), 139},
    };
    // The names are compared exactly, case included, and the first match decides. Two names may
    // share an entry: the Bravo team and the first support team both give 137.
    for (const auto& callSign : kCallSigns) {
        if (name.Chars() && std::strcmp(name.Chars(), callSign.mName) == 0) {
            return callSign.mEntry;
        }
    }
    return -1;
}

// Text 1 or 2 of an action information line: its own text for the id 0xFFFFFFFF, else the text
// of the id.
KvWString RootMessageText(const KvGameMessage* message, int32_t idParam) {
    // An id and its own text are neighbours in the message, so idParam 0 reads parameters 0 and 1,
    // and idParam 5 reads 5 and 6.
    const uint32_t id = message->GetParam(idParam)->GetUInt();
    if (id != 0xFFFFFFFFu) {
        KvWString text;
        if (const KvStrMgr* strings = GetStrMgr()) {
            strings->GetString(text, id);
        }
        return text;
    }
    const char* own = message->GetParam(idParam + 1)->GetStr();
    return KvWString(own ? own : "");
}

// Screens under which the command-mode key does nothing and Escape is the top screen's.
bool RootBlocksCommandMode(const KvWString& bottom) {
    const KvString name = bottom.ToKvString();
    const char* text = name.Chars() ? name.Chars() : "";
    // The last comparison covers six characters, so every screen whose name starts with DIALOG
    // counts, such as DIALOG_INFO.
    return std::strcmp(text, "OPTIONS") == 0 || std::strcmp(text, "SAVE_MENU") == 0 ||
           std::strcmp(text, "ACTION_MENU") == 0 || std::strncmp(text, "DIALOG", 6) == 0;
}

// Escape for a screen: its back request, straight to it.
void RootDeliverBack(KvComponent* screen) {
    if (screen) {
        KvGameMessage* back = KvGameMessage::Create(kMsgID_Back);
        // Handed over directly and not posted, so the screen has dealt with it before this returns
        // and no other receiver gets it.
        screen->ProcessMessage(back);
        back->RemoveRef();
    }
}

void RootHideLeaderboard() {
    KvGameMessage* hide = KvGameMessage::Create(kMsgID_Leaderboard);
    hide->AddBool(false);
    RootPostLocal(hide);
}

// Typing over, the keys are the mission's again in a mission; the menus keep theirs.
void RootKeysAfterTyping() {
    if (RootPhase(gIOruStateMgr->GetState()) == kRootPhaseMission) {
        gIOruInputMgr->SetGameBindings();
    }
}

// The display changes its device only for another size: a mode change costs every texture a
// reload. A machine that shows nothing has no mode to change.
void RootSetVideoMode(uint32_t width, uint32_t height) {
    const int32_t shownWidth = gIOruDisplayMgr->GetWidth();
    const int32_t shownHeight = gIOruDisplayMgr->GetHeight();
    // A negative height is raised to 0 before the comparison, since as an unsigned number -1 would
    // be 4294967295. With 640 by 480 already shown, a request for the same size ends here.
    if (shownWidth <= 0 || (static_cast<uint32_t>(shownWidth) == width &&
                            static_cast<uint32_t>(std::max(shownHeight, 0)) == height)) {
        return;
    }
    gIOruDisplayMgr->ApplyVideoSettings(width, height);
}

std::string RootMissionName() {
    const KvString mission = gIOruDataMgr->GetCurrentMissionFileName();
    // A mission without a name, or with an empty one, shows as "none" in the log.
    return mission.Chars() && *mission.Chars() ? mission.Chars() : "none";
}

} // namespace

void OruRootContainer::RegisterHandlers() {
    KvRootContainer::RegisterHandlers();
    // The flag keeps a second call from registering every handler twice. Without a manager it
    // stays 0, so a later call can still do the work.
    if (!gKvGameMessageMgr || mFlowRegistered) {
        return;
    }
    struct Binding {
        uint16_t mId;
        void (OruRootContainer::*mHandler)(KvGameMessage*);
    };
    // Both chat keys go to one handler, which tells them apart by the message's id. An id added
    // here also belongs in kRootFlowIds, which UnregisterHandlers walks.
    static constexpr Binding kBindings[] = {
        {kMsgID_GameStateChanged, &OruRootContainer::HandleGameStateChange},
        {kMsgID_PlayerAdmitted, &OruRootContainer::HandleConnectionResult},
        {kMsgID_TeamEvent, &OruRootContainer::HandleTeamReport},
        {kMsgID_StatusLine, &OruRootContainer::HandleActionInfo},
        {kMsgID_QuickSaveResult, &OruRootContainer::HandleQuickSaveResult},
        {kMsgID_RestartTimeLimit, &OruRootContainer::HandleQuickLoadResult},
        {kMsgID_MissionLoadFailed, &OruRootContainer::HandleMissionLoadResult},
        {kMsgID_ToggleConsole, &OruRootContainer::HandleConsole},
        {kMsgID_EscapeKey, &OruRootContainer::HandleEscape},
        {kMsgID_CommandMode, &OruRootContainer::HandleCommandMode},
        {kMsgID_ChatKey, &OruRootContainer::HandleChatBar},
        {kMsgID_TeamChatKey, &OruRootContainer::HandleChatBar},
    };
    for (const Binding& binding : kBindings) {
        // The handler object is not kept here; UnregisterHandlers names it by the message id and
        // this object.
        gKvGameMessageMgr->RegisterProcessor(
            binding.mId, new KvGameMessageHandler<OruRootContainer>(this, binding.mHandler), 0, 1);
    }
    // The range includes its last id, and HandleChatMacro turns the distance from the first id
    // into the number of the macro.
    for (uint16_t id = kMsgID_ChatMacroFirst; id <= kMsgID_ChatMacroLast; ++id) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<OruRootContainer>(this, &OruRootContainer::HandleChatMacro), 0, 1);
    }
    mFlowRegistered = 1;
}

void OruRootContainer::UnregisterHandlers() {
    KvRootContainer::UnregisterHandlers();
    if (!mFlowRegistered || !gKvGameMessageMgr) {
        return;
    }
    // An id missing from this list would leave the manager with a handler that points at this
    // object after it has unregistered.
    for (const uint16_t id : kRootFlowIds) {
        gKvGameMessageMgr->UnregisterProcessor(id, this);
    }
    for (uint16_t id = kMsgID_ChatMacroFirst; id <= kMsgID_ChatMacroLast; ++id) {
        gKvGameMessageMgr->UnregisterProcessor(id, this);
    }
    mFlowRegistered = 0;
}

// Closing all screens and released keys are dealt with here and do not reach the base class;
// everything else does, a null message included.
void OruRootContainer::ProcessMessage(KvGameMessage* message) {
    const uint16_t id = message ? message->GetId() : 0;
    if (id == kMsgID_CloseAllScreens) {
        CloseEveryScreen();
        return;
    }
    if (id == kMsgID_KeyUp) {
        HandleKeyUp(message);
        return;
    }
    KvRootContainer::ProcessMessage(message);
}

void OruRootContainer::OpenScreenByName(const char* name) {
    OpenScreenA(name, true);
}

void OruRootContainer::CloseScreenByName(const char* name) {
    CloseScreenA(name);
}

bool OruRootContainer::IsScreenOpenA(const char* name) const {
    // A null name is looked up as an empty one.
    const KvWString wide(name ? name : "");
    return IsScreenOpen(wide.Units());
}

void OruRootContainer::CloseEveryScreen() {
    KvRootContainer::CloseAllScreens();
}

void OruRootContainer::HandleGameStateChange(KvGameMessage* message) {
    // Both parameters are checked for number and type before they are read; the new state comes
    // first, the one it replaces second.
    if (!KvHasParams(message, {kClassId_KvULong, kClassId_KvULong},
                     "OruRootContainer::HandleGameStateChange")) {
        return;
    }
    const uint32_t next = message->GetParam(0)->GetULong();
    const uint32_t previous = message->GetParam(1)->GetULong();
    // A return marker says a replay is loading or playing, not a mission of the player's.
    const int32_t marker = gOruRulesMgr ? gOruRulesMgr->GetReturnMarker() : 0;
    switch (RootPhase(next)) {
    case kRootPhaseShell:
        RootSetVideoMode(kRootMenuWidth, kRootMenuHeight);
        CloseScreenByName("CONSOLE");
        if (gOruRulesMgr) {
            // The replay, if there was one, is over once the shell is back, so the next mission
            // must load as the player's own. The marker read above still holds the old value for
            // this call.
            gOruRulesMgr->SetReturnMarker(0);
        }
        // What the load let go of comes back for the menus; a dedicated server shows none.
        if (!RootFlag(kStateFlag_AutoServe)) {
            RestoreGraphics();
        }
        gIOruStateMgr->SetTrainingSession(false);
        break;
    case kRootPhaseLoading: {
        // The menus' graphics go for the mission's memory; the loading screen is drawn through
        // the load.
        auto* loading = dynamic_cast<UILoadingScreen*>(FindChildA("LOADING"));
        if (loading) {
            // Excuses the loading screen from ReleaseGraphics, as it has to be drawn while
            // everything else is gone. The flag goes back on straight after, so a later release
            // takes this screen too.
            loading->mAllowRelease = false;
        }
        ReleaseGraphics();
        if (loading) {
            loading->mAllowRelease = true;
        }
        CloseEveryScreen();
        // A dedicated server keeps its mode; elsewhere the options give the size, or the menus'
        // size when there are no options.
        if (!RootFlag(kStateFlag_AutoServe)) {
            const OruOptions* options = gIOruStateMgr->GetOruOptions();
            RootSetVideoMode(options ? options->mVideoWidth : kRootMenuWidth,
                             options ? options->mVideoHeight : kRootMenuHeight);
        }
        if (FindChildA("LOADING")) {
            OpenScreenByName("LOADING");
        }
        gIOruStateMgr->PushState();
        // Worked out now and captured by value, so the request carries this moment's state word
        // whenever the callback runs: 0x04010000 gives 0x05010000.
        const uint32_t missionLoading =
            (gIOruStateMgr->GetState() & 0x00FFFFFFu) | (kRootPhaseMissionLoading << 24);
        UILoadingScreen::StartLoad(this, [missionLoading] { RootRequestState(missionLoading); });
        break;
    }
    case kRootPhaseMissionLoading:
        // Loading starts just on the step from the loading phase; coming here from another phase
        // must not load the mission a second time.
        if (RootPhase(previous) != kRootPhaseLoading) {
            break;
        }
        // No marker means the player's own mission. Otherwise the replay's head names the mission,
        // and a head that cannot be used sends the player back to where the replay was started.
        if (marker == 0) {
            RootLoadMission();
        } else if (!LoadReplayMission()) {
            ReturnFromFailedReplay(marker);
        }
        break;
    case kRootPhaseMission: {
        // A replay's journal plays once its mission's world is up; one that will not play goes
        // back where it was asked for.
        if (marker != 0 && !gIOruNetworkMgr->IsJournalPlaybackActive() && !StartReplay()) {
            // Reached when the start was tried and playback is still not active. Leaving the case
            // here keeps the failed replay from being announced or recorded as a mission.
            ReturnFromFailedReplay(marker);
            break;
        }
        const KvString map = gIOruStateMgr->GetMapName().GetFileName();
        KvLog("OruRootContainer: mission ", RootMissionName(), " on map ", map.Chars() ? map.Chars() : "",
              " begins");
        // Takes down the loading screen among the rest, so the mission begins with a clear
        // display. A dedicated server then gets its own screen back.
        CloseEveryScreen();
        if (RootFlag(kStateFlag_AutoServe)) {
            OpenScreenByName("CLIENT_JOIN");
        }
        RootAnnounceState();
        const OruOptions* options = gIOruStateMgr->GetOruOptions();
        // A replay playing is recorded already: a recording of it would take the journal's name.
        if (options && options->mRecordGame && !RootFlag(kStateFlag_Mission | kStateFlag_AutoServe) &&
            !gIOruNetworkMgr->IsJournalPlaybackActive()) {
            RootPostLocal(KvGameMessage::Create(kMsgID_StartJournalRecording));
        }
        break;
    }
    case kRootPhaseAfterAction: {
        KvLog("OruRootContainer: mission ", RootMissionName(), " is over");
        // Ends typing first, since the console or the chat line may still have been open when the
        // mission ended and is closed below without its own handler.
        KvGameMessage* typing = KvGameMessage::Create(kMsgID_InputMissionStart);
        typing->AddBool(false);
        RootPostLocal(typing);
        CloseEveryScreen();
        // The mission ran with the game's keys; the screens opened below need those of the menus.
        gIOruInputMgr->SetUIBindings();
        RootSetVideoMode(kRootMenuWidth, kRootMenuHeight);
        // A replay started from the list ends on the list; one watched from the debriefing
        // ends there, which finds its marker.
        if (marker == SPReplayList::kReplayFromList) {
            OpenScreenByName("REPLAY");
            // Cleared here as well, because this way out skips the same call further down.
            gIOruStateMgr->SetTrainingSession(false);
            break;
        }
        OpenScreenByName(gIOruStateMgr->IsMultiplayer() ? "MPAFTER_ACTION" : "AFTER_ACTION");
        gIOruStateMgr->SetTrainingSession(false);
        // Set by ReturnFromFailedReplay before it requested this phase. The debriefing is already
        // open, so the message can lie over it, and the text is cleared to be shown once.
        if (mReplayFailure.Length() > 0) {
            TellReplayFailure("AFTER_ACTION", mReplayFailure);
            mReplayFailure = KvWString();
        }
        break;
    }
    default:
        break;
    }
}

bool OruRootContainer::LoadReplayMission() {
    const KvString folder = gIOruStateMgr->GetReplayFolder();
    // Folder and name are joined with a backslash here, which is why the replay list cuts the
    // trailing one off the folder it stores.
    const KvFileName replay(folder + "\\" + gIOruStateMgr->GetReplayFileName());
    OruFileHead head;
    // A name that carries a folder, or a head that cannot be read, stops here before any message
    // has gone out, so the caller has no half-started load to undo.
    if (!IsBareSaveFileName(gIOruStateMgr->GetReplayFileName()) || !OruStateMgr::ReadFileHead(replay, head)) {
        return false;
    }
    // The mission's world first, as for a mission of the player's; the journal's game is read
    // into it once the mission runs.
    KvGameMessage* lock = KvGameMessage::Create(kMsgID_LoadMission);
    lock->AddStr(head.mMissionFileName.Chars() ? head.mMissionFileName.Chars() : "");
    // The flag and the name travel together: an empty game type is sent as false with an empty
    // string.
    const bool withGameType = !head.mSetupName.IsEmpty();
    lock->AddBool(withGameType);
    lock->AddStr(withGameType ? head.mSetupName.Chars() : "");
    lock->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, lock, 0);
    }
    lock->RemoveRef();
    KvGameMessage* world = KvGameMessage::Create(kMsgID_LoadMissionFile);
    world->AddStr(head.mMissionFileName.Chars() ? head.mMissionFileName.Chars() : "");
    world->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        // The request for the world follows the one naming the mission and game type, and the
        // levels are announced after both.
        gKvGameMessageMgr->SendIfGroupOwner(1, world, 0);
    }
    world->RemoveRef();
    RootAnnounceState();
    return true;
}

// Asks for playback and reads the result straight away, so it answers true only if playback is
// active by the time the posting returns.
bool OruRootContainer::StartReplay() {
    RootPostLocal(KvGameMessage::Create(kMsgID_StartJournalPlayback));
    return gIOruNetworkMgr->IsJournalPlaybackActive();
}

void OruRootContainer::ReturnFromFailedReplay(int32_t marker) {
    // The name is taken at the start, as it is needed both for the log and for the message shown
    // to the player.
    const KvFileName name = gIOruStateMgr->GetReplayFileName();
    KvLog("OruRootContainer: the replay ", name, " cannot be played");
    // Its mission's world may have loaded: it ends here, so nothing of it runs on behind the
    // screens and ends later as a mission of the player's.
    KvGameMessage* ended = KvGameMessage::Create(kMsgID_ResetManagers);
    ended->AddBool(false);
    ended->SetRecipientsMode1(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, ended, 0);
    }
    ended->RemoveRef();
    CloseEveryScreen();
    // kOtherVersion already holds the table number and RootScreenText adds it again, so the mask
    // first cuts the value down to its entry, 581.
    KvWString text = RootScreenText(SPReplayList::kOtherVersion & 0xFFFFFu);
    KvWString shown(name.GetBaseName());
    shown.MakeUpper();
    text.AppendString(shown);
    if (marker == SPAfterAction::kReturnFromReplay) {
        // Back to the debriefing as it was, in the mission's end: the end's own step opens it,
        // with the marker still set, and the message over it.
        mReplayFailure = text;
        // The text is stored before this request, because the after-action phase shows it and then
        // clears it.
        RootRequestState((gIOruStateMgr->GetState() & 0x00FFFFFFu) | (kRootPhaseAfterAction << 24));
        return;
    }
    RootRequestState(kGameState_Shell);
    // The list has to be open before the message can be put over it. Showing it also resets the
    // return marker.
    OpenScreenByName("REPLAY");
    TellReplayFailure("REPLAY", text);
}

void OruRootContainer::TellReplayFailure(const char* over, const KvWString& text) {
    auto* screen = dynamic_cast<KvContainer*>(FindChildA(over));
    auto* info = dynamic_cast<UIDialogBox*>(FindChildA("DIALOG_INFO"));
    // Without the screen or the dialog nothing is shown; the failure is in the log already.
    if (!screen || !info) {
        return;
    }
    // The texts go in before the dialog opens, so it does not come up with those of its last use.
    info->SetTexts(text, KvWString(), KvWString());
    screen->OpenScreenA("DIALOG_INFO", true);
}

void OruRootContainer::HandleConnectionResult(KvGameMessage* message) {
    // A result for another player's slot is left alone; the slot is compared only after the
    // parameters have been checked.
    if (!KvHasParams(message, {kClassId_KvChar, kClassId_KvInt},
                     "OruRootContainer::HandleConnectionResult") ||
        message->GetParam(0)->GetChar() != KvLocalPlayerSlot()) {
        return;
    }
    const int32_t result = message->GetParam(1)->GetInt();
    // Result 1 leads to the pregame screen and 2 to the joining screen. Any other result leaves
    // the open screens as they are.
    if (result == 1 || result == 2) {
        CloseEveryScreen();
        OpenScreenByName(result == 1 ? "MULTI_PREGAME" : "CLIENT_JOIN");
    }
}

void OruRootContainer::HandleTeamReport(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvInt, kClassId_KvInt, kClassId_KvInt, kClassId_KvInt},
                     "OruRootContainer::HandleTeamReport")) {
        return;
    }
    const int32_t company = message->GetParam(0)->GetInt();
    const int32_t platoon = message->GetParam(1)->GetInt();
    const int32_t team = message->GetParam(2)->GetInt();
    const int32_t code = message->GetParam(3)->GetInt();
    // A report from the network counts only from the owner of group 1, the server. One raised on
    // this machine passes without that check.
    if (message->IsFromNetwork() && message->GetSender() != KvGroupOwner(1)) {
        KvLog("OruRootContainer::HandleTeamReport: report ", code, " from system ID ",
              static_cast<int32_t>(message->GetSender()), " refused, only the server reports for fire teams");
        return;
    }
    // A code below 0 would read a text of another screen.
    if (code < 0 || code >= kReportCodes) {
        KvLog("OruRootContainer::HandleTeamReport: report code ", code, " has no text; nothing shown");
        return;
    }
    KvWString text;
    const MPTeamRecord* record = gOruRulesMgr ? gOruRulesMgr->GetFireTeam(company, platoon, team) : nullptr;
    // A missing record or a team name outside the table leaves the call sign out, and the line
    // then consists of the report alone.
    if (const int32_t callSign = record ? RootCallSignEntry(record->mName) : -1; callSign >= 0) {
        text += RootScreenText(static_cast<uint32_t>(callSign));
    }
    text += RootScreenText(kReportTextBase + static_cast<uint32_t>(code));
    const MPPlatoonRecord* owner = gOruRulesMgr ? gOruRulesMgr->GetPlatoon(company, platoon) : nullptr;
    // The cast turns a missing platoon's -1 into 255, and so does a leader of -1. The test for
    // more than 254 below then puts the local player's slot in as the speaker; a leader of 3 stays
    // 3.
    const auto leader = static_cast<uint8_t>(owner ? owner->mLeader : -1);
    KvGameMessage* line = KvGameMessage::Create(kMsgID_ChatLine);
    line->AddChar(leader > 254 ? KvLocalPlayerSlot() : static_cast<int8_t>(leader));
    line->AddChar(1);
    line->AddParam(KvUIStr::CreateWith(text));
    line->AddChar(0);
    // The line goes to the players of that company; without the rules there is no mask and so no
    // recipient.
    line->SetRecipients(gOruRulesMgr ? gOruRulesMgr->GetCompanyMask(company, 1) : 0);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, line, 0);
    }
    line->RemoveRef();
    ++mShownEvents;
}

void OruRootContainer::HandleActionInfo(KvGameMessage* message) {
    static const char* const kOrigin = "OruRootContainer::HandleActionInfo";
    // Checked in two steps: the first five parameters must be there before the fifth can be read,
    // and only when it is true are the second text's id and string required as well.
    if (!KvHasParams(message,
                     {kClassId_KvUInt, kClassId_KvStr, kClassId_KvFloat, kClassId_KvBool, kClassId_KvBool},
                     kOrigin)) {
        return;
    }
    const bool second = message->GetParam(4)->GetBool();
    if (second && !KvHasParams(message,
                               {kClassId_KvUInt, kClassId_KvStr, kClassId_KvFloat, kClassId_KvBool,
                                kClassId_KvBool, kClassId_KvUInt, kClassId_KvStr},
                               kOrigin)) {
        return;
    }
    const KvWString first = RootMessageText(message, 0);
    const KvWString next = second ? RootMessageText(message, 5) : KvWString("");
    auto* box = dynamic_cast<UIDialogBox*>(FindChildA(kActionInfo));
    if (!box) {
        return;
    }
    const float seconds = message->GetParam(2)->GetFloat();
    // A time of no length, or one that is no number, hides the box; a day is the longest.
    const bool shown = seconds > 0.0f;
    // The box takes milliseconds: 2.5 seconds become 2500. The upper limit is tested before the
    // multiplication, so the converted value stays within 32 bits.
    box->SetAutoClose(!shown                ? 0u
                      : seconds >= 86400.0f ? 86400000u
                                            : static_cast<uint32_t>(seconds * 1000.0f));
    if (!shown) {
        // The box is closed only when it is up, so a request to hide it can be sent at any time,
        // as HandleEscape does.
        if (box->HasState(kVisible)) {
            box->CloseSelf();
        }
        return;
    }
    box->SetTexts(first, next, KvWString(""));
    // Without a display (a test's layout alone), the box centres on the layout.
    const int32_t displayWidth = gIOruDisplayMgr->GetWidth();
    const int32_t width = displayWidth > 0 ? displayWidth : GetLayoutWidth();
    // Centres the box across the width: a box of 200 on a display of 1024 starts at 412.
    box->SetPosition((width - box->GetWidth()) / 2, box->GetY() + box->GetChildOffsetY());
    // A box already up just gets the new texts, time and place and is not opened again.
    if (!box->HasState(kVisible)) {
        OpenScreenByName(kActionInfo);
    }
}

const KvComponent* OruRootContainer::OpenScreenAt(size_t index) const {
    // Index 0 is the bottom screen. An index past the end gives null, so callers can ask for the
    // second screen without counting first.
    return index < GetOpenScreens().size() ? GetOpenScreens()[index] : nullptr;
}

// Closes the named screen when it is open and opens it otherwise. After opening, its opener is set
// to the screen directly beneath it: with AFTER_ACTION open, SHELL_MENU3 gets AFTER_ACTION as its
// opener.
void OruRootContainer::ToggleWithRelink(const char* name) {
    KvComponent* target = FindChildA(name);
    if (!target) {
        return;
    }
    if (IsScreenOpen(target->GetName().Units())) {
        CloseScreenByName(name);
        return;
    }
    OpenScreenByName(name);
    const std::vector<KvComponent*>& open = GetOpenScreens();
    // Starts at 1 because the bottom screen has none beneath it to be linked to.
    for (size_t i = 1; i < open.size(); ++i) {
        if (open[i] == target) {
            target->SetOpener(open[i - 1]);
        }
    }
}

void OruRootContainer::HandleEscape(KvGameMessage* message) {
    // Starts as true, so a message without a readable flag counts as a held key and does nothing;
    // the key acts when it is let go.
    bool held = true;
    if (!KvUIBoolParam(message, 0, &held) || held) {
        return;
    }
    const uint32_t phase = RootPhase(gIOruStateMgr->GetState());
    const KvComponent* bottom = OpenScreenAt(0);
    const KvWString name = bottom ? bottom->GetName() : KvWString("");
    KvComponent* top = GetOpenScreens().empty() ? nullptr : GetOpenScreens().back();
    if (phase == kRootPhaseMission) {
        KvGameMessage* hide = KvGameMessage::Create(kMsgID_StatusLine);
        // The id for own text, an empty string and a time of zero together make HandleActionInfo
        // close its box.
        hide->AddUInt(0xFFFFFFFFu);
        hide->AddStr("");
        hide->AddFloat(0.0f);
        hide->AddBool(false);
        hide->AddBool(false);
        hide->SetRecipientsMode0(1);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(hide, 0);
        }
        hide->RemoveRef();
        // The action menu is among the blocking screens but has its own branch below, so it is
        // taken out here. For the others the top screen gets the request, which may be a dialog
        // over the options.
        if (RootBlocksCommandMode(name) && !name.EqualsUnits(u"ACTION_MENU")) {
            RootDeliverBack(top);
        } else if (name.EqualsUnits(u"COMMAND_MODE")) {
            KvGameMessage* off = KvGameMessage::Create(kMsgID_CommandMode);
            // False stands for a released key, which is what HandleCommandMode acts on. It is
            // called directly, so the command screen has been dealt with before the action menu
            // opens.
            off->AddBool(false);
            HandleCommandMode(off);
            off->RemoveRef();
            ToggleWithRelink("ACTION_MENU");
        } else if (name.EqualsUnits(u"ACTION_MENU")) {
            // The bottom screen is the action menu, so there is a top screen too; it is open, and
            // toggling it closes it. The temporary strings live until the call has returned, which
            // keeps the name's characters valid.
            ToggleWithRelink(KvWString(top->GetName()).ToKvString().Chars());
        } else {
            RootHideLeaderboard();
            ToggleWithRelink("ACTION_MENU");
        }
        return;
    }
    // Outside a mission the key works in the shell and after action, with at least one screen open
    // and the main menu not among them.
    if ((phase != kRootPhaseShell && phase != kRootPhaseAfterAction) || !bottom || IsScreenOpen(u"MAIN")) {
        return;
    }
    const char* menu = nullptr;
    if (name.EqualsUnits(u"SINGLE_BRIEFING") || name.EqualsUnits(u"MPAFTER_ACTION") ||
        name.EqualsUnits(u"MULTI_PREGAME")) {
        menu = "SHELL_MENU";
    } else if (name.EqualsUnits(u"MULTI_SERVER_SETUP")) {
        menu = "SHELL_MENU2";
    } else if (name.EqualsUnits(u"AFTER_ACTION")) {
        menu = "SHELL_MENU3";
    }
    if (!menu) {
        // These bottom screens have no menu of their own, so Escape simply goes back. With the
        // options at the bottom the request goes to the screen on top, which may be a dialog over
        // them.
        RootDeliverBack(name.EqualsUnits(u"OPTIONS") ? top : const_cast<KvComponent*>(bottom));
        return;
    }
    // Another screen over the bottom one keeps the key for itself.
    if (const KvComponent* second = OpenScreenAt(1);
        second && !second->GetName().EqualsString(KvWString(menu))) {
        // The menu itself is allowed as the second screen; the toggle at the end then closes it.
        return;
    }
    if (std::strcmp(menu, "SHELL_MENU3") == 0) {
        KvContainer* shellMenu = FindChildA(menu) ? FindChildA(menu)->AsContainer() : nullptr;
        if (KvComponent* save = shellMenu ? shellMenu->FindChildA("SAVE_CAMPAIGN") : nullptr) {
            // Refreshed on each use, since the screen is kept between openings and a campaign may
            // have begun or ended meanwhile.
            save->SetState(kEnabled, gIOruDataMgr->IsCampaignActive());
        }
    }
    ToggleWithRelink(menu);
}

void OruRootContainer::HandleCommandMode(KvGameMessage* message) {
    bool held = true;
    if (!KvUIBoolParam(message, 0, &held) || held ||
        RootPhase(gIOruStateMgr->GetState()) != kRootPhaseMission) {
        return;
    }
    const KvComponent* bottom = OpenScreenAt(0);
    const KvWString name = bottom ? bottom->GetName() : KvWString("");
    // The options, the save menu, the action menu and dialogs keep the player until they are
    // closed.
    if (RootBlocksCommandMode(name)) {
        return;
    }
    if (name.EqualsUnits(u"COMMAND_MODE")) {
        // Closes the top screen, which is the command screen itself unless another one lies over
        // it.
        ToggleWithRelink(GetOpenScreens().back()->GetName().ToKvString().Chars());
        return;
    }
    RootHideLeaderboard();
    ToggleWithRelink("COMMAND_MODE");
}

void OruRootContainer::HandleConsole(KvGameMessage* message) {
    bool held = true;
    if (!KvUIBoolParam(message, 0, &held) || held || gIOruStateMgr->IsMultiplayer()) {
        return;
    }
    const KvComponent* console = FindChildA("CONSOLE");
    const bool shown = console && console->HasState(kVisible);
    KvGameMessage* typing = KvGameMessage::Create(kMsgID_InputMissionStart);
    // Typing goes on when the console is about to open and off when it is about to close, so the
    // value is the opposite of what is shown now.
    typing->AddBool(!shown);
    RootPostLocal(typing);
    if (!shown) {
        OpenScreenByName("CONSOLE");
        return;
    }
    CloseScreenByName("CONSOLE");
    // Comes after typing has been switched off and the console closed; outside a mission it
    // changes nothing.
    RootKeysAfterTyping();
}

void OruRootContainer::HandleChatBar(KvGameMessage* message) {
    bool held = true;
    // Chat needs other players and somebody at this machine, so the key does nothing in single
    // player or on a dedicated server.
    if (!KvUIBoolParam(message, 0, &held) || held || !gIOruStateMgr->IsMultiplayer() ||
        gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe)) {
        return;
    }
    KvComponent* bar = FindChildA("CHATBAR");
    if (!bar) {
        return;
    }
    auto* prompt = dynamic_cast<UIChatPrompt*>(bar);
    const bool team = message->GetId() == kMsgID_TeamChatKey;
    const bool shown = bar->HasState(kVisible);
    KvGameMessage* typing = KvGameMessage::Create(kMsgID_InputMissionStart);
    // As with the console, the flag is the opposite of the bar's present state.
    typing->AddBool(!shown);
    RootPostLocal(typing);
    if (shown) {
        if (team && prompt) {
            prompt->SetTeamChat(false);
        }
        CloseScreenByName("CHATBAR");
        RootKeysAfterTyping();
        return;
    }
    gIOruInputMgr->PostReleaseControls();
    if (team && prompt) {
        // Set before the bar opens, so it comes up ready for the team's line.
        prompt->SetTeamChat(true);
    }
    OpenScreenByName("CHATBAR");
}

void OruRootContainer::HandleChatMacro(KvGameMessage* message) {
    bool held = true;
    const int32_t macro = message ? message->GetId() - kMsgID_ChatMacroFirst : -1;
    // The range check keeps the number inside the options' array of chat messages; a null message
    // gave -1 and stops here too.
    if (!KvUIBoolParam(message, 0, &held) || held || macro < 0 || macro >= OruOptions::kChatMessageCount ||
        !gIOruStateMgr->IsMultiplayer()) {
        return;
    }
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    if (!options) {
        return;
    }
    const OruOptions::ChatMessage& chat = options->mChatMessages[macro];
    KvWString text = chat.mText;
    // A macro the player has left empty sends nothing.
    if (text.Length() == 0) {
        return;
    }
    // An options file may hold a longer line than can be typed.
    if (text.Length() > UIChatPrompt::kLineLimit) {
        KvWString head;
        text = text.Left(UIChatPrompt::kLineLimit, head);
    }
    const bool teamOnly = chat.mTeam != 0;
    KvGameMessage* line = KvGameMessage::Create(kMsgID_LocalChatLine);
    line->AddChar(KvLocalPlayerSlot());
    // The group flag and the kind in the last parameter are both taken from the macro's team
    // setting, so they have to agree.
    line->AddChar(teamOnly ? 1 : 0);
    line->AddParam(KvUIStr::CreateWith(text));
    line->AddChar(teamOnly ? UIChatPrompt::kKindTeam : UIChatPrompt::kKindAll);
    RootPostLocal(line);
}

void OruRootContainer::HandleMissionLoadResult(KvGameMessage* message) {
    // Zero is the one value that is acted on here; with any other the screens stay as they are.
    if (!KvHasParams(message, {kClassId_KvUInt}, "OruRootContainer::HandleMissionLoadResult") ||
        message->GetParam(0)->GetUInt() != 0) {
        return;
    }
    CloseEveryScreen();
    // The loading phase released the menus' graphics, so they have to be back before the main menu
    // opens.
    RestoreGraphics();
    OpenScreenByName("MAIN");
}

namespace {

// A line of the player's own: local slot, no group, the text, kind 0.
void RootPostNotice(uint32_t entry) {
    KvGameMessage* line = KvGameMessage::Create(kMsgID_LocalChatLine);
    line->AddChar(KvLocalPlayerSlot());
    line->AddChar(0);
    line->AddParam(KvUIStr::CreateWith(RootScreenText(entry)));
    line->AddChar(0);
    RootPostLocal(line);
}

} // namespace

void OruRootContainer::HandleQuickSaveResult(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvBool}, "OruRootContainer::HandleQuickSaveResult")) {
        return;
    }
    // True picks entry 426 and false 427, both shown as a chat line on this machine alone.
    RootPostNotice(message->GetParam(0)->GetBool() ? 426u : 427u);
}

void OruRootContainer::HandleQuickLoadResult(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvBool}, "OruRootContainer::HandleQuickLoadResult")) {
        return;
    }
    // The entries are not neighbours: true gives 428 and false gives 430.
    RootPostNotice(message->GetParam(0)->GetBool() ? 428u : 430u);
}

void OruRootContainer::HandleKeyUp(KvGameMessage* message) {
    bool flag = true;
    int32_t key = 0;
    // Acts when the second parameter is there and false and the first can be read as the key; a
    // missing flag keeps its starting value of true and ends here.
    if (!KvUIBoolParam(message, 1, &flag) || flag || !KvUILongParam(message, 0, &key)) {
        return;
    }
    KvComponent* top = TopVisibleChild();
    if (!top) {
        return;
    }
    int32_t direction = -1;
    // Two key codes lead to each direction, for instance 181 and 45 both to 2. A handled key
    // reaches the top screen as a move and not as a key.
    switch (key) {
    case 181:
    case 45:
        direction = 2;
        break;
    case 186:
    case 46:
        direction = 3;
        break;
    case 183:
    case 47:
        direction = 0;
        break;
    case 184:
    case 48:
        direction = 1;
        break;
    default:
        // Other keys go on unchanged, to the topmost visible screen alone.
        top->ProcessMessage(message);
        return;
    }
    KvGameMessage* move = KvGameMessage::Create(kMsgID_ComponentState);
    move->AddInt(1);
    move->AddInt(direction);
    // Delivered directly, so the screen has made the move before the message is released.
    top->ProcessMessage(move);
    move->RemoveRef();
}
