/*
 * Lists the saves, lets one be chosen and asks for a save to be written or deleted. Showing the
 * screen fills mEntries and clicks the first row, and that activation runs through ProcessMessage
 * to SelectRow like a player's click. SAVE_GAME and DELETE are parked in mPendingAction until YES
 * arrives. The screen does not write the save itself: it hands the title to the state manager and
 * then posts kMsgID_SaveGame with a bare file name, in that order.
 */
#include "ui/screens/save_menu.h"

#include <cstdio>

#include "foundation/files/file_name.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/options/directories.h"
#include "state/default_state_mgr.h"
#include "state/game_state_mgr.h"
#include "ui/controls/image_box.h"
#include "ui/controls/selector.h"
#include "ui/controls/text_field.h"
#include "ui/framework/root_container.h"
#include "ui/screens/ui_screen.h"

namespace {

KvString SaveFolder() {
    const KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    return folders && folders->mCurrentSavedGames.Chars() ? folders->mCurrentSavedGames : KvString(".");
}

} // namespace

KvString UISaveMenu::NextFreeSaveName() {
    const KvString folder = SaveFolder();
    for (int32_t number = 0; number <= kLastNumberedSave; ++number) {
        char name[24];
        // %04d is a least width: 7 gives save0007.sav, and the last number, 10000, gives
        // save10000.sav, which still fits the buffer.
        std::snprintf(name, sizeof name, "save%04d.sav", static_cast<int>(number));
        if (!KvFileName(folder + "\\" + name).Exists()) {
            return KvString(name);
        }
    }
    return KvString("save_max.sav");
}

KvWString UISaveMenu::BoundedTitle(const KvWString& typed) {
    if (typed.Length() <= kMaxTitleUnits) {
        return typed;
    }
    KvWString bounded;
    return typed.Left(kMaxTitleUnits, bounded);
}

bool UISaveMenu::IsTitleStart(const KvWString& title) {
    const char16_t* units = title.Units();
    if (!units || !*units) {
        return false;
    }
    const char16_t first = units[0];
    // Controls, blanks of every width and lone surrogate halves do not start a title.
    const bool control = first < 0x20 || (first >= 0x7F && first <= 0xA0);
    // The no-break space 0xA0 is missing here because the control range above already ends with
    // it.
    const bool blank = first == 0x20 || first == 0x1680 || (first >= 0x2000 && first <= 0x200B) ||
                       first == 0x2028 || first == 0x2029 || first == 0x202F || first == 0x205F ||
                       first == 0x3000 || first == 0xFEFF;
    // UTF-16 writes a character beyond 0xFFFF as two surrogates, so a title that begins with one,
    // an emoji for instance, is refused too.
    const bool surrogate = first >= 0xD800 && first <= 0xDFFF;
    return !control && !blank && !surrogate;
}

void UISaveMenu::CreateGraphics() {
    UIFramedScreen::CreateGraphics();
    mTextBox = FindChildPath(u"INFO", u"TEXT");
    // The cast gives null for a control that is absent or of another type, so mMapShots may be
    // null and is tested before its image is cleared.
    mMapShots = dynamic_cast<UIImageBox*>(FindChildPath(u"INFO", u"MAP_SHOTS"));
    mSaveList = dynamic_cast<UISelector*>(FindChildPath(u"BOX", u"SAVE_LIST"));
    mNameBox = FindChild(u"GAME_NAME");
    if (auto* field = dynamic_cast<UITextField*>(mNameBox)) {
        field->SetMaxLength(kMaxTitleUnits);
    }
}

void UISaveMenu::SetVisible(bool show) {
    // Read before the base class changes the state, since LeaveMenu has to know whether the screen
    // was really up.
    const bool wasShown = HasState(kVisible);
    UIFramedScreen::SetVisible(show);
    UIScreen::SetControlText(mTextBox, KvWString());
    if (mMapShots) {
        mMapShots->ClearImage();
    }
    if (!show) {
        LeaveMenu(wasShown);
        return;
    }
    mSelectedRowControl = nullptr;
    FillSaveList(mEntries, mSaveList);
    if (mEntries.empty() || !mSaveList) {
        EnableChild("DELETE", false);
        EnableChild("SAVE_GAME", false);
        // With the title emptied below there is nothing to save under until a key is typed;
        // UpdateNewSaveButton then decides.
        EnableChild("NEW_SAVE_GAME", false);
        UIScreen::SetControlText(mNameBox, KvWString());
        if (mNameBox) {
            ClickChild(mNameBox);
        }
    } else {
        mSaveList->ClickComponent(u"SAVE0");
    }
    EnterMenu();
    CentreOnDisplay(*this);
}

