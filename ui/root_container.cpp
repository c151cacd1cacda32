/*
 * Keeps the names of the open screens and changes them as messages report new game phases, join
 * results and requests to open or close. Loading moves itself on: the handler requests the mission
 * loading phase, and the state change that follows sends the mission file's load message. Fire
 * team events take a path of their own, from checks on sender, code and team to a status line for
 * one company's players. The managers are reached through globals that may be null, and each use
 * tests for that first.
 */
#include "ui/root_container.h"

#include <algorithm>

#include "ai/ai_fire_team.h"
#include "ai/oru_ai_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "ui/screens/client_join_screen.h"
#include "ui/screens/connect_screen.h"

namespace {

constexpr uint32_t kRootPhaseShell = 3;
constexpr uint32_t kRootPhaseLoading = 4;
constexpr uint32_t kRootPhaseMissionLoading = 5;
constexpr uint32_t kRootPhaseMission = 6;
constexpr uint32_t kRootPhaseAfterAction = 7;

// The phase is the top byte of the state, so 0x05000012 is phase 5; the low 24 bits carry the
// rest.
uint32_t RootPhase(uint32_t state) {
    return state >> 24;
}

// A null value or null string gives an empty name, which OpenNamedScreen ignores.
std::string RootText(const KvObject* value) {
    // Screen names are plain letters; anything else names no screen.
    std::string name;
    for (const char16_t* unit = value ? value->GetUIStr() : nullptr; unit && *unit; ++unit) {
        // One '?' stands for each UTF-16 unit, so a character outside the basic plane gives two.
        name += *unit < 0x80 ? static_cast<char>(*unit) : '?';
    }
    return name;
}

// Uses up the caller's reference, with or without a message manager, so the message must not be
// touched after this call.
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

// Without a state manager every flag reads as clear.
bool RootFlag(uint32_t flag) {
    return gOruStateMgr && gOruStateMgr->IsModeFlagSet(flag);
}

// The server tells every player the levels it moved to; the players follow.
void RootAnnounceState() {
    if (gOruStateMgr) {
        gOruStateMgr->SendStateToGroup(1, true, false, true, false);
    }
}

// Loading moves on to the mission: the server has the teams' files written and loads the mission
// for everybody; the players' machines load what the server's steps send them.
void RootLoadMission() {
    // Only a multiplayer game asks for the team files, and it does so ahead of the load message.
    if (gOruStateMgr && gOruStateMgr->IsMultiplayer()) {
        KvGameMessage* teams = KvGameMessage::Create(kMsgID_CreateMPToe);
        teams->SetRecipientsMode0(1);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(1, teams, 0);
        }
        teams->RemoveRef();
    }
    const KvString mission = gIOruDataMgr ? gIOruDataMgr->GetCurrentMissionFileName() : KvString("");
    KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadMissionFile);
    // The message goes out with an empty name when there is no data manager or no mission name, so
    // its string parameter is never null.
    load->AddStr(mission.Chars() ? mission.Chars() : "");
    load->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->SendIfGroupOwner(1, load, 0);
    }
    load->RemoveRef();
    RootAnnounceState();
}

// For log lines only: a null or empty mission name reads as "none".
std::string RootMissionName() {
    const KvString mission = gIOruDataMgr ? gIOruDataMgr->GetCurrentMissionFileName() : KvString("");
    return mission.Chars() && *mission.Chars() ? mission.Chars() : "none";
}

} // namespace

// A name without a screen object passes through silently. SetScreens does not go back over the
// list, so a screen handed over after its name was opened is not shown by that earlier call.
void OruRootContainer::ShowNamedScreen(const std::string& name, bool show) {
    if (name == "CONNECTING" && mConnectScreen) {
        mConnectScreen->SetVisible(show);
    } else if (name == "CLIENT_JOIN" && mClientJoin) {
        mClientJoin->SetVisible(show);
    }
}

