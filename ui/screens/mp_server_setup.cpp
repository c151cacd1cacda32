/*
 * Runs the screen that shows or edits a multiplayer server's settings. The information mode, read
 * as the screen is shown and cleared as it is hidden, chooses between a locked summary and the
 * editing tabs, so it has to be set before the screen opens. Button presses enter through
 * ProcessMessage and go to HandleActivation or to the option, list and file handlers, and edits
 * raise the modified flag. OK and CANCEL send requests to the server, and the handlers in the
 * binding table act on its messages by refreshing, closing the screen or opening a note. The
 * pending OK action decides what the next OK means.
 */
#include "ui/screens/mp_server_setup.h"

#include <cstdio>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "state/ded_server_script.h"
#include "ui/controls/selector.h"
#include "ui/controls/text_field.h"
#include "ui/framework/framed_container.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/server_setup_shared.h"

namespace {

// Sent without parameters, by CANCEL while editing and as the last message of ApplySettings.
constexpr uint16_t kSetupReleaseAccessRequest = 301;
// Carries one string, the name of the player chosen in the kick list.
constexpr uint16_t kSetupKickVoteRequest = 298;
// The reason the server ends one's access with when another player takes it over.
constexpr int32_t kSetupTakenOverReason = 4;
// Texts of table 38.
constexpr uint32_t kSetupEditingTitle = 235;
constexpr uint32_t kSetupSummaryTitle = 236;
constexpr uint32_t kSetupCountdownSuffix = 273;
constexpr uint32_t kSetupKickedNote = 496;
constexpr uint32_t kSetupTakenOverNote = 497;
// The base name of the loaded script is appended to this line; the second line stands alone.
constexpr uint32_t kSetupScriptLine1 = 537;
constexpr uint32_t kSetupScriptLine2 = 538;
// The view each "INFOTAB" shows, by its style value.
constexpr uint32_t kSetupSummaryTab = 3;
// A day: no setup time is longer, and the sum stays inside the millisecond counter's range.
constexpr float kSetupLongestSeconds = 86400.0f;

// Pairs a message id with its member handler, so that registering and unregistering walk the same
// list and cannot drift apart.
struct SetupBinding {
    uint16_t id;
    void (MPPCServerSetup::*handler)(KvGameMessage*);
};

constexpr SetupBinding kSetupBindings[] = {
    {kMsgID_GameInfoChanged, &MPPCServerSetup::HandleSettingsNotice},
    {kMsgID_PlayerRecordChanged, &MPPCServerSetup::HandleSettingsNotice},
    {kMsgID_ServerAccessAssigned, &MPPCServerSetup::HandleTakeServerAccess},
    {kMsgID_KickPlayer, &MPPCServerSetup::HandleKickPlayer},
    {kMsgID_SettingsCommitted, &MPPCServerSetup::HandleSettingsCommitted},
    {MPPCServerSetup::kSettingsNotice, &MPPCServerSetup::HandleSettingsNotice},
};

// Decides where leaving leads: CLIENT_JOIN on an auto-serving machine, MULTI_PREGAME otherwise.
bool SetupAutoServe() {
    return gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
}

// Accepts a message only when its sender owns the server group, and logs the handler's name
// otherwise. The message is read without a null test, so callers must pass a real one.
bool SetupFromServer(const KvGameMessage* message, const char* handler) {
    if (message->GetSender() == KvGroupOwner(kSrvServerGroup)) {
        return true;
    }
    KvLog("MPPCServerSetup::", handler, " - Only server should send this");
    return false;
}

// Gives null when there is no root container, no child of that name, or a child that is no dialog
// box; callers test for it.
UIDialogBox* SetupRootDialog(const char* name) {
    return gKvRootContainer ? dynamic_cast<UIDialogBox*>(gKvRootContainer->FindChildA(name)) : nullptr;
}

// Uses up the caller's reference: it is released even when there is no message manager to post to.
// Pass a newly created message and don't touch it afterwards.
void SetupPostToLocalPlayer(KvGameMessage* message) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

} // namespace

MPPCServerSetup::~MPPCServerSetup() {
    // Leaves no processor behind that would call into a destroyed screen.
    UnregisterHandlers();
}

