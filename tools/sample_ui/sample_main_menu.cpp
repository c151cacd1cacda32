#include <cstdint>
#include <memory>
#include <string>

#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/selector.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/container.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"

namespace {

// The quick mission's and the saved games' backgrounds, each a colour no other screen takes, so
// a frame tells which screen is up.
constexpr uint32_t kMenuQuickArgb = 0xFF2E8B57u;
constexpr uint32_t kMenuLoadArgb = 0xFF8B3A62u;
// The difficulty buttons' exclusive choice.
constexpr int64_t kMenuDifficultyTracker = 1;

// The picture of the selected mission; the sample missions have none, so it takes no room.
std::unique_ptr<KvComponent> MenuMapShots() {
    std::unique_ptr<KvComponent> shots = UIComponentFactory(kUIType_ImageBox);
    shots->SetStateWord(KvComponent::kDefaultState);
    shots->SetName(KvWString("MAP_SHOTS"));
    shots->SetRelativePosition(230, 0);
    shots->SetSize(0, 0);
    // As a picture box reads itself back.
    shots->SetHasMesh(true);
    return shots;
}

// A plain container, a box the screens find their controls in; what its controls do is the
// screen's, so it hands their activations up.
std::unique_ptr<KvComponent> MenuBox(const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    return SampleUIBox(name, x, y, width, height);
}

std::unique_ptr<KvComponent> MenuQuickMission(KvRootContainer& root, uint32_t tint) {
    std::unique_ptr<KvComponent> screen = SampleUIScreen(kUIType_QuickMission, "QUICK_MISSION", 40, tint);
    std::unique_ptr<KvComponent> types = MenuBox("GTFBOX", 20, 64, 220, 68);
    types->AddChild(SampleUISelector("GAME_TYPE_LIST", "GTF_", 2, 0, 0, 220));
    screen->AddChild(std::move(types));
    std::unique_ptr<KvComponent> box = MenuBox("BOX", 20, 136, 220, 132);
    box->AddChild(SampleUITextBox(kUIType_TextBox, "TEXT", "", 0, 0, 220, 16));
    box->AddChild(SampleUISelector("MISSION_LIST", "MISSION_", 4, 0, 18, 220));
    box->AddChild(MenuMapShots());
    screen->AddChild(std::move(box));
    // One exclusive choice of three difficulties, each button's value its difficulty.
    std::unique_ptr<KvComponent> difficulties = MenuBox("DIFFBOX", 20, 272, 220, 18);
    const char* const labels[] = {"Easy", "Normal", "Hard"};
    for (uint32_t d = 0; d < 3; ++d) {
        const std::string name = "DIFF" + std::to_string(d);
        std::unique_ptr<KvComponent> button =
            SampleUIPlacedButton(name.c_str(), labels[d], static_cast<int32_t>(74 * d), 0, 70);
        button->SetStyle(d);
        static_cast<UITextComponent&>(*button).SetFocusTracker(root.GetFocusTracker(kMenuDifficultyTracker));
        difficulties->AddChild(std::move(button));
    }
    screen->AddChild(std::move(difficulties));
    screen->AddChild(SampleUIPlacedButton("SAVED_GAMES", "Saved games", 20, 294, 220));
    screen->AddChild(SampleUIPlacedButton("ACCEPT", "Start", 20, 316, 105));
    screen->AddChild(SampleUIPlacedButton("BACK", "Back", 135, 316, 105));
    return screen;
}

std::unique_ptr<KvComponent> MenuLoadGame(uint32_t tint) {
    std::unique_ptr<KvComponent> screen = SampleUIScreen(kUIType_LoadGame, "SAVED_GAMES", 40, tint);
    std::unique_ptr<KvComponent> box = MenuBox("BOX", 20, 64, 220, 150);
    box->AddChild(SampleUITextBox(kUIType_TextBox, "TEXT", "", 0, 0, 220, 16));
    box->AddChild(SampleUISelector("SAVE_LIST", "SAVE", 5, 0, 18, 220));
    box->AddChild(MenuMapShots());
    screen->AddChild(std::move(box));
    screen->AddChild(SampleUIPlacedButton("ACCEPT", "Load", 20, 250, 220));
    screen->AddChild(SampleUIPlacedButton("DELETE", "Delete", 20, 272, 220));
    screen->AddChild(SampleUIPlacedButton("BACK", "Back", 20, 294, 220));
    return screen;
}

} // namespace

