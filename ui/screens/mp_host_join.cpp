/*
 * Runs the multiplayer join screen: it lists servers or takes a typed address, starts a join,
 * watches for its outcome and reports it, and starts the lobby client or its installer. A join
 * goes from Join to StartConnecting, directly for a listed server or through a message for a typed
 * address. Draw then polls the network manager until a disconnect reason or the time-out ends the
 * attempt. The mConnecting flag guards that polling, and mDialogState remembers which question a
 * later YES answers. A reason stays in the network manager until it is reported or cleared, so
 * each path has to consume it once.
 */
#include "ui/screens/mp_host_join.h"

#include <string>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/objects/clock.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "net/game/game_info_mgr.h"
#include "platform/files/path.h"
#include "platform/process/spawn.h"
#include "platform/settings/settings_file.h"
#include "state/default_state_mgr.h"
#include "state/game_state_mgr.h"
#include "state/rules/game_rules_mgr.h"
#include "state/state_mgr.h"
#include "ui/controls/selector.h"
#include "ui/controls/text_field.h"
#include "ui/framework/framed_container.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

// The middle bytes of the state word while a client joins, and once it has stopped joining; the
// state code above them and the byte below stay as they are.
constexpr uint32_t kMenuKeptBytes = 0xFF0000FFu;
constexpr uint32_t kMenuJoining = 0x00031000u;
constexpr uint32_t kMenuStopped = 0x00010F00u;
// A password is given again after a refusal only to a game started with "-client" and the state
// manager's flag 0x400 beside it.
constexpr uint32_t kMenuPasswordRefillFlag = 0x400u;
// What the lobby client's key holds, and what it is started with.
constexpr const char* kMenuLobbyFolder = "Directory";
constexpr const char* kMenuLobbyProgram = "Exe";
const std::vector<std::string> kMenuLobbyArguments = {"-f", "-l", "+sg", "TSRN"};

// Without a clock the time stays at 0, and so does the frame time below. Timers compared against
// it then see no time pass.
float MenuNow() {
    return gKvClock ? gKvClock->GetRealTime() : 0.0f;
}

float MenuFrameTime() {
    return gKvClock ? gKvClock->GetRealFrameTime() : 0.0f;
}

// Swaps only the two middle bytes of the current state word. Masking comes before the OR so that
// no bits of the old phase linger: 0x05031007 asked with kMenuStopped is cut to 0x05000007 and
// becomes 0x05010F07, where a plain OR would give 0x05031F07. With no state manager the word
// counts as 0.
void MenuRequestState(uint32_t middleBytes) {
    const uint32_t word = gKvGameStateMgr ? gKvGameStateMgr->GetState() : 0u;
    KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
    request->AddULong((word & kMenuKeptBytes) | middleBytes);
    UIScreen::PostToLocalPlayer(request);
}

// Still the client's phase: nothing has taken the game back to the shell since the attempt began.
bool MenuStillJoining() {
    return gKvGameStateMgr && gKvGameStateMgr->Level2Is3();
}

// A null box, or a control of another type, counts as not typing, because the cast then yields
// null.
bool MenuIsTyping(const KvComponent* box) {
    const auto* field = dynamic_cast<const UITextField*>(box);
    return field && field->IsEditing();
}

// The limit is set on whichever of the two edit control types the box turns out to be. A null box
// or another type is left alone, so callers can pass a lookup's result unchecked.
void MenuLimit(KvComponent* box, int32_t limit) {
    if (auto* field = dynamic_cast<UITextField*>(box)) {
        field->SetMaxLength(limit);
    } else if (auto* pad = dynamic_cast<UIEditBox*>(box)) {
        pad->SetMaxLength(limit);
    }
}

// The game's folder, as the game names paths.
std::string MenuRootFolder() {
    // No manager, no directories or no text all give an empty string, which callers join into a
    // path without a further test.
    const KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    return folders && folders->mRoot.Chars() ? folders->mRoot.Chars() : "";
}

