/*
 * Builds the sample's campaign screens as trees of named components and hands them to the root
 * container, together with the yes/no dialog for the delete question. SampleCampaignScreens first
 * registers one colour table and packs references to it into CampaignColours, which each screen
 * builder then reads. The builders share small helpers for buttons, rows, lines and the picture,
 * so a change in a helper shows on several screens. Ownership runs upwards: a child is moved into
 * its box, the box into the screen and the screen into the root. SampleCampaignTexts is
 * independent of all this and only returns strings keyed by entry number.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/image_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/container.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/campaign_mission.h"
#include "ui/screens/campaign_select.h"
#include "ui/screens/new_campaign.h"
#include "ui/screens/sp_training.h"

namespace {

// Each screen in a colour no other takes, so a frame tells which one is up.
constexpr uint32_t kCampaignSelectArgb = 0xFF6A5ACDu;
constexpr uint32_t kNewCampaignArgb = 0xFF20B2AAu;
constexpr uint32_t kCampaignMissionArgb = 0xFFCD853Fu;
constexpr uint32_t kTrainingArgb = 0xFF800000u;
// What cannot be pressed is greyed.
constexpr uint32_t kCampaignDisabledArgb = 0xFF808080u;
// The amber of table 0 marks the row selected.
constexpr uint32_t kCampaignSelectedColour = 2;
// The difficulty buttons' exclusive choice, as on the quick mission.
constexpr int64_t kCampaignDifficultyTracker = 1;
// Shared column width. Paired buttons are laid out to fill it: 105 wide at x 0 and x 115 gives 105
// + 10 + 105 = 220, so changing this value alone leaves those pairs misaligned.
constexpr int32_t kCampaignWidth = 220;

// Table 38: the details of a campaign, its delete question and the name rules; the difficulties'
// names are the debriefing's.
constexpr std::pair<uint32_t, const char*> kCampaignTexts[] = {
    {SPCampaignSelect::kNextMissionText, "Next: mission %0"},
    {SPCampaignSelect::kDeleteTitleText, "Are you sure?"},
    {SPCampaignSelect::kDeleteNameText, "Delete %0 and its saved games?"},
    {SPCampaignSelect::kDeleteWarningText, "This cannot be undone."},
    {SPCampaignSelect::kNoSavesText, "No saves"},
    {SPCampaignSelect::kNoCasualtiesText, "No casualties"},
    {SPCampaignSelect::kNoSupportTeamsText, "No support teams"},
    {SPNewCampaign::kNameInUseText, "A campaign of that name exists."},
    {SPNewCampaign::kBadNameText, "That name cannot name a file."},
    {SPNewCampaign::kDefaultNameText, "Campaign"},
};

// The screens' tints and the grey of what cannot be pressed, references of their own table.
struct CampaignColours {
    // Each field holds a colour reference, not an ARGB value: the table's index in the bits from
    // 20 up, the entry below. Left at 0 it would name entry 0 of table 0, so all five must be
    // filled before a builder runs.
    uint32_t mSelect = 0;
    uint32_t mNew = 0;
    uint32_t mMissions = 0;
    uint32_t mTraining = 0;
    uint32_t mGrey = 0;
};

// A button of the sample font, grey while it cannot be pressed.
std::unique_ptr<KvComponent> CampaignButton(const CampaignColours& colours, const char* name,
                                            const char* text, int32_t x, int32_t y, int32_t width) {
    std::unique_ptr<KvComponent> button = SampleUIPlacedButton(name, text, x, y, width);
    // The cast is unchecked, so this relies on SampleUIPlacedButton making a UITextComponent;
    // another component type here would be undefined behaviour.
    static_cast<UITextComponent&>(*button).SetStateColorRef(UITextComponent::kDisabled, colours.mGrey);
    return button;
}

// A row of a list the screen fills, or a choice: white, amber while it is the one selected.
std::unique_ptr<KvComponent> CampaignRow(const CampaignColours& colours, const std::string& name, int32_t y,
                                         int32_t x = 0, int32_t width = kCampaignWidth,
                                         const char* text = "") {
    // Going through CampaignButton gives the row the disabled grey as well, so a row differs from
    // a button only in its selected colour.
    std::unique_ptr<KvComponent> row = CampaignButton(colours, name.c_str(), text, x, y, width);
    // This reference carries no table bits, so it points into table 0 and not into the table this
    // screen set adds.
    static_cast<UITextComponent&>(*row).SetStateColorRef(UITextComponent::kSelected, kCampaignSelectedColour);
    return row;
}

// A line of text the screen writes.
std::unique_ptr<KvComponent> CampaignLine(const char* name, const char* text, int32_t y) {
    // Lines are 16 high and start at the box's left edge, so callers that step y by 16 stack them
    // without gaps or overlap.
    return SampleUITextBox(kUIType_TextBox, name, text, 0, y, kCampaignWidth, 16);
}

// The selected mission's picture, one frame of a strip, beside the screen's panel.
std::unique_ptr<KvComponent> CampaignMapShots() {
    std::unique_ptr<KvComponent> shots = UIComponentFactory(kUIType_ImageBox);
    shots->SetStateWord(KvComponent::kDefaultState);
    shots->SetName(KvWString("MAP_SHOTS"));
    // Relative to the box that receives it, which is 220 wide: the picture starts 30 past the
    // box's right edge, clear of the list.
    shots->SetRelativePosition(250, 0);
    // Sized to a single frame, so the whole strip is not squeezed into the quad.
    shots->SetSize(static_cast<int32_t>(UIImageBox::kFrameWidth),
                   static_cast<int32_t>(UIImageBox::kFrameHeight));
    shots->SetHasMesh(true);
    return shots;
}

std::unique_ptr<KvComponent> CampaignSelectScreen(const CampaignColours& colours) {
    std::unique_ptr<KvComponent> screen =
        SampleUIScreen(SPCampaignSelect::kUIType, "SINGLE_SETUP", 40, colours.mSelect);
    std::unique_ptr<KvComponent> box = SampleUIBox("BOX", 20, 64, kCampaignWidth, 270);
    // Rows step by 16 and the paging buttons stand at y 82, so five rows fit (the last starts at
    // 64 and the next would start at 80). A larger kRows needs everything below moved down.
    for (int32_t i = 0; i < SPCampaignSelect::kRows; ++i) {
        box->AddChild(CampaignRow(colours, "PLAYER" + std::to_string(i), 16 * i));
    }
    box->AddChild(CampaignButton(colours, "PREV", "Up", 0, 82, 105));
    box->AddChild(CampaignButton(colours, "NEXT", "Down", 115, 82, 105));
    box->AddChild(CampaignLine("DIFFTITLE", "Campaign", 100));
    box->AddChild(CampaignLine("TEXT", "", 116));
    box->AddChild(CampaignLine("FANCY", "", 132));
    box->AddChild(CampaignLine("DIFF", "", 148));
    box->AddChild(CampaignLine("NOSAVES", "", 164));
    box->AddChild(CampaignLine("NOCASUALTIES", "", 180));
    box->AddChild(CampaignLine("NOSUPPORTTEAMS", "", 196));
    box->AddChild(CampaignButton(colours, "NEW_CAMPAIGN", "New campaign", 0, 216, kCampaignWidth));
    box->AddChild(CampaignButton(colours, "RESUME_CAMPAIGN", "Resume", 0, 234, kCampaignWidth));
    box->AddChild(CampaignButton(colours, "DELETE_CAMPAIGN", "Delete", 0, 252, kCampaignWidth));
    box->AddChild(CampaignMapShots());
    screen->AddChild(std::move(box));
    // Placed on the screen and not in the box, hence x 20 to line up with it. The box ends at 64 +
    // 270 = 334, which leaves 4 above this button. It is built without the disabled grey, unlike
    // the box's buttons.
    screen->AddChild(SampleUIPlacedButton("BACK", "Back", 20, 338, kCampaignWidth));
    return screen;
}

// Takes the root as well as the colours, because the difficulty buttons need a focus tracker that
// the root hands out.
std::unique_ptr<KvComponent> NewCampaignScreen(KvRootContainer& root, const CampaignColours& colours) {
    std::unique_ptr<KvComponent> screen =
        SampleUIScreen(SPNewCampaign::kUIType, "NEW_CAMPAIGN", 40, colours.mNew);
    // The name is typed; a file name's characters only, as it names the campaign's state file.
    std::unique_ptr<KvComponent> box = SampleUIBox("BOX", 20, 64, kCampaignWidth, 16);
    std::unique_ptr<KvComponent> name =
        SampleUITextBox(kUIType_TextField, "NAME", "", 0, 0, kCampaignWidth, 16);
    static_cast<UITextField&>(*name).SetFlags(false, false, true);
    box->AddChild(std::move(name));
    screen->AddChild(std::move(box));
    std::unique_ptr<KvComponent> sets = SampleUIBox("CAMPSETBOX", 20, 84, kCampaignWidth, 84);
    // The selector gets three slots; the names of the campaign sets are not given here.
    sets->AddChild(SampleUISelector("SETLIST", "SET", 3, 0, 0, kCampaignWidth));
    screen->AddChild(std::move(sets));
    std::unique_ptr<KvComponent> difficulties = SampleUIBox("DIFFBOX", 20, 172, kCampaignWidth, 18);
    const char* const labels[] = {"Recruit", "Veteran", "Elite"};
    // The three choices stand side by side: x is 0, 74 and 148, each 70 wide, so the last ends at
    // 218 inside the box's 220.
    for (uint32_t d = 0; d < 3; ++d) {
        const std::string button = "DIFF" + std::to_string(d);
        std::unique_ptr<KvComponent> choice =
            CampaignRow(colours, button, 0, static_cast<int32_t>(74 * d), 70, labels[d]);
        // The style carries the button's index, 0 to 2, matching the number in its name and its
        // place in labels. Reordering the labels therefore changes which number each difficulty
        // has.
        choice->SetStyle(d);
        // All three ask for the same tracker id, which ties them into one group; a different id
        // per button would let several be chosen at once.
        static_cast<UITextComponent&>(*choice).SetFocusTracker(
            root.GetFocusTracker(kCampaignDifficultyTracker));
        difficulties->AddChild(std::move(choice));
    }
    screen->AddChild(std::move(difficulties));
    // Each option is a toggle, amber while it is on.
    std::unique_ptr<KvComponent> options = SampleUIBox("OPTIONSBOX", 20, 196, kCampaignWidth, 54);
    const char* const toggles[][2] = {
        {"NOSAVES", "No saves"}, {"NOCASUALTIES", "No casualties"}, {"NOSUPPORTTEAMS", "No support teams"}};
    for (int32_t i = 0; i < 3; ++i) {
        // The row is made with its default empty text, since text is the last parameter and
        // passing it would mean spelling out x and width too. The label is set just below. Three
        // rows at a step of 18 fill the box's 54.
        std::unique_ptr<KvComponent> toggle = CampaignRow(colours, toggles[i][0], 18 * i);
        auto& text = static_cast<UITextComponent&>(*toggle);
        text.SetText(KvWString(toggles[i][1]));
        text.SetAlignment(UITextComponent::kToggle, true);
        options->AddChild(std::move(toggle));
    }
    screen->AddChild(std::move(options));
    screen->AddChild(CampaignButton(colours, "ACCEPT", "Start", 20, 316, 105));
    screen->AddChild(SampleUIPlacedButton("BACK", "Back", 135, 316, 105));
    return screen;
}

// The same pattern as the selection screen, with a heading line above the list and the action
// buttons outside the box. The box ends at 64 + 230 = 294, just above the saved games button at
// 298.
std::unique_ptr<KvComponent> CampaignMissionScreen(const CampaignColours& colours) {
    std::unique_ptr<KvComponent> screen =
        SampleUIScreen(SPCampaignMission::kUIType, "CAMPAIGN_MISSION", 40, colours.mMissions);
    std::unique_ptr<KvComponent> box = SampleUIBox("BOX", 20, 64, kCampaignWidth, 230);
    box->AddChild(CampaignLine("TEXT", "", 0));
    // The first row starts at 18 to clear the 16-high heading. With the paging buttons at y 212,
    // twelve rows fit: 18 + 16 * 12 = 210.
    for (int32_t i = 0; i < SPCampaignMission::kRows; ++i) {
        box->AddChild(CampaignRow(colours, "MISSION_" + std::to_string(i), 18 + 16 * i));
    }
    box->AddChild(CampaignButton(colours, "PREV", "Up", 0, 212, 105));
    box->AddChild(CampaignButton(colours, "NEXT", "Down", 115, 212, 105));
    box->AddChild(CampaignMapShots());
    screen->AddChild(std::move(box));
    screen->AddChild(CampaignButton(colours, "SAVED_GAMES", "Saved games", 20, 298, kCampaignWidth));
    screen->AddChild(CampaignButton(colours, "ACCEPT", "Brief", 20, 318, 105));
    screen->AddChild(SampleUIPlacedButton("BACK", "Back", 135, 318, 105));
    return screen;
}

// Has no paging buttons: every mission gets a row of its own, so the box must be tall enough for
// all of them. Its 130 holds seven, as 18 + 16 * 7 = 130.
std::unique_ptr<KvComponent> TrainingScreen(const CampaignColours& colours) {
    std::unique_ptr<KvComponent> screen =
        SampleUIScreen(SPTraining::kUIType, "TRAINING", 40, colours.mTraining);
    std::unique_ptr<KvComponent> box = SampleUIBox("BOX", 20, 64, kCampaignWidth, 130);
    box->AddChild(CampaignLine("TEXT", "", 0));
    for (uint32_t i = 0; i < SPTraining::kMissions; ++i) {
        std::unique_ptr<KvComponent> row =
            CampaignRow(colours, "TRAINING" + std::to_string(i), 18 + 16 * static_cast<int32_t>(i));
        // Stores the mission's index on the row, the same number its name ends in; the campaign
        // mission rows carry only the name.
        row->SetStyle(i);
        box->AddChild(std::move(row));
    }
    box->AddChild(CampaignMapShots());
    screen->AddChild(std::move(box));
    screen->AddChild(CampaignButton(colours, "ACCEPT", "Start", 20, 316, 105));
    screen->AddChild(SampleUIPlacedButton("BACK", "Back", 135, 316, 105));
    return screen;
}

} // namespace

void SampleCampaignScreens(KvRootContainer& root, UIColorPalette& palette) {
    auto table = std::make_unique<UIColorTable>();
    // The count before adding is the index the new table will get, so no other table may be added
    // between here and AddTable. With three tables present id is 0x300000, and a colour at entry 1
    // becomes 0x300001.
    const uint32_t id = palette.GetTableCount() << 20;
    CampaignColours colours;
    colours.mSelect = id | table->AddColor(kCampaignSelectArgb);
    colours.mNew = id | table->AddColor(kNewCampaignArgb);
    colours.mMissions = id | table->AddColor(kCampaignMissionArgb);
    colours.mTraining = id | table->AddColor(kTrainingArgb);
    colours.mGrey = id | table->AddColor(kCampaignDisabledArgb);
    // The table is moved away here and the pointer is null afterwards, so every AddColor call has
    // to come before this.
    palette.AddTable(std::move(table));

    root.AddChild(CampaignSelectScreen(colours));
    root.AddChild(NewCampaignScreen(root, colours));
    root.AddChild(CampaignMissionScreen(colours));
    root.AddChild(TrainingScreen(colours));
    // The delete question: its three lines, and YES, which the screen that opened it hears.
    std::unique_ptr<KvComponent> question = SampleUIDialog("DIALOG_YESNO", 190, 100);
    // Names count from 1 while the loop counts from 0: TEXT1 to TEXT3 at y 12, 28 and 44. The last
    // ends at 58, above the buttons at 66.
    for (int32_t i = 0; i < 3; ++i) {
        const std::string line = "TEXT" + std::to_string(i + 1);
        question->AddChild(SampleUITextBox(kUIType_TextBox, line.c_str(), "", 20, 12 + 16 * i, 260, 14));
    }
    question->AddChild(SampleUIPlacedButton("YES", "Yes", 40, 66, 100));
    question->AddChild(SampleUIPlacedButton("NO", "No", 160, 66, 100));
    root.AddChild(std::move(question));
}

std::vector<std::pair<uint32_t, std::string>> SampleCampaignTexts() {
    std::vector<std::pair<uint32_t, std::string>> texts;
    for (const auto& [entry, text] : kCampaignTexts) {
        // Copies the literal into an owned string. The key is the bare constant from the pair,
        // with no table index added here.
        texts.emplace_back(entry, text);
    }
    return texts;
}