// A list of `rows` slots named from `first`, between its PREV and NEXT, 16 pixels a row.
std::unique_ptr<KvComponent> SampleUISelector(const char* name, const char* first, int32_t rows, int32_t x,
                                              int32_t y, int32_t width) {
    std::unique_ptr<KvComponent> component = UIComponentFactory(kUIType_Selector);
    auto& list = static_cast<UISelector&>(*component);
    list.SetStateWord(KvComponent::kDefaultState);
    list.SetName(KvWString(name));
    list.SetRelativePosition(x, y);
    list.SetSize(width, 16 * (rows + 2) + 4);
    list.mPageSize = rows;
    list.AddChild(SampleUIPlacedButton("PREV", "Up", 0, 0, width));
    for (int32_t i = 0; i < rows; ++i) {
        const std::string row = first + std::to_string(i);
        list.AddChild(SampleUIPlacedButton(row.c_str(), "", 0, 18 + 16 * i, width));
    }
    list.AddChild(SampleUIPlacedButton("NEXT", "Down", 0, 18 + 16 * rows + 2, width));
    return component;
}

SampleMenuTints SampleMenuColours(UIColorPalette& palette) {
    // A table of their own: the entries of table 0 past the first three are references other
    // parts of the game name, and stay unresolved.
    const uint32_t table = palette.GetTableCount() << 20;
    auto colours = std::make_unique<UIColorTable>();
    SampleMenuTints tints;
    tints.mQuickMission = table | colours->AddColor(kMenuQuickArgb);
    tints.mLoadGame = table | colours->AddColor(kMenuLoadArgb);
    palette.AddTable(std::move(colours));
    return tints;
}

void SampleMainMenuButtons(KvComponent& main) {
    // The version line over the title bar's lower half; the leads two by two in the gaps between
    // the rows, all left of where the options screen opens over the menu.
    main.AddChild(SampleUITextBox(kUIType_TextBox, "VERSION", "", 24, 42, 156, 16));
    const struct {
        const char* name;
        const char* text;
        int32_t x, y;
    } leads[] = {{"CUSTOM_MISSION", "Quick", 20, 170}, {"REPLAYS", "Replays", 100, 170},
                 {"TRAINING", "Training", 20, 222},    {"CAMPAIGN", "Campaign", 100, 222},
                 {"OPTIONS", "Options", 20, 262},      {"CREDITS", "Credits", 100, 262}};
    for (const auto& lead : leads) {
        main.AddChild(SampleUIPlacedButton(lead.name, lead.text, lead.x, lead.y, 76));
    }
}

void SampleMenuScreens(KvRootContainer& root, const SampleMenuTints& tints) {
    root.AddChild(MenuQuickMission(root, tints.mQuickMission));
    root.AddChild(MenuLoadGame(tints.mLoadGame));
    // The question of the saved games: its line, and YES, which the screen that opened it hears.
    std::unique_ptr<KvComponent> question = SampleUIDialog("DIALOG_YESNO_SM", 190, 100);
    for (int32_t i = 0; i < 3; ++i) {
        const std::string name = "TEXT" + std::to_string(i + 1);
        question->AddChild(SampleUITextBox(kUIType_TextBox, name.c_str(), "", 20, 12 + 16 * i, 260, 14));
    }
    question->AddChild(SampleUIPlacedButton("YES", "Yes", 40, 66, 100));
    question->AddChild(SampleUIPlacedButton("NO", "No", 160, 66, 100));
    root.AddChild(std::move(question));
}