void OruRootContainer::OpenNamedScreen(const std::string& name) {
    // Refusing a name already in the list keeps each name there at most once, which is why closing
    // needs to remove only one entry. Opening it again does not move it to the top.
    if (name.empty() || IsScreenOpen(name)) {
        return;
    }
    mOpen.push_back(name);
    ShowNamedScreen(name, true);
}

void OruRootContainer::CloseNamedScreen(const std::string& name) {
    const auto it = std::find(mOpen.begin(), mOpen.end(), name);
    if (it == mOpen.end()) {
        return;
    }
    mOpen.erase(it);
    ShowNamedScreen(name, false);
}

void OruRootContainer::CloseAllScreens() {
    while (!mOpen.empty()) {
        CloseNamedScreen(mOpen.back());
    }
}

bool OruRootContainer::IsScreenOpen(const std::string& name) const {
    return std::find(mOpen.begin(), mOpen.end(), name) != mOpen.end();
}

void OruRootContainer::HandleOpenScreen(KvGameMessage* message) {
    // The name is the second parameter; the opener before it is not used, and a third is not
    // required.
    if (message && message->GetParamCount() >= 2) {
        OpenNamedScreen(RootText(message->GetParam(1)));
    }
}

void OruRootContainer::HandleCloseScreen(KvGameMessage* message) {
    if (message && message->GetParamCount() >= 1) {
        // Two forms are accepted: with two or more parameters the name is the second, with one it
        // is that one.
        CloseNamedScreen(RootText(message->GetParam(message->GetParamCount() >= 2 ? 1 : 0)));
    }
}

void OruRootContainer::HandleCloseAllScreens(KvGameMessage*) {
    CloseAllScreens();
}

void OruRootContainer::HandleGameStateChange(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvULong, kClassId_KvULong},
                     "OruRootContainer::HandleGameStateChange")) {
        return;
    }
    const uint32_t next = message->GetParam(0)->GetULong();
    const uint32_t previous = message->GetParam(1)->GetULong();
    // Replays are not chosen from the screens yet: every mission is an ordinary one.
    switch (RootPhase(next)) {
    case kRootPhaseShell:
        CloseNamedScreen("CONSOLE");
        break;
    case kRootPhaseLoading:
        CloseAllScreens();
        OpenNamedScreen("LOADING");
        if (gOruStateMgr) {
            // The current state is pushed before the request, which changes only the top byte:
            // 0x04000012 asks for 0x05000012. Without a state manager nothing is requested and
            // LOADING stays open.
            gOruStateMgr->PushState();
            RootRequestState((gOruStateMgr->GetState() & 0x00FFFFFFu) | (kRootPhaseMissionLoading << 24));
        }
        break;
    case kRootPhaseMissionLoading:
        // Only the step out of loading starts the mission; arriving from another phase, or a
        // repeat of this one, sends no second load message.
        if (RootPhase(previous) == kRootPhaseLoading) {
            RootLoadMission();
        }
        break;
    case kRootPhaseMission: {
        const KvString map = gOruStateMgr ? gOruStateMgr->GetMapName().GetFileName() : KvString("");
        KvLog("OruRootContainer: mission ", RootMissionName(), " on map ", map.Chars() ? map.Chars() : "",
              " begins");
        // This also takes LOADING off the list, before CLIENT_JOIN may go on it.
        CloseAllScreens();
        if (RootFlag(kStateFlag_AutoServe)) {
            OpenNamedScreen("CLIENT_JOIN");
        }
        RootAnnounceState();
        const OruOptions* options = gOruStateMgr ? gOruStateMgr->GetOruOptions() : nullptr;
        // Recording needs both the option and a clear flag test. Without a state manager the
        // options are null, so nothing is recorded.
        if (options && options->mRecordGame && !RootFlag(kStateFlag_Mission | kStateFlag_AutoServe)) {
            RootPostLocal(KvGameMessage::Create(kMsgID_StartJournalRecording));
        }
        break;
    }
    case kRootPhaseAfterAction: {
        KvLog("OruRootContainer: mission ", RootMissionName(), " is over");
        KvGameMessage* typing = KvGameMessage::Create(kMsgID_InputMissionStart);
        typing->AddBool(false);
        RootPostLocal(typing);
        CloseAllScreens();
        // Without a state manager the game counts as single player here.
        OpenNamedScreen(gOruStateMgr && gOruStateMgr->IsMultiplayer() ? "MPAFTER_ACTION" : "AFTER_ACTION");
        break;
    }
    default:
        break;
    }
}