// The lobby client's key, read afresh; a file that cannot be read, or is not of its form, is
// logged by the asking operation with its reason.
bool MenuLoadSettings(PlatSettingsFile& settings, const char* asking) {
    const PlatSettingsFile::Outcome outcome =
        settings.Load(MenuRootFolder() + "\\" + MPPCHostJoinMenu::kSettingsFile);
    if (outcome == PlatSettingsFile::Outcome::kMalformed ||
        outcome == PlatSettingsFile::Outcome::kUnreadable) {
        KvLog("MPPCHostJoinMenu::", asking, " - ", MPPCHostJoinMenu::kSettingsFile, " ", settings.GetError(),
              "; it names no lobby client");
        return false;
    }
    // Any other outcome that is not a successful read gives false without a log line, so true
    // means the settings can be queried.
    return outcome == PlatSettingsFile::Outcome::kRead;
}

// A started program takes the player away: the game ends for it.
void MenuQuitForProgram() {
    KvGameMessage* quit = KvGameMessage::Create(kMsgID_QuitGame);
    quit->AddBool(true);
    UIScreen::PostToLocalPlayer(quit);
}

} // namespace

// The registered handler holds a pointer to this menu, so it has to leave the message manager
// before the object is gone. If it was unregistered earlier, mRegistered is 0 and that part is
// skipped.
MPPCHostJoinMenu::~MPPCHostJoinMenu() {
    UnregisterHandlers();
}

void MPPCHostJoinMenu::RegisterHandlers() {
    UIScreen::RegisterHandlers();
    // The flag keeps a repeated call from adding a second processor, which would start two
    // attempts for one selected host. With no message manager it stays 0, so a later call can
    // still register.
    if (mRegistered || !gKvGameMessageMgr) {
        return;
    }
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_HostSelected,
        new KvGameMessageHandler<MPPCHostJoinMenu>(this, &MPPCHostJoinMenu::ProcessMessage), 0, 1);
    mRegistered = 1;
}

void MPPCHostJoinMenu::UnregisterHandlers() {
    if (mRegistered && gKvGameMessageMgr) {
        gKvGameMessageMgr->UnregisterProcessor(kMsgID_HostSelected, this);
    }
    mRegistered = 0;
    UIScreen::UnregisterHandlers();
}

// Looks up the controls once and keeps the pointers; a control missing from the layout leaves a
// null one. The address field and the list buttons are searched inside SERVERBOX, the password
// field and the main buttons on the screen itself. The table takes its cells from the same box, so
// mServerBox has to be found first.
void MPPCHostJoinMenu::CreateGraphics() {
    UIScreen::CreateGraphics();
    const auto container = [](KvComponent* component) {
        return component ? component->AsContainer() : nullptr;
    };
    mServerBox = container(FindChild(u"SERVERBOX"));
    mServerDialog = container(FindChild(u"SERVERDIALOG"));
    const auto inBox = [this](const char16_t* name) {
        return mServerBox ? mServerBox->FindChild(name) : nullptr;
    };
    mAddressEdit = inBox(u"IP");
    mRefreshButton = inBox(u"REFRESH");
    mInfoButton = inBox(u"SERVERINFO");
    mAddButton = inBox(u"ADD");
    mDeleteButton = inBox(u"DELETE");
    mPasswordEdit = FindChild(u"JOINPWRD");
    mIndicators[0] = FindChild(u"INDICATOR0");
    mIndicators[1] = FindChild(u"INDICATOR1");
    mCreateButton = FindChild(u"CREATEGAME");
    mJoinButton = FindChild(u"JOINGAME");
    mTable.Find(mServerBox);
    mAssignedList = mServerDialog
                        ? dynamic_cast<UISelector*>(mServerDialog->FindChildPath(u"ASBOX", u"ASLIST"))
                        : nullptr;
    mUnassignedList = mServerDialog
                          ? dynamic_cast<UISelector*>(mServerDialog->FindChildPath(u"UNBOX", u"UNLIST"))
                          : nullptr;
    if (mAssignedList) {
        ResetList(*mAssignedList, "ASP0");
    }
    if (mUnassignedList) {
        ResetList(*mUnassignedList, "UNP0");
    }
    MenuLimit(mPasswordEdit, kPasswordLength);
    MenuLimit(mAddressEdit, kAddressLength);
    SetControlText(mAddressEdit, KvWString(kAddressTemplate));
    // The result lasts as long as these graphics do and picks what the MRV button does.
    // StartLobbyClient reads the file again, so an entry that has gone since is noticed there.
    CheckLobbyClient();
}

