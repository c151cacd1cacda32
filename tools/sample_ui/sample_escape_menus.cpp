/*
 * Builds the menus and dialogs that open over a mission or the shell: three shell menus, the team
 * orders panel, the action menu, the save menu, two yes/no questions and the kick dialog.
 * SampleEscapeMenus registers a colour table, then passes each framed menu its tint; EscapeFramed
 * does the common setup and the individual builders add the children. The framed screens start
 * hidden. The question dialogs are built with empty lines, and SampleEscapeMenuTexts returns
 * question strings separately, keyed by entry number.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/container.h"
#include "ui/framework/root_container.h"
#include "ui/screens/action_menu.h"
#include "ui/screens/command_mode.h"
#include "ui/screens/save_menu.h"
#include "ui/screens/shell_menu.h"

namespace {

// The menus over the mission and the shell each take a colour no other screen does, so a frame
// tells which is up: the action menu's frame, the team orders', the save screen's and the shell
// menus'.
constexpr uint32_t kEscapeActionArgb = 0xFFB8860Bu;
constexpr uint32_t kEscapeOrdersArgb = 0xFF4B6F9Eu;
constexpr uint32_t kEscapeSaveArgb = 0xFF7A4FA0u;
constexpr uint32_t kEscapeShellArgb = 0xFF6E8B3Du;
// Table 0: white for a plain mark, amber for the current choice's.
constexpr uint32_t kEscapeWhite = 0;
constexpr uint32_t kEscapeAmber = 2;
// Hidden until the root opens it.
constexpr uint32_t kEscapeHidden = 0x92;

struct EscapeTints {
    // References into the table SampleEscapeMenus adds, with the table's index above bit 20. The
    // default 0 is table 0's white, so a field left unset would give a white frame instead of an
    // error.
    uint32_t mAction = 0;
    uint32_t mOrders = 0;
    uint32_t mSave = 0;
    uint32_t mShell = 0;
};

// Common start of the framed menus. The caller chooses the component type and owns the result
// until it is moved into the root.
std::unique_ptr<KvComponent> EscapeFramed(uint8_t type, const char* name, int32_t x, int32_t y, int32_t width,
                                          int32_t height, uint32_t tint) {
    std::unique_ptr<KvComponent> screen = UIComponentFactory(type);
    screen->SetStateWord(kEscapeHidden);
    screen->SetName(KvWString(name));
    screen->SetRelativePosition(x, y);
    screen->SetSize(width, height);
    // The helper receives only the screen and a tint, so whatever it needs of position or size has
    // to be set before this call.
    SampleUIFramePieces(*screen, tint);
    return screen;
}

// A mark of the orders panel: a piece of the panel's rim in white or amber.
std::unique_ptr<KvComponent> EscapeMark(const std::string& name, int32_t x, int32_t y, bool highlighted) {
    std::unique_ptr<KvComponent> mark = UIComponentFactory(kUIType_Image);
    // The rim colour is given twice, here as the quad's tint and below as a colour list entry;
    // keep the two the same when changing a mark's colour.
    SampleUIPanelQuad(*mark, name.c_str(), x, y, 12, 12, highlighted ? kEscapeAmber : kEscapeWhite);
    mark->AddFrame({4.0f, 0.0f, 12.0f, 4.0f});
    mark->AddColorListEntry(highlighted ? kEscapeAmber : kEscapeWhite);
    // Both marks of a pair lie on the same spot, so just one may show. The plain one starts
    // visible and the highlighted one hidden, which means no choice is marked as current at first.
    mark->SetState(KvComponent::kVisible, !highlighted);
    return mark;
}

// Three columns of two choices, each with its pair of marks, over the five door orders.
std::unique_ptr<KvComponent> EscapeOrdersPanel(uint32_t tint) {
    std::unique_ptr<KvComponent> panel =
        EscapeFramed(UICommandMode::kUIType, "COMMAND_MODE", 60, 340, 520, 96, tint);
    const struct {
        const char* mButton;
        const char* mText;
        const char* mMark;
    } choices[3][2] = {{{"FORMATION_C", "Close up", "FC"}, {"FORMATION_S", "Spread out", "FO"}},
                       {{"MOVEMENT_H", "Hold", "MH"}, {"MOVEMENT_A", "Advance", "MA"}},
                       {{"ROE_R", "Recon", "RR"}, {"ROE_A", "Assault", "RA"}}};
    for (int32_t column = 0; column < 3; ++column) {
        for (int32_t row = 0; row < 2; ++row) {
            const auto& choice = choices[column][row];
            // Columns start at x 12, 180 and 348 and rows at y 10 and 30. The last column's button
            // runs from 366 to 506, inside the panel's 520.
            const int32_t x = 12 + 168 * column;
            const int32_t y = 10 + 20 * row;
            // Two lower than the button so the 12-high mark sits nearer the middle of its text;
            // the button starts 18 to the right, leaving 6 between them.
            panel->AddChild(EscapeMark(std::string(choice.mMark) + "_IMAGE", x, y + 2, false));
            panel->AddChild(EscapeMark(std::string(choice.mMark) + "_IMAGE_H", x, y + 2, true));
            panel->AddChild(SampleUIPlacedButton(choice.mButton, choice.mText, x + 18, y, 140));
        }
    }
    const char* const doors[][2] = {{"CLEAR", "Clear"},
                                    {"OPEN", "Open"},
                                    {"OPEN_CLEAR", "Open+clear"},
                                    {"FRAG", "Frag"},
                                    {"FLASH", "Flash"}};
    // Five buttons 96 wide at a step of 100: the last spans 412 to 508, within the panel. A sixth
    // would not fit on this row.
    for (int32_t i = 0; i < 5; ++i) {
        panel->AddChild(SampleUIPlacedButton(doors[i][0], doors[i][1], 12 + 100 * i, 64, 96));
    }
    return panel;
}

// The objectives' box: the four headings with their states beside them.
std::unique_ptr<KvComponent> EscapeStatusBox() {
    std::unique_ptr<KvComponent> box = SampleUIBox("STATUS_BOX", 170, 40, 210, 90);
    // A heading and its state share a number, so OBJ2 and OBJSTATE2 both lie at y 40. The heading
    // takes 130 and the state starts at 134, ending exactly at the box's 210. Rows step by 20, and
    // the box's 90 leaves room for four.
    for (int32_t i = 0; i < UIActionMenu::kObjectiveRows; ++i) {
        const std::string text = "OBJ" + std::to_string(i);
        const std::string state = "OBJSTATE" + std::to_string(i);
        box->AddChild(SampleUITextBox(kUIType_TextBox, text.c_str(), "", 0, 20 * i, 130, 16));
        box->AddChild(SampleUITextBox(kUIType_TextBox, state.c_str(), "", 134, 20 * i, 76, 16));
    }
    return box;
}

std::unique_ptr<KvComponent> EscapeActionMenu(uint32_t tint) {
    std::unique_ptr<KvComponent> menu =
        EscapeFramed(UIActionMenu::kUIType, "ACTION_MENU", 120, 100, 400, 200, tint);
    menu->AddChild(SampleUITextBox(kUIType_TextBox, "TITLE", "Mission paused", 20, 12, 140, 16));
    menu->AddChild(SampleUITextBox(kUIType_TextBox, "OBJECTIVES", "Objectives", 170, 20, 210, 16));
    menu->AddChild(EscapeStatusBox());
    const char* const buttons[][2] = {
        {"CONTINUE", "Continue"}, {"RESTART_ACTION", "Restart"},  {"REPICK_TEAM", "New team"},
        {"SAVE_GAME", "Save"},    {"END_MISSION", "End mission"}, {"OPTIONS", "Options"},
        {"QUIT", "Quit"}};
    // The count repeats the array's length by hand, so a new button needs both changed. The seven
    // stand at y 36 to 156 and end at x 160, left of the objectives' box at 170.
    for (int32_t i = 0; i < 7; ++i) {
        menu->AddChild(SampleUIPlacedButton(buttons[i][0], buttons[i][1], 20, 36 + 20 * i, 140));
    }
    return menu;
}

std::unique_ptr<KvComponent> EscapeSaveMenu(uint32_t tint) {
    std::unique_ptr<KvComponent> menu =
        EscapeFramed(UISaveMenu::kUIType, "SAVE_MENU", 120, 80, 400, 320, tint);
    menu->AddChild(SampleUITextBox(kUIType_TextBox, "TITLE", "Save the game", 20, 12, 200, 16));
    std::unique_ptr<KvComponent> box = SampleUIBox("BOX", 20, 32, 200, 140);
    // Five slots for the whole list, in a box of its own on the left; the details of a save go in
    // the box beside it.
    box->AddChild(SampleUISelector("SAVE_LIST", "SAVE", 5, 0, 0, 200));
    menu->AddChild(std::move(box));
    std::unique_ptr<KvComponent> info = SampleUIBox("INFO", 230, 32, 150, 140);
    info->AddChild(SampleUITextBox(kUIType_TextBox, "TEXT", "", 0, 0, 150, 32));
    // The sample missions have no map pictures, so the box takes no room.
    std::unique_ptr<KvComponent> shots = UIComponentFactory(kUIType_ImageBox);
    // Kept in the tree under its name even at zero size, so a lookup of MAP_SHOTS still finds a
    // component.
    shots->SetStateWord(KvComponent::kDefaultState);
    shots->SetName(KvWString("MAP_SHOTS"));
    shots->SetRelativePosition(0, 40);
    shots->SetSize(0, 0);
    shots->SetHasMesh(true);
    info->AddChild(std::move(shots));
    menu->AddChild(std::move(info));
    menu->AddChild(SampleUITextBox(kUIType_TextBox, "NAME_LABEL", "Title:", 20, 190, 50, 16));
    // A title is a few words: neither a path nor a file name, and kept short.
    std::unique_ptr<KvComponent> name = SampleUITextBox(kUIType_TextField, "GAME_NAME", "", 70, 190, 310, 16);
    // Caps the field where it is typed, using the save menu's own constant so that the two limits
    // cannot drift apart.
    static_cast<UITextField&>(*name).SetMaxLength(UISaveMenu::kMaxTitleUnits);
    menu->AddChild(std::move(name));
    const char* const buttons[][2] = {{"NEW_SAVE_GAME", "New save"},
                                      {"SAVE_GAME", "Save over"},
                                      {"DELETE", "Delete"},
                                      {"CANCEL", "Cancel"}};
    // Four across the bottom at x 20, 112, 204 and 296, each 86 wide; the last ends at 382 of the
    // menu's 400.
    for (int32_t i = 0; i < 4; ++i) {
        menu->AddChild(SampleUIPlacedButton(buttons[i][0], buttons[i][1], 20 + 92 * i, 280, 86));
    }
    return menu;
}

// A shell menu: back, quit, keep the campaign's progress, the options, and on a server the kick.
std::unique_ptr<KvComponent> EscapeShellMenu(const char* name, bool withKick, uint32_t tint) {
    // The taller frame makes room for the fifth button: the fourth starts at 16 + 24 * 3 = 88, the
    // fifth at 112.
    std::unique_ptr<KvComponent> menu =
        EscapeFramed(UIShellMenu::kUIType, name, 220, 150, 200, withKick ? 150 : 130, tint);
    const char* const buttons[][2] = {{"CONTINUE", "Continue"},
                                      {"SAVE_CAMPAIGN", "Keep progress"},
                                      {"OPTIONS", "Options"},
                                      {"QUIT", "Quit"},
                                      {"SECURITY", "Kick a player"}};
    // The kick button has to stay last in the array, because leaving it out is done simply by
    // stopping one short.
    for (int32_t i = 0; i < (withKick ? 5 : 4); ++i) {
        menu->AddChild(SampleUIPlacedButton(buttons[i][0], buttons[i][1], 20, 16 + 24 * i, 160));
    }
    return menu;
}

// A question of three lines over its answers, which the screen that asked hears.
std::unique_ptr<KvComponent> EscapeQuestion(const char* name) {
    // The answers have the same names in each question, so it is the dialog's own name that tells
    // two questions apart.
    std::unique_ptr<KvComponent> dialog = SampleUIDialog(name, 190, 100);
    for (int32_t i = 0; i < 3; ++i) {
        const std::string text = "TEXT" + std::to_string(i + 1);
        dialog->AddChild(SampleUITextBox(kUIType_TextBox, text.c_str(), "", 20, 12 + 16 * i, 260, 14));
    }
    dialog->AddChild(SampleUIPlacedButton("YES", "Yes", 40, 66, 100));
    dialog->AddChild(SampleUIPlacedButton("NO", "No", 160, 66, 100));
    return dialog;
}

std::unique_ptr<KvComponent> EscapeKickDialog() {
    std::unique_ptr<KvComponent> dialog = SampleUIDialog("DIALOG_SECURITY", 120, 190);
    dialog->AddChild(SampleUITextBox(kUIType_TextBox, "TEXT1", "Kick a player", 20, 12, 260, 14));
    // Four slots whose names are built on the "KICK_" prefix, underscore included, which keeps
    // them distinct from the KICK button below.
    dialog->AddChild(SampleUISelector("KICK_LIST", "KICK_", 4, 20, 32, 260));
    dialog->AddChild(SampleUIPlacedButton("KICK", "Kick", 40, 160, 100));
    dialog->AddChild(SampleUIPlacedButton("DONTKICK", "Keep", 160, 160, 100));
    // The pregame disables "DONTKICK"; the dialog is left with this.
    dialog->AddChild(SampleUIPlacedButton("CANCELKICK", "Cancel", 160, 136, 100));
    return dialog;
}

} // namespace

void SampleEscapeMenus(KvRootContainer& root, UIColorPalette& palette) {
    auto colours = std::make_unique<UIColorTable>();
    // The index is taken while the new table is still outside the palette. Adding any other table
    // before AddTable would make all four tints point to the wrong one.
    const uint32_t table = palette.GetTableCount() << 20;
    EscapeTints tints;
    tints.mAction = table | colours->AddColor(kEscapeActionArgb);
    tints.mOrders = table | colours->AddColor(kEscapeOrdersArgb);
    tints.mSave = table | colours->AddColor(kEscapeSaveArgb);
    tints.mShell = table | colours->AddColor(kEscapeShellArgb);
    palette.AddTable(std::move(colours));

    root.AddChild(EscapeShellMenu("SHELL_MENU", false, tints.mShell));
    // The only shell menu with the kick button. The three share a type and a tint and differ by
    // name, so whoever opens one must pick it by name.
    root.AddChild(EscapeShellMenu("SHELL_MENU2", true, tints.mShell));
    root.AddChild(EscapeShellMenu("SHELL_MENU3", false, tints.mShell));
    root.AddChild(EscapeOrdersPanel(tints.mOrders));
    root.AddChild(EscapeActionMenu(tints.mAction));
    root.AddChild(EscapeSaveMenu(tints.mSave));
    root.AddChild(EscapeQuestion("DIALOG_YESNO_ACTION"));
    root.AddChild(EscapeQuestion("DIALOG_YESNO_LCD"));
    root.AddChild(EscapeKickDialog());
}

std::vector<std::pair<uint32_t, std::string>> SampleEscapeMenuTexts() {
    // Keys here are bare entry numbers and need to match what the asking screens look up; a wrong
    // key changes which question appears, not whether this compiles.
    return {
        {149, "Go back and pick your team again?"},
        {150, "Restart from the last checkpoint?"},
        {151, "Leave the training and pick again?"},
        {355, "Save over this game?"},
        {499, "Leave the game and pick your team again?"},
        {UIShellMenu::kQuitQuestion, "Leave without keeping the campaign's progress?"},
    };
}
