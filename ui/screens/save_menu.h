#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "ui/screens/framed_screen.h"
#include "ui/screens/load_menu.h"

class KvGameMessage;
class UIImageBox;
class UISelector;

// The save screen ("SAVE_MENU", UI type 41) the action menu opens: the saves of the running
// context with the selected one's description and map, a title typed in "GAME_NAME", and a new
// save under the next free numbered name, a save over the selected one, or its deletion, the
// last two after a question. The game waits behind it in single play.
class UISaveMenu : public UIFramedScreen {
public:
    static constexpr uint8_t kUIType = 41;
    // Texts of the screens' table: overwrite the save, delete it.
    static constexpr uint32_t kOverwriteQuestion = 355;
    static constexpr uint32_t kDeleteQuestion = 91;
    // A title is header data of this many units at most, whatever was typed.
    static constexpr int32_t kMaxTitleUnits = 63;
    // save0000.sav up to this number, then "save_max.sav".
    static constexpr int32_t kLastNumberedSave = 10000;

    void CreateGraphics() override;
    // Shown: the list filled and its newest selected, or with none the title to be typed first;
    // the menus' controls, centred. Hidden: the mission's controls back.
    void SetVisible(bool show) override;
    // 187 to "GAME_NAME", 189 closes, 180 by the control's name.
    void ProcessMessage(KvGameMessage* message) override;

    // The first of save0000.sav, save0001.sav ... that the current save-game folder lacks;
    // "save_max.sav" once every one up to kLastNumberedSave is taken.
    static KvString NextFreeSaveName();
    // The title as it goes into a header: at most kMaxTitleUnits units.
    static KvWString BoundedTitle(const KvWString& typed);
    // The first unit shows and is no blank.
    static bool IsTitleStart(const KvWString& title);

    const std::vector<SaveListEntry>& GetEntries() const { return mEntries; }

private:
    void Refill();
    void SelectRow(KvComponent& row);
    void Ask(const KvWString& action);
    // The title typed, as the next save's header takes it.
    void SetSaveTitle() const;
    void UpdateNewSaveButton();

    KvComponent* mTextBox = nullptr;
    UIImageBox* mMapShots = nullptr;
    KvComponent* mSelectedRowControl = nullptr;
    UISelector* mSaveList = nullptr;
    std::vector<SaveListEntry> mEntries;
    KvWString mPendingAction;
    KvComponent* mNameBox = nullptr;
};
