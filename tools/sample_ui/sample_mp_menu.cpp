/*
 * Builds the multiplayer setup screen and supplies the texts it shows. SampleMpMenu assembles the
 * tree from a server table, a details panel that lies over the same place and starts hidden, and
 * the password field and buttons below them. It returns the finished tree, and putting it under a
 * root is left to the caller. The controls' vertical positions follow from the row count and the
 * row height, so a change to either moves them along.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/text_field.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/container.h"
#include "ui/screens/mp_host_join.h"
#include "ui/screens/server_browser.h"

namespace {

// A palette reference in the form the menu colours use, the table number shifted up by 20 bits
// with the entry below it: 2 is entry 2 of table 0.
constexpr uint32_t kSampleMpTint = 2;
// The step from one table row to the next. Twelve rows put the controls at 12 * 17 + 2 = 206
// inside the box.
constexpr int32_t kSampleMpRowHeight = 17;
// Shared by the table and the details panel, which cover the same area. The last column, MOD, ends
// exactly here: 464 + 96 = 560.
constexpr int32_t kSampleMpTableWidth = 560;
// Below the twelve rows: the address, the book's and the pages' buttons.
constexpr int32_t kSampleMpControlsY = UIServerBrowser::kRows * kSampleMpRowHeight + 2;

// Texts of table 38 the menu shows: why a join failed, and its questions.
const std::pair<uint32_t, const char*> kSampleMpTexts[] = {
    {MPPCHostJoinMenu::kTextCouldNotJoin, "Could not join: "},
    {MPPCHostJoinMenu::kTextAskPassword, "The server asks for a password."},
    {MPPCHostJoinMenu::kTextFull, "the server is full."},
    {MPPCHostJoinMenu::kTextClosed, "the server takes no new players."},
    {MPPCHostJoinMenu::kTextFailed, "the connection failed."},
    {MPPCHostJoinMenu::kTextRefused, "the server turned this player away."},
    {MPPCHostJoinMenu::kTextNoAnswer, "That server has not answered yet."},
    {MPPCHostJoinMenu::kTextInstallLobby, "Install the online lobby now?"},
    {MPPCHostJoinMenu::kTextVersion, "the server runs another version."},
    {MPPCHostJoinMenu::kTextNotAllowed, "the server does not let this machine in."},
};

std::unique_ptr<KvComponent> SampleMpField(const char* name, int32_t x, int32_t y, int32_t width,
                                           bool password) {
    std::unique_ptr<KvComponent> field = SampleUITextBox(kUIType_TextField, name, "", x, y, width, 14);
    // The cast is unchecked, so the type asked for above must stay kUIType_TextField.
    static_cast<UITextField&>(*field).SetFlags(false, password, false);
    return field;
}

// The lock of a game that asks a password: a small square in the icon colour the menu gives it.
std::unique_ptr<KvComponent> SampleMpLock(int32_t row, int32_t x) {
    std::unique_ptr<KvComponent> lock = UIComponentFactory(kUIType_Component);
    // The joined name is a temporary that lives until the call returns. Row 2 gives PWRDICON2 at y
    // = 17 * 2 + 3 = 37, ten pixels high within a row of seventeen.
    SampleUIPanelQuad(*lock, ("PWRDICON" + std::to_string(row)).c_str(), x, kSampleMpRowHeight * row + 3, 10,
                      10, UIServerBrowser::kIconColor);
    // The panel's bright outer ring: its black middle is the texture's key colour and would not show.
    lock->AddFrame({0.0f, 0.0f, 1.0f, 1.0f});
    // Starts hidden, so a row shows no lock until it is turned on.
    lock->SetVisible(false);
    return lock;
}

// The server table: twelve rows of eight columns, the address box and the buttons under it.
std::unique_ptr<KvComponent> SampleMpServerBox() {
    std::unique_ptr<KvComponent> box =
        SampleUIBox("SERVERBOX", 20, 68, kSampleMpTableWidth, kSampleMpControlsY + 18);
    // Seven columns of buttons with 4 pixels between neighbours, as from 180 to 184; the eighth
    // column is the lock, added after them in each row.
    const struct {
        const char* mName;
        int32_t mX;
        int32_t mWidth;
    } columns[] = {{"SERVERS", 0, 180}, {"PINGS", 184, 40},  {"GAMETYPES", 228, 70}, {"PLAYERS", 302, 50},
                   {"PWRD", 356, 20},   {"STATUS", 380, 80}, {"MOD", 464, 96}};
    for (int32_t row = 0; row < UIServerBrowser::kRows; ++row) {
        const std::string suffix = std::to_string(row);
        for (const auto& column : columns) {
            std::unique_ptr<KvComponent> cell = SampleUIPlacedButton(
                (column.mName + suffix).c_str(), "", column.mX, kSampleMpRowHeight * row, column.mWidth);
            // Its row, for the layout's readers; the menu knows its cells by name.
            cell->SetStyle(static_cast<uint32_t>(row));
            box->AddChild(std::move(cell));
        }
        // Centred over the PWRD cell, which runs from 356 to 376, with 5 pixels free on both
        // sides. It is a child of the box, not of the cell.
        box->AddChild(SampleMpLock(row, 361));
    }
    box->AddChild(SampleUITextBox(kUIType_TextBox, "IPBOX", "Address:", 0, kSampleMpControlsY, 60, 14));
    box->AddChild(SampleMpField("IP", 62, kSampleMpControlsY, 200, false));
    box->AddChild(SampleUIPlacedButton("ADD", "Add", 270, kSampleMpControlsY, 70));
    box->AddChild(SampleUIPlacedButton("DELETE", "Delete", 344, kSampleMpControlsY, 70));
    // PREV takes the same place as ADD, and NEXT the same as DELETE, so the two pairs are
    // alternatives; if one moves, its counterpart has to move too.
    box->AddChild(SampleUIPlacedButton("PREV", "Previous", 270, kSampleMpControlsY, 70));
    box->AddChild(SampleUIPlacedButton("NEXT", "Next", 344, kSampleMpControlsY, 70));
    box->AddChild(SampleUIPlacedButton("REFRESH", "Refresh", 420, kSampleMpControlsY, 68));
    box->AddChild(SampleUIPlacedButton("SERVERINFO", "Info", 492, kSampleMpControlsY, 68));
    return box;
}

// The chosen server's details in the table's place, under its row, which the menu draws over it.
std::unique_ptr<KvComponent> SampleMpServerPanel() {
    std::unique_ptr<KvComponent> panel =
        SampleUIBox("SERVERDIALOG", 20, 68, kSampleMpTableWidth, kSampleMpControlsY + 18);
    panel->SetVisible(false);
    // The texts start at 22 to leave the top 17 pixels to the chosen server's row.
    panel->AddChild(SampleUITextBox(kUIType_TextBox, "MOTDTEXT", "", 0, 22, kSampleMpTableWidth, 14));
    panel->AddChild(SampleUITextBox(kUIType_TextBox, "MAPNAME0", "", 0, 40, 270, 14));
    panel->AddChild(SampleUITextBox(kUIType_TextBox, "GAMETYPE", "", 0, 58, 270, 14));
    panel->AddChild(SampleUITextBox(kUIType_TextBox, "MAPNAME2", "", 290, 40, 270, 14));
    panel->AddChild(SampleUITextBox(kUIType_TextBox, "MAPNAME3", "", 290, 58, 270, 14));
    const struct {
        const char* mBox;
        const char* mLabel;
        const char* mList;
        const char* mFirstRow;
        int32_t mX;
    } lists[] = {{"ASBOX", "With a team", "ASLIST", "ASP0", 0},
                 {"UNBOX", "Without a team", "UNLIST", "UNP0", 290}};
    for (const auto& list : lists) {
        std::unique_ptr<KvComponent> box = SampleUIBox(list.mBox, list.mX, 78, 270, 124);
        box->AddChild(SampleUITextBox(kUIType_TextBox, (std::string(list.mBox) + "_LABEL").c_str(),
                                      list.mLabel, 0, 0, 270, 14));
        // The selector appends its own slot number to the name given, so ASP0 yields ASP00 to
        // ASP04 and UNP0 yields UNP00 to UNP04.
        box->AddChild(SampleUISelector(list.mList, list.mFirstRow, 5, 0, 16, 270));
        panel->AddChild(std::move(box));
    }
    panel->AddChild(SampleUIPlacedButton("DONESD", "Done", 0, kSampleMpControlsY, 120));
    return panel;
}

} // namespace

std::unique_ptr<KvComponent> SampleMpMenu() {
    std::unique_ptr<KvComponent> setup =
        SampleUIScreen(MPPCHostJoinMenu::kUIType, "MULTI_SETUP", 20, kSampleMpTint);
    // Position and size replace what SampleUIScreen set, so they must come after that call.
    setup->SetRelativePosition(20, 40);
    setup->SetSize(600, 420);
    // TITLE is looked up among the children SampleUIScreen made, so this relies on that call
    // having added it. Its width is set to match the table's.
    setup->AsContainer()->FindChildA("TITLE")->SetSize(560, 20);
    setup->AddChild(SampleUIPlacedButton("INDICATOR0", "LAN games", 20, 48, 100));
    setup->AddChild(SampleUIPlacedButton("INDICATOR1", "Addresses", 124, 48, 100));
    setup->AddChild(SampleMpServerBox());
    setup->AddChild(SampleMpServerPanel());
    // 68 + 206 + 26 = 300, eight pixels below the table box, which ends at 68 + 224 = 292. The
    // three lines from here sit at 300, 324 and 348.
    const int32_t below = 68 + kSampleMpControlsY + 26;
    setup->AddChild(SampleUITextBox(kUIType_TextBox, "PWRD_LABEL", "Password:", 20, below, 70, 14));
    setup->AddChild(SampleMpField("JOINPWRD", 92, below, 148, true));
    setup->AddChild(SampleUIPlacedButton("JOINGAME", "Join game", 20, below + 24, 200));
    setup->AddChild(SampleUIPlacedButton("CREATEGAME", "Host a game", 240, below + 24, 200));
    setup->AddChild(SampleUIPlacedButton("MRV", "Online lobby", 20, below + 48, 200));
    setup->AddChild(SampleUIPlacedButton("BACK", "Back", 240, below + 48, 200));
    return setup;
}

// Copies the constant table into pairs of entry number and text, in the same order. The join
// prefix ends in a space and the reasons start in lower case, so that a reason can follow it on
// one line.
std::vector<std::pair<uint32_t, std::string>> SampleMpMenuTexts() {
    std::vector<std::pair<uint32_t, std::string>> texts;
    for (const auto& [entry, text] : kSampleMpTexts) {
        texts.emplace_back(entry, text);
    }
    return texts;
}
