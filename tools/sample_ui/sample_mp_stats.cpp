#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/mission_stats.h"

namespace {

// A colour no other screen takes: a dark teal, so a frame tells the multiplayer statistics are up.
constexpr uint32_t kMpStatsArgb = 0xFF205860u;
constexpr int32_t kMpStatsRowHeight = 14;
constexpr int32_t kMpStatsFirstRow = 16;

std::unique_ptr<KvComponent> MpStatsText(const char* name, const char* text, int32_t x, int32_t y,
                                         int32_t width) {
    return SampleUITextBox(kUIType_TextBox, name, text, x, y, width, kMpStatsRowHeight);
}

// The columns of the soldier box, left to right, each nine cells under its header.
struct MpStatsColumn {
    const char* first;
    const char* header;
    const char* label;
    int32_t x;
    int32_t width;
};
constexpr MpStatsColumn kMpStatsColumns[] = {
    {"S_NAMES", nullptr, "Name", 0, 110},         {"S_STATUS", "STATUS", "Status", 112, 60},
    {"S_HITBY", "HITBYTEXT", "Hit by", 112, 120}, {"S_KILLS", nullptr, "Kills", 236, 40},
    {"S_SHOTS", nullptr, "Shots", 278, 44},       {"S_HITS", nullptr, "Hits", 324, 40},
    {"S_HITPERC", nullptr, "Hit %", 366, 50},     {"S_FRIEND", nullptr, "Friendly", 418, 56},
    {"S_DEATHS", nullptr, "Deaths", 476, 44},     {"S_SCORE", "SCORE", "Score", 522, 38},
};

std::unique_ptr<KvComponent> MpStatsSoldierBox() {
    std::unique_ptr<KvComponent> box = SampleUIBox("SOLDIER_BOX", 20, 104, 560, 170);
    for (const MpStatsColumn& column : kMpStatsColumns) {
        const std::string header = column.header ? column.header : std::string("LABEL_") + column.first;
        box->AddChild(MpStatsText(header.c_str(), column.label, column.x, 0, column.width));
    }
    for (const MpStatsColumn& column : kMpStatsColumns) {
        for (int32_t r = 0; r < MPPCMissionStats::kRows; ++r) {
            const std::string name = column.first + std::to_string(r);
            box->AddChild(MpStatsText(name.c_str(), "", column.x, kMpStatsFirstRow + kMpStatsRowHeight * r,
                                      column.width));
        }
    }
    for (int32_t i = 0; i < MPPCMissionStats::kTotals; ++i) {
        const std::string name = "TOTALS" + std::to_string(i);
        box->AddChild(MpStatsText(name.c_str(), "", 112 * i, 150, 110));
    }
    return box;
}

std::unique_ptr<KvComponent> MpStatsDialogLines(const char* name, int32_t y, int32_t height) {
    std::unique_ptr<KvComponent> dialog = SampleUIDialog(name, y, height);
    for (int32_t i = 0; i < 3; ++i) {
        const std::string text = "TEXT" + std::to_string(i + 1);
        dialog->AddChild(MpStatsText(text.c_str(), "", 20, 12 + 16 * i, 260));
    }
    return dialog;
}

// The replay's name: typed below the question, a file name's characters only; YES saves it.
std::unique_ptr<KvComponent> MpStatsNameDialog() {
    std::unique_ptr<KvComponent> dialog = MpStatsDialogLines("DIALOG_EDIT_LCD", 180, 120);
    std::unique_ptr<KvComponent> edit = SampleUITextBox(kUIType_TextField, "EDIT", "", 20, 64, 260, 14);
    static_cast<UITextField&>(*edit).SetFlags(false, false, true);
    dialog->AddChild(std::move(edit));
    dialog->AddChild(SampleUIPlacedButton("YES", "Save", 40, 88, 100));
    dialog->AddChild(SampleUIPlacedButton("NO", "Cancel", 160, 88, 100));
    return dialog;
}

std::unique_ptr<KvComponent> MpStatsInfoDialog() {
    std::unique_ptr<KvComponent> dialog = MpStatsDialogLines("DIALOG_INFO_LCD", 190, 100);
    dialog->AddChild(SampleUIPlacedButton("OK", "OK", 100, 66, 100));
    return dialog;
}

} // namespace

void SampleMpStatsScreen(KvRootContainer& root, UIColorPalette& palette) {
    auto colours = std::make_unique<UIColorTable>();
    const uint32_t tint = (palette.GetTableCount() << 20) | colours->AddColor(kMpStatsArgb);
    palette.AddTable(std::move(colours));

    std::unique_ptr<KvComponent> screen =
        SampleUIScreen(MPPCMissionStats::kUIType, "MPAFTER_ACTION", 20, tint);
    screen->SetRelativePosition(20, 10);
    screen->SetSize(600, 460);
    std::unique_ptr<KvComponent> status = SampleUIBox("STATUS_BOX", 20, 64, 560, 16);
    status->AddChild(MpStatsText("WINSTATUS", "", 0, 0, 360));
    status->AddChild(MpStatsText("ELAPSEDTIME", "", 370, 0, 190));
    screen->AddChild(std::move(status));
    // The four teams' tabs, each telling its team by its tag.
    for (uint32_t team = 1; team <= MPPCMissionStats::kTabs; ++team) {
        const std::string name = "TAB" + std::to_string(team);
        const std::string text = "Team " + std::to_string(team);
        std::unique_ptr<KvComponent> tab = SampleUIPlacedButton(
            name.c_str(), text.c_str(), 20 + 90 * static_cast<int32_t>(team - 1), 84, 86);
        tab->SetStyle(team);
        screen->AddChild(std::move(tab));
    }
    screen->AddChild(MpStatsSoldierBox());
    screen->AddChild(SampleUIChatBox(20, 280));
    const char* const buttons[][2] = {{"SAVE", "Save replay"},
                                      {"CONTINUE", "Continue"},
                                      {"BACK", "Setup"},
                                      {"QUIT", "Quit"},
                                      {"HITBY", ""}};
    for (int32_t i = 0; i < 5; ++i) {
        screen->AddChild(SampleUIPlacedButton(buttons[i][0], buttons[i][1], 260, 280 + 22 * i, 140));
    }
    root.AddChild(std::move(screen));
    root.AddChild(MpStatsNameDialog());
    root.AddChild(MpStatsInfoDialog());
}

std::vector<std::pair<uint32_t, std::string>> SampleMpStatsTexts() {
    const std::pair<uint32_t, const char*> texts[] = {
        {25, "Name the replay:"},
        {97, "Wounded"},
        {98, "Dead"},
        {356, "A replay of that name exists. Replace it?"},
        {357, "That name cannot be used. Another name:"},
        {358, "The mission's recording is gone. Another name:"},
        {359, "A replay of that name exists already."},
        {418, "Kills: "},
        {419, "Shots: "},
        {420, "Hits: "},
        {421, "Hit %: "},
        {422, "Score: "},
        {434, "no winner"},
        {437, " won"},
        {438, "you won"},
        {440, "accomplished"},
        {441, "failed"},
        {442, "your team won"},
        {443, "Team 1 won"},
        {444, "Team 2 won"},
        {445, "Team 3 won"},
        {446, "Team 4 won"},
        {447, "a team won"},
        {452, "Max"},
        {535, "Hit by"},
        {536, "Status"},
    };
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const auto& [entry, text] : texts) {
        out.emplace_back(entry, text);
    }
    return out;
}
