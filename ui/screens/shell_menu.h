#pragma once

#include <cstdint>

#include "ui/screens/framed_screen.h"

class KvGameMessage;
class SPAfterAction;
class UIDialogBox;

// The escape menu over the shell screens between missions (UI type 43; "SHELL_MENU",
// "SHELL_MENU2" and "SHELL_MENU3"): back to the screen below, quit the game flow (asking first
// when a won campaign mission is not kept yet), keep the campaign progress, the options, and on
// a server the kick dialog.
class UIShellMenu : public UIFramedScreen {
public:
    static constexpr uint8_t kUIType = 43;
    // "Leave without keeping the campaign's progress?"
    static constexpr uint32_t kQuitQuestion = 515;

    // Shown, the cursor shows; hiding leaves it to the screen below.
    void SetVisible(bool show) override;
    // 180 by the activated control's name; an unknown name is ignored.
    void ProcessMessage(KvGameMessage* message) override;

    // The mission reset, the shell's state, every screen closed and the quit to the menu.
    void ConfirmQuit();
    // The dialog's "KICK_LIST" filled with the players in slot order, the server's own left out;
    // nothing without the list.
    static void FillKickList(UIDialogBox& dialog);

private:
    // Not a dedicated server, not a multiplayer phase and not the shell's state.
    static bool IsSinglePlayerContext();
    // The after-action screen the menu opens over; null when the interface has none.
    static SPAfterAction* AfterAction();
    void Quit();
    void OpenOptions();
    void OpenKickDialog();
};