void MPPCServerSetup::RegisterHandlers() {
    UIScreen::RegisterHandlers();
    // Without a message manager the flag stays 0, so a later call can still register. With the
    // flag set, a second call adds no duplicate handlers from this table.
    if (mRegistered || !gKvGameMessageMgr) {
        return;
    }
    for (const SetupBinding& binding : kSetupBindings) {
        gKvGameMessageMgr->RegisterProcessor(
            binding.id, new KvGameMessageHandler<MPPCServerSetup>(this, binding.handler), 0, 1);
    }
    mRegistered = 1;
}

// Mirrors RegisterHandlers in reverse, this class's processors before the base's. The flag is
// cleared even if the manager has gone already.
void MPPCServerSetup::UnregisterHandlers() {
    if (mRegistered && gKvGameMessageMgr) {
        for (const SetupBinding& binding : kSetupBindings) {
            gKvGameMessageMgr->UnregisterProcessor(binding.id, this);
        }
    }
    mRegistered = 0;
    UIScreen::UnregisterHandlers();
}

// Looks the controls up once and keeps the pointers. The layout may lack any of them, so a missing
// one stays null and is tested wherever it is used.
void MPPCServerSetup::CreateGraphics() {
    UIScreen::CreateGraphics();
    mInfoBox = FindChild(u"INFOBOX");
    KvContainer* info = mInfoBox ? mInfoBox->AsContainer() : nullptr;
    const auto view = [info](const char16_t* name) -> KvContainer* {
        KvComponent* child = info ? info->FindChild(name) : nullptr;
        return child ? child->AsContainer() : nullptr;
    };
    mGameplayView = view(u"GAMEPLAY_VIEW");
    mSummaryView = view(u"SUMMARY_VIEW");
    mServerView = view(u"SERVER_VIEW");
    mMapView = view(u"MAP_VIEW");
    mMissionList = mMapView
                       ? dynamic_cast<UISelector*>(mMapView->FindChildPath(u"MISSIONBOX", u"MISSION_LIST"))
                       : nullptr;
    mScriptText1 = mMapView ? mMapView->FindChildPath(u"MISSIONBOX", u"SCRIPT_TXT") : nullptr;
    mScriptText2 = mMapView ? mMapView->FindChildPath(u"MISSIONBOX", u"SCRIPT_TXT2") : nullptr;
    for (KvComponent* text : {mScriptText1, mScriptText2}) {
        if (text) {
            text->SetVisible(false);
        }
    }
    // Only SQUARE0 is found by name; the other three must follow it directly in the layout. If it
    // is child 7, the squares are children 7 to 10. A neighbour that is no text box becomes null.
    const int32_t firstSquare = mGameplayView ? mGameplayView->IndexOfChild(u"SQUARE0") : -1;
    for (int32_t i = 0; i < 4; ++i) {
        mTeamSquares[i] =
            firstSquare < 0 ? nullptr : dynamic_cast<UITextBox*>(mGameplayView->GetChild(firstSquare + i));
    }
    mCountdownText = FindChild(u"SUB2");
    mPasswordField = dynamic_cast<UITextField*>(In(mServerView, u"PWRD"));
    mServerNameField = dynamic_cast<UITextField*>(In(mServerView, u"SNAMETEXT"));
    if (mPasswordField) {
        mPasswordField->SetMaxLength(kPasswordLimit);
    }
    if (mServerNameField) {
        mServerNameField->SetMaxLength(kServerNameLimit);
    }
    // Comes last because selecting a tab leads to ShowView, which works on the view pointers
    // filled in above.
    if (FindChild(u"INFOTAB0")) {
        ClickComponent(u"INFOTAB0");
    }
}

// Accepts a null view, so lookups in a view the layout lacks need no test of their own.
KvComponent* MPPCServerSetup::In(KvContainer* view, const char16_t* name) const {
    return view ? view->FindChild(name) : nullptr;
}

KvComponent* MPPCServerSetup::HitTest(int32_t x, int32_t y) {
    if (!HasState(kVisible)) {
        return nullptr;
    }
    KvComponent* hit = UIScreen::HitTest(x, y);
    // The information mode is read-only: hits on controls other than CANCEL and EDIT are dropped,
    // which leaves the way out and the text entry usable.
    if (hit && mInformationMode && !hit->GetName().EqualsUnits(u"CANCEL") &&
        !hit->GetName().EqualsUnits(u"EDIT")) {
        return nullptr;
    }
    return hit;
}