void MPPCHostJoinMenu::SetVisible(bool show) {
    // The old visibility is read before the base changes it. Only a real change from hidden to
    // shown resets the page; showing a visible menu again keeps its selection and a running
    // attempt.
    const bool wasShown = HasState(kVisible);
    UIScreen::SetVisible(show);
    if (!show) {
        // The game goes back to the menus on its own when a server refuses a join, before the
        // attempt's poll has seen it: the outcome is kept for the next show.
        if (wasShown) {
            // This has to come before mConnecting is cleared, since only a reason that belongs to
            // a running attempt is worth keeping. Hiding with no attempt, or with one still
            // unanswered, stores 0.
            mOutcomePending = mConnecting && gIOruNetworkMgr->HasDisconnectReason() ? 1 : 0;
            mConnecting = 0;
        }
        return;
    }
    if (wasShown) {
        return;
    }
    gIOruSoundMgr->StopMusic(true);
    // The kept outcome is used up by this show. A copy is needed because the decision whether to
    // report it comes after the resets below.
    const bool ownOutcome = mOutcomePending != 0;
    mOutcomePending = 0;
    mConnecting = 0;
    mConnectStartTime = 0.0f;
    mLastPollTime = 0.0f;
    mRowRefreshTimer = 0.0f;
    // The searches start afresh, and with them the lists: nothing of an earlier page stays picked.
    mSelectedEntry = -1;
    mRememberedEntry = -1;
    mPageOffset = 0;
    if (gKvGameInfoMgr) {
        gKvGameInfoMgr->StartClientQueries();
        if (const OruOptions* options = gIOruStateMgr->GetOruOptions()) {
            gKvGameInfoMgr->LoadManualHosts(*options);
        }
    }
    EnableChild("JOINGAME", false);
    if (mInfoButton) {
        mInfoButton->SetState(kEnabled, false);
    }
    ShowServerInfo(false);
    ApplyListMode();
    const KvString* password = gKvGameRulesMgr ? gKvGameRulesMgr->GetPassword(kPasswordEntry_Join) : nullptr;
    SetControlText(mPasswordEdit, KvWString(password && password->Chars() ? password->Chars() : ""));
    if (gIOruNetworkMgr->HasDisconnectReason()) {
        // A reason is reported when the client's phase still holds or when it was kept from this
        // menu's own attempt. Otherwise it is cleared, or the next poll would take it for the
        // outcome of a new join.
        if (MenuStillJoining() || ownOutcome) {
            ReportConnectResult();
        } else {
            gIOruNetworkMgr->ClearDisconnectReason();
        }
    }
    KvGameMessage* typing = KvGameMessage::Create(kMsgID_InputMissionStart);
    typing->AddBool(false);
    PostToLocalPlayer(typing);
}

