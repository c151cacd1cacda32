#pragma once

#include <cstdint>

#include "foundation/strings/wide_string.h"
#include "ui/framework/framed_container.h"

class KvBinaryReader;
class KvGameMessage;
class UIDialogBox;

// The base of the small framed menus over other screens or over the mission (the shell escape
// menu, the team orders, the action menu and the save screen). They read hidden, so only the root
// shows them, and draw after the text queued so far, which they cover. A mission's menu is worked
// with the mouse and the menus' keys, and in single play the game waits behind it; it gives back
// on hiding only what its showing took.
class UIFramedScreen : public UIFramedContainer {
public:
    // The framed container's record, then hidden.
    void Read(KvBinaryReader& in) override;
    // The text queued so far first, so the menu lies over it.
    void Draw() override;

    // The display's size in pixels; the root layout's while nothing is displayed.
    static void GetDisplaySize(int32_t& width, int32_t& height);
    // The component centred on the display, halves truncated toward zero, and laid out again.
    static void CentreOnDisplay(KvComponent& component);
    // The root's dialog of that name; null when there is none.
    static UIDialogBox* FindRootDialog(const char* name);
    // A text of the screens' table; empty without string tables.
    static KvWString ScreenText(uint32_t entry);
    // The game-state word with its top byte, the state code, replaced.
    static uint32_t StateWithCode(uint32_t code);
    // A request for that state code (37) to the local player.
    static void RequestStateCode(uint32_t code);
    // Byte 2 of the game-state word: 1 single play, 2 hosting, 3 a multiplayer client.
    static bool IsPhase(uint32_t phase);
    // The top byte: 3 the shell, 6 a mission, 7 after it.
    static bool IsStateCode(uint32_t code);
    // To the local player only, posted and released.
    static void PostLocal(KvGameMessage* message);

    bool WillResumeOnHide() const { return mResumeOnHide != 0; }

protected:
    // Enables or disables the direct child of the name, when there is one.
    void EnableChild(const char* name, bool on);
    // The cursor shown, the menus' keys bound and, in single play, the game paused.
    void EnterMenu();
    // The cursor hidden; the mission's keys back when the menu was up and a mission still runs;
    // the game resumed when this menu's showing paused it.
    void LeaveMenu(bool wasShown);
    // The screen that replaces this menu keeps the game paused and the menus' keys: its next
    // hiding gives back neither.
    void HandOverOnHide() {
        mResumeOnHide = 0;
        mKeepMenuKeys = 1;
    }

private:
    uint8_t mResumeOnHide = 0;
    uint8_t mKeepMenuKeys = 0;
};
