/*
 * Builds the sample's server settings screen, the dialog that loads saved settings, and a list of
 * texts for the string tables. Small makers wrap the shared sample controls with this screen's
 * colours and row height, and the four views are put together from them. Each part is filled first
 * and then moved into its parent, so ownership ends with the root. The views lie on top of one
 * another in one box, and the gameplay view alone starts visible. Control names recur from view to
 * view, so a name picks out one control only within its view.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/text_field.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/mp_server_setup.h"

namespace {

// Table 0 of the sample palette: white text, blue for what is off, amber for the panel and for
// what is ticked.
constexpr uint32_t kSetupWhite = 0;
// A colour holds its table from bit 20 up and its entry below that, so a plain 1 is entry 1 of
// table 0.
constexpr uint32_t kSetupBlue = 1;
constexpr uint32_t kSetupAmber = 2;
constexpr int32_t kSetupRow = 16;
constexpr int32_t kSetupMissionRows = 5;

// Entry numbers within table 38, without the table's bits. Each text is stored at its own number,
// so the order here is free. The notice at 496 opens with a space so that a name can stand before
// it.
const std::pair<uint32_t, const char*> kSetupTexts[] = {
    {1, "--"},
    {235, "Server settings"},
    {236, "Server summary"},
    {264, "In order"},
    {265, "At random"},
    {266, "Same map"},
    {279, "0:30"},
    {280, "0:45"},
    {281, "1:00"},
    {282, "1:30"},
    {283, "2:00"},
    {284, "3:00"},
    {285, "5:00"},
    {286, "No auto start"},
    {287, "0:15"},
    {288, "0:30"},
    {289, "0:45"},
    {290, "1:00"},
    {291, "1:30"},
    {292, "2:00"},
    {316, "None"},
    {317, "Individual"},
    {318, "Fire team"},
    {319, "Waves"},
    {496, " has removed you from the game"},
    {497, "Another player has taken the server settings over."},
    {431, "Save the settings as:"},
    {518, "Settings of that name exist. Save over them?"},
    {537, "Script: "},
    {538, "Change an option to choose the missions again"},
};

std::unique_ptr<KvComponent> SetupText(const char* name, int32_t x, int32_t y, int32_t width) {
    return SampleUITextBox(kUIType_TextBox, name, "", x, y, width, 14);
}

// The style is a number the button carries: the tabs and the colour buttons pass their index, the
// others leave it 0.
std::unique_ptr<KvComponent> SetupButton(const char* name, const char* text, int32_t x, int32_t y,
                                         int32_t width, uint32_t style = 0) {
    std::unique_ptr<KvComponent> button = SampleUIPlacedButton(name, text, x, y, width);
    button->SetStyle(style);
    // Disabled blue, so what the mode rules out shows.
    static_cast<UITextComponent&>(*button).SetStateColorRef(UITextComponent::kDisabled, kSetupBlue);
    return button;
}

// A check box: a toggle that shows amber while ticked.
std::unique_ptr<KvComponent> SetupBox(const char* name, const char* text, int32_t x, int32_t y,
                                      int32_t width) {
    // Made as a button first, so a disabled box turns blue as well.
    std::unique_ptr<KvComponent> box = SetupButton(name, text, x, y, width);
    box->SetAlignment(UITextComponent::kToggle, true);
    static_cast<UITextComponent&>(*box).SetStateColorRef(UITextComponent::kSelected, kSetupAmber);
    return box;
}

// A setting's row: its label, then "<", its text and ">".
void SetupStepper(KvComponent& view, const char* label, const char* setting, const char* text, int32_t x,
                  int32_t y) {
    // The row is 266 wide: the label ends at x + 90, "<" runs from 92 to 112, the text from 114 to
    // 244 and ">" from 246 to 266. That keeps it clear of the views' right half, which starts at
    // 290.
    view.AddChild(
        SampleUITextBox(kUIType_TextBox, (std::string("L_") + setting).c_str(), label, x, y, 90, 14));
    // The arrows are named after the setting, so MODE gives MODELEFT and MODERIGHT. The text's
    // name is passed apart because it does not always follow from the setting: KITRESTRICTION
    // shows in KITTEXT.
    view.AddChild(SetupButton((std::string(setting) + "LEFT").c_str(), "<", x + 92, y, 20));
    view.AddChild(SetupText(text, x + 114, y, 130));
    view.AddChild(SetupButton((std::string(setting) + "RIGHT").c_str(), ">", x + 246, y, 20));
}

// The views share this place and size in the box around them, so showing one means hiding the
// other three.
std::unique_ptr<KvComponent> SetupView(const char* name) {
    return SampleUIBox(name, 0, 0, 560, 196);
}

std::unique_ptr<KvComponent> SetupGameplayView() {
    std::unique_ptr<KvComponent> view = SetupView("GAMEPLAY_VIEW");
    const struct {
        const char* label;
        const char* setting;
        const char* text;
    } rows[] = {{"Mode", "MODE", "MODETEXT"},
                {"Game type", "GAMETYPE", "GAMETYPETEXT"},
                {"Difficulty", "DIFFICULTY", "DIFFICULTYTEXT"},
                {"Respawn", "RESPAWN", "RESPAWNTEXT"},
                {"Respawns", "RESPAWNNUMBER", "RESPAWNNUMBERTEXT"},
                {"Names", "IFF", "IFFTEXT"},
                {"Time limit", "TIME", "TIMETEXT"},
                {"Kits", "KITRESTRICTION", "KITTEXT"}};
    int32_t y = 0;
    for (const auto& row : rows) {
        SetupStepper(*view, row.label, row.setting, row.text, 0, y);
        y += kSetupRow;
    }
    const char* const boxes[][2] = {{"AIBACKUP", "AI backup"},          {"RANDOMTEAMS", "Random teams"},
                                    {"ALLOWAUTOTARGET", "Auto target"}, {"HEARTBEATON", "Heartbeat"},
                                    {"ARCADEMODE", "Arcade"},           {"THREATINDICATOR", "Threat marks"}};
    // Two columns filled row by row: i = 3 gives x 290 + 136 = 426 and y 16. The three rows end at
    // 48, above the squares at 64. The count is written out, so a box added to the list needs it
    // raised.
    for (int32_t i = 0; i < 6; ++i) {
        view->AddChild(SetupBox(boxes[i][0], boxes[i][1], 290 + 136 * (i % 2), kSetupRow * (i / 2), 130));
    }
    // The four squares are consecutive children: the screen finds them from the first.
    for (int32_t i = 0; i < 4; ++i) {
        const std::string square = "SQUARE" + std::to_string(i);
        const std::string text = "Team " + std::to_string(i + 1);
        view->AddChild(
            SampleUITextBox(kUIType_TextBox, square.c_str(), text.c_str(), 290, 64 + kSetupRow * i, 80, 14));
    }
    // A loop of its own, since adding each button beside its square would break the run of
    // squares. The style tells which square's row, 0 to 3, the button belongs to.
    for (int32_t i = 0; i < 4; ++i) {
        const std::string button = "TEAMBTN" + std::to_string(i);
        view->AddChild(
            SetupButton(button.c_str(), "Colour", 372, 64 + kSetupRow * i, 70, static_cast<uint32_t>(i)));
    }
    return view;
}

std::unique_ptr<KvComponent> SetupMapView() {
    std::unique_ptr<KvComponent> view = SetupView("MAP_VIEW");
    SetupStepper(*view, "Next map", "NEXTMAP", "NEXTMAPTEXT", 0, 0);
    SetupStepper(*view, "Repeats", "MAPREPS", "MAPREPSTEXT", 0, kSetupRow);
    view->AddChild(SetupBox("RANDOMINSERTIONS", "Random insertions", 0, 2 * kSetupRow, 200));
    std::unique_ptr<KvComponent> missions = SampleUIBox("MISSIONBOX", 290, 0, 270, 140);
    missions->AddChild(SampleUISelector("MISSION_LIST", "MISSION_", kSetupMissionRows, 0, 0, 260));
    // The script lines start at the same corner as the mission list, so the two overlap if both
    // are shown at once.
    missions->AddChild(SetupText("SCRIPT_TXT", 0, 0, 260));
    missions->AddChild(SetupText("SCRIPT_TXT2", 0, kSetupRow, 260));
    view->AddChild(std::move(missions));
    view->SetVisible(false);
    return view;
}

std::unique_ptr<KvComponent> SetupServerView() {
    std::unique_ptr<KvComponent> view = SetupView("SERVER_VIEW");
    SetupStepper(*view, "Players", "MAXPLAYERS", "MAXPLAYERSTEXT", 0, 0);
    SetupStepper(*view, "Setup time", "PRE", "PRETEXT", 0, kSetupRow);
    SetupStepper(*view, "Debriefing", "POST", "POSTTEXT", 0, 2 * kSetupRow);
    view->AddChild(SetupBox("ALLOWOBSERVERS", "Observers", 0, 3 * kSetupRow, 130));
    view->AddChild(SampleUITextBox(kUIType_TextBox, "L_PWRD", "Password", 290, 0, 90, 14));
    std::unique_ptr<KvComponent> password = SampleUITextBox(kUIType_TextField, "PWRD", "", 382, 0, 170, 14);
    // The third flag, which holds typing to a file name's characters, is off here and for the
    // server's name below. The second is set for the password alone.
    static_cast<UITextField&>(*password).SetFlags(false, true, false);
    view->AddChild(std::move(password));
    view->AddChild(SampleUITextBox(kUIType_TextBox, "L_SNAME", "Name", 290, kSetupRow, 90, 14));
    std::unique_ptr<KvComponent> name =
        SampleUITextBox(kUIType_TextField, "SNAMETEXT", "", 382, kSetupRow, 170, 14);
    static_cast<UITextField&>(*name).SetFlags(false, false, false);
    view->AddChild(std::move(name));
    view->SetVisible(false);
    return view;
}

// Many names repeat those of the setting views, such as MODETEXT and AIBACKUP, so a search has to
// start from this view. The time limit and the kits differ: TIMELIMITTEXT against TIMETEXT, and
// KITRESTRICTIONTEXT against KITTEXT.
std::unique_ptr<KvComponent> SetupSummaryView() {
    std::unique_ptr<KvComponent> view = SetupView("SUMMARY_VIEW");
    const char* const texts[][2] = {{"Mode", "MODETEXT"},          {"Game type", "GAMETYPETEXT"},
                                    {"Mission", "MAPTEXT"},        {"Difficulty", "DIFFICULTYTEXT"},
                                    {"Respawn", "RESPAWNTEXT"},    {"Names", "IFFTEXT"},
                                    {"Players", "MAXPLAYERSTEXT"}, {"Time limit", "TIMELIMITTEXT"},
                                    {"Kits", "KITRESTRICTIONTEXT"}};
    // The prefix keeps a label apart from its value: S_MODETEXT says "Mode", while MODETEXT starts
    // empty. The ninth row ends at 8 * 16 + 14 = 142, inside the view's 196.
    for (int32_t i = 0; i < 9; ++i) {
        view->AddChild(SampleUITextBox(kUIType_TextBox, (std::string("S_") + texts[i][1]).c_str(),
                                       texts[i][0], 0, kSetupRow * i, 90, 14));
        view->AddChild(SetupText(texts[i][1], 92, kSetupRow * i, 180));
    }
    const char* const boxes[][2] = {{"AIBACKUP", "AI backup"},          {"RANDOMTEAMS", "Random teams"},
                                    {"RANDOMINSERTIONS", "Insertions"}, {"ALLOWOBSERVERS", "Observers"},
                                    {"ALLOWAUTOTARGET", "Auto target"}, {"HEARTBEATON", "Heartbeat"},
                                    {"ARCADEMODE", "Arcade"},           {"THREATINDICATOR", "Threat marks"}};
    for (int32_t i = 0; i < 8; ++i) {
        view->AddChild(SetupBox(boxes[i][0], boxes[i][1], 290 + 136 * (i % 2), kSetupRow * (i / 2), 130));
    }
    view->SetVisible(false);
    return view;
}

std::unique_ptr<KvComponent> SetupScreen() {
    std::unique_ptr<KvComponent> screen =
        SampleUIScreen(static_cast<uint8_t>(MPPCServerSetup::kUIType), "MULTI_SERVER_SETUP", 20, kSetupAmber);
    // The shared maker gives a panel of 260 by 360 at y 60, so it is moved and widened here: 20 +
    // 600 and 30 + 420 stay within the root's 640 by 480.
    screen->SetRelativePosition(20, 30);
    screen->SetSize(600, 420);
    // This relies on the shared maker having added a child named TITLE. At 20 high the title ends
    // at 40, above the tabs at 44.
    screen->AsContainer()->FindChildA("TITLE")->SetSize(560, 20);
    screen->AddChild(SetupText("SUB", 30, 22, 300));
    const char* const tabs[] = {"Gameplay", "Map", "Server", "Summary"};
    // Each tab's style is its index, in the order the views are added below, so keep the two lists
    // in step.
    for (uint32_t i = 0; i < 4; ++i) {
        const std::string name = "INFOTAB" + std::to_string(i);
        screen->AddChild(SetupButton(name.c_str(), tabs[i], 20 + 84 * static_cast<int32_t>(i), 44, 80, i));
    }
    // Ends at 62 + 196 = 258, which leaves the chat box its place from 264 to 414.
    std::unique_ptr<KvComponent> info = SampleUIBox("INFOBOX", 20, 62, 560, 196);
    info->AddChild(SetupGameplayView());
    info->AddChild(SetupMapView());
    info->AddChild(SetupServerView());
    info->AddChild(SetupSummaryView());
    screen->AddChild(std::move(info));
    screen->AddChild(SampleUIChatBox(20, 264));
    const struct {
        const char* name;
        const char* text;
        int32_t x, y;
    } buttons[] = {{"OK", "OK", 300, 290},
                   {"CANCEL", "Cancel", 444, 290},
                   {"SAVE", "Save", 300, 314},
                   {"LOAD", "Load", 444, 314},
                   {"PDA_CENTER", "Menu", 300, 338}};
    for (const auto& b : buttons) {
        screen->AddChild(SetupButton(b.name, b.text, b.x, b.y, 136));
    }
    std::unique_ptr<KvComponent> countdown = SetupText("SUB2", 300, 366, 280);
    countdown->SetVisible(false);
    screen->AddChild(std::move(countdown));
    return screen;
}

// The saved settings to load, four to a page.
std::unique_ptr<KvComponent> SetupLoadDialog() {
    // LOADAS and CANCELAS below keep the dialog's buttons apart from the screen's own LOAD and
    // CANCEL.
    std::unique_ptr<KvComponent> dialog = SampleUIDialog("DIALOG_LAS", 120, 150);
    dialog->AddChild(SampleUITextBox(kUIType_TextBox, "TEXT1", "Load the settings", 20, 12, 260, 14));
    dialog->AddChild(SampleUISelector("AS_LIST", "ASBTN", 4, 20, 30, 260));
    dialog->AddChild(SampleUIPlacedButton("LOADAS", "Load", 40, 124, 100));
    dialog->AddChild(SampleUIPlacedButton("CANCELAS", "Cancel", 160, 124, 100));
    return dialog;
}

} // namespace

// The screen and its dialog are added by separate calls, so the caller chooses where each comes
// among the root's children.
void SampleServerSetupScreen(KvRootContainer& root) {
    root.AddChild(SetupScreen());
}

// Its notices and the name to save its settings under are the multiplayer statistics' own
// "DIALOG_INFO_LCD" and "DIALOG_EDIT_LCD".
void SampleServerSetupDialogs(KvRootContainer& root) {
    root.AddChild(SetupLoadDialog());
}

std::vector<std::pair<uint32_t, std::string>> SampleServerSetupTexts() {
    std::vector<std::pair<uint32_t, std::string>> texts;
    for (const auto& [entry, text] : kSetupTexts) {
        texts.emplace_back(entry, text);
    }
    return texts;
}