void MPPCHostJoinMenu::Draw() {
    UIScreen::Draw();
    if (!HasState(kVisible)) {
        return;
    }
    const float now = MenuNow();
    // Frame times add up across frames until they exceed the limit, then the rows are refreshed
    // and the sum starts again from 0. Time past the limit is dropped, not carried over.
    mRowRefreshTimer += MenuFrameTime();
    if (mRowRefreshTimer > kRowRefreshSeconds) {
        RefreshTable();
        mRowRefreshTimer = 0.0f;
    }
    // The reason is looked for at intervals, not on each frame. This comes before the time-out
    // test, so an answer that is there at the last moment wins: StopConnecting clears mConnecting
    // and the time-out block is skipped.
    if (mConnecting && now - mLastPollTime >= kPollSeconds) {
        if (gIOruNetworkMgr->HasDisconnectReason()) {
            // The stop's state request takes effect as it is posted: the phase is read before it.
            const bool joining = MenuStillJoining();
            StopConnecting();
            if (joining) {
                ReportConnectResult();
            } else {
                gIOruNetworkMgr->ClearDisconnectReason();
            }
            mConnecting = 0;
        }
        mLastPollTime = now;
    }
    if (mConnecting && now - mConnectStartTime >= kConnectTimeOutSeconds) {
        KvLog("MPPCHostJoinMenu::Draw - the server gave no answer in 180 seconds; joining stopped");
        if (UIDialogBox* waiting = Dialog(u"DIALOG_CONNECT")) {
            // The waiting dialog is released from staying open before it is asked to close, the
            // same order as in ReportConnectResult and the OKMOD and CANCEL branch.
            waiting->SetKeepOpen(false);
            waiting->CloseSelf();
        }
        StopConnecting();
        if (UIDialogBox* info = Dialog(u"DIALOG_INFO")) {
            OpenDialog(info, UIServerBrowser::Text(kTextTimedOut));
        }
    }
    // Repeated searches belong to the server list; in the mode Book() reports, the timer asks for
    // none.
    if (!Book() && now - mLastQueryTime >= kQuerySeconds) {
        QueryServers();
    }
}

void MPPCHostJoinMenu::PostDraw() {
    UIScreen::PostDraw();
    if (!mServerDialog || !mServerDialog->HasState(kVisible)) {
        return;
    }
    // While the server dialog is up, the visible cells at index 0 of each column are updated once
    // more after the base's pass. Hidden or missing cells are skipped.
    for (size_t column = 0; column < UIServerBrowser::kColumns; ++column) {
        KvComponent* cell = mTable.Cell(static_cast<UIServerBrowser::Column>(column), 0);
        if (cell && cell->HasState(kVisible)) {
            cell->Update();
        }
    }
}

void MPPCHostJoinMenu::Back() {
    if (gKvGameInfoMgr) {
        // Showing the menu started these queries, so leaving it has to end them. CreateGame and
        // StartConnecting do the same on their own ways out.
        gKvGameInfoMgr->StopClientQueries();
    }
    // Back to the main menu whoever opened it: the joining screens that lead here have let their
    // game go, and going back to them would show a join that is over.
    CloseSelf();
    OpenScreenA("MAIN", true);
}

