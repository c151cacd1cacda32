#include "tools/sample_ui/sample_ui.h"

#include <initializer_list>
#include <memory>
#include <string>

#include "foundation/streams/binary_writer.h"
#include "render/images/image.h"

#include "ui/controls/chat_box.h"
#include "ui/controls/image.h"
#include "ui/controls/image_box.h"
#include "ui/controls/paragraph_box.h"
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

// The picture box's strip: five painted frames on a 1024 x 256 texture.
constexpr const char* kSamplePictureStrip = "pictures.kvb";
// The tabs' skin: a corner (its last row darker, stretched down the sides), an edge, the tab, the
// edge after it, the other corner (its last row darker) and the centre, each its own colour.
constexpr const char* kSampleSkin = "skin.kvb";
constexpr uint32_t kSampleSkinWidth = 64;
constexpr uint32_t kSampleSkinHeight = 16;
struct SampleSkinPiece {
    uint32_t left, top, right, bottom, argb, lastRowArgb;
};
constexpr SampleSkinPiece kSampleTabPieces[] = {
    {0, 0, 6, 6, 0xFFE0E0E0u, 0xFFA0A0A0u},   {8, 0, 16, 4, 0xFFC0C0C0u, 0xFFC0C0C0u},
    {16, 0, 28, 4, 0xFFFFFFFFu, 0xFFFFFFFFu}, {28, 0, 36, 4, 0xFF909090u, 0xFF909090u},
    {36, 0, 42, 6, 0xFFD0D0D0u, 0xFFB0B0B0u}, {48, 0, 56, 8, 0xFF303848u, 0xFF303848u},
};

// Shown, enabled, wrapping focus: the root.
constexpr uint32_t kSampleShownScreen = 0x93;
// The screens start hidden: the root shows one when it is opened, so no menu covers a mission.
constexpr uint32_t kSampleHiddenScreen = 0x92;
// The interface's click.
constexpr const char* kSampleClickSound = "i_ui6.wav";
// Focus trackers: the options' rate of fire, the difficulties, the options' aiming help and chat
// lines, then the options' key rows, the graphics page's nine groups, the two mod lists and the
// video modes.
constexpr uint32_t kSampleFocusTrackers = 17;

} // namespace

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

