/*
 * Turns the activation of named buttons into closing and opening screens and into posted messages.
 * Its own buttons and the YES and NO of the quit question arrive in the same handler, which picks
 * the action by the control's name. Leaving takes one of three paths, chosen by the mode flags,
 * phase and state code, and only the single-player one resets the managers. The after-action
 * screen holds the pending progress that decides whether to ask first.
 */
#include "ui/screens/shell_menu.h"

#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "state/default_state_mgr.h"
#include "ui/controls/selector.h"
#include "ui/framework/root_container.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/sp_after_action.h"

void UIShellMenu::SetVisible(bool show) {
    UIFramedScreen::SetVisible(show);
    if (show && gOruUIMgr) {
        gOruUIMgr->SetCursorVisible(1);
    }
}

bool UIShellMenu::IsSinglePlayerContext() {
    // By the states the tests use, 0x07010000 passes, 0x07020000 fails on its phase and 0x03010000
    // on its state code.
    return !gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe) && !IsPhase(2) && !IsPhase(3) &&
           !IsStateCode(3);
}

SPAfterAction* UIShellMenu::AfterAction() {
    return gKvRootContainer ? dynamic_cast<SPAfterAction*>(gKvRootContainer->FindChildA("AFTER_ACTION"))
                            : nullptr;
}

void UIShellMenu::ProcessMessage(KvGameMessage* message) {
    const KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIFramedScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    // Null outside single play, so CONTINUE, NO and SAVE_CAMPAIGN then leave the debriefing
    // untouched.
    SPAfterAction* afterAction = IsSinglePlayerContext() ? AfterAction() : nullptr;
    if (name.EqualsUnits(u"CONTINUE")) {
        if (afterAction) {
            afterAction->ClearPdaReturn();
        }
        CloseSelf();
    } else if (name.EqualsUnits(u"QUIT")) {
        Quit();
    } else if (name.EqualsUnits(u"YES")) {
        ConfirmQuit();
    } else if (name.EqualsUnits(u"NO")) {
        if (afterAction) {
            afterAction->ClearPdaReturn();
        }
    } else if (name.EqualsUnits(u"SAVE_CAMPAIGN")) {
        // The menu stays up; with the progress no longer pending, a following QUIT goes through
        // without the question.
        if (afterAction) {
            afterAction->CommitCampaignProgress();
        }
    } else if (name.EqualsUnits(u"OPTIONS")) {
        OpenOptions();
    } else if (name.EqualsUnits(u"SECURITY")) {
        OpenKickDialog();
    }
}

void UIShellMenu::Quit() {
    // Tested before the phases, because a dedicated server can be in phase 2 as well and would
    // otherwise only quit to the menu.
    if (gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe)) {
        KvGameMessage* quit = KvGameMessage::Create(kMsgID_QuitGame);
        quit->AddBool(true);
        PostLocal(quit);
        return;
    }
    if (IsPhase(2) || IsPhase(3) || IsStateCode(3)) {
        CloseSelf();
        PostCloseAllScreens();
        PostLocal(KvGameMessage::Create(kMsgID_QuitToMenu));
        return;
    }
    const SPAfterAction* afterAction = AfterAction();
    // Without the question the progress would be lost unasked; without its dialog it is not asked.
    UIDialogBox* question = FindRootDialog("DIALOG_YESNO_LCD");
    if (afterAction && afterAction->IsProgressPending() && question) {
        question->SetTexts(ScreenText(kQuitQuestion), KvWString(), KvWString());
        CloseSelf();
        OpenScreenA("DIALOG_YESNO_LCD", true);
        return;
    }
    ConfirmQuit();
}

void UIShellMenu::ConfirmQuit() {
    // Looked up again without the single-player test, since YES and Quit both lead here.
    if (SPAfterAction* afterAction = AfterAction()) {
        afterAction->ClearPdaReturn();
    }
    KvGameMessage* reset = KvGameMessage::Create(kMsgID_ResetManagers);
    reset->AddBool(false);
    reset->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(reset, 0);
    }
    reset->RemoveRef();
    // From 0x07010000 this requests 0x03010000: the state code changes and the rest is kept. The
    // request goes out after the reset and before the quit to the menu.
    RequestStateCode(3);
    CloseSelf();
    PostCloseAllScreens();
    PostLocal(KvGameMessage::Create(kMsgID_QuitToMenu));
}

void UIShellMenu::OpenOptions() {
    // Read before the menu closes, so the value does not depend on what closing does to the
    // opener.
    KvComponent* below = GetOpener();
    CloseSelf();
    PostCloseAllScreens();
    OpenScreenA("OPTIONS", true);
    // Leaving the options returns to the screen the menu was opened over, not to the menu.
    if (KvComponent* options = gKvRootContainer ? gKvRootContainer->FindChildA("OPTIONS") : nullptr) {
        options->SetOpener(below);
    }
}

void UIShellMenu::OpenKickDialog() {
    UIDialogBox* dialog = FindRootDialog("DIALOG_SECURITY");
    if (dialog) {
        FillKickList(*dialog);
        if (KvComponent* keep = dialog->FindChildA("DONTKICK")) {
            keep->SetState(kEnabled, false);
        }
    }
    CloseSelf();
    OpenScreenA("DIALOG_SECURITY", true);
    if (dialog) {
        // Set after the opening, so the dialog's buttons are heard by the setup screen and not by
        // the closed menu.
        dialog->SetOpener(gKvRootContainer ? gKvRootContainer->FindChildA("MULTI_SERVER_SETUP") : nullptr);
        dialog->SetKeepOpen(true);
    }
}

void UIShellMenu::FillKickList(UIDialogBox& dialog) {
    auto* list = dynamic_cast<UISelector*>(dialog.FindChildA("KICK_LIST"));
    if (!list) {
        return;
    }
    list->SetFirstSlotName(KvWString("KICK_0"));
    list->ClearItems();
    const int8_t server = KvGroupOwner(1);
    const int32_t highest = gIOruNetworkMgr->GetHighestOccupiedSlot();
    // With the host in slot 0 and players in 1, 3 and 5, the rows 0, 1 and 2 hold slots 1, 3 and
    // 5, so a row's index is not a slot number. Empty slots are skipped, and a negative highest
    // slot leaves the list empty.
    for (int32_t slot = 0; slot <= highest && slot < 64; ++slot) {
        KvString name;
        if (slot == server || !gIOruNetworkMgr->GetSlotUserName(slot, name)) {
            continue;
        }
        list->AddItem(KvWString(name.Chars() ? name.Chars() : ""));
    }
    // The old page and cursor could lie past the end of a shorter list, so both go back to the
    // start before the rows are drawn up again.
    list->mPageOffset = 0;
    list->mCursor = 0;
    list->Refresh();
    list->UpdateButtons();
}
