#include "ui/screens/sp_after_action.h"

#include <cerrno>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/text/str_mgr.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"
#include "platform/files/rename.h"
#include "state/game_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/saves/save_game.h"
#include "ui/framework/framed_container.h"

namespace {

// A replay is watched through the loading screen.
constexpr uint32_t kReplayLoadState = 4;

KvWString ReplayText(uint32_t id) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

const char* ReplayChars(const KvString& text) {
    return text.Chars() ? text.Chars() : "";
}

} // namespace

UIDialogBox* SPAfterAction::Sibling(const char* name) const {
    return dynamic_cast<UIDialogBox*>(GetParent() ? GetParent()->FindChildA(name) : nullptr);
}

void SPAfterAction::AskReplayName() {
    // A replace question closed without an answer is no answer for the next name.
    mOverwritePending = 0;
    if (UIDialogBox* dialog = Sibling(kReplayNameDialog)) {
        dialog->SetTexts(ReplayText(kReplayNameQuestion), KvWString(), KvWString());
        dialog->SetEditMaxLength(kReplayNameLimit);
        dialog->ClickEdit();
    }
    OpenScreenA(kReplayNameDialog, true);
}

bool SPAfterAction::TypedReplayName(KvFileName* name, KvString* typed) const {
    UIDialogBox* dialog = Sibling(kReplayNameDialog);
    const KvWString text = GetControlText(dialog ? dialog->FindChild(u"EDIT") : nullptr);
    *typed = text.ToKvString();
    if (typed->IsEmpty()) {
        return false;
    }
    *name = KvFileName(*typed);
    name->SetExtension(KvString(kReplayExtension));
    return true;
}

void SPAfterAction::AskAgain(uint32_t question) {
    if (UIDialogBox* dialog = Sibling(kReplayNameDialog)) {
        dialog->SetTexts(ReplayText(question), KvWString(), KvWString());
        dialog->ClickEdit();
        dialog->SetKeepOpen(true);
    }
    OpenScreenA(kReplayNameDialog, true);
}

void SPAfterAction::SaveReplay() {
    KvFileName name;
    KvString typed;
    UIDialogBox* nameDialog = Sibling(kReplayNameDialog);
    if (!TypedReplayName(&name, &typed)) {
        // Nothing to save: the question goes, even one kept open for another try.
        if (nameDialog) {
            nameDialog->SetKeepOpen(false);
        }
        return;
    }
    const KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    const KvString folder = folders ? folders->mCurrentReplays : KvString(".");
    const KvString journal = gKvGameStateMgr ? gKvGameStateMgr->GetJournalFileName() : KvFileName("");
    const std::string source = std::string(ReplayChars(folder)) + "\\" + ReplayChars(journal);
    const std::string destination = std::string(ReplayChars(folder)) + "\\" + ReplayChars(name);
    int error = EINVAL;
    // A replay is a file of the replay folder: a name that leads elsewhere is no name for one.
    if (IsBareSaveFileName(typed)) {
        error = PlatRenameNoReplace(source, destination);
    } else {
        KvLog("SPAfterAction::SaveReplay: refused the replay name ", typed,
              ": a replay is named by a bare file name");
    }
    if (error == 0) {
        mReplayName = name;
        if (mSaveButton) {
            mSaveButton->SetState(kEnabled, false);
        }
        if (nameDialog) {
            nameDialog->SetKeepOpen(false);
        }
        mReplaySaved = 1;
        return;
    }
    KvLog("SPAfterAction::SaveReplay: could not move ", source, " to ", destination, ": error ", error);
    switch (error) {
    case EACCES:
    case EEXIST:
        if (UIDialogBox* question = Sibling(kReplayOverwriteDialog)) {
            question->SetTexts(ReplayText(kReplayOverwriteQuestion), KvWString(), KvWString());
            // Asked again from its own YES, it stays for the answer.
            question->SetKeepOpen(question->HasState(kVisible));
        }
        OpenScreenA(kReplayOverwriteDialog, true);
        mOverwritePending = 1;
        break;
    case ENOENT:
        AskAgain(kReplayNameMissing);
        break;
    case EINVAL:
        AskAgain(kReplayNameRejected);
        break;
    default:
        // The journal stays where it was; the question has closed.
        if (nameDialog) {
            nameDialog->SetKeepOpen(false);
        }
        break;
    }
}

void SPAfterAction::OverwriteReplay() {
    mOverwritePending = 0;
    if (UIDialogBox* question = Sibling(kReplayOverwriteDialog)) {
        question->SetKeepOpen(false);
    }
    KvFileName name;
    KvString typed;
    if (TypedReplayName(&name, &typed) && IsBareSaveFileName(typed)) {
        const KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
        const KvString folder = folders ? folders->mCurrentReplays : KvString(".");
        // Whether it went shows in the move that follows: a replay still there asks again.
        PlatDeleteFile(std::string(ReplayChars(folder)) + "\\" + ReplayChars(name));
    }
    SaveReplay();
}

void SPAfterAction::ViewReplay() {
    if (gOruRulesMgr) {
        gOruRulesMgr->SetReturnMarker(kReturnFromReplay);
        // The mission's awards outlive the replay's own end; the next showing brings them back.
        gOruRulesMgr->SaveTriples();
    }
    if (gKvGameStateMgr) {
        gKvGameStateMgr->SetReplayFileName(mReplayName);
        gKvGameStateMgr->PushState();
    }
    PostState(StateWithCode(kReplayLoadState));
    mViewingReplay = 1;
}