namespace {

// MAIN's picture beside its panel, clear of the dialog that opens over the menus: the box cycles
// through the five frames of the strip.
std::unique_ptr<KvComponent> SampleUIPictureBox() {
    std::unique_ptr<KvComponent> box = UIComponentFactory(kUIType_ImageBox);
    box->SetStateWord(KvComponent::kDefaultState);
    box->SetName(KvWString("PICTURE"));
    box->SetRelativePosition(290, -40);
    box->SetSize(static_cast<int32_t>(UIImageBox::kFrameWidth),
                 static_cast<int32_t>(UIImageBox::kFrameHeight));
    box->SetTextureName(KvWString(kSamplePictureStrip));
    box->SetHasMesh(true);
    return box;
}

// A row of tabbed frames along the foot of MAIN, amber under the cursor and fading back, over
// their skin's dark centre.
void SampleUISkinnedTabs(KvComponent& main) {
    const char* const names[] = {"TAB_SQUAD", "TAB_MAP", "TAB_KIT"};
    const char* const texts[] = {"Squad", "Map", "Kit"};
    for (int32_t i = 0; i < 3; ++i) {
        std::unique_ptr<KvComponent> component = UIComponentFactory(kUIType_TabFrameText);
        auto& tab = static_cast<UITextComponent&>(*component);
        tab.SetStateWord(KvComponent::kDefaultState | KvComponent::kFocusable);
        tab.SetName(KvWString(names[i]));
        tab.SetRelativePosition(10 + 82 * i, 310);
        tab.SetSize(78, 36);
        tab.SetText(KvWString(texts[i]));
        tab.SetAlignment(3 | 12, true);
        tab.SetStateColorRef(UITextComponent::kNormal, kSampleWhite);
        tab.SetStateColorRef(UITextComponent::kHighlight, kSampleOptionsTint);
        tab.SetFadeMode(1);
        tab.SetTextureName(KvWString(kSampleSkin));
        tab.SetTextureSize(static_cast<float>(kSampleSkinWidth), static_cast<float>(kSampleSkinHeight));
        tab.SetHasMesh(true);
        for (const SampleSkinPiece& piece : kSampleTabPieces) {
            tab.AddFrame({static_cast<float>(piece.left), static_cast<float>(piece.top),
                          static_cast<float>(piece.right), static_cast<float>(piece.bottom)});
        }
        // Normal, disabled, highlighted, centre.
        for (uint32_t colour : {kSampleWhite, kSampleMainTint, kSampleOptionsTint, kSampleWhite}) {
            tab.AddColorListEntry(colour);
        }
        main.AddChild(std::move(component));
    }
}

// A piece of the skin as a frame.
KvUIRect SampleSkinFrame(const SampleSkinPiece& piece) {
    return {static_cast<float>(piece.left), static_cast<float>(piece.top), static_cast<float>(piece.right),
            static_cast<float>(piece.bottom)};
}

// A component of the type on the skin texture, its frames the skin's pieces by index.
std::unique_ptr<KvComponent> SampleUISkinned(uint8_t type, const char* name, int32_t x, int32_t y,
                                             int32_t width, int32_t height,
                                             std::initializer_list<uint32_t> pieces) {
    std::unique_ptr<KvComponent> component = UIComponentFactory(type);
    component->SetStateWord(KvComponent::kDefaultState);
    component->SetName(KvWString(name));
    component->SetRelativePosition(x, y);
    component->SetSize(width, height);
    component->SetTextureName(KvWString(kSampleSkin));
    component->SetTextureSize(static_cast<float>(kSampleSkinWidth), static_cast<float>(kSampleSkinHeight));
    component->SetHasMesh(true);
    for (uint32_t piece : pieces) {
        component->AddFrame(SampleSkinFrame(kSampleTabPieces[piece]));
    }
    for (uint32_t colour : {kSampleWhite, kSampleMainTint, kSampleOptionsTint, kSampleWhite}) {
        component->AddColorListEntry(colour);
    }
    return component;
}

// The gallery's lower half shows the other decorations and skins: a header bar over a briefing
// broken at its tags, a row of marks, and one of each skinned text.
void SampleUISkinGallery(KvComponent& options) {
    std::unique_ptr<KvComponent> header =
        SampleUISkinned(kUIType_HeaderContainer, "HEADER", 20, 190, 220, 40, {0, 1, 2, 3, 4});
    std::unique_ptr<KvComponent> briefing = SampleUITextBox(
        kUIType_ParagraphBox, "BRIEFING", "Hold the bridge.{br}Wait for dawn.", 4, 10, 212, 28);
    header->AddChild(std::move(briefing));
    options.AddChild(std::move(header));
    // The tab piece at three places along a strip.
    std::unique_ptr<KvComponent> marks = SampleUISkinned(kUIType_MultiImage, "MARKS", 20, 236, 220, 6, {2});
    for (float x : {0.0f, 90.0f, 180.0f}) {
        marks->AddFrame({x, 0.0f, 40.0f, 4.0f});
    }
    options.AddChild(std::move(marks));
    const struct {
        uint8_t type;
        const char* name;
        const char* text;
        int32_t x, y, width, height;
        std::initializer_list<uint32_t> pieces;
    } items[] = {
        {kUIType_TwoTabFrameText, "TWO_TABS", "Two", 20, 250, 100, 40, {0, 1, 2, 3, 5}},
        {kUIType_TabFrameTextMirrored, "TAB_LEFT", "Left", 20, 300, 100, 40, {0, 1, 2, 3, 4, 5}},
        {kUIType_LookImageText, "LOOK", "Look", 130, 250, 50, 20, {5, 0, 5, 1, 4}},
        {kUIType_LookImageText2, "LOOK2", "Look", 190, 250, 50, 20, {5, 0, 5, 1, 4}},
        {kUIType_StatePanelText, "PANEL", "Panel", 130, 280, 110, 20, {5}},
        {kUIType_SlicedBarText, "BAR", "Bar", 130, 310, 110, 20, {0, 0, 0, 0, 0, 4, 4, 4, 4, 4}},
    };
    for (const auto& item : items) {
        std::unique_ptr<KvComponent> component =
            SampleUISkinned(item.type, item.name, item.x, item.y, item.width, item.height, item.pieces);
        auto& text = static_cast<UITextComponent&>(*component);
        text.SetState(KvComponent::kFocusable, true);
        text.SetText(KvWString(item.text));
        text.SetAlignment(3 | 12, true);
        text.SetStateColorRef(UITextComponent::kNormal, kSampleWhite);
        text.SetStateColorRef(UITextComponent::kHighlight, kSampleOptionsTint);
        text.SetFadeMode(1);
        options.AddChild(std::move(component));
    }
}

} // namespace

