/*
 * Runs the in-mission menu from the moment it is shown until one of its buttons is acted on. Each
 * showing fills the objective rows and sets the mission buttons from the phase and kind of game at
 * that moment. An activated control arrives in ProcessMessage, which either acts at once or stores
 * the button's name in mPendingAction and opens a yes/no dialog. The later YES is carried out from
 * that stored name. The actions leave as messages and state requests, some posted locally and some
 * addressed to group 1, next to the calls that close and open screens.
 */
#include "ui/screens/action_menu.h"

#include <string>

#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "ui/framework/root_container.h"
#include "ui/screens/loading_screen.h"
#include "ui/screens/ui_screen.h"

namespace {

// The request that the server lock a mission again, answered with 383.
constexpr uint16_t kActionLockMissionRequest = 384;

// Which of the four mission buttons a situation leaves usable.
struct ActionButtons {
    bool mRepick;
    bool mRestart;
    bool mSave;
    bool mEnd;
};

// The first test that fits decides, so the order matters: a training session inside a network game
// gets the network row, with only the new pick usable.
ActionButtons ActionButtonsNow() {
    if (UIFramedScreen::IsPhase(1)) {
        if (gIOruNetworkMgr->IsNetworkGame()) {
            return {true, false, false, false};
        }
        if (gIOruStateMgr->IsTrainingSession()) {
            return {true, true, false, false};
        }
        // The refusal of saves counts only while a campaign is active. A quick mission with the
        // same option set falls through to the last row and keeps all four buttons.
        if (gIOruDataMgr->IsCampaignActive() && gIOruDataMgr->IsQuickSaveRefused()) {
            return {true, true, false, true};
        }
        return {true, true, true, true};
    }
    if (UIFramedScreen::IsPhase(3)) {
        return {false, false, false, false};
    }
    // What is left, such as phase 2, can only end the mission.
    return {false, false, false, true};
}

// Takes over the caller's reference: the message is released here whether or not a manager was
// there to send it, so the caller must not touch it afterwards.
void ActionSendToServer(KvGameMessage* message, uint8_t mode) {
    if (mode == 0) {
        message->SetRecipientsMode0(1);
    } else {
        message->SetRecipientsMode1(1);
    }
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->SendIfGroupOwner(1, message, 0);
    }
    message->RemoveRef();
}

// Posts nothing when no local connection is open, so callers need no check of their own.
void ActionCloseLocalConnection() {
    if (gIOruNetworkMgr->HasLocalConnection()) {
        UIFramedScreen::PostLocal(KvGameMessage::Create(kMsgID_RemoveSlot61));
    }
}

void ActionAnnounceState() {
    gIOruStateMgr->SendStateToGroup(1, true, false, false, false);
}

// Falls back to the fixed name when the constants are missing or hold no file name, and returns
// its own string either way.
KvString ActionCheckpointName() {
    const OruConstants* constants = GetOruConstants();
    return constants && constants->mCheckpointFileName.Chars() ? constants->mCheckpointFileName
                                                               : KvString("checkpoint.sav");
}

} // namespace

void UIActionMenu::CreateGraphics() {
    UIFramedScreen::CreateGraphics();
    // The rows are looked up once by name, OBJ0 to OBJ3 and OBJSTATE0 to OBJSTATE3, and kept as
    // plain pointers that the menu does not own.
    for (int32_t i = 0; i < kObjectiveRows; ++i) {
        const KvWString text(("OBJ" + std::to_string(i)).c_str());
        const KvWString state(("OBJSTATE" + std::to_string(i)).c_str());
        mObjectiveTexts[static_cast<size_t>(i)] = FindChildPath(u"STATUS_BOX", text.Units());
        mObjectiveStates[static_cast<size_t>(i)] = FindChildPath(u"STATUS_BOX", state.Units());
    }
}

void UIActionMenu::SetVisible(bool show) {
    // Read before the base call, which changes the state; LeaveMenu can then tell a real hiding
    // from a hide of a menu that was not up.
    const bool wasShown = HasState(kVisible);
    UIFramedScreen::SetVisible(show);
    if (!show) {
        LeaveMenu(wasShown);
        return;
    }
    EnterMenu();
    FillObjectives();
    CentreOnDisplay(*this);
    EnableButtons();
}

void UIActionMenu::FillObjectives() {
    // Without a rules manager the count is 0, so no row is listed and the manager is not
    // dereferenced below.
    const int32_t count = gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetObjectiveCount()) : 0;
    for (int32_t i = 0; i < kObjectiveRows; ++i) {
        const bool listed = i < count;
        const auto state = static_cast<uint32_t>(listed ? gOruRulesMgr->GetObjectiveStateAt(i) : 0);
        // Rows past the count are written too, with empty text, or an earlier showing's objectives
        // would stay in them.
        UIScreen::SetControlText(mObjectiveTexts[static_cast<size_t>(i)],
                                 listed ? gOruRulesMgr->GetObjectiveText(i) : KvWString());
        // The state is an offset into the text table: state 2 shows entry 375 + 2 = 377.
        UIScreen::SetControlText(mObjectiveStates[static_cast<size_t>(i)],
                                 listed ? ScreenText(kObjectiveStateText + state) : KvWString());
    }
}

void UIActionMenu::EnableButtons() {
    const ActionButtons buttons = ActionButtonsNow();
    EnableChild("REPICK_TEAM", buttons.mRepick);
    EnableChild("RESTART_ACTION", buttons.mRestart);
    EnableChild("SAVE_GAME", buttons.mSave);
    EnableChild("END_MISSION", buttons.mEnd);
}

