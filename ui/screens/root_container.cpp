#include "ui/screens/root_container.h"

#include "ai/ai_fire_team.h"
#include "ai/oru_ai_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "ui/framework/component.h"
#include "ui/screens/client_join_screen.h"
#include "ui/screens/connect_screen.h"

namespace {

constexpr uint32_t kRootPhaseShell = 3;
constexpr uint32_t kRootPhaseLoading = 4;
constexpr uint32_t kRootPhaseMissionLoading = 5;
constexpr uint32_t kRootPhaseMission = 6;
constexpr uint32_t kRootPhaseAfterAction = 7;

// The flow's own messages, beside those the root hears for every screen.
constexpr uint16_t kRootFlowIds[] = {kMsgID_GameStateChanged, kMsgID_PlayerAdmitted, kMsgID_TeamEvent};

uint32_t RootPhase(uint32_t state) {
    return state >> 24;
}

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
    load->AddStr(mission.Chars() ? mission.Chars() : "");
    load->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->SendIfGroupOwner(1, load, 0);
    }
    load->RemoveRef();
    RootAnnounceState();
}

std::string RootMissionName() {
    const KvString mission = gIOruDataMgr ? gIOruDataMgr->GetCurrentMissionFileName() : KvString("");
    return mission.Chars() && *mission.Chars() ? mission.Chars() : "none";
}

} // namespace

void OruRootContainer::RegisterHandlers() {
    KvRootContainer::RegisterHandlers();
    if (!gKvGameMessageMgr || mFlowRegistered) {
        return;
    }
    struct Binding {
        uint16_t mId;
        void (OruRootContainer::*mHandler)(KvGameMessage*);
    };
    static constexpr Binding kBindings[] = {
        {kMsgID_GameStateChanged, &OruRootContainer::HandleGameStateChange},
        {kMsgID_PlayerAdmitted, &OruRootContainer::HandleConnectionResult},
        {kMsgID_TeamEvent, &OruRootContainer::HandleTeamEvent},
    };
    for (const Binding& binding : kBindings) {
        gKvGameMessageMgr->RegisterProcessor(
            binding.mId, new KvGameMessageHandler<OruRootContainer>(this, binding.mHandler), 0, 1);
    }
    mFlowRegistered = 1;
}

void OruRootContainer::UnregisterHandlers() {
    KvRootContainer::UnregisterHandlers();
    if (!mFlowRegistered || !gKvGameMessageMgr) {
        return;
    }
    for (const uint16_t id : kRootFlowIds) {
        gKvGameMessageMgr->UnregisterProcessor(id, this);
    }
    mFlowRegistered = 0;
}

bool OruRootContainer::ShowBesideTree(const char16_t* name, bool show) {
    if (!name || FindChild(name)) {
        return false;
    }
    if (mConnectScreen && KvWString("CONNECTING").EqualsUnits(name)) {
        mConnectScreen->SetVisible(show);
        return true;
    }
    if (mClientJoin && KvWString("CLIENT_JOIN").EqualsUnits(name)) {
        mClientJoin->SetVisible(show);
        return true;
    }
    return false;
}

void OruRootContainer::ProcessMessage(KvGameMessage* message) {
    const uint16_t id = message ? message->GetId() : 0;
    const char16_t* name = nullptr;
    if (id == kMsgID_OpenScreen && KvUIStrParam(message, 1, &name) && ShowBesideTree(name, true)) {
        RunNextQueued();
        return;
    }
    if (id == kMsgID_CloseScreen && KvUIStrParam(message, 0, &name) && ShowBesideTree(name, false)) {
        RunNextQueued();
        return;
    }
    if (id == kMsgID_CloseAllScreens) {
        CloseEveryScreen();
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
    const KvWString wide(name ? name : "");
    if (mConnectScreen && wide.EqualsUnits(u"CONNECTING") && !FindChild(wide.Units())) {
        return mConnectScreen->IsVisible();
    }
    if (mClientJoin && wide.EqualsUnits(u"CLIENT_JOIN") && !FindChild(wide.Units())) {
        return mClientJoin->IsVisible();
    }
    return IsScreenOpen(wide.Units());
}

void OruRootContainer::CloseEveryScreen() {
    KvRootContainer::CloseAllScreens();
    ShowBesideTree(u"CONNECTING", false);
    ShowBesideTree(u"CLIENT_JOIN", false);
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
        CloseScreenByName("CONSOLE");
        break;
    case kRootPhaseLoading:
        CloseEveryScreen();
        if (FindChildA("LOADING")) {
            OpenScreenByName("LOADING");
        }
        if (gOruStateMgr) {
            gOruStateMgr->PushState();
            RootRequestState((gOruStateMgr->GetState() & 0x00FFFFFFu) | (kRootPhaseMissionLoading << 24));
        }
        break;
    case kRootPhaseMissionLoading:
        if (RootPhase(previous) == kRootPhaseLoading) {
            RootLoadMission();
        }
        break;
    case kRootPhaseMission: {
        const KvString map = gOruStateMgr ? gOruStateMgr->GetMapName().GetFileName() : KvString("");
        KvLog("OruRootContainer: mission ", RootMissionName(), " on map ", map.Chars() ? map.Chars() : "",
              " begins");
        CloseEveryScreen();
        if (RootFlag(kStateFlag_AutoServe)) {
            OpenScreenByName("CLIENT_JOIN");
        }
        RootAnnounceState();
        const OruOptions* options = gOruStateMgr ? gOruStateMgr->GetOruOptions() : nullptr;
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
        CloseEveryScreen();
        OpenScreenByName(gOruStateMgr && gOruStateMgr->IsMultiplayer() ? "MPAFTER_ACTION" : "AFTER_ACTION");
        break;
    }
    default:
        break;
    }
}

void OruRootContainer::HandleConnectionResult(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvChar, kClassId_KvInt},
                     "OruRootContainer::HandleConnectionResult") ||
        message->GetParam(0)->GetChar() != KvLocalPlayerSlot()) {
        return;
    }
    const int32_t result = message->GetParam(1)->GetInt();
    if (result == 1 || result == 2) {
        CloseEveryScreen();
        OpenScreenByName(result == 1 ? "MULTI_PREGAME" : "CLIENT_JOIN");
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
    if (message->IsFromNetwork() && message->GetSender() != KvGroupOwner(1)) {
        KvLog("OruRootContainer::HandleTeamEvent: event ", code, " from system ID ",
              static_cast<int32_t>(message->GetSender()), " refused, only the server reports team events");
        return;
    }
    if (code < 0 || code >= kEventCodes) {
        KvLog("OruRootContainer::HandleTeamEvent: event code ", code, " has no text; nothing shown");
        return;
    }
    const AIFireTeam* fireTeam = gOruAIMgr ? gOruAIMgr->GetFireTeamAI(company, platoon, team) : nullptr;
    if (!fireTeam) {
        KvLog("OruRootContainer::HandleTeamEvent: event ", code, " of fire team ", company, " ", platoon, " ",
              team, ", which does not exist; nothing shown");
        return;
    }
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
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
    status->SetRecipients(gOruRulesMgr ? gOruRulesMgr->GetCompanyMask(company, 1) : 0);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, status, 0);
    }
    status->RemoveRef();
    ++mShownEvents;
}
