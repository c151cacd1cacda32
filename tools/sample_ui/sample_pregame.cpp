#include <cstdint>
#include <memory>
#include <string>

#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/image.h"
#include "ui/controls/pager.h"
#include "ui/controls/text_field.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/mp_pregame.h"

namespace {

constexpr uint32_t kPregameWhite = 0;
constexpr uint32_t kPregameBlue = 1;
constexpr uint32_t kPregameAmber = 2;
constexpr uint32_t kPregameHidden = 0x92;
constexpr int32_t kPregameRowHeight = 14;

// Texts of table 38 the pregame shows: the positions, the readiness suffix, the information
// lines, the countdown and its vote text, the launch labels and the questions.
const std::pair<uint32_t, const char*> kPregameTexts[] = {
    {47, "open"},
    {48, "closed"},
    {242, "Time limit: "},
    {273, " to start"},
    {301, "ready"},
    {322, "%0: %1"},
    {503, "Server: "},
    {530, "Waiting for the kick vote"},
    {531, "A kick vote is running. Start anyway?"},
    {532, "Receiving the mission's data..."},
    {590, "Stop"},
    {591, "Start"},
};

// A text button whose tag is its value: a tab, a row.
std::unique_ptr<KvComponent> PregameTagged(const char* name, const char* text, int32_t x, int32_t y,
                                           int32_t width, uint32_t tag) {
    std::unique_ptr<KvComponent> button = SampleUIPlacedButton(name, text, x, y, width);
    button->SetSize(width, kPregameRowHeight);
    button->SetStyle(tag);
    auto& looks = static_cast<UITextComponent&>(*button);
    // Chosen amber, closed blue: the roster's rows show which is which.
    looks.SetStateColorRef(UITextComponent::kSelected, kPregameAmber);
    looks.SetStateColorRef(UITextComponent::kDisabled, kPregameBlue);
    return button;
}

std::unique_ptr<KvComponent> PregameToggle(const char* name, const char* text, int32_t x, int32_t y,
                                           int32_t width) {
    std::unique_ptr<KvComponent> button = PregameTagged(name, text, x, y, width, 0);
    button->SetAlignment(UITextComponent::kToggle, true);
    return button;
}

std::unique_ptr<KvComponent> PregameText(const char* name, int32_t x, int32_t y, int32_t width) {
    return SampleUITextBox(kUIType_TextBox, name, "", x, y, width, kPregameRowHeight);
}

// A picture the screen sets later, or none: the sample has no kit pictures.
std::unique_ptr<KvComponent> PregamePicture(const char* name, int32_t x, int32_t y, int32_t width,
                                            int32_t height) {
    std::unique_ptr<KvComponent> image = UIComponentFactory(kUIType_ImageBox);
    image->SetStateWord(KvComponent::kDefaultState);
    image->SetName(KvWString(name));
    image->SetRelativePosition(x, y);
    image->SetSize(width, height);
    image->SetHasMesh(true);
    return image;
}

// A small square of the panel, its frame chosen by its tag: the ring for an observer, the flat
// middle for a player.
std::unique_ptr<KvComponent> PregameMarker(const char* name, int32_t x, int32_t y) {
    std::unique_ptr<KvComponent> marker = UIComponentFactory(kUIType_Image);
    SampleUIPanelQuad(*marker, name, x, y, 8, 8, kPregameWhite);
    marker->AddFrame({0.0f, 0.0f, 4.0f, 4.0f});
    marker->AddFrame({7.0f, 7.0f, 9.0f, 9.0f});
    marker->AddColorListEntry(kPregameWhite);
    static_cast<UIImage&>(*marker).SetFlags(false, false, true);
    marker->SetVisible(false);
    return marker;
}

// The players of the game, six to a page between its two buttons.
std::unique_ptr<KvComponent> PregamePlayerList(int32_t x, int32_t y) {
    std::unique_ptr<KvComponent> component = UIComponentFactory(kUIType_Pager);
    auto& list = static_cast<UIPager&>(*component);
    list.SetStateWord(KvComponent::kDefaultState);
    list.SetName(KvWString("UNASSIGNED_LIST"));
    list.SetRelativePosition(x, y);
    list.SetSize(110, 116);
    list.mPageSize = MPPCPregame::kMarkerRows;
    list.AddChild(PregameTagged("PREV", "Up", 0, 0, 110, 0));
    for (int32_t i = 0; i < list.mPageSize; ++i) {
        const std::string name = "PLAYER_" + std::to_string(i);
        list.AddChild(PregameTagged(name.c_str(), "", 0, 16 + kPregameRowHeight * i, 110, 0));
    }
    list.AddChild(PregameTagged("NEXT", "Down", 0, 102, 110, 0));
    return component;
}

// One platoon's nine positions under its four tabs, with the player list beside them.
std::unique_ptr<KvComponent> PregameRosterView() {
    std::unique_ptr<KvComponent> view = SampleUIBox("ROSTER_VIEW", 0, 0, 260, 146);
    // Under the rows, so the row of the player shows over it.
    std::unique_ptr<KvComponent> highlight = UIComponentFactory(kUIType_Image);
    SampleUIPanelQuad(*highlight, "PLRHI", 0, 18, 126, kPregameRowHeight, kPregameBlue);
    highlight->AddFrame({7.0f, 7.0f, 9.0f, 9.0f});
    highlight->AddColorListEntry(kPregameBlue);
    highlight->SetVisible(false);
    view->AddChild(std::move(highlight));
    for (uint32_t p = 1; p <= MPPCPregame::kPlatoons; ++p) {
        const std::string name = "TAB_INPUT" + std::to_string(p);
        const std::string text = "Plt " + std::to_string(p);
        view->AddChild(PregameTagged(name.c_str(), text.c_str(), 64 * static_cast<int32_t>(p - 1), 0, 60, p));
    }
    for (uint32_t i = 0; i < MPPCPregame::kRosterRows; ++i) {
        const std::string name = "PLAYERS" + std::to_string(i);
        view->AddChild(
            PregameTagged(name.c_str(), "", 0, 18 + kPregameRowHeight * static_cast<int32_t>(i), 126, i));
    }
    view->AddChild(PregamePlayerList(134, 18));
    for (int32_t i = 0; i < MPPCPregame::kMarkerRows; ++i) {
        const std::string name = "GHOST" + std::to_string(i);
        view->AddChild(PregameMarker(name.c_str(), 248, 21 + 16 + kPregameRowHeight * i));
    }
    view->AddChild(PregameToggle("OBSERVE", "Observe", 134, 134, 110));
    return view;
}

// The player's soldier, kit and name; the figure stands behind it.
std::unique_ptr<KvComponent> PregameSoldierView() {
    std::unique_ptr<KvComponent> view = SampleUIBox("SOLDIER_VIEW", 0, 0, 260, 146);
    view->AddChild(PregameText("SOLDIERNUMBER", 0, 0, 126));
    std::unique_ptr<KvComponent> name =
        SampleUITextBox(kUIType_TextField, "NAME", "", 130, 0, 130, kPregameRowHeight);
    static_cast<UITextField&>(*name).SetFlags(false, false, false);
    view->AddChild(std::move(name));
    view->AddChild(PregameText("KITNUMBER", 0, 16, 126));
    const char* const steps[][2] = {
        {"LEFTSOLDIER", "<"}, {"RIGHTSOLDIER", ">"}, {"LEFTKIT", "<"}, {"RIGHTKIT", ">"}};
    for (int32_t i = 0; i < 4; ++i) {
        view->AddChild(PregameTagged(steps[i][0], steps[i][1], 130 + 32 * i, 16, 28, 0));
    }
    const char* const items[] = {"PRIMARY", "SECONDARY", "ITEM1", "ITEM2"};
    for (int32_t i = 0; i < 4; ++i) {
        view->AddChild(PregameText(items[i], 0, 34 + kPregameRowHeight * i, 126));
        view->AddChild(
            PregameText((std::string(items[i]) + "AMMO").c_str(), 130, 34 + kPregameRowHeight * i, 60));
    }
    view->AddChild(PregamePicture("KITWEAPON1", 200, 34, 0, 0));
    view->AddChild(PregamePicture("KITWEAPON2", 200, 62, 0, 0));
    return view;
}

// The readiness button and counter at the foot of an information page.
void PregameReadiness(KvComponent& page) {
    page.AddChild(PregameToggle("READY", "Ready", 0, 184, 80));
    page.AddChild(PregameText("READYTXT", 90, 184, 190));
}

std::unique_ptr<KvComponent> PregameMapPage() {
    std::unique_ptr<KvComponent> page = SampleUIBox("MAP_INFO_VIEW", 0, 0, 280, 200);
    for (int32_t i = 0; i < 4; ++i) {
        page->AddChild(PregameText(("INF_TEXT" + std::to_string(i)).c_str(), 0, 16 * i, 180));
    }
    for (int32_t i = 0; i < MPPCPregame::kObjectiveTexts; ++i) {
        page->AddChild(PregameText(("OBJ_TEXT" + std::to_string(i)).c_str(), 0, 80 + 16 * i, 280));
    }
    PregameReadiness(*page);
    return page;
}

std::unique_ptr<KvComponent> PregameBriefingPage() {
    std::unique_ptr<KvComponent> page = SampleUIBox("BRIEFING_VIEW", 0, 0, 280, 200);
    page->AddChild(PregameText("GAMETYPETXT", 0, 0, 280));
    page->AddChild(PregameText("MAPNAMETXT", 0, 16, 280));
    page->AddChild(PregameText("TIMELIMITTXT", 0, 32, 280));
    std::unique_ptr<KvComponent> box = SampleUIBox("BRIEFINGBOX", 0, 50, 280, 126);
    box->AddChild(SampleUITextBox(kUIType_ParagraphBox, "TEXT", "", 0, 0, 280, 100));
    box->AddChild(PregameTagged("PREV", "Back", 0, 106, 135, 0));
    box->AddChild(PregameTagged("NEXT", "More", 145, 106, 135, 0));
    page->AddChild(std::move(box));
    PregameReadiness(*page);
    page->SetVisible(false);
    return page;
}

std::unique_ptr<KvComponent> PregameScreen() {
    std::unique_ptr<KvComponent> screen =
        SampleUIScreen(kUIType_MultiPregame, "MULTI_PREGAME", 20, kPregameBlue);
    screen->SetRelativePosition(20, 40);
    screen->SetSize(600, 420);
    // A thin title bar across the top, clear of the tabs under it.
    screen->AsContainer()->FindChildA("TITLE")->SetSize(560, 20);
    screen->AddChild(PregameTagged("ROSTERTAB0", "Roster", 20, 44, 60, 0));
    screen->AddChild(PregameTagged("ROSTERTAB1", "Soldier", 84, 44, 60, 1));
    std::unique_ptr<KvComponent> roster = SampleUIBox("ROSTERBOX", 20, 60, 260, 146);
    roster->AddChild(PregameRosterView());
    roster->AddChild(PregameSoldierView());
    screen->AddChild(std::move(roster));
    // Over the soldier's legs, where the figure stands in front of the backdrop.
    screen->AddChild(SampleUIChatBox(40, 210));
    screen->AddChild(PregameTagged("INFOTAB0", "Map", 300, 44, 60, 0));
    screen->AddChild(PregameTagged("INFOTAB1", "Briefing", 364, 44, 60, 1));
    std::unique_ptr<KvComponent> info = SampleUIBox("INFOBOX", 300, 60, 280, 200);
    info->AddChild(PregameMapPage());
    info->AddChild(PregameBriefingPage());
    info->AddChild(PregamePicture("MAP_SHOTS", 184, 0, 96, 72));
    screen->AddChild(std::move(info));
    std::unique_ptr<KvComponent> countdown = PregameText("SUB2", 300, 270, 280);
    countdown->SetVisible(false);
    screen->AddChild(std::move(countdown));
    const struct {
        const char* name;
        const char* text;
        int32_t x, y;
    } buttons[] = {{"CONTINUE", "Start", 300, 300},
                   {"BACK", "Leave", 444, 300},
                   {"EDIT_SERVER", "Settings", 300, 320},
                   {"REQUEST_KICK", "Kick vote", 444, 320},
                   {"SERVER_INFO", "Server", 300, 340}};
    for (const auto& b : buttons) {
        screen->AddChild(PregameTagged(b.name, b.text, b.x, b.y, 136, 0));
    }
    return screen;
}

} // namespace

void SamplePregameScreens(KvRootContainer& root) {
    root.AddChild(PregameScreen());
    SampleServerSetupScreen(root);
}

std::vector<std::pair<uint32_t, std::string>> SamplePregameTexts() {
    std::vector<std::pair<uint32_t, std::string>> texts;
    for (const auto& [entry, text] : kPregameTexts) {
        texts.emplace_back(entry, text);
    }
    return texts;
}