// Both flags start from 0 on each show and hide, so changes from an earlier visit don't count in
// the next one.
void MPPCServerSetup::SetVisible(bool on) {
    mModified = 0;
    mLoading = 0;
    UIScreen::SetVisible(on);
    if (on) {
        if (mInformationMode) {
            if (mInfoBox) {
                mInfoBox->SetStyle(0);
            }
            SrvSetTextId(FindChild(u"SUB"), SrvId(kSetupSummaryTitle));
            // These are switched off for the summary. PDA_CENTER is switched on again when the
            // summary is hidden.
            for (const char* name : {"SAVE", "LOAD", "OK", "PDA_CENTER"}) {
                EnableChild(name, false);
            }
            if (FindChild(u"INFOTAB3")) {
                ClickComponent(u"INFOTAB3");
            }
        } else {
            if (mInfoBox) {
                mInfoBox->SetStyle(2);
            }
            SrvSetTextId(FindChild(u"SUB"), SrvId(kSetupEditingTitle));
            // Saving and loading settings files is offered only to the machine that owns the
            // server group.
            EnableChild("SAVE", KvOwnsGroup(kSrvServerGroup));
            EnableChild("LOAD", KvOwnsGroup(kSrvServerGroup));
            if (FindChild(u"INFOTAB0")) {
                ClickComponent(u"INFOTAB0");
            }
        }
        // The summary has no tabs to change between; INFOTAB3 was clicked above, before it is
        // hidden here.
        for (const char16_t* tab : {u"INFOTAB0", u"INFOTAB1", u"INFOTAB2", u"INFOTAB3"}) {
            if (KvComponent* control = FindChild(tab)) {
                control->SetVisible(!mInformationMode);
            }
        }
        if (KvComponent* chat = FindChild(u"CHATBOX"); chat && chat->AsContainer()) {
            if (KvComponent* edit = chat->AsContainer()->FindChild(u"EDIT")) {
                chat->AsContainer()->ClickChild(edit);
            }
        }
        RefreshFromSettings();
        ShowKitRestriction(mKitRestrictionIndex);
        // A loaded script takes the place of the mission list; without one the list returns and
        // both script lines are hidden.
        if (gIOruDisplayMgr->IsScriptLoaded()) {
            ShowScriptTexts(KvWString(gIOruDisplayMgr->GetServerScript()->mFileName.GetBaseName()));
        } else {
            if (mMissionList) {
                mMissionList->SetVisible(true);
            }
            for (KvComponent* text : {mScriptText1, mScriptText2}) {
                if (text) {
                    text->SetVisible(false);
                }
            }
        }
    } else if (mInformationMode) {
        EnableChild("PDA_CENTER", true);
        mInformationMode = 0;
    }
    // Filling the mission list activates its first row, which counts as a change; it is not one.
    EnableChild("OK", false);
}

// Swaps the mission list for the two script lines. MarkModified swaps them back at the first
// change.
void MPPCServerSetup::ShowScriptTexts(const KvWString& baseName) {
    if (mMissionList) {
        mMissionList->SetVisible(false);
    }
    if (mScriptText1) {
        SetControlText(mScriptText1, SrvText(kSetupScriptLine1) + baseName);
        mScriptText1->SetVisible(true);
    }
    if (mScriptText2) {
        SetControlText(mScriptText2, SrvText(kSetupScriptLine2));
        mScriptText2->SetVisible(true);
    }
}

void MPPCServerSetup::MarkModified() {
    // Changes made while settings are being loaded are not the player's, so they neither enable OK
    // nor count as modifications.
    if (mLoading) {
        return;
    }
    mModified = 1;
    EnableChild("OK", true);
    if (mMissionList) {
        mMissionList->SetVisible(true);
    }
    for (KvComponent* text : {mScriptText1, mScriptText2}) {
        if (text) {
            text->SetVisible(false);
        }
    }
}

// Closes the note only if its OK would have left the screen, but resets the pending action in
// either case. A caller that wants kOkLeaves has to set it after this call.
void MPPCServerSetup::CloseInfoDialog() {
    if (!HasState(kVisible)) {
        return;
    }
    if (mPendingOkAction == kOkLeaves) {
        if (UIDialogBox* dialog = SetupRootDialog("DIALOG_INFO_LCD")) {
            dialog->CloseSelf();
        }
    }
    mPendingOkAction = kOkApplies;
}

