#include <memory>
#include <string>

#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/selector.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"
#include "ui/screens/client_join_screen.h"
#include "ui/screens/connect_screen.h"

namespace {

constexpr uint32_t kSampleJoinWhite = 0;
constexpr uint32_t kSampleJoinTint = 1;
constexpr uint32_t kSampleJoinAmber = 2;
// Shown, enabled, wrapping focus; hidden until the root opens it.
constexpr uint32_t kSampleJoinHidden = 0x92;

// The frame texture's background, and each of its ten rectangles in a shade of its own, so a
// frame drawn from it shows which piece lies where: a brick-brown title bar, khaki and drab
// blocks, olive sides and brass ornaments, as a field manual's cover would be. Grey, not black:
// black is the key colour.
constexpr uint32_t kSampleFrameBackground = 0xFF404040u;
constexpr uint32_t kSampleFrameColours[UIConnectScreen::kFrameRects] = {
    0xFF803828u, // title left
    0xFF602818u, // title end
    0xFF703020u, // title fill
    0xFF9A9050u, // upper block
    0xFF6E6A48u, // lower block
    0xFF505848u, // side
    0xFFB08838u, // top ornament
    0xFF786030u, // top edge
    0xFFA07C34u, // bottom ornament
    0xFF685428u, // bottom edge
};

// Texts of table 38 the joining screens show.
const std::pair<uint32_t, const char*> kSampleJoinTexts[] = {
    {16, "Back"},
    {238, "Join a game in progress"},
    {239, "Mission: "},
    {241, "Game type: "},
    {247, "Server view"},
    {248, "Edit server"},
    {302, "Co-op"},
    {303, "Versus"},
    {304, "Teams"},
    {305, "Message: "},
    {308, "Elapsed: "},
    {309, "Remaining: "},
    {423, "None"},
    {489, "Server settings are held by "},
    {490, "Take them over?"},
    {500, "Dedicated server"},
    {501, "Quit server"},
    {510, "Setting up"},
    {511, "Starting"},
    {512, "Debriefing"},
    {513, "Playing"},
    {514, "Unknown"},
    {516, "Connecting to the server..."},
    {517, "The server did not answer."},
};

// A list of four names in a box, its slots named "<prefix>P0" on.
std::unique_ptr<KvComponent> SampleJoinList(const char* box, const char* list, const char* prefix, int32_t x,
                                            int32_t y, const char* title) {
    std::unique_ptr<KvComponent> container = UIComponentFactory(kUIType_Container);
    container->SetStateWord(KvComponent::kDefaultState);
    container->SetName(KvWString(box));
    container->SetRelativePosition(x, y);
    container->SetSize(180, 100);
    container->AddChild(SampleUITextBox(kUIType_TextBox, "TITLE", title, 0, 0, 180, 14));
    std::unique_ptr<KvComponent> component = UIComponentFactory(kUIType_Selector);
    auto& selector = static_cast<UISelector&>(*component);
    selector.SetStateWord(KvComponent::kDefaultState);
    selector.SetName(KvWString(list));
    selector.SetRelativePosition(0, 16);
    selector.SetSize(180, 84);
    selector.mPageSize = 4;
    for (int32_t i = 0; i < selector.mPageSize; ++i) {
        const std::string name = std::string(prefix) + "P" + std::to_string(i);
        selector.AddChild(SampleUIPlacedButton(name.c_str(), "", 0, 17 * i, 180));
    }
    selector.AddChild(SampleUIPlacedButton("PREV", "Up", 0, 68, 88));
    selector.AddChild(SampleUIPlacedButton("NEXT", "Down", 92, 68, 88));
    container->AddChild(std::move(component));
    return container;
}

// The server's row, its message, mission, game type and times, and the two player lists.
std::unique_ptr<KvComponent> SampleJoinServerInfo() {
    std::unique_ptr<KvComponent> info = UIComponentFactory(kUIType_Container);
    info->SetStateWord(KvComponent::kDefaultState);
    info->SetName(KvWString("SERVERINFO"));
    info->SetRelativePosition(10, 56);
    info->SetSize(580, 230);
    const struct {
        const char* name;
        int32_t x, width;
    } columns[] = {{"SERVERS0", 0, 170},  {"PINGS0", 172, 40},  {"GAMETYPES0", 214, 70},
                   {"PLAYERS0", 286, 50}, {"STATUS0", 338, 90}, {"MOD0", 450, 130}};
    for (const auto& column : columns) {
        std::unique_ptr<KvComponent> text = SampleUIPlacedButton(column.name, "", column.x, 0, column.width);
        text->SetState(KvComponent::kFocusable, false);
        info->AddChild(std::move(text));
    }
    // The lock shown beside the mods when the game asks a password.
    std::unique_ptr<KvComponent> lock = UIComponentFactory(kUIType_Component);
    lock->SetStateWord(KvComponent::kDefaultState);
    lock->SetName(KvWString("PWRDICON0"));
    lock->SetRelativePosition(432, 2);
    lock->SetSize(12, 12);
    lock->SetColorRef(kSampleJoinAmber);
    lock->SetTextureName(KvWString("panel.kvb"));
    lock->SetTextureSize(16.0f, 16.0f);
    lock->SetHasMesh(true);
    info->AddChild(std::move(lock));
    const char* const lines[] = {"MOTDTEXT", "MAPNAME0", "MAPNAME1", "MAPNAME2", "MAPNAME3"};
    for (int32_t i = 0; i < 5; ++i) {
        info->AddChild(SampleUITextBox(kUIType_TextBox, lines[i], "", 0, 22 + 16 * i, 380, 14));
    }
    info->AddChild(SampleJoinList("ASBOX", "ASLIST", "AS", 0, 112, "Assigned"));
    info->AddChild(SampleJoinList("UNBOX", "UNLIST", "UN", 200, 112, "Unassigned"));
    return info;
}

std::unique_ptr<KvComponent> SampleJoinScreen() {
    std::unique_ptr<KvComponent> screen =
        SampleUIScreen(static_cast<uint8_t>(MPPCClientJoin::kUIType), "CLIENT_JOIN", 20, kSampleJoinTint);
    screen->SetRelativePosition(20, 20);
    screen->SetSize(600, 440);
    screen->AddChild(SampleUITextBox(kUIType_TextBox, "TITLE_TEXT_2", "", 30, 30, 300, 14));
    screen->AddChild(SampleJoinServerInfo());
    screen->AddChild(SampleUIChatBox(390, 200));
    screen->AddChild(SampleUIPlacedButton("BACK", "Back", 20, 400, 120));
    // Its colour list's first entry marks whether somebody else holds the settings.
    std::unique_ptr<KvComponent> edit = SampleUIPlacedButton("EDITSERVER", "", 160, 400, 160);
    edit->AddColorListEntry(kSampleJoinWhite);
    screen->AddChild(std::move(edit));
    return screen;
}

} // namespace

