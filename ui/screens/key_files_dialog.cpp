#include "ui/screens/key_files_dialog.h"

#include <string>
#include <string_view>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/input_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "platform/files/file_search.h"
#include "platform/files/path.h"
#include "state/default_state_mgr.h"
#include "state/saves/save_game.h"
#include "ui/controls/selector.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/screens/options_input.h"
#include "ui/screens/options_screen.h"
#include "ui/screens/ui_screen.h"

namespace {

std::string_view KfText(const KvString& s) {
    return s.Chars() ? std::string_view(s.Chars(), static_cast<size_t>(s.Length())) : std::string_view();
}

// A path as given, not lower-cased: a file written anew keeps the letter case of its folder.
KvFileName KfPath(const KvString& text) {
    KvFileName path;
    path.SetPath(text);
    return path;
}

KvWString KfFormat1(uint32_t id, const KvWString& argument) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->FormatString(text, id, argument.Units());
    }
    return text;
}

UIDialogBox* KfRootDialog(const char16_t* name) {
    return gKvRootContainer ? dynamic_cast<UIDialogBox*>(gKvRootContainer->FindChild(name)) : nullptr;
}

} // namespace

void UIKeyFilesDialog::CreateGraphics() {
    UIFramedScreen::CreateGraphics();
    mList = dynamic_cast<UISelector*>(FindChildPath(u"BOX", u"SAVE_LIST"));
    mOptionsScreen =
        GetParent() ? dynamic_cast<UIOptionsScreen*>(GetParent()->FindChild(u"OPTIONS")) : nullptr;
}

void UIKeyFilesDialog::SetVisible(bool show) {
    UIFramedScreen::SetVisible(show);
    if (show) {
        FillList();
    }
}

void UIKeyFilesDialog::FillList() {
    mSelectedRow = nullptr;
    mFiles.clear();
    if (mList) {
        UIScreen::ResetList(*mList, "SAVE0");
    }
    const KvString folder = UIOptionsInput::KeyFolder();
    if (folder.Length() > 0) {
        PlatFileSearch search;
        PlatFindData found;
        const std::string pattern = std::string(KfText(folder)) + "\\*.keys";
        for (bool more = search.First(pattern, found); more; more = search.Next(found)) {
            if (found.mInfo.mIsFolder) {
                continue;
            }
            const KvFileName file = KfPath(folder + "\\" + found.mName.c_str());
            mFiles.push_back(file);
            if (mList) {
                KvWString row(file.GetBaseName());
                row.MakeUpper();
                mList->AddItem(row);
            }
        }
        search.Close();
    }
    if (mList) {
        // The refresh clicks the first row, which selects it.
        mList->Refresh();
        mList->UpdateButtons();
    }
    const bool selected = mSelectedRow != nullptr;
    if (KvComponent* use = FindChild(UseButtonName())) {
        use->SetState(kEnabled, selected);
    }
    EnableChild("DELETE", selected);
}

const KvFileName* UIKeyFilesDialog::SelectedFile() const {
    if (!mList || !mSelectedRow) {
        return nullptr;
    }
    const int64_t at = int64_t{mList->mPageOffset} + mList->mCursor;
    return at >= 0 && at < static_cast<int64_t>(mFiles.size()) ? &mFiles[static_cast<size_t>(at)] : nullptr;
}

KvWString UIKeyFilesDialog::SelectedRowText() const {
    return mSelectedRow ? UIScreen::GetControlText(mSelectedRow) : KvWString();
}

void UIKeyFilesDialog::SelectRow(KvComponent& row) {
    const int32_t at = UIScreen::ActivatedRow(mList, row, mFiles.size());
    if (at < 0) {
        return;
    }
    mSelectedRow = &row;
    mList->mCursor = at - mList->mPageOffset;
    mList->UpdateButtons();
}

void UIKeyFilesDialog::DeleteSelected() {
    const KvFileName* file = SelectedFile();
    if (file) {
        // The registry lets go of the file first, so nothing keeps reading a file that is gone.
        if (KvFileData* files = GetFileData()) {
            files->CloseByName(*file);
        }
        PlatDeleteFile(KfText(*file));
    }
    FillList();
}

void UIKeyFilesDialog::Ask(uint32_t text) {
    UIDialogBox* dialog = KfRootDialog(u"DIALOG_YESNO");
    if (!dialog) {
        return;
    }
    dialog->SetTexts(UIOptionsScreen::Text(kQuestionTitle), KfFormat1(text, SelectedRowText()),
                     UIOptionsScreen::Text(kQuestionWarning));
    OpenScreenA("DIALOG_YESNO", true);
}