void MPPCServerSetup::StartCountdown() {
    const OruGameInfo* info = SrvInfo();
    float seconds = info ? info->mSetupTimeRemaining : 0.0f;
    // The length comes from the server: NaN and negatives are none.
    if (!(seconds > 0.0f)) {
        seconds = 0.0f;
    } else if (seconds > kSetupLongestSeconds) {
        seconds = kSetupLongestSeconds;
    }
    const uint32_t now = gKvClock ? gKvClock->GetNow() : 0u;
    // The sum may wrap, which Draw allows for. With the clock at 10000, 90.5 s gives a deadline of
    // 100500. The longest time, 86400000 ms, is still below 2^31, so the signed difference in Draw
    // starts out positive.
    mCountdownDeadline = now + static_cast<uint32_t>(seconds * 1000.0f);
}

void MPPCServerSetup::Draw() {
    UIScreen::Draw();
    const OruGameInfo* info = SrvInfo();
    if (!info || !info->mAutoStart) {
        return;
    }
    const uint32_t now = gKvClock ? gKvClock->GetNow() : 0u;
    // The counter wraps; the difference of the two stays right across it. Past the end the
    // countdown stays at nought rather than counting below it.
    int32_t remaining = static_cast<int32_t>(mCountdownDeadline - now);
    remaining = remaining > 0 ? remaining : 0;
    // Compared in milliseconds, so the text is rebuilt on any frame where the clock has moved, and
    // left alone once the countdown rests at 0.
    if (remaining == mLastCountdownShown) {
        return;
    }
    mLastCountdownShown = remaining;
    const int32_t s = remaining / 1000;
    char time[16];
    // Both fields stay within 0 to 59: 125500 ms becomes 125 s and is written as 02:05.
    std::snprintf(time, sizeof(time), "%02d:%02d", (s / 60) % 60, s % 60);
    SetControlText(mCountdownText, KvWString(time) + SrvText(kSetupCountdownSuffix));
    if (mCountdownText) {
        mCountdownText->SetState(kHighlighted, remaining < kCountdownWarningMs);
    }
}

// Takes the controls known by name first, then offers the rest to the option, list and file
// handlers in turn. The first to accept ends the processing; a message nobody takes goes to the
// base screen.
void MPPCServerSetup::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    if (message->GetId() == kMsgID_Activated) {
        if (KvComponent* control = KvUIComponentParam(message, 0)) {
            const KvWString& name = control->GetName();
            if (name.EqualsUnits(u"OK") || name.EqualsUnits(u"CANCEL") || name.EqualsUnits(u"KICK") ||
                name.EqualsUnits(u"DONTKICK") || name.EqualsUnits(u"CANCELKICK") || name.EqualsUnits(u"NO") ||
                name.EqualsUnits(u"YES") || NameStartsWith(name, u"INFOTAB") ||
                NameStartsWith(name, u"ASBTN") || NameStartsWith(name, u"KICK_")) {
                HandleActivation(*control);
                return;
            }
            if (HandleOption(*control) || HandleListActivation(*control) || HandleFileActivation(*control)) {
                return;
            }
        }
    } else if (message->GetId() == kMsgID_Char) {
        // Typing in either field counts as a change, whatever the text ends up as. There is no
        // return here, so the character still reaches the base class.
        if ((mPasswordField && mPasswordField->IsEditing()) ||
            (mServerNameField && mServerNameField->IsEditing())) {
            MarkModified();
        }
    }
    UIScreen::ProcessMessage(message);
}

