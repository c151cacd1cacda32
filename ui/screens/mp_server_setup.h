#pragma once

#include <cstdint>

#include "ui/screens/ui_screen.h"

// The server's settings screen (UI type 58, "MULTI_SERVER_SETUP"). For now it holds what the
// lobby's other screens read of it: the end of the auto start's countdown, which the pregame
// counts down to, and whether the pregame opened it to show the settings.
class MPPCServerSetup : public UIScreen {
public:
    static constexpr uint16_t kUIType = 58;

    // The end moves to the clock's milliseconds now plus the lobby's countdown length; a length
    // that is no time at all, or past any countdown, ends it now or at the longest one.
    void RestartCountdown();
    // "BACK" returns to the screen that opened it.
    void ProcessMessage(KvGameMessage* message) override;
    uint32_t GetCountdownDeadline() const { return mCountdownDeadline; }
    void SetOpenedFromPregame(bool on) { mOpenedFromPregame = on ? 1 : 0; }
    bool IsOpenedFromPregame() const { return mOpenedFromPregame != 0; }

private:
    uint32_t mCountdownDeadline = 0;
    uint8_t mOpenedFromPregame = 0;
};