// Handles three kinds of message: a selected host, typed characters and activated controls.
// Controls are told apart by name in one chain where the first match wins, and a control no branch
// knows goes on to the base class.
void MPPCHostJoinMenu::ProcessMessage(KvGameMessage* message) {
    const uint16_t id = message ? message->GetId() : 0;
    if (id == kMsgID_HostSelected) {
        // The processor stays registered while the menu is hidden, so a host selected then must
        // not start an attempt here.
        if (HasState(kVisible)) {
            StartConnecting();
        }
        return;
    }
    if (id == kMsgID_Char) {
        // Characters go to the field being edited, the address before the password. Those that
        // nobody is typing end here too and do not reach the base. Only the address can change
        // whether joining is possible, so only it updates the button.
        if (MenuIsTyping(mAddressEdit)) {
            mAddressEdit->ProcessMessage(message);
            UpdateJoinButton();
        } else if (MenuIsTyping(mPasswordEdit)) {
            mPasswordEdit->ProcessMessage(message);
        }
        return;
    }
    KvComponent* control = id == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"BACK")) {
        Back();
    } else if (NameStartsWith(name, u"INDICATOR")) {
        // INDICATOR0 asks for one mode, and any other name with this prefix for the other.
        SwitchListMode(name.EqualsUnits(u"INDICATOR0"));
    } else if (name.EqualsUnits(u"CREATEGAME")) {
        CreateGame();
    } else if (name.EqualsUnits(u"MRV")) {
        if (mLobbyClientPresent) {
            StartLobbyClient();
        } else if (UIDialogBox* question = Dialog(u"DIALOG_YESNO")) {
            OpenDialog(question, UIServerBrowser::Text(kTextInstallLobby));
            mDialogState = kDialogInstall;
        }
    } else if (name.EqualsUnits(u"YES")) {
        // The question is taken and cleared before it is acted on, so a second YES finds
        // kDialogNone and does nothing.
        const int32_t state = mDialogState;
        mDialogState = kDialogNone;
        if (state == kDialogInstall) {
            StartLobbyClientInstaller();
        } else if (state == kDialogPassword) {
            RetryPassword(control->GetParent());
        }
    } else if (name.EqualsUnits(u"NO")) {
        mDialogState = kDialogNone;
    } else if (name.EqualsUnits(u"JOINGAME")) {
        // A typed address needs no selected row; the list needs one, and -1 means none is picked.
        if (Book() || mSelectedEntry >= 0) {
            Join();
        }
    } else if (name.EqualsUnits(u"REFRESH")) {
        QueryServers();
    } else if (name.EqualsUnits(u"SERVERINFO")) {
        // Opens the dialog that DONESD closes; closing it also refreshes the table.
        ShowServerInfo(true);
    } else if (mTable.RowOf(*control) >= 0) {
        // The row test comes before the setting is checked, so a cell click while clicks are
        // disabled is swallowed here and does not fall through to the base class.
        if (mCellClicksEnabled) {
            CellActivated(*control);
        }
    } else if (name.EqualsUnits(u"DONESD")) {
        ShowServerInfo(false);
        RefreshTable();
    } else if (name.EqualsUnits(u"NEXT") || name.EqualsUnits(u"PREV")) {
        if (!Book()) {
            TurnPage(name.EqualsUnits(u"NEXT") ? 1 : -1);
        }
    } else if (name.EqualsUnits(u"ADD")) {
        AddTypedAddress();
    } else if (name.EqualsUnits(u"DELETE")) {
        DeleteTypedAddress();
    } else if (name.EqualsUnits(u"OKMOD") || name.EqualsUnits(u"CANCEL")) {
        if (auto* dialog = dynamic_cast<UIDialogBox*>(control->GetParent())) {
            dialog->SetKeepOpen(false);
            dialog->CloseSelf();
        }
        // Both buttons close their dialog, but only CANCEL gives up the join. When no attempt is
        // running, StopConnecting returns at once, so cancelling an unrelated dialog posts
        // nothing.
        if (name.EqualsUnits(u"CANCEL")) {
            StopConnecting();
        }
    } else {
        UIScreen::ProcessMessage(message);
    }
}

// The dialogs are siblings of this menu, so the search starts at its parent. The result is null
// without a parent, without that child or when the child is of another type, and callers test for
// it.
UIDialogBox* MPPCHostJoinMenu::Dialog(const char16_t* name) const {
    KvContainer* root = GetParent();
    return root ? dynamic_cast<UIDialogBox*>(root->FindChild(name)) : nullptr;
}

// The dialog must not be null. Its text is set before it opens, and the two other texts are
// blanked so that nothing from an earlier use shows.
void MPPCHostJoinMenu::OpenDialog(UIDialogBox* dialog, const KvWString& text) {
    dialog->SetTexts(text, KvWString(""), KvWString(""));
    OpenScreen(dialog->GetName(), true);
}

void MPPCHostJoinMenu::CreateGame() {
    if (gKvGameInfoMgr) {
        gKvGameInfoMgr->StopClientQueries();
    }
    if (gOruUIMgr) {
        gOruUIMgr->ClearMessageLines();
    }
    // The game manager's start of a server sends the game's settings, takes the hosting state and
    // opens the lobby over this menu's place.
    CloseSelf();
    if (gIKvGameMgr) {
        gIKvGameMgr->StartServer(false);
    }
}