void UIActionMenu::ProcessMessage(KvGameMessage* message) {
    // Only an activation that carries a control is handled here; the rest goes to the base class.
    // An activation by a name not listed below ends without effect.
    const KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIFramedScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"CONTINUE")) {
        CloseSelf();
    } else if (name.EqualsUnits(u"QUIT")) {
        CloseSelf();
        // Phase 3 leaves with a message carrying the local player's slot; the other phases ask for
        // the main menu.
        if (IsPhase(3)) {
            KvGameMessage* leave = KvGameMessage::Create(kMsgID_MapMismatch);
            leave->AddChar(KvLocalPlayerSlot());
            PostLocal(leave);
        } else {
            PostLocal(KvGameMessage::Create(kMsgID_QuitToMenu));
        }
    } else if (name.EqualsUnits(u"SAVE_GAME")) {
        CloseSelf();
        OpenScreenA("SAVE_MENU", true);
    } else if (name.EqualsUnits(u"END_MISSION")) {
        EndMission();
    } else if (name.EqualsUnits(u"OPTIONS")) {
        // Must come before the menu is closed: hiding runs LeaveMenu, which would otherwise resume
        // the game behind the options.
        HandOverOnHide();
        CloseSelf();
        PostCloseAllScreens();
        OpenScreenA("OPTIONS", true);
    } else if (name.EqualsUnits(u"REPICK_TEAM") || name.EqualsUnits(u"RESTART_ACTION")) {
        Ask(name);
    } else if (name.EqualsUnits(u"YES")) {
        Answer();
    }
}

void UIActionMenu::Ask(const KvWString& action) {
    // The YES that comes back names only its own button, so the action it confirms has to be
    // remembered here.
    mPendingAction = action;
    UIDialogBox* dialog = FindRootDialog("DIALOG_YESNO_ACTION");
    if (!dialog) {
        return;
    }
    uint32_t question = kRestartQuestion;
    if (action.EqualsUnits(u"REPICK_TEAM")) {
        // A network game is tested before training, the same order as for the buttons.
        question = gIOruNetworkMgr->IsNetworkGame()     ? kRepickNetworkQuestion
                   : gIOruStateMgr->IsTrainingSession() ? kRepickTrainingQuestion
                                                        : kRepickQuestion;
    }
    dialog->SetTexts(ScreenText(question), KvWString(), KvWString());
    CentreOnDisplay(*dialog);
    OpenScreenA("DIALOG_YESNO_ACTION", true);
}

// With no action stored yet, neither name matches and a YES does nothing. The kind of game is read
// afresh here; in a network game one message is posted and the menu stays open.
void UIActionMenu::Answer() {
    if (mPendingAction.EqualsUnits(u"REPICK_TEAM")) {
        if (gIOruNetworkMgr->IsNetworkGame()) {
            PostLocal(KvGameMessage::Create(kMsgID_EndMissionA));
        } else {
            RepickTeam(gIOruStateMgr->IsTrainingSession());
        }
    } else if (mPendingAction.EqualsUnits(u"RESTART_ACTION")) {
        Restart();
    }
}

void UIActionMenu::RepickTeam(bool training) {
    ActionCloseLocalConnection();
    // The mission's name is fetched before the reset is posted further down.
    const KvString mission = gIOruDataMgr->GetCurrentMissionFileName();
    const bool withGameType = !training && gOruRulesMgr && gOruRulesMgr->HasGameType();
    KvGameMessage* lock = KvGameMessage::Create(kActionLockMissionRequest);
    lock->AddStr(mission.Chars() ? mission.Chars() : "");
    // Tells the receiver whether a third parameter follows: training sends two parameters, a
    // mission with a game type three.
    lock->AddBool(withGameType);
    if (withGameType) {
        const KvFileName& gameType = gOruRulesMgr->GetGameTypeFileName();
        lock->AddStr(gameType.Chars() ? gameType.Chars() : "");
    }
    ActionSendToServer(lock, 0);
    KvGameMessage* reset = KvGameMessage::Create(kMsgID_ResetManagers);
    reset->AddBool(false);
    reset->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(reset, 0);
    }
    reset->RemoveRef();
    RequestStateCode(3);
    ActionAnnounceState();
    CloseSelf();
    PostCloseAllScreens();
    OpenScreenA(training ? "TRAINING" : "SINGLE_BRIEFING", true);
}

void UIActionMenu::Restart() {
    CloseSelf();
    PostCloseAllScreens();
    OpenScreenA("LOADING", true);
    ActionCloseLocalConnection();
    RequestStateCode(5);
    // The checkpoint loads once the loading screen is on the display.
    UILoadingScreen::StartLoad(gKvRootContainer, [] {
        // Runs without the menu: nothing is captured, and the menu has been closed by then. The
        // load is posted between the requests for state 5 and state 6.
        const KvString checkpoint = ActionCheckpointName();
        KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadGame);
        load->AddStr(checkpoint.Chars());
        PostLocal(load);
        RequestStateCode(6);
    });
}

void UIActionMenu::EndMission() {
    gIOruDataMgr->GatherShooterStatistics();
    KvGameMessage* result = KvGameMessage::Create(kMsgID_MissionResult);
    result->AddInt(0);
    result->AddInt(-1);
    result->AddStr("");
    ActionSendToServer(result, 1);
    // Pushed before state 7 is asked for, so the state saved is still the mission's own.
    gIOruStateMgr->PushState();
    KvGameMessage* over = KvGameMessage::Create(kMsgID_StateChangeRequest);
    over->AddULong(StateWithCode(7));
    ActionSendToServer(over, 0);
    ActionAnnounceState();
}
