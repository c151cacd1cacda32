/*
 * Turns button activations into saves and deletions of key-binding files. SAVE, NEW_SAVE and
 * DELETE first record in mDialogState what is to be confirmed and then open a dialog; the YES that
 * comes back later is read through that state. A typed name can need two rounds: SaveTyped runs
 * once for the name and, when the name is already listed, a second time after the question, with
 * mOverwriteAsked carrying the first round over to the second.
 */
#include "ui/screens/save_keys_dialog.h"

#include "foundation/diagnostics/log_stream.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "state/default_state_mgr.h"
#include "ui/controls/selector.h"
#include "ui/framework/framed_container.h"
#include "ui/screens/options_input.h"
#include "ui/screens/options_screen.h"
#include "ui/screens/ui_screen.h"

void UISaveKeysDialog::SetVisible(bool show) {
    if (show) {
        // A state left by an earlier showing, such as kDeleteSelected, must not decide what the
        // next YES does.
        mDialogState = kOverwriteSelected;
    }
    UIKeyFilesDialog::SetVisible(show);
}

void UISaveKeysDialog::ProcessMessage(KvGameMessage* message) {
    KvComponent* control = ActivatedControl(message);
    if (!control) {
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"YES")) {
        UIOptionsScreen* options = GetOptionsScreen();
        // A typed save is dealt with before the selection is looked at, because it needs no
        // selected file.
        if (mDialogState == kSaveTyped) {
            SaveTyped();
            return;
        }
        const KvFileName* file = SelectedFile();
        if (!file || !options) {
            return;
        }
        if (mDialogState == kOverwriteSelected) {
            if (OruOptions* edit = options->GetEditOptions()) {
                edit->mDefaultKeyMappingFilename = PathOf(file->GetFileName());
            }
            options->SaveKeyBindings(*file);
            CloseSelf();
        } else if (mDialogState == kDeleteSelected) {
            DeleteSelected();
        }
    } else if (name.EqualsUnits(u"SAVE")) {
        if (SelectedFile()) {
            mDialogState = kOverwriteSelected;
            Ask(kOverwriteText);
        }
    } else if (name.EqualsUnits(u"NEW_SAVE")) {
        mDialogState = kSaveTyped;
        // Each new entry starts with its question unasked; a flag left at 1 would let SaveTyped
        // replace a listed file without a word.
        mOverwriteAsked = 0;
        OpenNameEntry();
    } else if (name.EqualsUnits(u"DELETE")) {
        if (SelectedFile()) {
            mDialogState = kDeleteSelected;
            Ask(kDeleteText);
        }
    } else if (UIScreen::NameStartsWith(name, u"SAVE")) {
        // The exact name SAVE was matched above, so what arrives here is a longer one such as
        // SAVE0, which stands for a row.
        SelectRow(*control);
    }
}

void UISaveKeysDialog::OpenNameEntry() {
    UIDialogBox* dialog = RootDialog(u"DIALOG_EDIT");
    if (!dialog) {
        return;
    }
    dialog->SetTexts(UIOptionsScreen::Text(kNameText), KvWString(), KvWString());
    dialog->SetEditMaxLength(kMaxNameUnits);
    dialog->ClearEdit();
    dialog->ClickEdit();
    OpenScreenA("DIALOG_EDIT", true);
}

void UISaveKeysDialog::SaveTyped() {
    UIDialogBox* entry = RootDialog(u"DIALOG_EDIT");
    KvString typed = entry ? UIScreen::GetControlText(entry->FindChild(u"EDIT")).ToKvString() : KvString("");
    if (typed.Length() == 0) {
        return;
    }
    typed.MakeLower();
    KvFileName name = PathOf(typed);
    // One file of the key folder, whatever was typed: no folder, drive or parent in the name.
    if (!IsBareSaveFileName(typed)) {
        KvLog("UISaveKeysDialog::SaveTyped: refused the name ", typed,
              ": a key file is named by a bare file name");
        return;
    }
    if (!mOverwriteAsked) {
        // The list is compared in capitals while the file name stays in lower case: Alpha typed
        // becomes alpha for the file and ALPHA for this search.
        KvString shout = typed;
        shout.MakeUpper();
        const UISelector* list = GetList();
        for (int32_t i = 0; list && i < list->GetItemCount(); ++i) {
            if (list->GetItem(i).ToKvString() == shout) {
                if (UIDialogBox* question = RootDialog(u"DIALOG_YESNO")) {
                    question->SetTexts(UIOptionsScreen::Text(kQuestionTitle),
                                       Format1(kOverwriteText, KvWString(typed)),
                                       UIOptionsScreen::Text(kQuestionWarning));
                    OpenScreenA("DIALOG_YESNO", true);
                }
                // The state is still kSaveTyped, so the next YES comes back here, finds the flag
                // set, skips the search and goes on to write.
                mOverwriteAsked = 1;
                return;
            }
        }
    }
    name.SetExtension(KvString("keys"));
    const KvString file = name.GetFileName();
    const KvString folder = UIOptionsInput::KeyFolder();
    UIOptionsScreen* options = GetOptionsScreen();
    // The name is tested again because SetExtension has changed it since the first test. An empty
    // folder would make the joined path start at the backslash.
    if (!IsBareSaveFileName(file) || folder.Length() == 0 || !options) {
        return;
    }
    // Failure changes neither options object and leaves the dialog open.
    if (options->SaveKeyBindings(folder + "\\" + file)) {
        // The file saved under is the player's key file from now on, whether the options are
        // accepted or not.
        if (OruOptions* live = gIOruStateMgr->GetOruOptions()) {
            live->mDefaultKeyMappingFilename = PathOf(file);
        }
        if (OruOptions* edit = options->GetEditOptions()) {
            edit->mDefaultKeyMappingFilename = PathOf(file);
        }
        mOverwriteAsked = 0;
        CloseSelf();
        return;
    }
    if (UIDialogBox* info = RootDialog(u"DIALOG_INFO")) {
        info->SetTexts(UIOptionsScreen::Text(kSaveFailedText), KvWString(), KvWString());
        OpenScreenA("DIALOG_INFO", true);
    }
}
