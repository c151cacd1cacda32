/*
 * Runs the screen that lists recorded replays and lets the player play or delete one. Showing it
 * reads the folder through the data manager and fills the rows; activated controls then reach
 * ProcessMessage, which moves the selection or goes on to play, delete or leave. The selected
 * replay is the list's page offset plus its cursor, so both have to stay in step with the replay
 * count. Accepting stores the folder, file name and return marker in the managers before it
 * requests the loading state, because the root container works from them.
 */
#include "ui/screens/replay_menu.h"

#include <string>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"
#include "state/game_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "ui/controls/selector.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/screens/load_menu.h"

namespace {

// A replay is watched through the loading screen.
constexpr uint32_t kReplayListLoadState = 4;

// Gives an empty string in place of a null pointer, so the result can go straight to a call that
// wants a C string.
const char* ReplayListChars(const KvString& text) {
    return text.Chars() ? text.Chars() : "";
}

} // namespace

void SPReplayList::CreateGraphics() {
    UIScreen::CreateGraphics();
    mBox = dynamic_cast<UISelector*>(FindChild(u"BOX"));
    if (!mBox) {
        KvLog("SPReplayList::CreateGraphics: ", GetName().ToKvString(), " has no list BOX; it lists nothing");
    }
}

void SPReplayList::SetVisible(bool on) {
    // A second show while the screen is up stops here, so it neither rescans the folder nor loses
    // the selection.
    if (HasState(kVisible) == on) {
        return;
    }
    UIScreen::SetVisible(on);
    if (!on) {
        return;
    }
    mSelectedRowControl = nullptr;
    mReplayCount = 0;
    if (mBox) {
        ResetList(*mBox, "REPLAY0");
    }
    if (gOruRulesMgr) {
        // A marker left from an earlier replay would make the root container load the next mission
        // as a replay.
        gOruRulesMgr->SetReturnMarker(0);
    }
    Rescan();
}

void SPReplayList::Rescan() {
    gIOruDataMgr->ReloadReplayFileNames();
    mReplayCount = gIOruDataMgr->GetReplayFileNameCount();
    EnableChild("DELETE", mReplayCount > 0);
    FillRows();
}

void SPReplayList::FillRows() {
    mReplayCount = gIOruDataMgr->GetReplayFileNameCount();
    // Set before the check for the list, so the button follows the count even on a screen without
    // a BOX.
    EnableChild("ACCEPT", mReplayCount > 0);
    if (!mBox) {
        return;
    }
    std::vector<KvWString> names;
    for (int32_t i = 0; i < mReplayCount; ++i) {
        const KvFileName* file = gIOruDataMgr->GetReplayFileName(i);
        // A missing name still takes up a row, which keeps row i showing replay i.
        names.emplace_back(file ? file->GetBaseName() : KvString(""));
    }
    ShowListRows(*mBox, names);
}

int32_t SPReplayList::SelectedReplay() const {
    if (!mBox) {
        return -1;
    }
    // Page offset 1 with the cursor at 11 gives replay 12, the thirteenth. The sum is taken in 64
    // bits so it cannot overflow before the range check.
    const int64_t at = int64_t{mBox->mPageOffset} + mBox->mCursor;
    return at >= 0 && at < mReplayCount ? static_cast<int32_t>(at) : -1;
}

void SPReplayList::ProcessMessage(KvGameMessage* message) {
    KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (NameStartsWith(name, u"REPLAY")) {
        const int32_t row = ActivatedRow(mBox, *control, static_cast<size_t>(mReplayCount));
        if (row < 0) {
            return;
        }
        mSelectedRowControl = control;
        // The row counts from the start of the list, so the page offset comes off: row 12 on a
        // page starting at 1 is cursor 11.
        mBox->mCursor = row - mBox->mPageOffset;
        mBox->UpdateButtons();
    } else if (name.EqualsUnits(u"BACK")) {
        Back();
    } else if (name.EqualsUnits(u"ACCEPT")) {
        Accept();
    } else if (name.EqualsUnits(u"DELETE")) {
        AskToDelete(*this, kDeleteQuestion);
    } else if (name.EqualsUnits(u"YES")) {
        DeleteSelected();
    } else {
        UIScreen::ProcessMessage(message);
    }
}