void MPPCServerSetup::HandleActivation(KvComponent& control) {
    const KvWString& name = control.GetName();
    if (name.EqualsUnits(u"OK")) {
        // After the note about lost access, OK leaves for the pregame instead of applying settings
        // this player may no longer change.
        if (mPendingOkAction == kOkLeaves) {
            CloseSelf();
            OpenScreenA("MULTI_PREGAME", true);
        } else {
            Accept();
        }
        // Each special meaning lasts for one press; the next OK applies again.
        mPendingOkAction = kOkApplies;
    } else if (name.EqualsUnits(u"CANCEL")) {
        // A reader of the summary holds no access, so there is nothing to restore or release.
        if (mInformationMode) {
            CloseSelf();
            OpenScreenA(SetupAutoServe() ? "CLIENT_JOIN" : "MULTI_PREGAME", true);
            return;
        }
        // Undoes a loaded script by loading the backup from temp.but and announcing it, before
        // access is given up.
        if (mBackupSaved) {
            KvFileName backup("temp.but");
            gIOruDisplayMgr->LoadServerScript(backup);
            gIOruDisplayMgr->AnnounceServerScript(true);
        }
        mBackupSaved = 0;
        mModified = 0;
        // The screen stays open at this point. HandleTakeServerAccess closes it once the server
        // reports that the local player's access has ended.
        SrvPostToServer(KvGameMessage::Create(kSetupReleaseAccessRequest));
    } else if (NameStartsWith(name, u"INFOTAB")) {
        ShowView(control.GetStyle());
    } else if (NameStartsWith(name, u"ASBTN") || NameStartsWith(name, u"KICK_")) {
        // A row of a list: its style value is its place in the page, which is layout data.
        KvContainer* parent = control.GetParent();
        if (auto* list = dynamic_cast<UISelector*>(parent)) {
            const auto row = static_cast<int32_t>(control.GetStyle());
            // Only a row inside the shown page moves the cursor; the buttons are redrawn either
            // way.
            if (row >= 0 && row < list->GetShownSlots()) {
                list->mCursor = row;
            }
            list->UpdateButtons();
        }
    } else if (name.EqualsUnits(u"KICK")) {
        UIDialogBox* dialog = SetupRootDialog("DIALOG_SECURITY");
        if (!dialog) {
            return;
        }
        dialog->SetKeepOpen(false);
        auto* list = dynamic_cast<UISelector*>(dialog->FindChild(u"KICK_LIST"));
        // The cursor counts within the page: offset 10 and cursor 3 choose item 13. Without a
        // list, -1 fails the range test below.
        const int32_t chosen = list ? list->mPageOffset + list->mCursor : -1;
        // A row past the names names nobody.
        if (list && chosen >= 0 && chosen < list->GetItemCount()) {
            KvGameMessage* vote = KvGameMessage::Create(kSetupKickVoteRequest);
            const KvString player = list->GetItem(chosen).ToKvString();
            vote->AddStr(player.Chars() ? player.Chars() : "");
            SrvPostToServer(vote);
        }
    } else if (name.EqualsUnits(u"DONTKICK") || name.EqualsUnits(u"CANCELKICK")) {
        if (UIDialogBox* dialog = SetupRootDialog("DIALOG_SECURITY")) {
            dialog->SetKeepOpen(false);
        }
    } else if (name.EqualsUnits(u"NO")) {
        // NO answers two kinds of question. If the overwrite question was open only that is
        // withdrawn, and the pending OK action is kept.
        if (mOverwriteAsked) {
            mOverwriteAsked = 0;
        } else {
            mPendingOkAction = kOkApplies;
        }
    } else if (name.EqualsUnits(u"YES")) {
        SaveSettingsFile();
    }
}

// The order of this array is the meaning of the tabs' style values: 1 shows the map view, 3 the
// summary. A value above 3 hides all four.
void MPPCServerSetup::ShowView(uint32_t view) {
    KvContainer* views[4] = {mGameplayView, mMapView, mServerView, mSummaryView};
    for (uint32_t i = 0; i < 4; ++i) {
        if (views[i]) {
            views[i]->SetVisible(i == view);
        }
    }
}

void MPPCServerSetup::ApplySettings() {
    SendAllSettings();
    // The branch reads both flags, so they are cleared only at the end. With a backup present and
    // nothing modified, the settings are saved and redrawn here; otherwise the server is told of
    // the commit. Access is released after either.
    if (mBackupSaved && !mModified) {
        SaveCurrent();
        RefreshFromSettings();
    } else {
        SrvPostToServer(KvGameMessage::Create(kMsgID_SettingsCommitted));
    }
    SrvPostToServer(KvGameMessage::Create(kSetupReleaseAccessRequest));
    mBackupSaved = 0;
    mModified = 0;
}