// A framed, amber dialog 300 pixels wide at x 170, hidden until it is opened.
std::unique_ptr<KvComponent> SampleUIDialog(const char* name, int32_t y, int32_t height) {
    std::unique_ptr<KvComponent> dialog = UIComponentFactory(kUIType_DialogBox);
    dialog->SetStateWord(kSampleHiddenScreen);
    dialog->SetName(KvWString(name));
    dialog->SetRelativePosition(170, y);
    dialog->SetSize(300, height);
    SampleUIFramePieces(*dialog, kSampleOptionsTint);
    return dialog;
}

namespace {

std::vector<uint8_t> SampleUIOruRes() {
    UIColorPalette palette;
    auto table = std::make_unique<UIColorTable>();
    table->AddColor(0xFFFFFFFFu);
    table->AddColor(0xFF4080FFu);
    table->AddColor(0xFFFFBF40u);
    // The multiplayer menu's lock icon on the other rows (3), and on the chosen one (4). The first
    // is the HUD's weapon panel text as well, whose rounds must stay white over the yard. 9 is the
    // grey of a setting a mission holds fixed (the options' mip-mapping); white between them.
    table->AddColor(0xFFFFFFFFu);
    table->AddColor(0xFFFFBF40u);
    for (uint32_t entry = 5; entry < 9; ++entry) {
        table->AddColor(0xFFFFFFFFu);
    }
    table->AddColor(0xFF8C8C8Cu);
    palette.AddTable(std::move(table));
    const SampleMenuTints menuTints = SampleMenuColours(palette);

    KvRootContainer root;
    root.SetStateWord(kSampleShownScreen);
    root.SetName(KvWString("ROOT"));
    root.SetSize(640, 480);
    root.CreateFocusTrackers(kSampleFocusTrackers);
    // The main menu (UI type 44), and a gallery of the framework's controls, which opens over its
    // right side.
    std::unique_ptr<KvComponent> main = SampleUIScreen(44, "MAIN", 40, kSampleMainTint);
    // Behind it the yard of the shell map "MAIN.map", through the menu's scene view.
    static_cast<UIScreen&>(*main).SetShellName(KvWString("MAIN"));
    // Below the title, clear of the middle of the panel.
    main->AddChild(SampleUITextButton("PLAY", "Play", 200));
    main->AddChild(SampleUITextButton("QUIT", "Quit", 240));
    main->AddChild(SampleUITextButton("MULTI_PLAYER", "Multiplayer", 280));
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
    main->AddChild(SampleUIPictureBox());
    SampleUISkinnedTabs(*main);
    SampleMainMenuButtons(*main);
    root.AddChild(std::move(main));

    std::unique_ptr<KvComponent> options =
        SampleUIScreen(kUIType_Container, "GALLERY", 220, kSampleOptionsTint);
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
    SampleUISkinGallery(*options);
    root.AddChild(std::move(options));

    // The intro hands over to MAIN; its opaque quad over the whole screen shows the movies.
    std::unique_ptr<KvComponent> intro = UIComponentFactory(kUIType_IntroMovie);
    intro->SetStateWord(kSampleHiddenScreen);
    intro->SetName(KvWString("INTRO_MOVIE"));
    intro->SetSize(640, 480);
    intro->SetHasMesh(true);
    intro->SetRenderMode(0);
    intro->SetColorRef(kSampleWhite);
    root.AddChild(std::move(intro));
    // Where MAIN's multiplayer button leads, in MAIN's place, and back.
    root.AddChild(SampleMpMenu());
    SamplePregameScreens(root);

    // A question over the menus: a framed, amber dialog with a line and an answer.
    std::unique_ptr<KvComponent> dialog = SampleUIDialog("DIALOG", 190, 100);
    dialog->AddChild(SampleUITextBox(kUIType_TextBox, "TEXT1", "Ready, soldier?", 20, 20, 260, 14));
    std::unique_ptr<KvComponent> ok = SampleUITextButton("OK", "OK", 60);
    ok->SetRelativePosition(40, 60);
    dialog->AddChild(std::move(ok));
    root.AddChild(std::move(dialog));

    // The mission's notices: two lines in the same frame near the top, centred when shown.
    std::unique_ptr<KvComponent> info = SampleUIDialog("ACTION_INFO", 40, 60);
    info->AddChild(SampleUITextBox(kUIType_TextBox, "TEXT1", "", 20, 12, 260, 14));
    info->AddChild(SampleUITextBox(kUIType_TextBox, "TEXT2", "", 20, 32, 260, 14));
    root.AddChild(std::move(info));
    SampleConnectScreens(root);
    SampleMenuScreens(root, menuTints);
    SampleBriefingScreen(root, palette);
    SampleLoadingScreen(root);
    SampleAfterActionScreen(root, palette);
    SampleMpStatsScreen(root, palette);
    SampleReplayScreens(root, palette);
    SampleCampaignScreens(root, palette);
    SampleOptionsScreen(root, palette);
    SampleEscapeMenus(root, palette);
    SampleServerSetupDialogs(root);
    SampleConsoleScreens(root, palette);
    return KvUIFileBytes(root, palette);
}

// The mouse arrow, 32 x 32 with its point at the top-left pixel: white with a dark rim on
// transparent black, so it shows over any screen. The rim is not black: black texels are the
// texture's key colour and would not show.
std::vector<uint8_t> SampleUIArrow() {
    constexpr uint32_t kArrowSide = 32;
    constexpr uint32_t kLength = 20;
    constexpr uint8_t kSampleArrowRim = 0x20;
    std::vector<uint8_t> raw(size_t{kArrowSide} * kArrowSide * 4, 0);
    const auto put = [&raw](uint32_t x, uint32_t y, uint8_t value) {
        const size_t at = (size_t{y} * kArrowSide + x) * 4;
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
    image.SetA8R8G8B8(raw.data(), 4, kArrowSide, kArrowSide);
    KvBinaryWriter out;
    image.Write(out);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

} // namespace

// An ARGB picture as a 32-bit KVB file.
std::vector<uint8_t> SampleUIKvb(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> raw(size_t{width} * height * 4);
    for (size_t i = 0; i < argb.size() && i * 4 < raw.size(); ++i) {
        // Each pixel as the converter takes it: alpha, blue, green, red.
        raw[i * 4] = static_cast<uint8_t>(argb[i] >> 24);
        raw[i * 4 + 1] = static_cast<uint8_t>(argb[i]);
        raw[i * 4 + 2] = static_cast<uint8_t>(argb[i] >> 8);
        raw[i * 4 + 3] = static_cast<uint8_t>(argb[i] >> 16);
    }
    KvImage image;
    image.SetA8R8G8B8(raw.data(), 4, width, height);
    KvBinaryWriter out;
    image.Write(out);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

namespace {

std::vector<uint8_t> SampleUIPictureStrip() {
    return SampleUIKvb(static_cast<uint32_t>(UIImageBox::kStripWidth),
                       static_cast<uint32_t>(UIImageBox::kStripHeight), SamplePictureStripTexels());
}

std::vector<uint8_t> SampleUISkin() {
    std::vector<uint32_t> texels(size_t{kSampleSkinWidth} * kSampleSkinHeight, 0xFF404040u);
    for (const SampleSkinPiece& piece : kSampleTabPieces) {
        for (uint32_t y = piece.top; y < piece.bottom; ++y) {
            for (uint32_t x = piece.left; x < piece.right; ++x) {
                texels[size_t{y} * kSampleSkinWidth + x] =
                    y + 1 == piece.bottom ? piece.lastRowArgb : piece.argb;
            }
        }
    }
    return SampleUIKvb(kSampleSkinWidth, kSampleSkinHeight, texels);
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleUIFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"oru.res", SampleUIOruRes()},
        {"arrow.kvb", SampleUIArrow()},
        {kSamplePictureStrip, SampleUIPictureStrip()},
        {kSampleSkin, SampleUISkin()},
        SampleConnectFrameFile(),
        SampleMpStatsSkinFile(),
        SampleVideoSurfaceFile()};
    for (auto& file : SampleFontFiles()) {
        files.push_back(std::move(file));
    }
    for (auto& file : SampleStringFiles()) {
        files.push_back(std::move(file));
    }
    for (auto& file : SampleLoadingHintFiles()) {
        files.push_back(std::move(file));
    }
    return files;
}
