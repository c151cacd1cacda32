#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/files/file_name.h"
#include "state/saves/save_game.h"
#include "ui/screens/ui_screen.h"

class UIImageBox;
class UISelector;

// One row of a save list: the save and its header, with its last write to order the list by.
struct SaveListEntry {
    KvFileName mFile;
    SaveGameHeader mHeader;
    uint64_t mWriteTime = 0;
};

// Every save of the save-game folder that belongs to the campaign (the bare name of its state
// file; empty for quick missions), never the checkpoint. A save whose header does not read is
// skipped with a log line naming it. The walk stops once `listed` answers false.
void ForEachListedSave(const KvString& campaign, const std::function<bool(SaveListEntry&&)>& listed);
// The saves of the current context, newest first, their titles in upper case as the rows of
// `selector` (which may be null).
void FillSaveList(std::vector<SaveListEntry>& entries, UISelector* selector);
// The list's items become the texts in upper case, its page and cursor kept: the rows show
// them, the row under the cursor is clicked and PREV and NEXT follow.
void ShowListRows(UISelector& list, const std::vector<KvWString>& texts);
// The root's delete question "DIALOG_YESNO_SM" asking table 38's entry, opened by `screen`,
// which then hears its YES.
void AskToDelete(KvContainer& screen, uint32_t entry);
// Closes the delete question when it is up; false when it was not.
bool CloseDeleteQuestion(KvContainer& screen);
// The entry the list's selected row shows: its page's first entry plus the row; null when the
// page and the entries disagree.
const SaveListEntry* SelectedSave(const UISelector* list, const std::vector<SaveListEntry>& entries);
// The save's file in the current save-game folder, else at the path it was listed under.
void DeleteListedSave(const SaveListEntry& entry);
// The picture of the save's mission, or none for a save without one (or no save).
void ShowSaveMapShots(UIImageBox* picture, const SaveListEntry* entry);

// The load game screen (UI type 47, "SAVED_GAMES"): the saves of the active campaign, or of the
// quick missions, with the picture of the selected one's mission; it deletes one on a question
// and loads one through the loading screen.
class SPLoadGame : public UIScreen {
public:
    void CreateGraphics() override;
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;
    // Closes every screen, locks the save's mission, sets its difficulty and loads it.
    void Accept() override;
    // Closes the delete question when it is open; else back to the campaign or quick missions.
    void Back() override;

    void Refresh();
    const std::vector<SaveListEntry>& GetEntries() const { return mEntries; }

private:
    const SaveListEntry* SelectedEntry() const { return SelectedSave(mSaveList, mEntries); }

    KvComponent* mTextBox = nullptr;
    UIImageBox* mMapShots = nullptr;
    KvComponent* mSelectedRowControl = nullptr;
    UISelector* mSaveList = nullptr;
    std::vector<SaveListEntry> mEntries;
};
