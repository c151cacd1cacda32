/*
 * Lists the saves of the active campaign or of the quick missions, and deletes or loads the
 * selected one. FillSaveList collects the entries through ForEachListedSave, sorts them and gives
 * their titles to the selector in the same order, so a row's page offset plus its cursor is an
 * index into the entries. Each refill invalidates pointers into that vector. Accept therefore
 * works on a copy of the entry, closes the screens, announces the mission and leaves the world and
 * the save to a callback given to the loading screen.
 */
#include "ui/screens/load_menu.h"

#include "ui/screens/loading_screen.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "data/mission/mission_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/directories.h"
#include "platform/files/file_search.h"
#include "platform/files/path.h"
#include "state/game_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "ui/controls/image_box.h"
#include "ui/controls/selector.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/loading_screen.h"

namespace {

// The view borrows the string's characters, so the string has to live as long as the view is used.
// A string without characters gives an empty view.
std::string_view LoadText(const KvString& s) {
    return s.Chars() ? std::string_view(s.Chars(), s.Length()) : std::string_view();
}

// File names compare as the file system the saves came from does: without regard to case.
bool LoadSameName(std::string_view a, std::string_view b) {
    // The sizes are compared first, so the comparison stays inside both views, which need not end
    // in a null character.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool ForEachSaveIn(const std::string& folder, std::string_view checkpoint, const KvString& campaign,
                   const std::function<bool(SaveListEntry&&)>& listed) {
    PlatFileSearch search;
    PlatFindData file;
    for (bool more = search.First(folder + "\\*.sav", file); more; more = search.Next(file)) {
        // The checkpoint is passed over by name before its header is read, in any letter case.
        if (file.mInfo.mIsFolder || LoadSameName(file.mName, checkpoint)) {
            continue;
        }
        SaveListEntry entry;
        entry.mFile = KvFileName((folder + "\\" + file.mName).c_str());
        entry.mWriteTime = file.mInfo.mWriteTime;
        // The campaign's name is in the header, so the header is read before the save can be
        // matched. A damaged save is therefore logged whichever campaign is asked for.
        if (!OruStateMgr::LoadSaveGameHeader(entry.mFile, entry.mHeader)) {
            KvLog("SPLoadGame::FillSaveList: skipping ", entry.mFile, ", its header does not read");
            continue;
        }
        // Bare file names are compared, so the folder stored in the save does not matter. An empty
        // `campaign` matches only the saves whose own campaign name is empty, those of quick
        // missions.
        if (!LoadSameName(LoadText(entry.mHeader.mCampaignStateName.GetFileName()), LoadText(campaign))) {
            continue;
        }
        // False from the callback ends the walk of this folder, and the false returned here makes
        // ForEachListedSave leave out the folders that remain.
        if (!listed(std::move(entry))) {
            search.Close();
            return false;
        }
    }
    search.Close();
    return true;
}

} // namespace

void ForEachListedSave(const KvString& campaign, const std::function<bool(SaveListEntry&&)>& listed) {
    const KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    if (!folders || !folders->mSavedGames.Chars()) {
        return;
    }
    const OruConstants* constants = GetOruConstants();
    const std::string_view checkpoint =
        constants ? LoadText(constants->mCheckpointFileName) : std::string_view("checkpoint.sav");
    // A campaign or a quick mission of a mod saves into the mod's folder: that one is walked too.
    std::vector<std::string> walked{std::string(LoadText(folders->mSavedGames))};
    // The current folder is added only when it is set and differs from the first, without regard
    // to case. Otherwise each save in it would be listed twice.
    if (folders->mCurrentSavedGames.Chars() &&
        !LoadSameName(LoadText(folders->mCurrentSavedGames), LoadText(folders->mSavedGames))) {
        walked.emplace_back(LoadText(folders->mCurrentSavedGames));
    }
    for (const std::string& folder : walked) {
        if (!ForEachSaveIn(folder, checkpoint, campaign, listed)) {
            return;
        }
    }
}

void FillSaveList(std::vector<SaveListEntry>& entries, UISelector* selector) {
    entries.clear();
    if (selector) {
        UIScreen::ResetList(*selector, "SAVE0");
    }
    KvString campaign("");
    if (gIOruDataMgr->IsCampaignMode()) {
        // The state file's path is cut to its bare name: "c:\game\data\save\game\FIRST.csf"
        // becomes "FIRST.csf", the form ForEachListedSave compares.
        campaign = KvFileName(gIOruDataMgr->GetCurrentCampaignStateName()).GetFileName();
    }
    ForEachListedSave(campaign, [&entries](SaveListEntry&& entry) {
        entries.push_back(std::move(entry));
        return true;
    });
    // Newest first; the name settles equal times, so the order does not hang on the folder's.
    std::sort(entries.begin(), entries.end(), [](const SaveListEntry& a, const SaveListEntry& b) {
        return a.mWriteTime != b.mWriteTime ? a.mWriteTime > b.mWriteTime
                                            : LoadText(a.mFile) < LoadText(b.mFile);
    });
    // Without a selector the caller still gets the sorted entries.
    if (!selector) {
        return;
    }
    std::vector<KvWString> titles;
    for (const SaveListEntry& entry : entries) {
        // The titles follow the sorted entries one for one. SelectedSave relies on this to get
        // from a row back to its save.
        titles.push_back(entry.mHeader.mTitle);
    }
    ShowListRows(*selector, titles);
}