void MPPCHostJoinMenu::Join() {
    if (!gKvGameInfoMgr) {
        return;
    }
    if (gKvGameRulesMgr) {
        // The password is stored before a host is selected, on both paths, so that the attempt
        // finds the one now in the field.
        gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, GetControlText(mPasswordEdit).ToKvString());
    }
    if (!Book()) {
        if (!gKvGameInfoMgr->SelectHostFromList(mSelectedEntry, false)) {
            KvLog("MPPCHostJoinMenu::Join - the chosen server left the list; nothing joined");
            return;
        }
        // StartConnecting resets mSelectedEntry to -1, so the row has to be saved first.
        mJoinedEntry = mSelectedEntry;
        StartConnecting();
        return;
    }
    // The manager tells the menu with 102 once the host is selected.
    mTypedAddress = GetControlText(mAddressEdit).ToKvString();
    gKvGameInfoMgr->SelectHost(mTypedAddress.Chars() ? mTypedAddress.Chars() : "");
}

void MPPCHostJoinMenu::StartConnecting() {
    const float now = MenuNow();
    mConnecting = 1;
    // Both times start at now, so the first poll comes a full interval later and the time-out
    // counts from here.
    mConnectStartTime = now;
    mLastPollTime = now;
    mRememberedEntry = -1;
    mSelectedEntry = -1;
    if (gKvGameInfoMgr) {
        gKvGameInfoMgr->StopClientQueries();
    }
    // What an earlier attempt left would read as this one's outcome at the first poll.
    gIOruNetworkMgr->ClearDisconnectReason();
    MenuRequestState(kMenuJoining);
    if (UIDialogBox* waiting = Dialog(u"DIALOG_CONNECT")) {
        OpenDialog(waiting, UIServerBrowser::Text(kTextConnecting));
    }
}

void MPPCHostJoinMenu::StopConnecting() {
    // Makes the call harmless when nothing is running, and keeps the three messages below from
    // being posted twice for one attempt.
    if (!mConnecting) {
        return;
    }
    MenuRequestState(kMenuStopped);
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_ReturnedToShell));
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_Disconnect));
    mConnecting = 0;
    mConnectStartTime = MenuNow();
}

// Turns the network's disconnect code into a dialog. Most codes add their reason to a common
// opening text in DIALOG_INFO: 12 gives that text followed by the one for a full server. Code 4
// replaces the text and asks for the password in DIALOG_EDIT instead.
void MPPCHostJoinMenu::ReportConnectResult() {
    if (UIDialogBox* waiting = Dialog(u"DIALOG_CONNECT")) {
        waiting->SetKeepOpen(false);
        if (waiting->HasState(kVisible)) {
            waiting->CloseSelf();
        }
    }
    // A code is 16 bits as the network keeps it, signed as the refusals are numbered.
    const auto code = static_cast<int16_t>(gIOruNetworkMgr->GetDisconnectReason());
    KvWString text = UIServerBrowser::Text(kTextCouldNotJoin);
    const char16_t* dialogName = u"DIALOG_INFO";
    switch (code) {
    case 0:
        text += UIServerBrowser::Text(kTextRefused);
        break;
    case 2:
    case 3:
        text += UIServerBrowser::Text(kTextVersion);
        break;
    case 4:
        text = UIServerBrowser::Text(kTextAskPassword);
        dialogName = u"DIALOG_EDIT";
        // This is what makes the dialog's YES call RetryPassword.
        mDialogState = kDialogPassword;
        break;
    case 6:
        text += UIServerBrowser::Text(kTextClosed);
        break;
    case 8:
        text += UIServerBrowser::Text(kTextNotAllowed);
        break;
    case 12:
        text += UIServerBrowser::Text(kTextFull);
        break;
    default:
        text += UIServerBrowser::Text(kTextFailed);
        break;
    }
    KvLog("MPPCHostJoinMenu::ReportConnectResult - the join ended with code ", static_cast<int32_t>(code));
    if (code == 4 && gKvGameStateMgr && gKvGameStateMgr->IsModeFlagSet(kStateFlag_Client) &&
        gKvGameStateMgr->IsModeFlagSet(kMenuPasswordRefillFlag)) {
        const KvString* password =
            gKvGameRulesMgr ? gKvGameRulesMgr->GetPassword(kPasswordEntry_Join) : nullptr;
        // The stored password goes back into the page's own field, not into the dialog's, which is
        // cleared below for a fresh entry.
        SetControlText(mPasswordEdit, KvWString(password && password->Chars() ? password->Chars() : ""));
    }
    if (UIDialogBox* dialog = Dialog(dialogName)) {
        if (code == 4) {
            // The password is typed where the chat line's text was typed last.
            dialog->SetEditMaxLength(kPasswordLength);
            dialog->ClearEdit();
            dialog->ClickEdit();
        }
        OpenDialog(dialog, text);
    }
    // Once reported, the reason has to go, or the next show of the menu could report it again.
    gIOruNetworkMgr->ClearDisconnectReason();
}

