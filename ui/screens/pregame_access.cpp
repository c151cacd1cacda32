// The pregame's server access and kick votes: asking for the right to change the server's
// settings (with its password), the host taking it back, calling a vote to kick a player and
// casting one. The server's rules manager decides; the screen asks, and shows the answers that
// only the server may send.
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "state/rules/rules_mgr.h"
#include "ui/controls/selector.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/mp_pregame.h"
#include "ui/screens/mp_server_setup.h"
#include "ui/screens/shell_menu.h"

namespace {

// Used in both directions: requests are addressed to this group, and an answer counts as the
// server's when its sender owns the group.
constexpr uint8_t kAccessServerGroup = 1;
// One message covers three requests. A client's carries the password as a string; the host's own,
// whether access was free or has just been taken back, carries no value.
constexpr uint16_t kAccessRequest = 299;
constexpr uint16_t kAccessKickRequest = 298;
constexpr uint16_t kAccessVoteRequest = 313;
// The reason the host gives when it takes access back.
constexpr int32_t kAccessTakenBackReason = 4;
// The second value of a vote message, after the voter's slot: yes sends 0 and no sends 1.
constexpr int32_t kAccessVoteKick = 0;
constexpr int32_t kAccessVoteKeep = 1;

// Gives an empty text when there is no string manager, so the results can be joined without a
// check.
KvWString AccessText(uint32_t id) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

// The record can be null, so callers test it before reading a field.
const OruGameInfo* AccessInfo() {
    return gIOruStateMgr->GetOruGameInfo();
}

const OruPlayerInfo* AccessOwnRecord() {
    return gIOruStateMgr->GetOruPlayerInfo();
}

// Null without a root container, without a child of that name, or when the child is another kind
// of control. Callers fill in the texts only when they get a box.
UIDialogBox* AccessDialog(const char16_t* name) {
    return gKvRootContainer ? dynamic_cast<UIDialogBox*>(gKvRootContainer->FindChild(name)) : nullptr;
}

// The user name of the player in the slot, when the network knows one there.
bool AccessUserName(int8_t slot, KvString* name) {
    // A negative slot stands for nobody and is not looked up. On false the caller's name is left
    // as it was.
    const KvPlayerInfo* player = slot >= 0 ? gIOruNetworkMgr->FindPlayerInfo(slot) : nullptr;
    if (!player) {
        return false;
    }
    *name = player->mUserName;
    return true;
}

// An empty KvString may have a null character pointer, which is turned into "" before the wide
// string is built.
KvWString AccessWide(const KvString& text) {
    return KvWString(text.Chars() ? text.Chars() : "");
}

// Takes over the caller's reference. It is released here even when there is no message manager to
// post to, so a caller must not touch the message after this call.
void AccessPost(KvGameMessage* message) {
    message->SetRecipientsMode2(kAccessServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

// The slot a server's answer names; false when the first value is no slot.
bool AccessSlotParam(const KvGameMessage* message, int8_t* slot) {
    // The class id is checked before GetChar, so a message with no first value, or one of another
    // type, leaves the slot unchanged and its handler stops.
    const KvObject* param = message ? message->GetParam(0) : nullptr;
    if (!param || param->GetTypedClassId() != kClassId_KvChar) {
        return false;
    }
    *slot = param->GetChar();
    return true;
}

void AccessSetAllColours(KvComponent* control, uint32_t colour) {
    auto* text = dynamic_cast<UITextComponent*>(control);
    // The text test sits in the loop condition, so a null control, or one that is no text
    // component, is passed over without a check by the caller.
    for (uint32_t state = 0; text && state < UITextComponent::kStateColors; ++state) {
        text->SetStateColorRef(state, colour);
    }
}

void AccessSetLabel(KvComponent* control, uint32_t id) {
    if (auto* text = dynamic_cast<UITextComponent*>(control)) {
        text->SetTextId(id);
    }
}

} // namespace

// The gate each server answer passes before its handler acts. It compares the sender with the
// present owner of the server group; a null message fails as well, and a failure is logged under
// the handler's name.
bool MPPCPregame::IsFromServer(const KvGameMessage* message, const char* handler) {
    if (message && message->GetSender() == KvGroupOwner(kAccessServerGroup)) {
        return true;
    }
    KvLog("MPPCPregame::", handler, " - Only server should send this");
    return false;
}

// The host can always press the button. A client can press it only while nobody holds access and
// the server has a password for it: a holder of -1 with a password enables it, a holder in slot 3
// does not, nor does a missing record. The colour goes back to the normal one either way.
void MPPCPregame::UpdateServerButton() {
    KvComponent* button = FindChild(u"EDIT_SERVER");
    if (!button) {
        return;
    }
    const OruGameInfo* info = AccessInfo();
    const bool hosting = gIOruStateMgr->Level2Is2();
    const bool free = info && info->mServerAccessHolder < 0 && info->mServerAccessPasswordRequired;
    button->SetState(kEnabled, hosting || free);
    AccessSetAllColours(button, kAccessColour);
}

// The client's way to access. Without a record, or on a server that requires no password, there is
// nothing to ask and no dialog opens.
void MPPCPregame::RequestServerPassword() {
    const OruGameInfo* info = AccessInfo();
    if (!info || !info->mServerAccessPasswordRequired) {
        return;
    }
    // The dialogs are shared between questions, so this state is what tells AnswerDialog which one
    // a yes or no belongs to.
    mDialogState = kDialogPassword;
    if (UIDialogBox* dialog = AccessDialog(u"DIALOG_EDIT")) {
        dialog->SetTexts(AccessText(kPasswordQuestion), KvWString(""), KvWString(""));
        // Offers the password that AnswerDialog stored at an earlier try, so the player need not
        // type it again.
        const KvString* stored =
            gKvGameRulesMgr ? gKvGameRulesMgr->GetPassword(kPasswordEntry_ServerAccess) : nullptr;
        SetControlText(dialog->FindChild(u"EDIT"), stored ? AccessWide(*stored) : KvWString(""));
    }
    OpenScreenA("DIALOG_EDIT", true);
}

// A client is sent to the password question. The host asks for free access at once, without a
// password, and is asked to confirm before taking it from a player who holds it.
void MPPCPregame::PressServerAccess() {
    if (!(gIOruStateMgr->Level2Is2())) {
        RequestServerPassword();
        return;
    }
    const OruGameInfo* info = AccessInfo();
    if (!info || info->mServerAccessHolder < 0) {
        AccessPost(KvGameMessage::Create(kAccessRequest));
        return;
    }
    mDialogState = kDialogTakeAccess;
    KvString holder;
    if (UIDialogBox* dialog = AccessDialog(u"DIALOG_YESNO_LCD");
        dialog && AccessUserName(info->mServerAccessHolder, &holder)) {
        dialog->SetTexts(AccessText(kTakeAccessQuestion) + AccessWide(holder),
                         AccessText(kTakeAccessQuestion2), KvWString(""));
        OpenScreenA("DIALOG_YESNO_LCD", true);
    }
}

// Answers for both uses of the kick button. While a vote runs, an eligible player can press it
// until the vote is cast, even if a launch is in progress. Otherwise a launch blocks it, and so
// does a running vote, which leaves a player who may not vote with a disabled button. With no vote
// and no launch, a new kick can be requested.
bool MPPCPregame::CanRequestKick() const {
    const OruGameInfo* info = AccessInfo();
    const OruPlayerInfo* own = AccessOwnRecord();
    const bool voting = info && info->mVoteKickActive;
    if (voting && own && own->mEligible) {
        // Once the question was answered the vote is cast, whatever the record says until the
        // server's echo arrives.
        return own->mVote == kNoVote && !mVoteDialogOpen;
    }
    if (mLaunchInProgress) {
        return false;
    }
    return !voting;
}

void MPPCPregame::SetKickButton(bool enabled) {
    if (KvComponent* button = FindChild(u"REQUEST_KICK")) {
        button->SetState(kEnabled, enabled);
    }
}

// The same button has two jobs, chosen by the game record: with a vote running it asks for the
// player's answer, otherwise it opens the list of players to kick. CanRequestKick is asked again
// here, so a press is judged by the current record and not by how the button last looked.
void MPPCPregame::PressRequestKick() {
    if (!CanRequestKick()) {
        return;
    }
    const OruGameInfo* info = AccessInfo();
    if (info && info->mVoteKickActive) {
        mDialogState = kDialogKickVote;
        // From here on CanRequestKick refuses this player for as long as the vote runs. The flag
        // is cleared when the server ends the vote, not when the question is answered.
        mVoteDialogOpen = 1;
        KvString target;
        if (UIDialogBox* dialog = AccessDialog(u"DIALOG_YESNO_LCD");
            dialog && AccessUserName(info->mVoteKickTarget, &target)) {
            dialog->SetTexts(AccessText(kVoteQuestion) + AccessWide(target) + KvWString("?"), KvWString(""),
                             KvWString(""));
            OpenScreenA("DIALOG_YESNO_LCD", true);
        }
        return;
    }
    UIDialogBox* dialog = AccessDialog(u"DIALOG_SECURITY");
    if (!dialog) {
        return;
    }
    // The rows are chosen with the dialog up: only KICK and its cancel close it. Filling the list
    // clicks its first row, which the dialog hands to its opener: this screen from the start.
    dialog->SetOpener(this);
    dialog->SetKeepOpen(true);
    UIShellMenu::FillKickList(*dialog);
    if (KvComponent* keep = dialog->FindChild(u"DONTKICK")) {
        keep->SetState(kEnabled, false);
    }
    OpenScreenA("DIALOG_SECURITY", true);
}

// Moves the list's cursor to the clicked row and redraws. The tag is unsigned, so a single
// comparison with the shown slots also turns down a negative style value.
void MPPCPregame::ChooseKickRow(const KvComponent& row) {
    UIDialogBox* dialog = AccessDialog(u"DIALOG_SECURITY");
    auto* list = dialog ? dynamic_cast<UISelector*>(dialog->FindChild(u"KICK_LIST")) : nullptr;
    // The tag is layout data: only a row of the page is chosen.
    const uint32_t tag = row.GetStyle();
    // The redraw clicks the chosen row again, which comes back here: once chosen, it is done.
    if (!list || tag >= static_cast<uint32_t>(list->GetShownSlots()) ||
        list->mCursor == static_cast<int32_t>(tag)) {
        return;
    }
    // The cursor has to be set before Refresh. With the cursor at 0 and row 2 clicked, the
    // redraw's own click arrives with tag 2, finds the cursor already there and returns; in the
    // other order the two would keep calling each other.
    list->mCursor = static_cast<int32_t>(tag);
    list->Refresh();
}

void MPPCPregame::RequestKick() {
    UIDialogBox* dialog = AccessDialog(u"DIALOG_SECURITY");
    auto* list = dialog ? dynamic_cast<UISelector*>(dialog->FindChild(u"KICK_LIST")) : nullptr;
    if (list) {
        // The cursor counts within the page, so the offset is added to get the entry: offset 10
        // and cursor 2 mean entry 12. The sum is made in 64 bits so that it cannot overflow before
        // the range check.
        const int64_t row = int64_t{list->mPageOffset} + list->mCursor;
        if (row >= 0 && row < list->GetItemCount()) {
            KvGameMessage* request = KvGameMessage::Create(kAccessKickRequest);
            // The request names the player by the text of the list entry, not by slot.
            request->AddStr(list->GetItem(static_cast<int32_t>(row)).ToKvString().Chars());
            AccessPost(request);
        } else {
            KvLog("MPPCPregame::ProcessMessage - KICK on row ", row, " of ", list->GetItemCount(),
                  " names, nothing sent");
        }
    }
    // The dialog closes whether or not a request went out.
    CloseKickDialog();
}

// Takes back the keep-open setting from PressRequestKick before closing, so that it does not stay
// on the dialog after this use.
void MPPCPregame::CloseKickDialog() {
    if (UIDialogBox* dialog = AccessDialog(u"DIALOG_SECURITY")) {
        dialog->SetKeepOpen(false);
    }
    CloseScreenA("DIALOG_SECURITY");
}

// Carries out the answer to whichever question mDialogState holds. A no sends nothing, except in a
// kick vote, where it is a vote to keep the player.
void MPPCPregame::AnswerDialog(bool yes) {
    // The state is copied and cleared before anything is sent, so a second answer to the same
    // question finds kDialogNone and does nothing.
    const int32_t state = mDialogState;
    mDialogState = kDialogNone;
    switch (state) {
    case kDialogPassword:
        if (yes) {
            UIDialogBox* dialog = AccessDialog(u"DIALOG_EDIT");
            const KvString password =
                GetControlText(dialog ? dialog->FindChild(u"EDIT") : nullptr).ToKvString();
            // Kept on this machine so that RequestServerPassword can fill it in next time. The
            // request below is sent even without a rules manager.
            if (gKvGameRulesMgr) {
                gKvGameRulesMgr->SetPassword(kPasswordEntry_ServerAccess, password);
            }
            KvGameMessage* request = KvGameMessage::Create(kAccessRequest);
            // An empty entry is still sent as an empty string, so a client's request always has
            // its password value and differs from the host's.
            request->AddStr(password.Chars() ? password.Chars() : "");
            AccessPost(request);
        }
        break;
    case kDialogTakeAccess:
        if (yes) {
            // The holder is read again at the time of the answer, since the record may have
            // changed while the question was open.
            const OruGameInfo* info = AccessInfo();
            if (gOruRulesMgr && info) {
                gOruRulesMgr->ReleaseServerAccess(info->mServerAccessHolder, kAccessTakenBackReason);
            }
            KvGameMessage* request = KvGameMessage::Create(kAccessRequest);
            // The old holder is released first, and the host's own request follows. It uses mode 0
            // and PostIfGroupOwner instead of AccessPost, so the reference has to be released by
            // hand below.
            request->SetRecipientsMode0(kAccessServerGroup);
            if (gKvGameMessageMgr) {
                gKvGameMessageMgr->PostIfGroupOwner(kAccessServerGroup, request, 0);
            }
            request->RemoveRef();
        }
        break;
    case kDialogKickVote: {
        // The slot goes in before the choice; the order of the two values is part of the message.
        KvGameMessage* vote = KvGameMessage::Create(kAccessVoteRequest);
        vote->AddParam(KvChar::CreateWith(KvLocalPlayerSlot()));
        vote->AddInt(yes ? kAccessVoteKick : kAccessVoteKeep);
        AccessPost(vote);
        // While the vote still runs, mVoteDialogOpen is set, so this disables the button at once
        // instead of waiting for the server to echo the vote.
        SetKickButton(CanRequestKick());
        break;
    }
    case kDialogStartDuringVote:
        // On a no the vote simply goes on and nothing is sent.
        if (yes) {
            // The state manager ends the vote without a kick and starts the launch itself.
            KvGameMessage* end = KvGameMessage::Create(kMsgID_EndKickVote);
            end->SetRecipientsMode0(kAccessServerGroup);
            if (gKvGameMessageMgr) {
                gKvGameMessageMgr->PostIfGroupOwner(kAccessServerGroup, end, 0);
            }
            end->RemoveRef();
        }
        break;
    default:
        break;
    }
}

// Closes the box that belongs to the open question: the password has its own, while taking access
// and the kick vote share the yes/no box. Clearing the state means that a late answer has no
// effect. A hidden screen leaves everything as it is.
void MPPCPregame::CloseDialogs() {
    if (!HasState(kVisible)) {
        return;
    }
    if (mDialogState == kDialogPassword) {
        CloseScreenA("DIALOG_EDIT");
    } else if (mDialogState == kDialogTakeAccess || mDialogState == kDialogKickVote) {
        CloseScreenA("DIALOG_YESNO_LCD");
    }
    mDialogState = kDialogNone;
}

// Each machine reacts by its part. The player given access leaves for the server setup, another
// client's button is disabled, and the host's stays enabled in the taken colour, because the host
// can still take access back.
void MPPCPregame::HandleGiveServerAccess(KvGameMessage* message) {
    if (!IsFromServer(message, "HandleGiveServerAccess") || !HasState(kVisible)) {
        return;
    }
    int8_t slot = -1;
    if (!AccessSlotParam(message, &slot)) {
        return;
    }
    KvComponent* button = FindChild(u"EDIT_SERVER");
    if (slot == KvLocalPlayerSlot()) {
        // The setup screen is told where it was opened from before it opens.
        if (mServerSetupScreen) {
            mServerSetupScreen->SetOpenedFromPregame(true);
        }
        CloseSelf();
        OpenScreenA("MULTI_SERVER_SETUP", true);
    } else if (!KvOwnsGroup(kAccessServerGroup)) {
        if (button) {
            button->SetState(kEnabled, false);
        }
    } else {
        AccessSetAllColours(button, kAccessTakenColour);
    }
}

// For everyone but the player who lost access: the button is worked out afresh from the game
// record, which also removes the taken colour on the host.
void MPPCPregame::HandleTakeServerAccess(KvGameMessage* message) {
    int8_t slot = -1;
    // The order of the tests matters: the slot is compared only after AccessSlotParam has filled
    // it in.
    if (IsFromServer(message, "HandleTakeServerAccess") && AccessSlotParam(message, &slot) &&
        slot != KvLocalPlayerSlot()) {
        UpdateServerButton();
    }
}

void MPPCPregame::HandleRefuseServerAccess(KvGameMessage* message) {
    if (!IsFromServer(message, "HandleRefuseServerAccess")) {
        return;
    }
    int32_t reason = 0;
    KvUIIntParam(message, 0, &reason);
    // Reasons 1 to 3 pick the first three texts and anything else the fourth: reason 2 reads
    // kRefusalTexts[1], while 0 or 7 reads kRefusalTexts[3]. The range test keeps a value from the
    // message from indexing outside the table.
    const uint32_t text = reason >= 1 && reason <= 3 ? kRefusalTexts[reason - 1] : kRefusalTexts[3];
    if (UIDialogBox* dialog = AccessDialog(u"DIALOG_INFO_LCD")) {
        dialog->SetTexts(AccessText(kAccessRefused) + AccessText(text), KvWString(""), KvWString(""));
    }
    OpenScreenA("DIALOG_INFO_LCD", true);
}

// Acts only on the machine of the player being kicked, and only while this screen is visible.
void MPPCPregame::HandleKickPlayer(KvGameMessage* message) {
    int8_t slot = -1;
    if (!IsFromServer(message, "HandleKickPlayer") || !HasState(kVisible) ||
        !AccessSlotParam(message, &slot) || slot != KvLocalPlayerSlot()) {
        return;
    }
    // Any access or vote question still open is closed first, so that the notice does not share
    // the screen with a question that no longer matters.
    CloseDialogs();
    const OruGameInfo* info = AccessInfo();
    if (UIDialogBox* dialog = AccessDialog(u"DIALOG_INFO_LCD")) {
        // Without a game record the name is left empty and the notice is just the kicked text.
        dialog->SetTexts(AccessWide(info ? info->mGameName : KvString("")) + AccessText(kKickedText),
                         KvWString(""), KvWString(""));
    }
    mKickNoticeOpen = 1;
    OpenScreenA("DIALOG_INFO_LCD", true);
}

// Changes the label and nothing else. What a press then does is decided in PressRequestKick from
// the game record.
void MPPCPregame::HandleActivateVoteToKickPlayer(KvGameMessage* message) {
    if (IsFromServer(message, "HandleActivateVoteToKickPlayer")) {
        AccessSetLabel(FindChild(u"REQUEST_KICK"), kVoteRunningLabel);
    }
}

void MPPCPregame::HandleDeactivateVoteToKickPlayer(KvGameMessage* message) {
    if (!IsFromServer(message, "HandleDeactivateVoteToKickPlayer")) {
        return;
    }
    // Cleared before CanRequestKick is asked: if the record still shows the vote as active, a set
    // flag would by itself keep an eligible player's button disabled. It also lets the next vote's
    // question be opened.
    mVoteDialogOpen = 0;
    SetKickButton(CanRequestKick());
    AccessSetLabel(FindChild(u"REQUEST_KICK"), kKickLabel);
}