void UISaveMenu::UpdateNewSaveButton() {
    EnableChild("NEW_SAVE_GAME", IsTitleStart(UIScreen::GetControlText(mNameBox)));
}

void UISaveMenu::SetSaveTitle() const {
    gIOruStateMgr->SetSaveDescription(BoundedTitle(UIScreen::GetControlText(mNameBox)));
}

void UISaveMenu::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_Char:
        // The field takes the key first, so the button is judged by the text that includes it; the
        // other way round it would lag one key behind.
        if (mNameBox) {
            mNameBox->ProcessMessage(message);
        }
        UpdateNewSaveButton();
        return;
    case kMsgID_Back:
        CloseSelf();
        return;
    case kMsgID_Activated:
        break;
    default:
        UIFramedScreen::ProcessMessage(message);
        return;
    }
    KvComponent* control = KvUIComponentParam(message, 0);
    if (!control) {
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"CANCEL")) {
        CloseSelf();
    } else if (name.EqualsUnits(u"SAVE_GAME") || name.EqualsUnits(u"DELETE")) {
        Ask(name);
    } else if (name.EqualsUnits(u"YES")) {
        const SaveListEntry* entry = SelectedSave(mSaveList, mEntries);
        if (!entry) {
            return;
        }
        if (mPendingAction.EqualsUnits(u"SAVE_GAME")) {
            SetSaveTitle();
            // Over the save the list found, by its bare name: the state manager writes into the
            // save folder and nowhere else.
            const KvString bare = entry->mFile.GetFileName();
            KvGameMessage* save = KvGameMessage::Create(kMsgID_SaveGame);
            save->AddStr(bare.Chars() ? bare.Chars() : "");
            PostLocal(save);
            CloseSelf();
        } else if (mPendingAction.EqualsUnits(u"DELETE")) {
            DeleteListedSave(*entry);
            // Refill builds mEntries anew, so entry must not be used after this call.
            Refill();
        }
    } else if (name.EqualsUnits(u"NEW_SAVE_GAME")) {
        const KvString file = NextFreeSaveName();
        // The folder may not exist yet; NextFreeSaveName then found nothing in it and returned
        // save0000.sav.
        CreateDirectoryPath(SaveFolder() + "\\");
        SetSaveTitle();
        KvGameMessage* save = KvGameMessage::Create(kMsgID_SaveGame);
        save->AddStr(file.Chars());
        PostLocal(save);
        CloseSelf();
    } else if (UIScreen::NameStartsWith(name, u"SAVE")) {
        SelectRow(*control);
    }
}

void UISaveMenu::Ask(const KvWString& action) {
    // One dialog serves both questions, so its YES can be told apart only by the action kept here.
    mPendingAction = action;
    UIDialogBox* dialog = FindRootDialog("DIALOG_YESNO_ACTION");
    if (!dialog) {
        return;
    }
    dialog->SetTexts(ScreenText(action.EqualsUnits(u"DELETE") ? kDeleteQuestion : kOverwriteQuestion),
                     KvWString(), KvWString());
    CentreOnDisplay(*dialog);
    OpenScreenA("DIALOG_YESNO_ACTION", true);
}

void UISaveMenu::Refill() {
    // Unlike the filling in SetVisible, an empty list leaves GAME_NAME and NEW_SAVE_GAME as they
    // are, so the title can still be used for a new save.
    mSelectedRowControl = nullptr;
    FillSaveList(mEntries, mSaveList);
    if (mEntries.empty() || !mSaveList) {
        EnableChild("DELETE", false);
        EnableChild("SAVE_GAME", false);
        if (mMapShots) {
            mMapShots->ClearImage();
        }
        UIScreen::SetControlText(mTextBox, KvWString());
    } else {
        mSaveList->ClickComponent(u"SAVE0");
    }
}

void UISaveMenu::SelectRow(KvComponent& row) {
    const int32_t at = UIScreen::ActivatedRow(mSaveList, row, mEntries.size());
    if (at < 0) {
        return;
    }
    mSelectedRowControl = &row;
    // The value of at counts from the start of mEntries, the cursor from the top of the page:
    // entry 3 with a page offset of 2 puts the cursor at 1. SelectedSave takes the selection from
    // the list, so the cursor has to be set before it is called.
    mSaveList->mCursor = at - mSaveList->mPageOffset;
    mSaveList->UpdateButtons();
    const SaveListEntry* entry = SelectedSave(mSaveList, mEntries);
    if (!entry) {
        return;
    }
    ShowSaveMapShots(mMapShots, entry);
    EnableChild("SAVE_GAME", true);
    EnableChild("DELETE", true);
    UIScreen::SetControlText(mTextBox, entry->mHeader.mAutomaticDescription);
    UIScreen::SetControlText(mNameBox, entry->mHeader.mTitle);
    UpdateNewSaveButton();
}