// Takes the container that holds the pressed YES. The password is read and stored before the field
// is blanked, and before the last host is selected again. On success the attempt starts directly,
// without waiting for a message as a typed address does; if the selection fails, no attempt
// begins.
void MPPCHostJoinMenu::RetryPassword(KvContainer* dialog) {
    KvComponent* edit = dialog ? dialog->FindChild(u"EDIT") : nullptr;
    if (gKvGameRulesMgr) {
        gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, GetControlText(edit).ToKvString());
    }
    SetControlText(edit, KvWString(""));
    if (gKvGameInfoMgr && gKvGameInfoMgr->SelectLastHost()) {
        StartConnecting();
    }
}

// Only the section's presence counts here. Whether it names a usable folder and program is settled
// in StartLobbyClient.
void MPPCHostJoinMenu::CheckLobbyClient() {
    PlatSettingsFile settings;
    mLobbyClientPresent =
        MenuLoadSettings(settings, "CheckLobbyClient") && settings.HasSection(kLobbyKey) ? 1 : 0;
}

void MPPCHostJoinMenu::StartLobbyClient() {
    PlatSettingsFile settings;
    std::string folder;
    std::string program;
    // Both values must be there and not empty. The tests run left to right, so nothing is asked of
    // settings that failed to load, and folder.back() below has a character to read.
    if (!MenuLoadSettings(settings, "StartLobbyClient") ||
        !settings.GetValue(kLobbyKey, kMenuLobbyFolder, folder) ||
        !settings.GetValue(kLobbyKey, kMenuLobbyProgram, program) || folder.empty() || program.empty()) {
        KvLog("MPPCHostJoinMenu::StartLobbyClient - ", kSettingsFile,
              " names no folder and program of the lobby client; nothing started");
        return;
    }
    // A slash is added only where the folder lacks one: "C:/Lobby" and "C:/Lobby/" with "run.exe"
    // both give "C:/Lobby/run.exe".
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + program;
    std::string error;
    if (!PlatSpawnProcess(path, kMenuLobbyArguments, folder, error)) {
        KvLog("MPPCHostJoinMenu::StartLobbyClient - ", error, "; nothing started");
        return;
    }
    KvLog("MPPCHostJoinMenu::StartLobbyClient - started ", path, "; the game ends for it");
    // Reached only once the program has started. Each failure above returns first, so the player
    // keeps the game when nothing was launched.
    MenuQuitForProgram();
}

void MPPCHostJoinMenu::StartLobbyClientInstaller() {
    const std::string root = MenuRootFolder();
    bool exists = false;
    // The game names paths with backslashes, so both the installer's path and the root are turned
    // into the host's form before the spawn.
    const std::string path = PlatResolveHostPath(root + "\\" + kLobbyInstaller, exists);
    std::string error;
    if (!PlatSpawnProcess(path, {}, PlatHostPath(root), error)) {
        KvLog("MPPCHostJoinMenu::StartLobbyClientInstaller - ", error, "; nothing started");
        return;
    }
    KvLog("MPPCHostJoinMenu::StartLobbyClientInstaller - started ", path, "; the game ends for it");
    MenuQuitForProgram();
}
