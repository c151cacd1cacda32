/*
 * Lists the .keys files of the options' key folder and tracks the chosen one, so that it can be
 * deleted or named in a yes/no question. The file vector and the list's rows are filled together
 * in one order, and page offset plus cursor is the index that ties a row to its file. Showing the
 * dialog or deleting a file rebuilds both. Back and "CANCEL" close the dialog, while other
 * activated controls go back to the caller.
 */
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

// The view borrows the string's characters, so the string must outlive it; null characters give an
// empty view.
std::string_view KfText(const KvString& s) {
    return s.Chars() ? std::string_view(s.Chars(), static_cast<size_t>(s.Length())) : std::string_view();
}

} // namespace

KvFileName UIKeyFilesDialog::PathOf(const KvString& text) {
    KvFileName path;
    path.SetPath(text);
    return path;
}

// Without a string manager the text stays empty.
KvWString UIKeyFilesDialog::Format1(uint32_t id, const KvWString& argument) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->FormatString(text, id, argument.Units());
    }
    return text;
}

UIDialogBox* UIKeyFilesDialog::RootDialog(const char16_t* name) {
    return gKvRootContainer ? dynamic_cast<UIDialogBox*>(gKvRootContainer->FindChild(name)) : nullptr;
}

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
    // The old row goes before the list is reset, so a folder with no files ends with nothing
    // selected and both buttons disabled.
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
            // Each file is stored whether or not there is a list, and its row is added in the same
            // pass: the third row belongs to mFiles[2].
            const KvFileName file = PathOf(folder + "\\" + found.mName.c_str());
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
    // Read only after the refresh, whose click may have set the row.
    const bool selected = mSelectedRow != nullptr;
    if (KvComponent* use = FindChild(UseButtonName())) {
        use->SetState(kEnabled, selected);
    }
    EnableChild("DELETE", selected);
}

// The pointer goes into mFiles, so the next FillList invalidates it. With page offset 10 and
// cursor 2 it is mFiles[12]; the sum is 64-bit so that it cannot overflow before the range check.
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
    // The cursor counts from the page's top: row 12 at offset 10 gives 2, which SelectedFile adds
    // back.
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
    // Runs even when no file was selected, and ends the use of the file pointer, which it
    // invalidates.
    FillList();
}

void UIKeyFilesDialog::Ask(uint32_t text) {
    UIDialogBox* dialog = RootDialog(u"DIALOG_YESNO");
    if (!dialog) {
        return;
    }
    dialog->SetTexts(UIOptionsScreen::Text(kQuestionTitle), Format1(text, SelectedRowText()),
                     UIOptionsScreen::Text(kQuestionWarning));
    OpenScreenA("DIALOG_YESNO", true);
}

// A control comes back only when the caller still has to act on it; null means there is nothing
// left to do.
KvComponent* UIKeyFilesDialog::ActivatedControl(KvGameMessage* message) {
    if (!message) {
        return nullptr;
    }
    if (message->GetId() == kMsgID_Back) {
        CloseSelf();
        return nullptr;
    }
    if (message->GetId() != kMsgID_Activated) {
        // Naming the class bypasses virtual dispatch, so a derived class's override is not entered
        // again from here.
        UIKeyFilesDialog::ProcessMessage(message);
        return nullptr;
    }
    KvComponent* control = KvUIComponentParam(message, 0);
    if (!control) {
        return nullptr;
    }
    if (control->GetName().EqualsUnits(u"CANCEL")) {
        CloseSelf();
        return nullptr;
    }
    return control;
}