void ShowListRows(UISelector& list, const std::vector<KvWString>& texts) {
    list.ClearItems();
    // Each text is taken by value, so the upper-casing does not reach the caller's vector.
    for (KvWString text : texts) {
        text.MakeUpper();
        list.AddItem(text);
    }
    list.Refresh();
    list.UpdateButtons();
}

void AskToDelete(KvContainer& screen, uint32_t entry) {
    auto* dialog = gKvRootContainer
                       ? dynamic_cast<UIDialogBox*>(gKvRootContainer->FindChild(u"DIALOG_YESNO_SM"))
                       : nullptr;
    if (dialog) {
        KvWString question;
        if (const KvStrMgr* strings = GetStrMgr()) {
            // The text id holds the table number from bit 20 up and the entry below it: entry 91
            // gives 0x0260005B.
            strings->GetString(question, (38u << 20) | entry);
        }
        dialog->SetTexts(question, KvWString(), KvWString());
    }
    screen.OpenScreenA("DIALOG_YESNO_SM", true);
}

bool CloseDeleteQuestion(KvContainer& screen) {
    KvComponent* dialog = gKvRootContainer ? gKvRootContainer->FindChild(u"DIALOG_YESNO_SM") : nullptr;
    // A dialog that exists but is hidden counts as not open, and Back then goes on to leave the
    // screen.
    if (!dialog || !dialog->HasState(KvComponent::kVisible)) {
        return false;
    }
    screen.CloseScreenA("DIALOG_YESNO_SM");
    return true;
}

void SPLoadGame::CreateGraphics() {
    UIScreen::CreateGraphics();
    // The children are looked up once and kept. One that is missing, or for the two casts is of
    // another type, leaves a null pointer, so the users of these fields have to allow for it.
    mTextBox = FindChildPath(u"BOX", u"TEXT");
    mMapShots = dynamic_cast<UIImageBox*>(FindChildPath(u"BOX", u"MAP_SHOTS"));
    mSaveList = dynamic_cast<UISelector*>(FindChildPath(u"BOX", u"SAVE_LIST"));
}

void SPLoadGame::SetVisible(bool on) {
    // A call that changes nothing returns here, so the music is not started again and the folder
    // is not read again for a screen already shown.
    if (HasState(kVisible) == on) {
        return;
    }
    UIScreen::SetVisible(on);
    ClearSelection(mTextBox, mMapShots);
    if (on) {
        gIOruSoundMgr->PlayLoadMusic();
        Refresh();
    }
}

void SPLoadGame::Refresh() {
    // The list is about to be rebuilt, so the control of the former selection is let go first.
    mSelectedRowControl = nullptr;
    FillSaveList(mEntries, mSaveList);
    const bool any = !mEntries.empty();
    EnableChild("ACCEPT", any);
    // With no saves left, the text and picture are cleared so that nothing of a deleted save stays
    // on show. Otherwise the first row is clicked, which is the newest save.
    if (!any) {
        ClearSelection(mTextBox, mMapShots);
    } else if (mSaveList) {
        mSaveList->ClickComponent(u"SAVE0");
    }
    EnableChild("DELETE", any);
}

const SaveListEntry* SelectedSave(const UISelector* list, const std::vector<SaveListEntry>& entries) {
    if (!list) {
        return nullptr;
    }
    // The sum is made in 64 bits so that it cannot overflow. Page offset 2 with cursor 1 gives
    // entry 3, while a negative index or one past the end gives null. The pointer returned is good
    // only until `entries` is changed.
    const int64_t at = int64_t{list->mPageOffset} + list->mCursor;
    return at >= 0 && static_cast<uint64_t>(at) < entries.size() ? &entries[static_cast<size_t>(at)]
                                                                 : nullptr;
}

void DeleteListedSave(const SaveListEntry& entry) {
    const KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    const KvString current =
        folders ? folders->mCurrentSavedGames + "\\" + entry.mFile.GetFileName() : KvString("");
    if (!PlatDeleteFile(LoadText(current))) {
        PlatDeleteFile(LoadText(entry.mFile));
    }
}