void UILoadKeysDialog::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    if (message->GetId() == kMsgID_Back) {
        CloseSelf();
        return;
    }
    if (message->GetId() != kMsgID_Activated) {
        UIKeyFilesDialog::ProcessMessage(message);
        return;
    }
    KvComponent* control = KvUIComponentParam(message, 0);
    if (!control) {
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"CANCEL")) {
        CloseSelf();
    } else if (name.EqualsUnits(u"LOAD")) {
        const KvFileName* file = SelectedFile();
        if (!file) {
            return;
        }
        gIOruInputMgr->LoadKeyMapping(*file);
        UIOptionsScreen* options = GetOptionsScreen();
        if (OruOptions* edit = options ? options->GetEditOptions() : nullptr) {
            edit->mDefaultKeyMappingFilename = KfPath(file->GetFileName());
        }
        if (options) {
            options->LoadCurrentBindings();
        }
        CloseSelf();
    } else if (name.EqualsUnits(u"DELETE")) {
        if (SelectedFile()) {
            Ask(kDeleteText);
        }
    } else if (name.EqualsUnits(u"YES")) {
        DeleteSelected();
    } else if (UIScreen::NameStartsWith(name, u"SAVE")) {
        SelectRow(*control);
    }
}

void UISaveKeysDialog::SetVisible(bool show) {
    if (show) {
        mDialogState = kOverwriteSelected;
    }
    UIKeyFilesDialog::SetVisible(show);
}

void UISaveKeysDialog::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    if (message->GetId() == kMsgID_Back) {
        CloseSelf();
        return;
    }
    if (message->GetId() != kMsgID_Activated) {
        UIKeyFilesDialog::ProcessMessage(message);
        return;
    }
    KvComponent* control = KvUIComponentParam(message, 0);
    if (!control) {
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"CANCEL")) {
        CloseSelf();
    } else if (name.EqualsUnits(u"YES")) {
        UIOptionsScreen* options = GetOptionsScreen();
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
                edit->mDefaultKeyMappingFilename = KfPath(file->GetFileName());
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
        mOverwriteAsked = 0;
        OpenNameEntry();
    } else if (name.EqualsUnits(u"DELETE")) {
        if (SelectedFile()) {
            mDialogState = kDeleteSelected;
            Ask(kDeleteText);
        }
    } else if (UIScreen::NameStartsWith(name, u"SAVE")) {
        SelectRow(*control);
    }
}

void UISaveKeysDialog::OpenNameEntry() {
    UIDialogBox* dialog = KfRootDialog(u"DIALOG_EDIT");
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
    UIDialogBox* entry = KfRootDialog(u"DIALOG_EDIT");
    KvString typed = entry ? UIScreen::GetControlText(entry->FindChild(u"EDIT")).ToKvString() : KvString("");
    if (typed.Length() == 0) {
        return;
    }
    typed.MakeLower();
    KvFileName name = KfPath(typed);
    // One file of the key folder, whatever was typed: no folder, drive or parent in the name.
    if (!IsBareSaveFileName(typed)) {
        KvLog("UISaveKeysDialog::SaveTyped: refused the name ", typed,
              ": a key file is named by a bare file name");
        return;
    }
    if (!mOverwriteAsked) {
        KvString shout = typed;
        shout.MakeUpper();
        const UISelector* list = GetList();
        for (int32_t i = 0; list && i < list->GetItemCount(); ++i) {
            if (list->GetItem(i).ToKvString() == shout) {
                if (UIDialogBox* question = KfRootDialog(u"DIALOG_YESNO")) {
                    question->SetTexts(UIOptionsScreen::Text(kQuestionTitle),
                                       KfFormat1(kOverwriteText, KvWString(typed)),
                                       UIOptionsScreen::Text(kQuestionWarning));
                    OpenScreenA("DIALOG_YESNO", true);
                }
                mOverwriteAsked = 1;
                return;
            }
        }
    }
    name.SetExtension(KvString("keys"));
    const KvString file = name.GetFileName();
    const KvString folder = UIOptionsInput::KeyFolder();
    UIOptionsScreen* options = GetOptionsScreen();
    if (!IsBareSaveFileName(file) || folder.Length() == 0 || !options) {
        return;
    }
    if (options->SaveKeyBindings(folder + "\\" + file)) {
        // The file saved under is the player's key file from now on, whether the options are
        // accepted or not.
        if (OruOptions* live = gIOruStateMgr->GetOruOptions()) {
            live->mDefaultKeyMappingFilename = KfPath(file);
        }
        if (OruOptions* edit = options->GetEditOptions()) {
            edit->mDefaultKeyMappingFilename = KfPath(file);
        }
        mOverwriteAsked = 0;
        CloseSelf();
        return;
    }
    if (UIDialogBox* info = KfRootDialog(u"DIALOG_INFO")) {
        info->SetTexts(UIOptionsScreen::Text(kSaveFailedText), KvWString(), KvWString());
        OpenScreenA("DIALOG_INFO", true);
    }
}