void SampleConnectScreens(KvRootContainer& root) {
    std::unique_ptr<KvComponent> connect = UIComponentFactory(UIConnectScreen::kUIType);
    connect->SetStateWord(kSampleJoinHidden);
    connect->SetName(KvWString("CONNECTING"));
    connect->SetSize(640, 480);
    root.AddChild(std::move(connect));
    root.AddChild(SampleJoinScreen());

    std::unique_ptr<KvComponent> waiting = SampleUIDialog("DIALOG_CONNECT", 190, 90);
    waiting->AddChild(SampleUITextBox(kUIType_TextBox, "TEXT1", "", 20, 20, 260, 14));
    waiting->AddChild(SampleUIPlacedButton("CANCEL", "Cancel", 90, 56, 120));
    root.AddChild(std::move(waiting));
    std::unique_ptr<KvComponent> info = SampleUIDialog("DIALOG_INFO", 190, 90);
    info->AddChild(SampleUITextBox(kUIType_TextBox, "TEXT1", "", 20, 20, 260, 14));
    info->AddChild(SampleUIPlacedButton("OK", "OK", 90, 56, 120));
    root.AddChild(std::move(info));
}

std::vector<std::pair<uint32_t, std::string>> SampleConnectTexts() {
    std::vector<std::pair<uint32_t, std::string>> texts;
    for (const auto& [entry, text] : kSampleJoinTexts) {
        texts.emplace_back(entry, text);
    }
    return texts;
}

std::pair<std::string, std::vector<uint8_t>> SampleConnectFrameFile() {
    constexpr auto kWidth = static_cast<uint32_t>(UIConnectScreen::kFrameTextureWidth);
    constexpr auto kHeight = static_cast<uint32_t>(UIConnectScreen::kFrameTextureHeight);
    std::vector<uint32_t> texels(size_t{kWidth} * kHeight, kSampleFrameBackground);
    // In table order: each edge lies inside its ornament and is painted over it.
    for (uint32_t r = 0; r < UIConnectScreen::kFrameRects; ++r) {
        const KvUIRect& rect = UIConnectScreen::kFrameTexels[r];
        for (auto y = static_cast<uint32_t>(rect.mTop); y < static_cast<uint32_t>(rect.mBottom); ++y) {
            for (auto x = static_cast<uint32_t>(rect.mLeft); x < static_cast<uint32_t>(rect.mRight); ++x) {
                texels[size_t{y} * kWidth + x] = kSampleFrameColours[r];
            }
        }
    }
    return {UIConnectScreen::kFrameTexture, SampleUIKvb(kWidth, kHeight, texels)};
}