void OruRootContainer::HandleConnectionResult(KvGameMessage* message) {
    // The parameters are checked first because the slot is read from one of them. Results for
    // other players' slots are ignored.
    if (!KvHasParams(message, {kClassId_KvChar, kClassId_KvInt},
                     "OruRootContainer::HandleConnectionResult") ||
        message->GetParam(0)->GetChar() != KvLocalPlayerSlot()) {
        return;
    }
    const int32_t result = message->GetParam(1)->GetInt();
    // Result 1 leads to MULTI_PREGAME and 2 to CLIENT_JOIN; any other result leaves the open
    // screens as they are.
    if (result == 1 || result == 2) {
        CloseAllScreens();
        OpenNamedScreen(result == 1 ? "MULTI_PREGAME" : "CLIENT_JOIN");
    }
}

void OruRootContainer::HandleTeamEvent(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvInt, kClassId_KvInt, kClassId_KvInt, kClassId_KvInt},
                     "OruRootContainer::HandleTeamEvent")) {
        return;
    }
    const int32_t company = message->GetParam(0)->GetInt();
    const int32_t platoon = message->GetParam(1)->GetInt();
    const int32_t team = message->GetParam(2)->GetInt();
    const int32_t code = message->GetParam(3)->GetInt();
    // A message raised on this machine skips the sender test; one from the network must come from
    // the owner of group 1.
    if (message->IsFromNetwork() && message->GetSender() != KvGroupOwner(1)) {
        KvLog("OruRootContainer::HandleTeamEvent: event ", code, " from system ID ",
              static_cast<int32_t>(message->GetSender()), " refused, only the server reports team events");
        return;
    }
    // Valid codes run from 0 to 21. Like the other early returns, this one leaves mShownEvents
    // unchanged.
    if (code < 0 || code >= kEventCodes) {
        KvLog("OruRootContainer::HandleTeamEvent: event code ", code, " has no text; nothing shown");
        return;
    }
    // With no AI manager the team counts as not existing, and the event is logged and dropped.
    const AIFireTeam* fireTeam = gOruAIMgr ? gOruAIMgr->GetFireTeamAI(company, platoon, team) : nullptr;
    if (!fireTeam) {
        KvLog("OruRootContainer::HandleTeamEvent: event ", code, " of fire team ", company, " ", platoon, " ",
              team, ", which does not exist; nothing shown");
        return;
    }
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        // Code 5 looks up "TeamEvent5". With no string manager the text stays empty and the line
        // is just the team's name and a colon.
        strings->FindKey(text, ("TeamEvent" + std::to_string(code)).c_str());
    }
    const KvString eventText = text.ToKvString();
    std::string line = fireTeam->mName.Chars() ? fireTeam->mName.Chars() : "";
    line += ": ";
    line += eventText.Chars() ? eventText.Chars() : "";
    KvGameMessage* status = KvGameMessage::Create(kMsgID_StatusLine);
    status->AddUInt(0xFFFFFFFFu);
    status->AddStr(line.c_str());
    status->AddFloat(kEventShownSeconds);
    status->AddBool(false);
    status->AddBool(false);
    // The mask limits the line to the players chosen for the team's company; without a rules
    // manager it is 0.
    status->SetRecipients(gOruRulesMgr ? gOruRulesMgr->GetCompanyMask(company, 1) : 0);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, status, 0);
    }
    status->RemoveRef();
    // Counts each event that passed the checks, even when there is no message manager to post its
    // line.
    ++mShownEvents;
}
