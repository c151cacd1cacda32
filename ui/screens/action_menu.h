#pragma once

#include <array>
#include <cstdint>

#include "foundation/strings/wide_string.h"
#include "ui/screens/framed_screen.h"

class KvGameMessage;

// The menu Escape brings up in a mission (UI type 39, "ACTION_MENU"): the mission's first four
// objectives with their states, and continue, restart from the checkpoint, pick the team again,
// save, end the mission, the options and quit, each usable by the phase, a network game, a
// training mission and the campaign's no-saves option. Restart and the new pick are asked first in
// "DIALOG_YESNO_ACTION". In single play the game waits while it is up, and while the options that
// replace it are.
class UIActionMenu : public UIFramedScreen {
public:
    static constexpr uint8_t kUIType = 39;
    static constexpr int32_t kObjectiveRows = 4;
    // Texts of the screens' table: an objective's state from this entry on, and the questions.
    static constexpr uint32_t kObjectiveStateText = 375;
    static constexpr uint32_t kRepickNetworkQuestion = 499;
    static constexpr uint32_t kRepickTrainingQuestion = 151;
    static constexpr uint32_t kRepickQuestion = 149;
    static constexpr uint32_t kRestartQuestion = 150;

    // The container's graphics, then the eight rows of "STATUS_BOX".
    void CreateGraphics() override;
    // Shown: the menus' controls, the objectives, centred, the buttons of the moment. Hidden: the
    // mission's controls back, and the game resumed unless the options took the menu's place.
    void SetVisible(bool show) override;
    // 180 by the control's name; "YES" is the question's answer.
    void ProcessMessage(KvGameMessage* message) override;

    const KvWString& GetPendingAction() const { return mPendingAction; }

private:
    void FillObjectives();
    void EnableButtons();
    void Ask(const KvWString& action);
    void Answer();
    // Outside a network game: the mission locked again and its briefing (or training) shown.
    void RepickTeam(bool training);
    // The checkpoint loaded behind the loading screen.
    void Restart();
    void EndMission();

    std::array<KvComponent*, kObjectiveRows> mObjectiveTexts{};
    std::array<KvComponent*, kObjectiveRows> mObjectiveStates{};
    KvWString mPendingAction;
};