void SPReplayList::DeleteSelected() {
    const int32_t selected = SelectedReplay();
    if (const KvFileName* file = selected < 0 ? nullptr : gIOruDataMgr->GetReplayFileName(selected)) {
        // Whatever the deletion did, the list shows the folder as it is afterwards.
        PlatDeleteFile(ReplayListChars(*file));
    }
    gIOruDataMgr->ReloadReplayFileNames();
    mReplayCount = gIOruDataMgr->GetReplayFileNameCount();
    if (mBox) {
        // The page never runs past the list's end: a page short of rows scrolls back by one.
        if (mBox->mPageOffset > 0 && mReplayCount < mBox->mPageOffset + kRows) {
            --mBox->mPageOffset;
        }
        // With the only replay deleted, the count is 0 and the cursor becomes -1; the next check
        // lifts it to 0, and SelectedReplay still answers -1 because 0 is not below the count.
        if (mBox->mPageOffset + mBox->mCursor >= mReplayCount) {
            mBox->mCursor = mReplayCount - 1 - mBox->mPageOffset;
        }
        if (mBox->mCursor < 0) {
            mBox->mCursor = 0;
        }
    }
    mSelectedRowControl = nullptr;
    EnableChild("DELETE", mReplayCount > 0);
    FillRows();
}

void SPReplayList::Accept() {
    const int32_t selected = SelectedReplay();
    const KvFileName* listed = selected < 0 ? nullptr : gIOruDataMgr->GetReplayFileName(selected);
    if (!listed || !gKvGameStateMgr) {
        KvLog("SPReplayList::Accept: no replay selected");
        return;
    }
    // A copy, so the rest of the method does not depend on the data manager's entry.
    const KvFileName file = *listed;
    // The replay plays from the folder it was listed in.
    if (KvDirectories* folders = gKvGameStateMgr->GetDirectories()) {
        KvString folder = file.GetDrive() + file.GetDirectory();
        if (folder.Length() > 0 && folder.Chars()[folder.Length() - 1] == '\\') {
            folder = folder.Left(folder.Length() - 1);
        }
        folders->mCurrentReplays = folder;
    }
    KvWString name(file.GetBaseName());
    name.MakeUpper();
    if (OruStateMgr::GetFileVersion(file) != gKvGameStateMgr->GetSaveVersion()) {
        KvLog("SPReplayList::Accept: ", file, " is no replay of this version; it is not played");
        KvWString text;
        if (const KvStrMgr* strings = GetStrMgr()) {
            strings->GetString(text, kOtherVersion);
        }
        text.AppendString(name);
        if (auto* info = gKvRootContainer
                             ? dynamic_cast<UIDialogBox*>(gKvRootContainer->FindChild(u"DIALOG_INFO"))
                             : nullptr) {
            info->SetTexts(text, KvWString(), KvWString());
        }
        OpenScreenA("DIALOG_INFO", true);
        return;
    }
    // The name goes without its folder, since LoadReplayMission joins the two itself and turns
    // down a name that is not bare.
    gKvGameStateMgr->SetReplayFileName(KvFileName(file.GetFileName()));
    if (gOruRulesMgr) {
        gOruRulesMgr->SetReturnMarker(kReplayFromList);
    }
    gKvGameStateMgr->PushState();
    KvGameMessage* change = KvGameMessage::Create(kMsgID_StateChangeRequest);
    // Replaces the top byte, the phase, and keeps the rest: 0x03010000 becomes 0x04010000.
    change->AddULong((gKvGameStateMgr->GetState() & 0x00FFFFFFu) | (kReplayListLoadState << 24));
    PostToLocalPlayer(change);
}

void SPReplayList::Back() {
    if (CloseDeleteQuestion(*this)) {
        return;
    }
    // The mission's end is posted ahead of the request for the shell, so the two are queued in
    // that order.
    KvGameMessage* ended = KvGameMessage::Create(kMsgID_ResetManagers);
    ended->AddBool(false);
    ended->SetRecipientsMode1(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, ended, 0);
    }
    ended->RemoveRef();
    KvGameMessage* shell = KvGameMessage::Create(kMsgID_StateChangeRequest);
    shell->AddULong(kGameState_Shell);
    PostToLocalPlayer(shell);
    CloseSelf();
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_QuitToMenu));
}
