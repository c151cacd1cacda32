/*
 * Carries the load and save buttons of the server set-up through their dialogs to the script
 * files. HandleFileActivation picks the action by the control's name: "LOAD" lists the files and
 * "LOADAS" reads the chosen one, while "SAVE" only asks for a name, which SaveSettingsFile later
 * takes from the dialog. Saving over an existing file takes two calls of SaveSettingsFile, with
 * mOverwriteAsked remembering the question between them. A load first writes a backup and holds
 * mLoading at 1 until it ends, on every way out.
 */
#include <string>
#include <vector>

#include "display/oru_display_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "platform/files/file_search.h"
#include "ui/controls/selector.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/screens/mp_server_setup.h"
#include "ui/screens/server_setup_shared.h"

// The host's settings files: the server script saved under a typed name with the extension
// "ass" in the script folder, listed and loaded again; "temp.but" keeps the script as it was
// before a load, so that "CANCEL" can put it back, and "current.but" the script last applied.

namespace {

constexpr uint32_t kFileSaveQuestion = 431;
constexpr uint32_t kFileOverwriteQuestion = 518;
// Without its dot, as SetExtension and GetExtension use it. The search pattern "*.ass" and the
// name "default.ass" below spell it out again and must change with it.
constexpr const char* kFileExtension = "ass";

// Null without a root container, or when the control of that name is missing or no dialog box;
// callers test for it.
UIDialogBox* FileDialog(const char* name) {
    return gKvRootContainer ? dynamic_cast<UIDialogBox*>(gKvRootContainer->FindChildA(name)) : nullptr;
}

// A name of the folder's own: no separator or drive, no way up, nothing a file name may not hold.
bool FileNameIsPlain(const std::string& name) {
    // Two dots in a row are refused anywhere, so "a..b" fails as well, while "a.b" passes.
    if (name.empty() || name.size() > static_cast<size_t>(MPPCServerSetup::kSettingsNameLimit) ||
        name.find("..") != std::string::npos || name == ".") {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Only printable ASCII gets through: 0x7F and every byte from 0x80 up are refused too. A
        // space is allowed.
        if (byte < 0x20 || byte > 0x7E || std::string("\\/:*?\"<>|").find(c) != std::string::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

// The check runs on the narrow text, the same one that goes into the file name, so nothing can
// change between the two. `file` is written only on success; after false it is as the caller left
// it.
bool MPPCServerSetup::SettingsFileName(const KvWString& typed, KvFileName* file) {
    const KvString narrow = typed.ToKvString();
    const std::string name = narrow.Chars() ? narrow.Chars() : "";
    if (!FileNameIsPlain(name)) {
        KvLog("MPPCServerSetup::SaveSettingsFile - the name [", name,
              "] names no file of the script folder, nothing saved");
        return false;
    }
    KvFileName result;
    result.SetFileName(narrow);
    result.SetExtension(KvString(kFileExtension));
    const KvString folder = OruDisplayMgr::GetScriptFolder();
    if (!folder.IsEmpty()) {
        result.SetDirectory(folder);
    }
    *file = result;
    return true;
}

UISelector* MPPCServerSetup::FileList() const {
    UIDialogBox* dialog = FileDialog("DIALOG_LAS");
    return dialog ? dynamic_cast<UISelector*>(dialog->FindChild(u"AS_LIST")) : nullptr;
}

// False means the control is none of these four, so the caller can go on looking.
bool MPPCServerSetup::HandleFileActivation(KvComponent& control) {
    const KvWString& name = control.GetName();
    if (name.EqualsUnits(u"LOAD")) {
        MarkModified();
        ShowLoadDialog();
    } else if (name.EqualsUnits(u"SAVE")) {
        if (UIDialogBox* dialog = FileDialog("DIALOG_EDIT_LCD")) {
            dialog->SetTexts(SrvText(kFileSaveQuestion), KvWString(""), KvWString(""));
            dialog->ClickEdit();
        }
        // Cleared for each new dialog, or a question asked about an earlier name would let this
        // one overwrite without asking.
        mOverwriteAsked = 0;
        OpenScreenA("DIALOG_EDIT_LCD", true);
    } else if (name.EqualsUnits(u"LOADAS")) {
        LoadSettingsFile();
    } else if (name.EqualsUnits(u"CANCELAS")) {
        if (UIDialogBox* dialog = FileDialog("DIALOG_LAS")) {
            // ShowLoadDialog told the dialog to stay open, so that is taken back before closing.
            dialog->SetKeepOpen(false);
            dialog->CloseSelf();
        }
    } else {
        return false;
    }
    return true;
}

void MPPCServerSetup::ShowLoadDialog() {
    UIDialogBox* dialog = FileDialog("DIALOG_LAS");
    UISelector* list = FileList();
    if (dialog) {
        dialog->SetKeepOpen(true);
    }
    std::vector<KvWString> names;
    const KvString folder = OruDisplayMgr::GetScriptFolder();
    KvFileName search;
    // With no script folder the search never starts, and the dialog opens with an empty list.
    for (bool more = !folder.IsEmpty() && search.FindFirstIn(KvString("*.ass"), folder); more;
         more = search.FindNext()) {
        // Folders and names the pattern matched loosely are no settings files.
        PlatFileInfo info;
        const KvString path = search.GetPath();
        if (!PlatGetFileInfo(path.Chars() ? path.Chars() : "", info) || info.mIsFolder ||
            !(search.GetExtension() == KvString(kFileExtension))) {
            continue;
        }
        KvString base = search.GetBaseName();
        base.MakeLower();
        names.emplace_back(base);
    }
    search.FindClose();
    if (list) {
        // Emptied first, or the names of an earlier opening would appear twice.
        ResetList(*list, "ASBTN0");
        for (const KvWString& name : names) {
            list->AddItem(name);
        }
        list->Refresh();
        list->UpdateButtons();
    }
    OpenScreenA("DIALOG_LAS", true);
}

void MPPCServerSetup::LoadSettingsFile() {
    mLoading = 1;
    UIDialogBox* dialog = FileDialog("DIALOG_LAS");
    if (dialog) {
        dialog->SetKeepOpen(false);
        dialog->CloseSelf();
    }
    const UISelector* list = FileList();
    // The cursor counts within the visible page: offset 5 and cursor 2 choose item 7. An empty
    // list fails the check below, since 0 is not less than its count of 0.
    const int32_t chosen = list ? list->mPageOffset + list->mCursor : -1;
    if (!list || chosen < 0 || chosen >= list->GetItemCount()) {
        mLoading = 0;
        return;
    }
    KvFileName name("temp.but");
    // Without the backup a cancel could not put the script back: nothing is loaded then.
    if (!gIOruDisplayMgr->SaveServerScript(name)) {
        KvLog("MPPCServerSetup::LoadSettingsFile - the backup could not be written, nothing loaded");
        mLoading = 0;
        return;
    }
    // Set only once the backup is written, and it stays set if the load then fails.
    mBackupSaved = 1;
    name.SetFileName(list->GetItem(chosen).ToKvString());
    name.SetExtension(KvString(kFileExtension));
    if (!gIOruDisplayMgr->LoadServerScript(name)) {
        const KvString file = name.GetFileName();
        KvLog("MPPCServerSetup::LoadSettingsFile - ", file.Chars() ? file.Chars() : "",
              " could not be read, the settings stay as they were");
        mLoading = 0;
        return;
    }
    gIOruDisplayMgr->AnnounceServerScript(true);
    // The default script does not count as a loaded one. The list holds names in lower case, so a
    // "Default.ass" on disk is matched too.
    if (!(name.GetFileName() == KvString("default.ass"))) {
        gIOruDisplayMgr->SetScriptLoaded(true);
    }
    RefreshFromSettings();
    ShowScriptTexts(KvWString(name.GetBaseName()));
    mLoading = 0;
    // Comes after the refresh, so a mark set by "LOAD" or during the refresh does not outlast a
    // successful load.
    mModified = 0;
}

void MPPCServerSetup::SaveSettingsFile() {
    UIDialogBox* dialog = FileDialog("DIALOG_EDIT_LCD");
    KvFileName file;
    if (!dialog || !SettingsFileName(GetControlText(dialog->FindChild(u"EDIT")), &file)) {
        mOverwriteAsked = 0;
        return;
    }
    // The first call for an existing file asks and returns with the flag set; the next one finds
    // the flag and writes. The name is read from the dialog anew each time.
    if (file.Exists() && !mOverwriteAsked) {
        if (UIDialogBox* question = FileDialog("DIALOG_YESNO_LCD")) {
            question->SetTexts(SrvText(kFileOverwriteQuestion), KvWString(""), KvWString(""));
        }
        OpenScreenA("DIALOG_YESNO_LCD", true);
        mOverwriteAsked = 1;
        return;
    }
    // Both run before the write, since whatever they change in the script would otherwise be
    // missing from the file.
    SendAllSettings();
    RotateFromSettings();
    gIOruDisplayMgr->SaveServerScript(file);
    mOverwriteAsked = 0;
}

void MPPCServerSetup::SaveCurrent() {
    // Like "temp.but", a fixed name that needs no check, and its extension keeps it out of the
    // load list.
    KvFileName current("current.but");
    gIOruDisplayMgr->SaveServerScript(current);
}