void ShowSaveMapShots(UIImageBox* picture, const SaveListEntry* entry) {
    if (!picture) {
        return;
    }
    // No entry and an unknown mission both end up as a negative id, which clears the picture
    // instead of leaving that of the save selected before.
    const int16_t id = entry ? gIOruDataMgr->GetMissionId(entry->mHeader.mMissionFileName.GetFileName()) : -1;
    const MissionFile* mission = id < 0 ? nullptr : gIOruDataMgr->GetMission(static_cast<uint16_t>(id));
    if (mission) {
        picture->SetImageFile(KvWString(mission->mMapShots.Chars() ? mission->mMapShots.Chars() : ""));
    } else {
        picture->ClearImage();
    }
}

void SPLoadGame::ProcessMessage(KvGameMessage* message) {
    // Only an activation that carries a component is handled here, and any other message goes to
    // the base screen.
    KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"BACK")) {
        Back();
    } else if (name.EqualsUnits(u"ACCEPT")) {
        Accept();
    } else if (name.EqualsUnits(u"DELETE")) {
        AskToDelete(*this, 91u);
    } else if (name.EqualsUnits(u"YES")) {
        // The entry points into mEntries, which Refresh empties, so the deletion has to come
        // first. The list is read again even when no save was selected.
        if (const SaveListEntry* entry = SelectedEntry()) {
            DeleteListedSave(*entry);
        }
        Refresh();
    } else if (NameStartsWith(name, u"SAVE")) {
        // The row is counted over the whole list, not over the page; a negative one means the
        // control matches no save.
        const int32_t row = ActivatedRow(mSaveList, *control, mEntries.size());
        if (row < 0) {
            return;
        }
        mSelectedRowControl = control;
        SetControlText(mTextBox, GetControlText(control));
        // The cursor is counted from the top of the page: row 3 with page offset 2 gives cursor 1.
        // It has to be set before SelectedEntry is asked for the picture below, since that adds
        // the two again.
        mSaveList->mCursor = row - mSaveList->mPageOffset;
        mSaveList->UpdateButtons();
        ShowSaveMapShots(mMapShots, SelectedEntry());
    } else {
        UIScreen::ProcessMessage(message);
    }
}

void SPLoadGame::Accept() {
    const SaveListEntry* selected = SelectedEntry();
    if (!selected) {
        KvLog("SPLoadGame::Accept: no save selected");
        return;
    }
    // The screens go before the load, which the copy outlives.
    const SaveListEntry entry = *selected;
    if (gKvRootContainer) {
        gKvRootContainer->ReleaseGraphics();
        gKvRootContainer->CloseAllScreens();
    }

    KvGameMessage* lock = KvGameMessage::Create(kMsgID_LoadMission);
    lock->AddStr(entry.mHeader.mMissionFileName.Chars() ? entry.mHeader.mMissionFileName.Chars() : "");
    // The flag tells the receiver whether the setup name that follows counts; without one an empty
    // string keeps the message at three parameters.
    const bool withGameType = !entry.mHeader.mSetupName.IsEmpty();
    lock->AddBool(withGameType);
    lock->AddStr(withGameType ? entry.mHeader.mSetupName.Chars() : "");
    lock->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, lock, 0);
    }
    // This function's own reference is dropped whether or not a message manager was there to take
    // the message.
    lock->RemoveRef();
    if (gOruRulesMgr) {
        gOruRulesMgr->SetDifficultyLevel(static_cast<int32_t>(entry.mHeader.mDifficulty));
    }
    OpenScreenA("LOADING", true);

    // The save holds the mission's state, not its world: the world loads first, for the save's
    // objects to be read into.
    UILoadingScreen::StartLoad(gKvRootContainer, [entry] {
        KvGameMessage* world = KvGameMessage::Create(kMsgID_LoadMissionFile);
        world->AddStr(entry.mHeader.mMissionFileName.Chars() ? entry.mHeader.mMissionFileName.Chars() : "");
        world->SetRecipientsMode0(1);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(1, world, 0);
        }
        world->RemoveRef();
        // By its bare name: the state manager takes a save from the save folder and nowhere else.
        const KvString bare = entry.mFile.GetFileName();
        KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadGame);
        load->AddStr(bare.Chars() ? bare.Chars() : "");
        PostToLocalPlayer(load);
        if (gKvGameStateMgr) {
            // The present state is pushed before the change is requested, so that there is a state
            // to come back to after the mission.
            gKvGameStateMgr->PushState();
            KvGameMessage* change = KvGameMessage::Create(kMsgID_StateChangeRequest);
            // Only the top byte is replaced, by 6, and the lower 24 bits are kept: a state whose
            // lower bits are 0x010A00 gives 0x06010A00.
            change->AddULong((gKvGameStateMgr->GetState() & 0x00FFFFFFu) | 0x06000000u);
            PostToLocalPlayer(change);
        }
    });
}

void SPLoadGame::Back() {
    // While the question is up, going back closes only the question, and a second Back leaves the
    // screen.
    if (CloseDeleteQuestion(*this)) {
        return;
    }
    CloseSelf();
    OpenScreenA(gIOruDataMgr->IsCampaignMode() ? "CAMPAIGN_MISSION" : "QUICK_MISSION", true);
}