// Asks for the previous state before disconnecting; both messages go to the local player's slot.
// The message lines are cleared before the multiplayer menu opens.
void MPPCServerSetup::LeaveSetup() {
    CloseSelf();
    KvGameMessage* state = KvGameMessage::Create(kMsgID_StateChangeRequest);
    state->AddULong(gIOruStateMgr->GetPreviousState());
    SetupPostToLocalPlayer(state);
    SetupPostToLocalPlayer(KvGameMessage::Create(kMsgID_Disconnect));
    if (gOruUIMgr) {
        gOruUIMgr->ClearMessageLines();
    }
    OpenScreenA("MULTI_SETUP", true);
}

void MPPCServerSetup::HandleTakeServerAccess(KvGameMessage* message) {
    if (!SetupFromServer(message, "HandleTakeServerAccess") || !HasState(kVisible)) {
        return;
    }
    if (!KvHasParams(message, {kClassId_KvChar, kClassId_KvBool},
                     "MPPCServerSetup::HandleTakeServerAccess")) {
        return;
    }
    const auto slot = static_cast<uint8_t>(message->GetParam(0)->GetChar());
    // Access given to or taken from someone else changes only the summary. Both slots are cast to
    // uint8_t so that the signedness of the character type cannot make equal slots differ.
    if (slot != static_cast<uint8_t>(KvLocalPlayerSlot())) {
        RefreshSummary();
        return;
    }
    if (SetupAutoServe()) {
        CloseSelf();
        OpenScreenA("CLIENT_JOIN", true);
        return;
    }
    // False means that the local player's access has ended, which is also how the screen closes
    // after OK or CANCEL released it.
    if (!message->GetParam(1)->GetBool()) {
        CloseSelf();
        OpenScreenA("MULTI_PREGAME", true);
        return;
    }
    // The reason is optional and so not part of the parameter check above; its class is tested
    // before it is read as an integer.
    const KvObject* reason = message->GetParam(2);
    if (reason && reason->GetClassId() == kClassId_KvInt && reason->GetInt() == kSetupTakenOverReason) {
        CloseInfoDialog();
        // Must follow CloseInfoDialog, which resets the action. The screen stays open under the
        // note until OK is pressed.
        mPendingOkAction = kOkLeaves;
        if (UIDialogBox* dialog = SetupRootDialog("DIALOG_INFO_LCD")) {
            dialog->SetTexts(SrvText(kSetupTakenOverNote), KvWString(""), KvWString(""));
        }
        OpenFromSetup("DIALOG_INFO_LCD");
    }
}

void MPPCServerSetup::HandleKickPlayer(KvGameMessage* message) {
    if (!SetupFromServer(message, "HandleKickPlayer") || !HasState(kVisible)) {
        return;
    }
    if (!KvHasParams(message, {kClassId_KvChar}, "MPPCServerSetup::HandleKickPlayer")) {
        return;
    }
    // A kick of another player opens no note here.
    if (static_cast<uint8_t>(message->GetParam(0)->GetChar()) != static_cast<uint8_t>(KvLocalPlayerSlot())) {
        return;
    }
    CloseInfoDialog();
    if (UIDialogBox* dialog = SetupRootDialog("DIALOG_INFO_LCD")) {
        const OruGameInfo* info = SrvInfo();
        // The note begins with the game's name, or with nothing when there is no game record.
        KvWString text = info ? KvWString(info->mGameName) : KvWString("");
        text += SrvText(kSetupKickedNote);
        dialog->SetTexts(text, KvWString(""), KvWString(""));
    }
    OpenFromSetup("DIALOG_INFO_LCD");
}

// Runs for a hidden screen too. The controls are refreshed for any sender, but only a commit sent
// by the server is saved, after the refresh.
void MPPCServerSetup::HandleSettingsCommitted(KvGameMessage* message) {
    RefreshFromSettings();
    RotateFromScreen();
    if (message->GetSender() == KvGroupOwner(kSrvServerGroup)) {
        SaveCurrent();
    }
}

void MPPCServerSetup::HandleSettingsNotice(KvGameMessage* message) {
    // Several ids are bound to this handler; those other than kSettingsNotice end here without a
    // refresh.
    if (message->GetId() != kSettingsNotice) {
        return;
    }
    RefreshFromSettings();
    RotateFromSettings();
}

void MPPCServerSetup::OpenFromSetup(const char* name) {
    OpenScreenA(name, true);
}
