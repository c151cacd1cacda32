#include "tools/sample_ui/sample_ui.h"

#include <memory>
#include <string>

#include "foundation/streams/binary_writer.h"
#include "render/images/image.h"

#include "ui/controls/chat_box.h"
#include "ui/controls/image.h"
#include "ui/controls/pager.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/framework/ui_file_writer.h"
#include "ui/screens/ui_screen.h"

namespace {

// The sample's colours: table 0.
constexpr uint32_t kSampleWhite = 0;
constexpr uint32_t kSampleMainTint = 1;
constexpr uint32_t kSampleOptionsTint = 2;

// Shown, enabled, wrapping focus: the root.
constexpr uint32_t kSampleShownScreen = 0x93;
// The screens start hidden: the root shows one when it is opened, so no menu covers a mission.
constexpr uint32_t kSampleHiddenScreen = 0x92;
// The interface's click.
constexpr const char* kSampleClickSound = "i_ui6.wav";
// One focus tracker, for the choices of the options screen's controls.
constexpr uint32_t kSampleFocusTrackers = 1;

// A picture of the sample panel texture over the rectangle.
void SampleUIPanelQuad(KvComponent& component, const char* name, int32_t x, int32_t y, int32_t width,
                       int32_t height, uint32_t color) {
    component.SetStateWord(KvComponent::kDefaultState);
    component.SetName(KvWString(name));
    component.SetRelativePosition(x, y);
    component.SetSize(width, height);
    component.SetColorRef(color);
    component.SetTextureSize(16.0f, 16.0f);
    component.SetTextureName(KvWString("panel.kvb"));
    component.SetHasMesh(true);
}

// A text button of the sample font: white, amber under the cursor and fading back, with the
// interface's click.
std::unique_ptr<KvComponent> SampleUITextButton(const char* name, const char* text, int32_t y) {
    auto component = UIComponentFactory(kUIType_TextButton);
    auto& button = static_cast<UITextButton&>(*component);
    button.SetStateWord(KvComponent::kDefaultState | KvComponent::kFocusable);
    button.SetName(KvWString(name));
    button.SetRelativePosition(20, y);
    button.SetSize(220, 20);
    button.SetText(KvWString(text));
    button.SetStateColorRef(UITextComponent::kNormal, kSampleWhite);
    button.SetStateColorRef(UITextComponent::kHighlight, kSampleOptionsTint);
    button.SetFadeMode(1);
    button.SetClickSound(kSampleClickSound);
    return component;
}

// A text box of the sample font: white, amber while highlighted.
std::unique_ptr<KvComponent> SampleUITextBox(uint8_t type, const char* name, const char* text, int32_t x,
                                             int32_t y, int32_t width, int32_t height) {
    std::unique_ptr<KvComponent> component = UIComponentFactory(type);
    auto& box = static_cast<UITextBox&>(*component);
    box.SetStateWord(KvComponent::kDefaultState);
    box.SetName(KvWString(name));
    box.SetRelativePosition(x, y);
    box.SetSize(width, height);
    box.SetFont(0);
    box.SetText(KvWString(text));
    box.SetMargins(2, 2);
    box.SetNormalColor(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    box.SetHighlightedColor(KvColor(1.0f, 0.75f, 0.25f, 1.0f));
    return component;
}

// The nine pieces of a frame cut from the sample panel's rings: a 4-pixel corner (both corners
// alike), the side and top edges beside it and the panel's flat middle.
void SampleUIFramePieces(KvComponent& component, uint32_t tint) {
    component.SetTextureName(KvWString("panel.kvb"));
    component.SetTextureSize(16.0f, 16.0f);
    component.SetHasMesh(true);
    component.AddColorListEntry(tint);
    component.AddFrame({0.0f, 0.0f, 4.0f, 4.0f});
    component.AddFrame({0.0f, 0.0f, 4.0f, 4.0f});
    component.AddFrame({0.0f, 4.0f, 4.0f, 12.0f});
    component.AddFrame({4.0f, 0.0f, 12.0f, 4.0f});
    component.AddFrame({7.0f, 7.0f, 9.0f, 9.0f});
}

// A screen of one panel with a title bar of the panel's top rows over it.
std::unique_ptr<KvComponent> SampleUIScreen(uint8_t type, const char* name, int32_t x, uint32_t tint) {
    std::unique_ptr<KvComponent> screen = UIComponentFactory(type);
    SampleUIPanelQuad(*screen, name, x, 60, 260, 360, tint);
    screen->SetStateWord(kSampleHiddenScreen);
    std::unique_ptr<KvComponent> title = UIComponentFactory(kUIType_Component);
    SampleUIPanelQuad(*title, "TITLE", 20, 20, 220, 40, kSampleWhite);
    title->AddFrame({0.0f, 0.0f, 16.0f, 4.0f});
    screen->AddChild(std::move(title));
    return screen;
}

// A text button of the sample font at a place of its own.
std::unique_ptr<KvComponent> SampleUIPlacedButton(const char* name, const char* text, int32_t x, int32_t y,
                                                  int32_t width) {
    std::unique_ptr<KvComponent> button = SampleUITextButton(name, text, y);
    button->SetRelativePosition(x, y);
    button->SetSize(width, 16);
    return button;
}

// The players of the game, four to a page between its two buttons.
std::unique_ptr<KvComponent> SampleUIPlayerPager(int32_t x, int32_t y) {
    std::unique_ptr<KvComponent> component = UIComponentFactory(kUIType_Pager);
    auto& pager = static_cast<UIPager&>(*component);
    pager.SetStateWord(KvComponent::kDefaultState);
    pager.SetName(KvWString("PLAYERS"));
    pager.SetRelativePosition(x, y);
    pager.SetSize(220, 104);
    pager.mPageSize = 4;
    pager.AddChild(SampleUIPlacedButton("PREV", "Up", 0, 0, 220));
    for (int32_t i = 0; i < pager.mPageSize; ++i) {
        const std::string name = "PLAYER" + std::to_string(i);
        pager.AddChild(SampleUIPlacedButton(name.c_str(), "", 0, 18 + 17 * i, 220));
    }
    pager.AddChild(SampleUIPlacedButton("NEXT", "Down", 0, 88, 220));
    return component;
}

// Six lines of chat in a frame, the newest at the bottom, over the line the player types; a click
// on that line starts typing, which the box hands up to its screen.
std::unique_ptr<KvComponent> SampleUIChatBox(int32_t x, int32_t y) {
    std::unique_ptr<KvComponent> component = UIComponentFactory(kUIType_ChatBox);
    auto& box = static_cast<UIChatBox&>(*component);
    box.SetStateWord(KvComponent::kDefaultState);
    box.SetName(KvWString("CHATBOX"));
    box.SetRelativePosition(x, y);
    box.SetSize(220, 150);
    box.SetForwarding(true, false);
    SampleUIFramePieces(box, kSampleMainTint);
    for (int32_t i = 0; i < UIChatBox::kMaxLines; ++i) {
        const std::string name = "CHAT_TEXT" + std::to_string(i);
        box.AddChild(SampleUITextBox(kUIType_TextBox, name.c_str(), "", 6, 6 + 14 * i, 208, 14));
    }
    box.AddChild(SampleUITextBox(kUIType_TextField, "EDIT", "", 6, 94, 208, 14));
    box.AddChild(SampleUIPlacedButton("PREV", "Older", 6, 116, 100));
    box.AddChild(SampleUIPlacedButton("NEXT", "Newer", 114, 116, 100));
    return component;
}

std::vector<uint8_t> SampleUIOruRes() {
    UIColorPalette palette;
    auto table = std::make_unique<UIColorTable>();
    table->AddColor(0xFFFFFFFFu);
    table->AddColor(0xFF4080FFu);
    table->AddColor(0xFFFFBF40u);
    palette.AddTable(std::move(table));

    KvRootContainer root;
    root.SetStateWord(kSampleShownScreen);
    root.SetName(KvWString("ROOT"));
    root.SetSize(640, 480);
    root.CreateFocusTrackers(kSampleFocusTrackers);
    // The main menu (UI type 44) and the options screen (38), which opens over its right side.
    std::unique_ptr<KvComponent> main = SampleUIScreen(44, "MAIN", 40, kSampleMainTint);
    // Below the title, clear of the middle of the panel.
    main->AddChild(SampleUITextButton("PLAY", "Play", 200));
    main->AddChild(SampleUITextButton("QUIT", "Quit", 240));
    main->AddChild(SampleUITextButton("MULTI", "Multiplayer", 280));
    // A rule of the panel's middle rows under the title, tiled across.
    std::unique_ptr<KvComponent> rule = UIComponentFactory(kUIType_Image);
    SampleUIPanelQuad(*rule, "RULE", 20, 64, 220, 4, kSampleWhite);
    rule->AddFrame({0.0f, 6.0f, 16.0f, 10.0f});
    rule->AddColorListEntry(kSampleOptionsTint);
    static_cast<UIImage&>(*rule).SetFlags(true, false, false);
    main->AddChild(std::move(rule));
    main->AddChild(SampleUITextBox(kUIType_TextBox, "ABOUT",
                                   "A squad of four holds the valley until dawn. Give your soldier a name, "
                                   "then play.",
                                   20, 76, 220, 60));
    main->AddChild(SampleUITextBox(kUIType_TextBox, "NAME_LABEL", "Name:", 20, 150, 50, 14));
    // The player's name: typed, a file name's characters only, as it names the save.
    std::unique_ptr<KvComponent> name = SampleUITextBox(kUIType_TextField, "NAME", "", 70, 150, 170, 14);
    static_cast<UITextField&>(*name).SetFlags(true, false, true);
    main->AddChild(std::move(name));
    root.AddChild(std::move(main));

    std::unique_ptr<KvComponent> options = SampleUIScreen(38, "OPTIONS", 220, kSampleOptionsTint);
    // A call sign chosen with the pad's four directions, in a framed box.
    std::unique_ptr<KvComponent> box = UIComponentFactory(kUIType_FramedContainer);
    box->SetStateWord(KvComponent::kDefaultState);
    box->SetName(KvWString("CALLSIGN_BOX"));
    box->SetRelativePosition(20, 80);
    box->SetSize(220, 40);
    SampleUIFramePieces(*box, kSampleMainTint);
    std::unique_ptr<KvComponent> callSign = SampleUITextBox(kUIType_EditBox, "CALLSIGN", "A", 8, 12, 200, 16);
    callSign->SetState(KvComponent::kFocusable, true);
    box->AddChild(std::move(callSign));
    options->AddChild(std::move(box));
    root.AddChild(std::move(options));

    // The intro hands over to MAIN; it has no picture of its own.
    std::unique_ptr<KvComponent> intro = UIComponentFactory(kUIType_IntroMovie);
    intro->SetStateWord(kSampleHiddenScreen);
    intro->SetName(KvWString("INTRO_MOVIE"));
    intro->SetSize(640, 480);
    root.AddChild(std::move(intro));
    // Where MAIN's multiplayer button leads, in MAIN's place, and back.
    std::unique_ptr<KvComponent> setup =
        SampleUIScreen(kUIType_MultiSetup, "MULTI_SETUP", 40, kSampleOptionsTint);
    setup->AddChild(SampleUITextButton("HOST", "Host a game", 200));
    setup->AddChild(SampleUITextButton("BACK", "Back", 240));
    root.AddChild(std::move(setup));
    std::unique_ptr<KvComponent> pregame =
        SampleUIScreen(kUIType_MultiPregame, "MULTI_PREGAME", 40, kSampleMainTint);
    pregame->AddChild(SampleUIPlayerPager(20, 64));
    pregame->AddChild(SampleUIChatBox(20, 190));
    root.AddChild(std::move(pregame));

    // A question over the menus: a framed, amber dialog with a line and an answer.
    std::unique_ptr<KvComponent> dialog = UIComponentFactory(kUIType_DialogBox);
    dialog->SetStateWord(kSampleHiddenScreen);
    dialog->SetName(KvWString("DIALOG"));
    dialog->SetRelativePosition(170, 190);
    dialog->SetSize(300, 100);
    SampleUIFramePieces(*dialog, kSampleOptionsTint);
    dialog->AddChild(SampleUITextBox(kUIType_TextBox, "TEXT1", "Ready, soldier?", 20, 20, 260, 14));
    std::unique_ptr<KvComponent> ok = SampleUITextButton("OK", "OK", 60);
    ok->SetRelativePosition(40, 60);
    dialog->AddChild(std::move(ok));
    root.AddChild(std::move(dialog));
    return KvUIFileBytes(root, palette);
}

// The mouse arrow, 32 x 32 with its point at the top-left pixel: white with a dark rim on
// transparent black, so it shows over any screen. The rim is not black: black texels are the
// texture's key colour and would not show.
std::vector<uint8_t> SampleUIArrow() {
    constexpr uint32_t kSide = 32;
    constexpr uint32_t kLength = 20;
    constexpr uint8_t kSampleArrowRim = 0x20;
    std::vector<uint8_t> raw(size_t{kSide} * kSide * 4, 0);
    const auto put = [&raw](uint32_t x, uint32_t y, uint8_t value) {
        const size_t at = (size_t{y} * kSide + x) * 4;
        raw[at] = value;
        raw[at + 1] = value;
        raw[at + 2] = value;
        raw[at + 3] = 0xFF;
    };
    // Row y spans x 0 .. y - y / 4: a slim triangle leaning right, its rim dark.
    for (uint32_t y = 0; y < kLength; ++y) {
        const uint32_t right = y - y / 4;
        for (uint32_t x = 0; x <= right; ++x) {
            const bool rim = x == 0 || x == right || y == kLength - 1;
            put(x, y, rim ? kSampleArrowRim : 0xFF);
        }
    }
    KvImage image;
    image.SetA8R8G8B8(raw.data(), 4, kSide, kSide);
    KvBinaryWriter out;
    image.Write(out);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleUIFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {{"oru.res", SampleUIOruRes()},
                                                                       {"arrow.kvb", SampleUIArrow()}};
    for (auto& file : SampleFontFiles()) {
        files.push_back(std::move(file));
    }
    return files;
}
