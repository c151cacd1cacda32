/*
 * Builds the multiplayer statistics screen and its two dialogs, the skin texture for its chart and
 * panel, and the texts it shows. The piece tables tie these together: the same rectangles are
 * painted into the skin file and added as frames to the components, and a lookup gives back a
 * piece's colour. The skin file must be available under the name the components use for their
 * texture. SampleMpStatsScreen registers its colour table first, then builds the screen, and last
 * hands the screen and the dialogs to the root.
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
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/mission_stats.h"

namespace {

// A colour no other screen takes: a dark teal, so a frame tells the multiplayer statistics are up.
constexpr uint32_t kMpStatsArgb = 0xFF205860u;
// Both the height of a text and the step between soldier rows, so the cells of a column touch.
constexpr int32_t kMpStatsRowHeight = 14;
// Leaves 2 pixels under the header line, which is 14 high from y = 0.
constexpr int32_t kMpStatsFirstRow = 16;

std::unique_ptr<KvComponent> MpStatsText(const char* name, const char* text, int32_t x, int32_t y,
                                         int32_t width) {
    return SampleUITextBox(kUIType_TextBox, name, text, x, y, width, kMpStatsRowHeight);
}

// The columns of the soldier box, left to right, each nine cells under its header.
struct MpStatsColumn {
    // Stem of the cell names; the row number is appended, as in S_KILLS3.
    const char* first;
    // The header component's own name, or null to use LABEL_ followed by the stem.
    const char* header;
    const char* label;
    int32_t x;
    int32_t width;
};
// S_STATUS and S_HITBY both start at x = 112, so they are alternatives for one place. The wider,
// S_HITBY, ends at 232, just before S_KILLS at 236.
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
        // S_SCORE's header is named SCORE, while S_KILLS, with a null header, gets LABEL_S_KILLS.
        const std::string header = column.header ? column.header : std::string("LABEL_") + column.first;
        box->AddChild(MpStatsText(header.c_str(), column.label, column.x, 0, column.width));
    }
    // A second pass, so that the headers come before the cells in child order; the cells then go
    // column by column. S_KILLS3 lands at x = 236, y = 16 + 14 * 3 = 58.
    for (const MpStatsColumn& column : kMpStatsColumns) {
        for (int32_t r = 0; r < MPPCMissionStats::kRows; ++r) {
            const std::string name = column.first + std::to_string(r);
            box->AddChild(MpStatsText(name.c_str(), "", column.x, kMpStatsFirstRow + kMpStatsRowHeight * r,
                                      column.width));
        }
    }
    // Nine rows end at 16 + 14 * 9 = 142, so the totals at 150 stand clear of them and end at 164,
    // inside the box's 170. The step of 112 leaves 2 pixels between texts 110 wide.
    for (int32_t i = 0; i < MPPCMissionStats::kTotals; ++i) {
        const std::string name = "TOTALS" + std::to_string(i);
        box->AddChild(MpStatsText(name.c_str(), "", 112 * i, 150, 110));
    }
    return box;
}

// Lays out the three empty lines both dialogs share, TEXT1 to TEXT3 at y = 12, 28 and 44. The last
// ends at 58, so callers put their own controls below that.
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
    // The second flag is the one the multiplayer menu sets for passwords, left off here so the
    // name can be read; the third holds the input to a file name's characters.
    static_cast<UITextField&>(*edit).SetFlags(false, false, true);
    dialog->AddChild(std::move(edit));
    dialog->AddChild(SampleUIPlacedButton("YES", "Save", 40, 88, 100));
    dialog->AddChild(SampleUIPlacedButton("NO", "Cancel", 160, 88, 100));
    return dialog;
}

// With no field to type in, the button moves up to 66, eight pixels below the last line, and the
// dialog is 100 high instead of 120.
std::unique_ptr<KvComponent> MpStatsInfoDialog() {
    std::unique_ptr<KvComponent> dialog = MpStatsDialogLines("DIALOG_INFO_LCD", 190, 100);
    dialog->AddChild(SampleUIPlacedButton("OK", "OK", 100, 66, 100));
    return dialog;
}

// The statistics' skin: the titled panel's seventeen pieces in a row and a second row of tabs, the
// chart's corner, edges and centre, and the two pip rows, each piece a shade of its own so that a
// frame tells every piece by its colour: olive, drab and field-grey panels, khaki tabs, a brass
// corner to the chart, and a red and a green pip, muted as the rest of the interface.
struct MpStatsPiece {
    // Edges in texels of the skin, right and bottom exclusive. They are whole numbers, since
    // painting casts them to integers.
    float left, top, right, bottom;
    // The top byte is FF in all the tables below, which leaves 0 free to mean no such piece.
    uint32_t argb;
};
// The order matters: a piece's index here is also the order of its frame in the component and the
// index SampleMpStatsPieceArgb takes.
constexpr MpStatsPiece kMpStatsTitled[17] = {
    {0, 0, 8, 8, 0xFF4A5236u},    {8, 0, 16, 8, 0xFF5A6242u},   {16, 0, 24, 8, 0xFF6A724Eu},
    {24, 0, 32, 8, 0xFF7A825Au},  {32, 0, 40, 8, 0xFF8A9266u},  {40, 0, 48, 8, 0xFF52482Eu},
    {48, 0, 56, 8, 0xFF625838u},  {56, 0, 64, 8, 0xFF726842u},  {64, 0, 72, 8, 0xFF82784Cu},
    {72, 0, 80, 8, 0xFF928856u},  {80, 0, 88, 8, 0xFF3E4A3Eu},  {88, 0, 96, 8, 0xFF4E5A4Eu},
    {0, 8, 20, 16, 0xFF9A7A40u},  {20, 8, 28, 16, 0xFFAA8A4Au}, {28, 8, 36, 16, 0xFFBA9A54u},
    {36, 8, 56, 16, 0xFF5E6E5Eu}, {56, 8, 64, 16, 0xFF606060u},
};
constexpr MpStatsPiece kMpStatsChart[4] = {
    {96, 0, 104, 8, 0xFFB08838u},
    {104, 0, 112, 8, 0xFF847C6Cu},
    {112, 0, 120, 8, 0xFF746C5Cu},
    {120, 0, 128, 8, 0xFF505050u},
};
constexpr MpStatsPiece kMpStatsPips[2] = {
    {64, 8, 70, 14, 0xFFC05040u},
    {72, 8, 78, 14, 0xFF70B050u},
};
// Used both as the components' texture name and as the name of the file returned, so the two stay
// equal.
constexpr const char* kMpStatsSkin = "stats_skin.kvb";
constexpr uint32_t kMpStatsSkinWidth = 128;
constexpr uint32_t kMpStatsSkinHeight = 32;

// N is deduced from the array, so the whole table passed in becomes frames, in table order.
template <size_t N>
std::unique_ptr<KvComponent> MpStatsSkinned(uint8_t type, const char* name, int32_t x, int32_t y,
                                            int32_t width, int32_t height, const MpStatsPiece (&pieces)[N]) {
    std::unique_ptr<KvComponent> component = UIComponentFactory(type);
    component->SetStateWord(KvComponent::kDefaultState);
    component->SetName(KvWString(name));
    component->SetRelativePosition(x, y);
    component->SetSize(width, height);
    component->SetTextureName(KvWString(kMpStatsSkin));
    component->SetTextureSize(static_cast<float>(kMpStatsSkinWidth), static_cast<float>(kMpStatsSkinHeight));
    component->SetHasMesh(true);
    // Palette table 0's white: each piece shows in its own colour.
    component->AddColorListEntry(0);
    for (const MpStatsPiece& piece : pieces) {
        component->AddFrame({piece.left, piece.top, piece.right, piece.bottom});
    }
    return component;
}

// The chart above its panel, and the titled panel of the mission's shape with a pip for every
// soldier the box shows.
void MpStatsDecorations(KvComponent& screen) {
    screen.AddChild(MpStatsSkinned(kUIType_StatsChart, "CHART", 410, 282, 172, 16, kMpStatsChart));
    // The panel spans y = 416 to 460, ending level with the screen's height. LINES is inset by 8
    // on all sides: 172 - 16 = 156 by 44 - 16 = 28.
    std::unique_ptr<KvComponent> panel =
        MpStatsSkinned(kUIType_TitledFramePanel, "STATS_PANEL", 410, 416, 172, 44, kMpStatsTitled);
    panel->AddChild(SampleUIBox("LINES", 8, 8, 156, 28));
    panel->AddChild(MpStatsText("TITLE_TEXT", "Soldiers", 40, 0, 90));
    panel->AddChild(MpStatsSkinned(kUIType_PipRows, "PIPS", 12, 14, 120, 12, kMpStatsPips));
    screen.AddChild(std::move(panel));
}

} // namespace

std::pair<std::string, std::vector<uint8_t>> SampleMpStatsSkinFile() {
    // Starts as flat dark grey, which remains wherever no piece is painted, such as the rows from
    // 16 down.
    std::vector<uint32_t> texels(size_t{kMpStatsSkinWidth} * kMpStatsSkinHeight, 0xFF303030u);
    const auto paint = [&texels](const MpStatsPiece& piece) {
        // The piece 0, 8, 20, 16 fills columns 0 to 19 of rows 8 to 15, starting at texel 8 * 128
        // + 0 = 1024. A rectangle must lie within 128 by 32, as the index is taken as it comes.
        for (auto y = static_cast<uint32_t>(piece.top); y < static_cast<uint32_t>(piece.bottom); ++y) {
            for (auto x = static_cast<uint32_t>(piece.left); x < static_cast<uint32_t>(piece.right); ++x) {
                texels[size_t{y} * kMpStatsSkinWidth + x] = piece.argb;
            }
        }
    };
    // The rectangles of the three tables do not overlap, so the painting order has no effect.
    for (const MpStatsPiece& piece : kMpStatsTitled) {
        paint(piece);
    }
    for (const MpStatsPiece& piece : kMpStatsChart) {
        paint(piece);
    }
    for (const MpStatsPiece& piece : kMpStatsPips) {
        paint(piece);
    }
    return {kMpStatsSkin, SampleUIKvb(kMpStatsSkinWidth, kMpStatsSkinHeight, texels)};
}

// Looks up by component name, not by texture name: PIPS with index 1 gives 0xFF70B050. An unknown
// name or an index past the table gives 0. The name must not be null, since a string is built from
// it.
uint32_t SampleMpStatsPieceArgb(const char* skin, size_t piece) {
    const std::string name(skin);
    if (name == "STATS_PANEL" && piece < 17) {
        return kMpStatsTitled[piece].argb;
    }
    if (name == "CHART" && piece < 4) {
        return kMpStatsChart[piece].argb;
    }
    if (name == "PIPS" && piece < 2) {
        return kMpStatsPips[piece].argb;
    }
    return 0;
}

void SampleMpStatsScreen(KvRootContainer& root, UIColorPalette& palette) {
    auto colours = std::make_unique<UIColorTable>();
    // The count is read before AddTable, so it is the number the new table will take: with 3
    // tables present the reference is 0x300000 combined with the entry. The colour must also go in
    // before the move below, which leaves the pointer empty.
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
        // Tabs 86 wide stand 90 apart: team 1 at x = 20, team 3 at 200. The tag counts from 1, as
        // the names do.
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
    // Five buttons 22 pixels apart, from y = 280 to 368; HITBY is given no label here.
    for (int32_t i = 0; i < 5; ++i) {
        screen->AddChild(SampleUIPlacedButton(buttons[i][0], buttons[i][1], 260, 280 + 22 * i, 140));
    }
    MpStatsDecorations(*screen);
    root.AddChild(std::move(screen));
    // The dialogs go to the root beside the screen, not inside it.
    root.AddChild(MpStatsNameDialog());
    root.AddChild(MpStatsInfoDialog());
}

// The entry numbers have gaps, so each text carries its own. Spaces at the ends belong to the
// texts: one leaves room for a number after "Kills: ", another for a name before " won". Entries
// 443 to 446 run in team order.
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
