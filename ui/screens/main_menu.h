#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/strings/wide_string.h"
#include "ui/screens/ui_screen.h"

// The title screen (UI type 44): the program's version and build date in "VERSION", and the way
// to every other part of the shell. It has no Back. Each time it is shown it asks again whether
// a replay and a quick mission exist, so a replay saved or a mod added since shows at once.
class UIMainMenu : public UIScreen {
public:
    void CreateGraphics() override;
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;

    // "v1.A.B.C  DATE": the version's top, second and low bytes, then two blanks and the date.
    static KvWString VersionText(uint32_t version, const KvWString& date);
    // The file's last write in local time, "M/D/YYYY H:MM"; empty when the file cannot be asked.
    static KvWString FileDateText(std::string_view gamePath);

private:
    void UpdateButtons();
};
