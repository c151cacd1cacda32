/*
 * Builds a sample debriefing screen in code and supplies the numbered texts that go with it. Small
 * helpers each assemble one panel from named text boxes and buttons and hand it over as a
 * unique_ptr, so ownership passes up from line to panel to screen and ends with the root
 * container. The text boxes start out empty, and the names given to them are what tells them
 * apart. The screen's tint comes from a colour table added to the shared palette, so a call
 * changes both the root and the palette.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/sample_ui/sample_ui.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"
#include "ui/screens/sp_after_action.h"

namespace {

// A colour no other screen takes: red and blue over little green, so a frame tells the
// debriefing is up.
constexpr uint32_t kAfterActionArgb = 0xFFA040C0u;
// Wide enough for panels that start at 20 and end at 540, which leaves a margin of 20 on either
// side.
constexpr int32_t kAfterActionWidth = 560;
constexpr int32_t kAfterActionHeight = 400;

std::unique_ptr<KvComponent> AfterActionLine(const char* name, int32_t x, int32_t y, int32_t width) {
    return SampleUITextBox(kUIType_TextBox, name, "", x, y, width, 14);
}

// The result over the four objectives, each with its state beside it.
std::unique_ptr<KvComponent> AfterActionStatusBox() {
    // With four objectives the last row starts at 20 + 18 * 3 = 74 and ends at 88, inside the
    // height of 100.
    std::unique_ptr<KvComponent> box = SampleUIBox("STATUS_BOX", 20, 84, 260, 100);
    box->AddChild(AfterActionLine("WINSTATUS", 0, 0, 260));
    // The row count comes from the screen class, so the numbered names, counted from 0, keep in
    // step with it.
    for (int32_t i = 0; i < SPAfterAction::kObjectiveRows; ++i) {
        const std::string text = "OBJS" + std::to_string(i);
        const std::string state = "OBJSTATE" + std::to_string(i);
        box->AddChild(AfterActionLine(text.c_str(), 0, 20 + 18 * i, 180));
        box->AddChild(AfterActionLine(state.c_str(), 184, 20 + 18 * i, 76));
    }
    return box;
}

std::unique_ptr<KvComponent> AfterActionInfoBox() {
    std::unique_ptr<KvComponent> box = SampleUIBox("INFO_BOX", 290, 84, 250, 110);
    const char* const lines[] = {"ELAPSEDTIME",     "GAMETYPE",      "MISSIONDIFF",
                                 "BESTELAPSEDTIME", "FASTESTPLAYER", "SAVECOUNT"};
    // The bound is written by hand and must match the number of names in the array above.
    for (int32_t i = 0; i < 6; ++i) {
        box->AddChild(AfterActionLine(lines[i], 0, 18 * i, 250));
    }
    return box;
}

// The quit choices: restart from the checkpoint, pick the team again, load the last quick save,
// or stay.
std::unique_ptr<KvComponent> AfterActionQuitChoices() {
    std::unique_ptr<KvComponent> dialog = SampleUIDialog("DIALOG_AAYESNOCANCEL_LCD", 190, 100);
    // These names count from 1, TEXT1 to TEXT3, unlike the objective rows. The last line ends at
    // 44 + 14 = 58, above the buttons at 66.
    for (int32_t i = 0; i < 3; ++i) {
        const std::string name = "TEXT" + std::to_string(i + 1);
        dialog->AddChild(SampleUITextBox(kUIType_TextBox, name.c_str(), "", 20, 12 + 16 * i, 260, 14));
    }
    const char* const choices[][2] = {
        {"RESTARTACTION", "Restart"}, {"REPICKTEAM", "Team"}, {"LOADLASTSAVE", "Load"}, {"NO", "Stay"}};
    for (int32_t i = 0; i < 4; ++i) {
        dialog->AddChild(SampleUIPlacedButton(choices[i][0], choices[i][1], 12 + 72 * i, 66, 64));
    }
    return dialog;
}

} // namespace

void SampleAfterActionScreen(KvRootContainer& root, UIColorPalette& palette) {
    auto colours = std::make_unique<UIColorTable>();
    // The count is read before AddTable, while it still equals the index the new table will get.
    // That index goes above bit 20 and the colour's value below: with 3 tables present, the table
    // part is 0x300000.
    const uint32_t tint = (palette.GetTableCount() << 20) | colours->AddColor(kAfterActionArgb);
    palette.AddTable(std::move(colours));

    std::unique_ptr<KvComponent> screen = SampleUIScreen(SPAfterAction::kUIType, "AFTER_ACTION", 40, tint);
    screen->SetRelativePosition(40, 40);
    screen->SetSize(kAfterActionWidth, kAfterActionHeight);
    screen->AddChild(AfterActionLine("MISSIONNAME", 20, 64, 520));
    screen->AddChild(AfterActionStatusBox());
    screen->AddChild(AfterActionInfoBox());
    // The soldiers' rows fill the box below the panels; its toggle shows only in a campaign.
    std::unique_ptr<KvComponent> soldiers = SampleUIBox("SOLDIER_BOX", 20, 200, 520, 140);
    // The box ends at 200 + 140 = 340, which keeps it clear of the button row at 360.
    soldiers->AddChild(SampleUIPlacedButton("STATS_TOGGLE", "Career", 0, 0, 120));
    screen->AddChild(std::move(soldiers));
    const char* const buttons[][2] = {
        {"SAVE", "Save"}, {"VIEW", "Watch"}, {"QUIT", "Quit"}, {"CONTINUE", "Continue"}};
    // The buttons start at 20, 150, 280 and 410, so the last ends at 530, inside the screen's
    // width.
    for (int32_t i = 0; i < 4; ++i) {
        screen->AddChild(SampleUIPlacedButton(buttons[i][0], buttons[i][1], 20 + 130 * i, 360, 120));
    }
    root.AddChild(std::move(screen));
    // The dialog is added to the root beside the screen, not as its child.
    root.AddChild(AfterActionQuitChoices());
}

// Each text is paired with its entry number, and the numbers have gaps, so a text is identified by
// its number and not by its position in the list.
std::vector<std::pair<uint32_t, std::string>> SampleAfterActionTexts() {
    const std::pair<uint32_t, const char*> texts[] = {
        {26, "Leave the debriefing?"},
        {27, "Leave the debriefing? The campaign's progress is not saved yet."},
        {63, "Difficulty: %0"},
        // The loading screen's difficulty label; the names serve both screens.
        {142, "Difficulty: "},
        {201, "Recruit"},
        {202, "Veteran"},
        {203, "Elite"},
        // The loading screen's weather names by the mission's weather index.
        {367, "Clear"},
        {368, "Overcast"},
        {369, "Rain"},
        {370, "Fog"},
        {375, "Open"},
        {376, "Done"},
        {377, "Failed"},
        {435, "Mission over: "},
        {436, "Time: "},
        {448, "Mission: "},
        {449, "Best time: "},
        {450, "Fastest: "},
        {498, "Campaign complete"},
        {592, "Saved %0 times, loaded %1 times"},
        {595, "Mission accomplished"},
        {596, "Mission failed"},
        {597, "Mission ended"},
    };
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const auto& [entry, text] : texts) {
        out.emplace_back(entry, text);
    }
    return out;
}
