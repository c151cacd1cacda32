/*
 * Builds an options screen in code, with its tabs, six pages and dialogs, and supplies the texts
 * that go with it. SampleOptionsScreen first registers a colour table of its own and turns its
 * entries into colour references, then hands these to one builder per page. The builders return
 * component trees that they own until AddChild takes them, and small helpers make the toggles,
 * radios, fields and lists inside. Radios and tracked list rows are grouped by the numbered focus
 * trackers of the root, so two groups must not share a number. Component names and style values
 * identify the controls, so renaming or renumbering one changes what a lookup finds.
 */
#include <cstdint>
#include <memory>
#include <string>

#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/selector.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/container.h"
#include "ui/framework/focus_tracker.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/key_capture_dialog.h"
#include "ui/screens/key_files_dialog.h"
#include "ui/screens/load_keys_dialog.h"
#include "ui/screens/options_screen.h"
#include "ui/screens/save_keys_dialog.h"

namespace {

// The options' colours: the screen, the pages (a frame tells which one shows by its colour), the
// look of a chosen check box or radio, the covers and the bars round a larger display.
constexpr uint32_t kOptionsScreenArgb = 0xFF5A5A64u;
constexpr uint32_t kOptionsGameplayArgb = 0xFF3C8C46u;
constexpr uint32_t kOptionsMultiplayerArgb = 0xFF3C5AA0u;
constexpr uint32_t kOptionsSoundArgb = 0xFF96466Eu;
constexpr uint32_t kOptionsPlainPageArgb = 0xFF6E6E6Eu;
constexpr uint32_t kOptionsChosenArgb = 0xFFD2A032u;
constexpr uint32_t kOptionsCoverArgb = 0xFF282828u;
constexpr uint32_t kOptionsFillArgb = 0xFF141414u;
constexpr uint32_t kOptionsBoxArgb = 0xFF2D6437u;

// Table 44's name of the options, as the main menu's button shows it.
constexpr uint32_t kOptionsLeadText = 0x02C00001;
// The first colour table's white and amber: a key row's text, and its look under the pointer.
constexpr uint32_t kOptionsRowWhite = 0;
// Both row colours are plain references with nothing above bit 19, so they point into table 0,
// unlike the tints, which carry the number of the table added by SampleOptionsScreen.
constexpr uint32_t kOptionsRowAmber = 2;
// Rows shown at once. Box and list heights both come from 16 * (rows + 2) + 4, so 12 rows make 228
// pixels and the 5 rows of the key files make 116.
constexpr int32_t kOptionsKeyRows = 12;
constexpr int32_t kOptionsKeyFileRows = 5;

// The root's trackers the radio groups and the chat lines take; 1 is the difficulties'.
constexpr int64_t kOptionsRateTracker = 0;
constexpr int64_t kOptionsAimTracker = 2;
constexpr int64_t kOptionsChatTracker = 3;
constexpr int64_t kOptionsKeyRowTracker = 4;
// The graphics page's groups, from this one on in their order, then the two mod lists and the
// video modes.
constexpr int64_t kOptionsGraphicsTrackers = 5;
// The graphics groups start at 5 and nine of them are used, so they fill 5 to 13 as long as their
// enum values run from 0 to 8. A tenth group would land on this number and share its choice with
// the active mods.
constexpr int64_t kOptionsActiveModTracker = 14;
constexpr int64_t kOptionsAvailableModTracker = 15;
constexpr int64_t kOptionsModeTracker = 16;

// The page area sits under the tabs, which start at y 66, and ends at 90 + 340 = 430, clear of the
// bottom buttons at 444. Covers take the same width and height, so both must change together.
constexpr int32_t kOptionsPageX = 20;
constexpr int32_t kOptionsPageY = 90;
constexpr int32_t kOptionsPageWidth = 600;
constexpr int32_t kOptionsPageHeight = 340;
// Shown, enabled and hidden, enabled: what a file's state word holds.
constexpr uint32_t kOptionsHidden = KvComponent::kDefaultState & ~KvComponent::kVisible;

// Colour references, not ARGB values: the table number is in the bits from 20 up and the entry in
// the bits below. SampleOptionsScreen fills them once and the page builders only read them.
struct OptionsTints {
    uint32_t mScreen, mGameplay, mMultiplayer, mSound, mPlainPage, mChosen, mCover, mFill, mBox;
};

// The sample panel's outer ring over a rectangle, in one colour: its top row is a single grey
// (the middle is the key colour, which shows nothing).
void OptionsFlat(KvComponent& component, uint32_t tint) {
    component.SetTextureName(KvWString("panel.kvb"));
    component.SetTextureSize(16.0f, 16.0f);
    component.SetHasMesh(true);
    component.SetColorRef(tint);
    // Half a texel high, the frame stays inside the top row of the 16 by 16 texture. A taller one
    // would reach the rows below and bring in texels that are not the single grey the tint relies
    // on.
    component.AddFrame({0.0f, 0.0f, 16.0f, 0.5f});
}

// The height is fixed at 14, which leaves a small gap in rows placed 16 or more apart. Labels made
// with an empty text are places for values that are filled in later under their name.
std::unique_ptr<KvComponent> OptionsLabel(const char* name, const char* text, int32_t x, int32_t y,
                                          int32_t width) {
    return SampleUITextBox(kUIType_TextBox, name, text, x, y, width, 14);
}

// A check box: a text button that flips itself, its quad in the chosen colour while it is on.
std::unique_ptr<KvComponent> OptionsToggle(const char* name, const char* text, int32_t x, int32_t y,
                                           int32_t width, uint32_t chosen, uint32_t value = 0) {
    std::unique_ptr<KvComponent> toggle = SampleUIPlacedButton(name, text, x, y, width);
    toggle->SetAlignment(UITextComponent::kToggle, true);
    // The style word carries a number that tells toggles apart where several do the same job. The
    // sound page passes the switch index here; other callers leave it at 0 and rely on the name.
    toggle->SetStyle(value);
    OptionsFlat(*toggle, chosen);
    return toggle;
}

// One of a group that a root tracker keeps to a single choice; its value is its place.
std::unique_ptr<KvComponent> OptionsRadio(KvRootContainer& root, int64_t tracker, const char* name,
                                          const char* text, int32_t x, int32_t y, int32_t width,
                                          uint32_t value, uint32_t chosen) {
    std::unique_ptr<KvComponent> radio = SampleUIPlacedButton(name, text, x, y, width);
    // The value is whatever the caller gives and need not be the place in the group: the depth
    // radios store 32, 24 and 16.
    radio->SetStyle(value);
    OptionsFlat(*radio, chosen);
    // The cast is unchecked, so the button helper has to return a UITextComponent. Radios become
    // one group only by taking the same tracker, wherever they stand in the tree.
    static_cast<UITextComponent&>(*radio).SetFocusTracker(root.GetFocusTracker(tracker));
    return radio;
}

// Makes an empty 14-pixel entry line. The password argument is passed on as the second of the
// field's three flags; the other two are the same for all fields made here.
std::unique_ptr<KvComponent> OptionsField(const char* name, int32_t x, int32_t y, int32_t width,
                                          bool password) {
    std::unique_ptr<KvComponent> field = SampleUITextBox(kUIType_TextField, name, "", x, y, width, 14);
    static_cast<UITextField&>(*field).SetFlags(true, password, false);
    return field;
}

// A page: a box of one colour whose controls' activations go up to the screen, hidden until its
// tab shows it.
std::unique_ptr<KvComponent> OptionsPage(const char* name, uint32_t tint) {
    std::unique_ptr<KvComponent> page =
        SampleUIBox(name, kOptionsPageX, kOptionsPageY, kOptionsPageWidth, kOptionsPageHeight);
    OptionsFlat(*page, tint);
    // This replaces the whole state word, so it comes after the other setup. The page keeps its
    // default bits apart from the visible one.
    page->SetStateWord(kOptionsHidden);
    return page;
}

// Over the whole page, on top of its controls, so none of them can be clicked while it shows.
std::unique_ptr<KvComponent> OptionsCover(const char* text, uint32_t tint) {
    std::unique_ptr<KvComponent> cover = UIComponentFactory(kUIType_Container);
    cover->SetName(KvWString("HIDE_BOX"));
    cover->SetSize(kOptionsPageWidth, kOptionsPageHeight);
    OptionsFlat(*cover, tint);
    // The cover starts hidden like the page itself, so showing a page does not by itself show the
    // cover. The two states are set separately.
    cover->SetStateWord(kOptionsHidden);
    // The text lies at y 160 of 340, close to the middle, with 20 pixels free on both sides: 20 +
    // 560 + 20 = 600.
    cover->AddChild(OptionsLabel("TEXT", text, 20, 160, 560));
    return cover;
}

// Fills the page from top to bottom, left column first, then the campaign controls on the right.
// The root is needed only for the trackers of the two radio groups; the cover is added last.
std::unique_ptr<KvComponent> OptionsGameplay(KvRootContainer& root, const OptionsTints& tints) {
    std::unique_ptr<KvComponent> page = OptionsPage("GAMEPLAY", tints.mGameplay);
    page->AddChild(OptionsToggle("RECORD", "Record each mission", 16, 16, 260, tints.mChosen));
    page->AddChild(OptionsToggle("SHOWINTRO", "Show the intro movie", 16, 38, 260, tints.mChosen));
    page->AddChild(OptionsToggle("ALWAYSRUN", "Always run", 16, 60, 260, tints.mChosen));
    page->AddChild(OptionsLabel("ROF_LABEL", "First rate of fire", 16, 90, 260));
    const char* const rates[] = {"Single", "Burst", "Auto"};
    for (uint32_t i = 0; i < 3; ++i) {
        const std::string name = "ROF_" + std::to_string(i);
        // With a step of 84 and a width of 80 the three radios start at 16, 100 and 184, leaving 4
        // pixels between them. Their values are 0, 1 and 2, matching the digit in the name.
        page->AddChild(OptionsRadio(root, kOptionsRateTracker, name.c_str(), rates[i],
                                    16 + 84 * static_cast<int32_t>(i), 108, 80, i, tints.mChosen));
    }
    page->AddChild(OptionsLabel("IFF_LABEL", "Identification", 16, 138, 260));
    page->AddChild(SampleUIPlacedButton("IFF_PREV", "<", 16, 156, 24));
    // Left empty here: the text between the two arrows is the current choice, not a fixed caption.
    page->AddChild(OptionsLabel("IFF_TEXT", "", 44, 156, 180));
    page->AddChild(SampleUIPlacedButton("IFF_NEXT", ">", 228, 156, 24));
    page->AddChild(OptionsToggle("DEAD_BODIES", "Dead bodies stay", 16, 186, 260, tints.mChosen));
    // The campaign's own five sit over their box.
    std::unique_ptr<KvComponent> box = SampleUIBox("CAMPAIGN_BOX", 310, 8, 280, 170);
    OptionsFlat(*box, tints.mBox);
    // The title is a child of the box, so its 10, 6 counts from the corner of the box and shows at
    // 320, 14 on the page.
    box->AddChild(OptionsLabel("BOX_TITLE", "", 10, 6, 260));
    page->AddChild(std::move(box));
    // These controls are children of the page, not of the box, so they use page coordinates and
    // are looked up on the page. The box was added before them; added later it would lie over
    // them.
    page->AddChild(OptionsToggle("AUTORELOAD", "Reload by itself", 320, 32, 260, tints.mChosen));
    page->AddChild(OptionsToggle("DEFAULTPLAN", "Follow the default plan", 320, 54, 260, tints.mChosen));
    page->AddChild(OptionsToggle("THREATINDICATOR", "Threat indicator", 320, 76, 260, tints.mChosen));
    page->AddChild(OptionsToggle("HEARTBEATON", "Heartbeat always on", 320, 98, 260, tints.mChosen));
    page->AddChild(OptionsLabel("AIM_LABEL", "Aiming help", 320, 126, 260));
    const char* const aims[] = {"None", "Snap", "Full"};
    for (uint32_t i = 0; i < 3; ++i) {
        const std::string name = "AUTOTARGET" + std::to_string(i);
        // Starts at 320, 406 and 492; the last ends at 574, inside the box's right edge at 590.
        // These names have no underscore before the digit, unlike the ROF_ ones.
        page->AddChild(OptionsRadio(root, kOptionsAimTracker, name.c_str(), aims[i],
                                    320 + 86 * static_cast<int32_t>(i), 148, 82, i, tints.mChosen));
    }
    // Has to stay the last child added, since later children lie over earlier ones. A control
    // added after it would remain clickable while the cover shows.
    page->AddChild(OptionsCover("Set these before the mission starts.", tints.mCover));
    return page;
}

// Lays out player and server settings on the left and the chat lines on the right. The table of
// entries covers the labelled fields; the gaps in its y values, at 80 and 128, are taken by the
// two toggles added after the loop.
std::unique_ptr<KvComponent> OptionsMultiplayer(KvRootContainer& root, const OptionsTints& tints) {
    std::unique_ptr<KvComponent> page = OptionsPage("MULTIPLAYER", tints.mMultiplayer);
    const struct {
        const char* label;
        const char* field;
        int32_t y;
        bool password;
    } entries[] = {{"Name", "PLAYER_NAME", 16, false},
                   {"Server name", "SERVER_NAME", 36, false},
                   {"Message", "MOTD", 56, false},
                   {"Password", "REMOTE_PWRD", 104, true}};
    for (const auto& entry : entries) {
        // The label is named after its field, for example PLAYER_NAME_LABEL beside PLAYER_NAME, so
        // the pair can be found from one name.
        const std::string label = std::string(entry.field) + "_LABEL";
        page->AddChild(OptionsLabel(label.c_str(), entry.label, 16, entry.y, 110));
        page->AddChild(OptionsField(entry.field, 130, entry.y, 160, entry.password));
    }
    page->AddChild(OptionsToggle("REMOTE", "Remote server access", 16, 80, 274, tints.mChosen));
    page->AddChild(OptionsToggle("FIREWALL", "Behind a firewall", 16, 128, 274, tints.mChosen));
    // What the network takes at its next start.
    std::unique_ptr<KvComponent> restart = SampleUIBox("RESTART_BOX", 16, 156, 274, 64);
    // Positions in this box count from its own corner, so the port field at 114, 0 shows at 130,
    // 156 on the page, in line with the fields above.
    restart->AddChild(OptionsLabel("PORT_LABEL", "Port", 0, 0, 110));
    restart->AddChild(OptionsField("PORT1", 114, 0, 60, false));
    restart->AddChild(OptionsLabel("NIC_LABEL", "Address", 0, 22, 110));
    restart->AddChild(SampleUIPlacedButton("NICLEFT", "<", 114, 22, 20));
    restart->AddChild(OptionsLabel("NICTEXT", "", 138, 22, 112));
    restart->AddChild(SampleUIPlacedButton("NICRIGHT", ">", 254, 22, 20));
    restart->AddChild(OptionsLabel("RESTART_TEXT", "Taken at the next start", 0, 44, 274));
    page->AddChild(std::move(restart));
    // The chat lines, then their team toggles, each in a row of its own.
    std::unique_ptr<KvComponent> chat = SampleUIBox("MULTIPLAYER_BOX", 310, 8, 280, 200);
    for (int32_t i = 0; i < UIOptionsMultiplayer::kChatMacros; ++i) {
        const std::string name = "CHAT" + std::to_string(i);
        // The style is the line's index, and the chosen line is marked in the box tint instead of
        // the usual chosen one. Rows are 20 pixels apart, so the 200-pixel box has room for ten; a
        // larger kChatMacros needs a taller box.
        chat->AddChild(OptionsRadio(root, kOptionsChatTracker, name.c_str(), "", 0, 20 * i, 220,
                                    static_cast<uint32_t>(i), tints.mBox));
    }
    for (int32_t i = 0; i < UIOptionsMultiplayer::kChatMacros; ++i) {
        const std::string name = "TEAMCHAT" + std::to_string(i);
        // The toggle shares its number with the chat line on its left: CHAT3 and TEAMCHAT3 are
        // both at y 60. It starts at 226, after the 220-pixel line, and ends at the box edge, 280.
        chat->AddChild(OptionsToggle(name.c_str(), "Team", 226, 20 * i, 54, tints.mChosen));
    }
    page->AddChild(std::move(chat));
    // One button serves all the chat lines, so it depends on the choice the chat tracker holds. It
    // stands at 214, just below the box, which ends at 208.
    page->AddChild(SampleUIPlacedButton("EDIT_CHAT", "Edit the chat line", 310, 214, 280));
    page->AddChild(OptionsCover("Set these from the main menu.", tints.mCover));
    return page;
}

// Needs no root, because it has no radio groups and so no trackers. The arrays take their length
// from the UIOptionsSound constants: fewer texts than the constant would leave null pointers, more
// would not compile.
std::unique_ptr<KvComponent> OptionsSound(const OptionsTints& tints) {
    std::unique_ptr<KvComponent> page = OptionsPage("SOUND", tints.mSound);
    const struct {
        const char* text;
        int32_t x, y;
    } switches[UIOptionsSound::kSwitches] = {
        {"Sound", 16, 16},
        {"Effects", 36, 38},
        {"Music", 36, 60},
        {"Voices", 36, 82},
        {"Alternate cache", 16, 120},
        {"Room echoes", 16, 142},
        {"Mix in software", 16, 164},
    };
    for (uint32_t k = 0; k < UIOptionsSound::kSwitches; ++k) {
        const std::string name = "SWITCH" + std::to_string(k);
        // The index k goes into both the name and the style, so the order of the table fixes what
        // a number means: 0 is Sound, 6 is Mix in software. The width is 260 less the indent, 244
        // at x 16 and 224 at x 36, which lines up the right edges.
        page->AddChild(OptionsToggle(name.c_str(), switches[k].text, switches[k].x, switches[k].y,
                                     260 - switches[k].x, tints.mChosen, k));
    }
    const char* const volumes[UIOptionsSound::kVolumes] = {"Master", "Effects", "Music", "Voices"};
    for (int32_t n = 0; n < UIOptionsSound::kVolumes; ++n) {
        const std::string number = std::to_string(n);
        const int32_t y = 16 + 26 * n;
        page->AddChild(OptionsLabel(("VOLUME_LABEL" + number).c_str(), volumes[n], 310, y, 120));
        std::unique_ptr<KvComponent> down =
            SampleUIPlacedButton(("VOL_PREV" + number).c_str(), "-", 440, y, 24);
        // Both steps of a row carry the row number as their style, so a click tells which volume
        // is meant and the name tells the direction.
        down->SetStyle(static_cast<uint32_t>(n));
        page->AddChild(std::move(down));
        // The value between the two steps starts empty and is found by its number, VOLUME0 for
        // Master to VOLUME3 for Voices.
        page->AddChild(OptionsLabel(("VOLUME" + number).c_str(), "", 470, y, 40));
        std::unique_ptr<KvComponent> up =
            SampleUIPlacedButton(("VOL_NEXT" + number).c_str(), "+", 516, y, 24);
        up->SetStyle(static_cast<uint32_t>(n));
        page->AddChild(std::move(up));
    }
    page->AddChild(OptionsCover("Set these before the mission starts.", tints.mCover));
    return page;
}

// A row of the key list: the action, then its two keys, in three columns.
std::unique_ptr<KvComponent> OptionsKeyRow(const char* name, int32_t y, int32_t width,
                                           UIFocusTracker* tracker) {
    // The same object is held twice: component owns it, and row is a typed view used for the
    // setup. The factory type must be one that derives from UITextComponent, as the cast does not
    // check.
    std::unique_ptr<KvComponent> component = UIComponentFactory(kUIType_ColumnTextButton);
    auto& row = static_cast<UITextComponent&>(*component);
    // The focusable bit is added by hand because this row does not go through the button helper.
    row.SetStateWord(KvComponent::kDefaultState | KvComponent::kFocusable);
    row.SetName(KvWString(name));
    row.SetRelativePosition(0, y);
    row.SetSize(width, 16);
    row.SetStateColorRef(UITextComponent::kNormal, kOptionsRowWhite);
    row.SetStateColorRef(UITextComponent::kHighlight, kOptionsRowAmber);
    row.SetStateColorRef(UITextComponent::kSelected, kOptionsRowAmber);
    row.SetFocusTracker(tracker);
    return component;
}

// A list of rows between its "PREV" and "NEXT", 16 pixels a row.
std::unique_ptr<KvComponent> OptionsList(const char* name, const char* first, int32_t rows, int32_t x,
                                         int32_t y, int32_t width, bool columns,
                                         UIFocusTracker* tracker = nullptr) {
    std::unique_ptr<KvComponent> component = UIComponentFactory(kUIType_Selector);
    auto& list = static_cast<UISelector&>(*component);
    list.SetStateWord(KvComponent::kDefaultState);
    list.SetName(KvWString(name));
    list.SetRelativePosition(x, y);
    // The two extra rows are PREV and NEXT, and the 4 pixels are the 2-pixel gaps beside them. For
    // 12 rows that is 228: rows from 18 to 210, then NEXT from 212 to 228.
    list.SetSize(width, 16 * (rows + 2) + 4);
    // Must equal the number of row components made below, since this is how many entries the
    // selector treats as one page.
    list.mPageSize = rows;
    list.AddChild(SampleUIPlacedButton("PREV", "Up", 0, 0, width));
    for (int32_t i = 0; i < rows; ++i) {
        // The argument named first is the prefix of the row names, counted from 0: ACTION_KEY0 to
        // ACTION_KEY11 for the key list.
        const std::string row = first + std::to_string(i);
        const int32_t at = 18 + 16 * i;
        std::unique_ptr<KvComponent> slot = columns ? OptionsKeyRow(row.c_str(), at, width, tracker)
                                                    : SampleUIPlacedButton(row.c_str(), "", 0, at, width);
        // Column rows got their tracker and colours in OptionsKeyRow, so this is for plain rows
        // alone. Without a tracker, as in the key files' list, they stay ordinary buttons.
        if (!columns && tracker) {
            auto& button = static_cast<UITextComponent&>(*slot);
            button.SetStateColorRef(UITextComponent::kSelected, kOptionsRowAmber);
            button.SetFocusTracker(tracker);
        }
        list.AddChild(std::move(slot));
    }
    list.AddChild(SampleUIPlacedButton("NEXT", "Down", 0, 18 + 16 * rows + 2, width));
    return component;
}

// The bindings in their box, shown by the page's first button; the mouse and the key files beside.
std::unique_ptr<KvComponent> OptionsInput(KvRootContainer& root, const OptionsTints& tints) {
    std::unique_ptr<KvComponent> page = OptionsPage("INPUT", tints.mPlainPage);
    page->AddChild(SampleUIPlacedButton("INPUT_TAB_ACTION", "Key bindings", 16, 8, 200));
    // The box has exactly the size of the list inside it. Both heights follow from
    // kOptionsKeyRows, so the constant can change without the two drifting apart, though a much
    // larger one would pass the page's bottom.
    std::unique_ptr<KvComponent> box =
        SampleUIBox("INPUT_ACTION_BOX", 16, 30, 400, 16 * (kOptionsKeyRows + 2) + 4);
    // The list and its rows take the root's tracker here, which means the chosen row is kept
    // outside the page and MAP_KEY can act on it.
    box->AddChild(OptionsList("INPUT_ACTION_LIST", "ACTION_KEY", kOptionsKeyRows, 0, 0, 400, true,
                              root.GetFocusTracker(kOptionsKeyRowTracker)));
    page->AddChild(std::move(box));
    page->AddChild(SampleUIPlacedButton("MAP_KEY", "Set a key", 430, 30, 150));
    page->AddChild(OptionsToggle("MOUSE_LOOK", "Reverse the mouse", 430, 70, 150, tints.mChosen));
    page->AddChild(OptionsLabel("MOUSE_LABEL", "Mouse speed", 430, 100, 150));
    page->AddChild(SampleUIPlacedButton("MOUSE_PREV", "-", 430, 118, 24));
    page->AddChild(OptionsLabel("MOUSE_TEXT", "", 466, 118, 48));
    page->AddChild(SampleUIPlacedButton("MOUSE_NEXT", "+", 522, 118, 24));
    page->AddChild(SampleUIPlacedButton("SAVE_KEYS", "Save keys", 430, 160, 150));
    page->AddChild(SampleUIPlacedButton("LOAD_KEYS", "Load keys", 430, 182, 150));
    return page;
}

// A row of a radio group: its label, then three radios named from the prefix, valued by place.
void OptionsRadioRow(KvRootContainer& root, KvComponent& box, int64_t tracker, const char* label,
                     const char* prefix, int32_t y, const char* const (&texts)[3],
                     const OptionsTints& tints) {
    // The label's name joins straight on to the prefix, as in VEH_SHADOWSLABEL, with no
    // underscore. Positions are relative to the box.
    box.AddChild(OptionsLabel((std::string(prefix) + "LABEL").c_str(), label, 0, y, 116));
    for (int32_t i = 0; i < 3; ++i) {
        const std::string name = prefix + std::to_string(i);
        // The radios start at 120, 198 and 276, and the last ends at 350, inside the 356-pixel
        // boxes. Taking the texts as an array of exactly three lets the compiler reject a list of
        // another length.
        box.AddChild(OptionsRadio(root, tracker, name.c_str(), texts[i], 120 + 78 * i, y, 74,
                                  static_cast<uint32_t>(i), tints.mChosen));
    }
}

// A value shown between its two steps.
void OptionsStepper(KvComponent& page, const char* label, int32_t n, int32_t y) {
    // The BULLET_ names serve both steppers and only the number tells them apart: 0 is gamma, 1 is
    // the bullet holes.
    const std::string number = std::to_string(n);
    page.AddChild(OptionsLabel(("BULLET_LABEL" + number).c_str(), label, 16, y, 84));
    page.AddChild(SampleUIPlacedButton(("BULLET_PREV" + number).c_str(), "-", 104, y, 24));
    page.AddChild(OptionsLabel(("BULLET_TEXT" + number).c_str(), "", 132, y, 40));
    page.AddChild(SampleUIPlacedButton(("BULLET_NEXT" + number).c_str(), "+", 176, y, 24));
}

// Maps a group to its tracker by adding the enum value to 5. The enum's order therefore matters:
// inserting a value shifts the trackers of all later groups, and the highest must stay below 14.
int64_t OptionsGroupTracker(UIOptionsGraphics::Group group) {
    return kOptionsGraphicsTrackers + group;
}

// The modes' list, the depth, the toggles and the two steppers on the left; the detail groups,
// by box, on the right.
std::unique_ptr<KvComponent> OptionsGraphics(KvRootContainer& root, const OptionsTints& tints) {
    std::unique_ptr<KvComponent> page = OptionsPage("GRAPHICS", tints.mPlainPage);
    // 16 * 8 + 4 is the height of the six-row list below, with 8 standing for the rows plus PREV
    // and NEXT. If the 6 changes, this must follow.
    std::unique_ptr<KvComponent> modes = SampleUIBox("GRAPHICS_BOX", 16, 8, 200, 16 * 8 + 4);
    modes->AddChild(
        OptionsList("GRAPHICS_LIST", "MODE", 6, 0, 0, 200, false, root.GetFocusTracker(kOptionsModeTracker)));
    page->AddChild(std::move(modes));
    const char* const levels[3] = {"Low", "Medium", "High"};
    const char* const shadows[3] = {"Off", "Low", "High"};
    const char* const depths[3] = {"32", "24", "16"};
    // Runs in step with depths. The radios carry the bit count itself, so Z_DETAIL0 has the value
    // 32, not 0; reordering one array without the other would give a radio the wrong depth.
    const uint32_t bits[3] = {32, 24, 16};
    page->AddChild(OptionsLabel("Z_LABEL", "Depth bits", 16, 146, 200));
    for (int32_t i = 0; i < 3; ++i) {
        const std::string name = "Z_DETAIL" + std::to_string(i);
        page->AddChild(OptionsRadio(root, OptionsGroupTracker(UIOptionsGraphics::kDepthBits), name.c_str(),
                                    depths[i], 16 + 68 * i, 164, 64, bits[i], tints.mChosen));
    }
    page->AddChild(OptionsToggle("MIPMAP", "Mip-mapping", 16, 192, 200, tints.mChosen));
    page->AddChild(OptionsToggle("COMPRESS_TEX", "Compress textures", 16, 214, 200, tints.mChosen));
    page->AddChild(OptionsToggle("CHARACTERVERTEX", "Smooth characters", 16, 236, 200, tints.mChosen));
    OptionsStepper(*page, "Gamma", 0, 266);
    OptionsStepper(*page, "Bullet holes", 1, 288);

    std::unique_ptr<KvComponent> shadowBox = SampleUIBox("GRAPHICS_BOX2", 236, 8, 356, 40);
    OptionsRadioRow(root, *shadowBox, OptionsGroupTracker(UIOptionsGraphics::kVehicleShadows),
                    "Vehicle shadows", "VEH_SHADOWS", 0, shadows, tints);
    OptionsRadioRow(root, *shadowBox, OptionsGroupTracker(UIOptionsGraphics::kHumanShadows),
                    "Soldier shadows", "HUMAN_SHADOWS", 20, shadows, tints);
    // The move empties shadowBox, so its rows have to be added first. The same order holds for the
    // other boxes.
    page->AddChild(std::move(shadowBox));
    std::unique_ptr<KvComponent> textureBox = SampleUIBox("GRAPHICS_BOX3", 236, 56, 356, 60);
    OptionsRadioRow(root, *textureBox, OptionsGroupTracker(UIOptionsGraphics::kMapDetail), "Map textures",
                    "MAP_DETAIL", 0, levels, tints);
    OptionsRadioRow(root, *textureBox, OptionsGroupTracker(UIOptionsGraphics::kCharacterDetail),
                    "Soldier textures", "CHAR_DETAIL", 20, levels, tints);
    OptionsRadioRow(root, *textureBox, OptionsGroupTracker(UIOptionsGraphics::kEffectDetail),
                    "Effect textures", "EFF_DETAIL", 40, levels, tints);
    page->AddChild(std::move(textureBox));
    // The particles' radios stand on the page itself, in line with the boxes.
    page->AddChild(OptionsLabel("PART_LABEL", "Particles", 236, 124, 116));
    for (int32_t i = 0; i < 3; ++i) {
        const std::string name = "PART_DETAIL" + std::to_string(i);
        // 356 is the box's left edge, 236, plus the 120 a radio row leaves for its label. That
        // puts these radios under those of the boxes although they are placed on the page.
        page->AddChild(OptionsRadio(root, OptionsGroupTracker(UIOptionsGraphics::kParticleDetail),
                                    name.c_str(), levels[i], 356 + 78 * i, 124, 74, static_cast<uint32_t>(i),
                                    tints.mChosen));
    }
    std::unique_ptr<KvComponent> modelBox = SampleUIBox("GRAPHICS_BOX4", 236, 152, 356, 40);
    OptionsRadioRow(root, *modelBox, OptionsGroupTracker(UIOptionsGraphics::kTreeDetail), "Trees",
                    "TREE_DETAIL", 0, levels, tints);
    OptionsRadioRow(root, *modelBox, OptionsGroupTracker(UIOptionsGraphics::kCharacterModelDetail),
                    "Soldier models", "CHARMODEL_DETAIL", 20, levels, tints);
    page->AddChild(std::move(modelBox));
    return page;
}

// The active mods in the order they win, the available ones, and the buttons between them.
std::unique_ptr<KvComponent> OptionsMods(KvRootContainer& root, const OptionsTints& tints) {
    std::unique_ptr<KvComponent> page = OptionsPage("MODS", tints.mPlainPage);
    // Shared by both lists and their boxes, which keeps the two columns equally tall: 16 * 10 + 4
    // = 164 pixels.
    constexpr int32_t kRows = 8;
    page->AddChild(OptionsLabel("ACTIVE_LABEL", "Active, the last wins", 16, 8, 240));
    std::unique_ptr<KvComponent> active = SampleUIBox("ACTIVEBOX", 16, 28, 240, 16 * (kRows + 2) + 4);
    // The prefixes AC_ and AV_ keep the rows of the two lists apart, and separate trackers let
    // both lists hold a choice at the same time.
    active->AddChild(OptionsList("MODSACTIVE_LIST", "AC_", kRows, 0, 0, 240, false,
                                 root.GetFocusTracker(kOptionsActiveModTracker)));
    page->AddChild(std::move(active));
    page->AddChild(OptionsLabel("AVAIL_LABEL", "Available", 344, 8, 240));
    std::unique_ptr<KvComponent> available = SampleUIBox("AVAILBOX", 344, 28, 240, 16 * (kRows + 2) + 4);
    available->AddChild(OptionsList("MODSAVAIL_LIST", "AV_", kRows, 0, 0, 240, false,
                                    root.GetFocusTracker(kOptionsAvailableModTracker)));
    page->AddChild(std::move(available));
    // The three buttons fill the gap between the lists: the active box ends at 256, they run from
    // 262 to 338, and the available box starts at 344.
    page->AddChild(SampleUIPlacedButton("SWAP0", "<", 262, 60, 76));
    page->AddChild(SampleUIPlacedButton("SWAP1", ">", 262, 84, 76));
    page->AddChild(SampleUIPlacedButton("PRIORITY", "Later", 262, 108, 76));
    return page;
}

// A framed dialog of the root, of its own class, hidden until opened.
std::unique_ptr<KvComponent> OptionsFramed(uint8_t type, const char* name, int32_t y, int32_t height) {
    // The type picks the class, which brings the dialog's behaviour; the rest of this function
    // sets what all these dialogs have in common.
    std::unique_ptr<KvComponent> dialog = UIComponentFactory(type);
    dialog->SetStateWord(kOptionsHidden);
    dialog->SetName(KvWString(name));
    // 170 on both sides of the 300-pixel width makes 640, the same total as the pages with their
    // 20-pixel margins, so the dialog is centred over them.
    dialog->SetRelativePosition(170, y);
    dialog->SetSize(300, height);
    SampleUIFramePieces(*dialog, kOptionsRowAmber);
    return dialog;
}

// The key-capture dialog: its title names the action and its keys, CANCEL gives up.
std::unique_ptr<KvComponent> OptionsKeyDialog() {
    std::unique_ptr<KvComponent> dialog =
        OptionsFramed(UIKeyCaptureDialog::kUIType, "DIALOG_KEYMAP", 200, 80);
    // Empty until a capture starts, because the text depends on the row chosen; its pattern is the
    // kTitleText entry in SampleOptionsTexts.
    dialog->AddChild(OptionsLabel("TITLE", "", 12, 14, 276));
    dialog->AddChild(SampleUIPlacedButton("CANCEL", "Cancel", 100, 48, 100));
    return dialog;
}

// The key files' list with the dialog's buttons along its foot.
std::unique_ptr<KvComponent>
OptionsKeyFiles(uint8_t type, const char* name, const char* title,
                std::initializer_list<std::pair<const char*, const char*>> buttons) {
    // Used for both loading and saving: the two dialogs differ in class, name, title and buttons
    // but share the child names, so a lookup has to start from the right dialog.
    std::unique_ptr<KvComponent> dialog = OptionsFramed(type, name, 110, 200);
    dialog->AddChild(OptionsLabel("TITLE_TEXT", title, 20, 8, 260));
    std::unique_ptr<KvComponent> box = SampleUIBox("BOX", 20, 28, 260, 16 * (kOptionsKeyFileRows + 2) + 4);
    // No tracker is passed, so these rows are plain buttons named SAVE0 to SAVE4, in the load
    // dialog too.
    box->AddChild(OptionsList("SAVE_LIST", "SAVE", kOptionsKeyFileRows, 0, 0, 260, false));
    dialog->AddChild(std::move(box));
    // Divides the 260 pixels evenly, rounding down: three buttons get 86 each and four get 65. The
    // list must hold at least one button, since an empty one would divide by zero.
    const int32_t width = 260 / static_cast<int32_t>(buttons.size());
    int32_t x = 20;
    for (const auto& [button, text] : buttons) {
        // The 4 pixels taken off are the gap to the next button. With four buttons they start at
        // 20, 85, 150 and 215, each 61 wide.
        dialog->AddChild(SampleUIPlacedButton(button, text, x, 170, width - 4));
        x += width;
    }
    return dialog;
}

// The line a chat macro is typed on, confirmed with YES; NO leaves the macro as it was.
std::unique_ptr<KvComponent> OptionsChatDialog() {
    std::unique_ptr<KvComponent> dialog = SampleUIDialog("DIALOG_EDIT", 180, 120);
    for (int32_t i = 0; i < 3; ++i) {
        // Numbered from 1, unlike the other series of names here: TEXT1 to TEXT3, at y 12, 28 and
        // 44 above the entry line at 64.
        const std::string name = "TEXT" + std::to_string(i + 1);
        dialog->AddChild(OptionsLabel(name.c_str(), "", 20, 12 + 16 * i, 260));
    }
    dialog->AddChild(OptionsField("EDIT", 20, 64, 260, false));
    dialog->AddChild(SampleUIPlacedButton("YES", "OK", 40, 92, 100));
    dialog->AddChild(SampleUIPlacedButton("NO", "Cancel", 160, 92, 100));
    return dialog;
}

} // namespace

// Adds the whole options part to the root, hidden. The main menu should already be in the root, or
// its button keeps the text it has. Call it once, since each call adds another colour table and
// another set of components.
void SampleOptionsScreen(KvRootContainer& root, UIColorPalette& palette) {
    auto colours = std::make_unique<UIColorTable>();
    // The new table's number is the count before it is added. With two tables present it becomes
    // 2, and the references start at 2 << 20 = 0x200000. No other table may be added between this
    // line and AddTable, or the tints would point at the wrong one.
    const uint32_t table = palette.GetTableCount() << 20;
    OptionsTints tints{};
    // The entry number is joined into the low 20 bits, which are clear in table, so the OR loses
    // nothing.
    tints.mScreen = table | colours->AddColor(kOptionsScreenArgb);
    tints.mGameplay = table | colours->AddColor(kOptionsGameplayArgb);
    tints.mMultiplayer = table | colours->AddColor(kOptionsMultiplayerArgb);
    tints.mSound = table | colours->AddColor(kOptionsSoundArgb);
    tints.mPlainPage = table | colours->AddColor(kOptionsPlainPageArgb);
    tints.mChosen = table | colours->AddColor(kOptionsChosenArgb);
    tints.mCover = table | colours->AddColor(kOptionsCoverArgb);
    tints.mFill = table | colours->AddColor(kOptionsFillArgb);
    tints.mBox = table | colours->AddColor(kOptionsBoxArgb);
    // The table is handed over once its nine colours are in; after the move colours is null and
    // can take no more.
    palette.AddTable(std::move(colours));

    std::unique_ptr<KvComponent> screen = UIComponentFactory(UIOptionsScreen::kUIType);
    SampleUIPanelQuad(*screen, "OPTIONS", 0, 0, UIOptionsScreen::kLayoutWidth, UIOptionsScreen::kLayoutHeight,
                      tints.mScreen);
    // Set after the quad, so that the hidden state is the last one written to the screen.
    screen->SetStateWord(kOptionsHidden);
    std::unique_ptr<KvComponent> title = UIComponentFactory(kUIType_Component);
    SampleUIPanelQuad(*title, "TITLE", 20, 20, 600, 40, tints.mCover);
    title->AddFrame({0.0f, 0.0f, 16.0f, 4.0f});
    screen->AddChild(std::move(title));
    screen->AddChild(SampleUITextBox(kUIType_TextBox, "TITLE_TEXT", "Options", 30, 32, 200, 16));
    for (int32_t i = 0; i < UIOptionsScreen::kFillBars; ++i) {
        std::unique_ptr<KvComponent> bar = UIComponentFactory(kUIType_Component);
        bar->SetName(KvWString(("FILL" + std::to_string(i)).c_str()));
        // The bars get a colour but no place or size here. They depend on the display, so they
        // stay hidden until they are laid out.
        OptionsFlat(*bar, tints.mFill);
        bar->SetStateWord(kOptionsHidden);
        screen->AddChild(std::move(bar));
    }
    const char* const tabs[][2] = {
        {"TAB_GAMEPLAY", "Gameplay"}, {"TAB_INPUT", "Controls"}, {"TAB_MULTIPLAYER", "Multiplayer"},
        {"TAB_GRAPHICS", "Graphics"}, {"TAB_SOUND", "Sound"},    {"TAB_MODS", "Mods"}};
    // The 6 must match the number of pairs in tabs. Tabs start at 20, 120 and so on to 520, where
    // the last ends at 616, within the page's right edge at 620.
    for (int32_t i = 0; i < 6; ++i) {
        screen->AddChild(SampleUIPlacedButton(tabs[i][0], tabs[i][1], 20 + 100 * i, 66, 96));
    }
    // A page has its tab's name without the TAB_ prefix, for example TAB_INPUT and INPUT, although
    // that tab reads Controls. A new page needs both, named alike.
    screen->AddChild(OptionsGameplay(root, tints));
    screen->AddChild(OptionsInput(root, tints));
    screen->AddChild(OptionsMultiplayer(root, tints));
    screen->AddChild(OptionsGraphics(root, tints));
    screen->AddChild(OptionsSound(tints));
    screen->AddChild(OptionsMods(root, tints));
    screen->AddChild(SampleUIPlacedButton("RESET", "Defaults", 20, 444, 100));
    screen->AddChild(SampleUIPlacedButton("ACCEPT", "Accept", 400, 444, 100));
    screen->AddChild(SampleUIPlacedButton("CANCEL", "Cancel", 510, 444, 100));
    root.AddChild(std::move(screen));
    // The main menu's way here takes its text from the string tables, which a mod may replace.
    if (auto* lead = dynamic_cast<UITextComponent*>(root.FindChildPath(u"MAIN", u"OPTIONS"))) {
        // The cast gives null when the button is not found or is not a text component, and the
        // text is then left alone. The id 0x02C00001 is (44 << 20) | 1, the entry "Options" in
        // SampleOptionsTexts.
        lead->SetTextId(kOptionsLeadText);
    }
    // The dialogs are children of the root beside the screen, not inside it, so hiding the screen
    // does not hide them. They are added after it to lie above it.
    root.AddChild(OptionsChatDialog());
    root.AddChild(OptionsKeyDialog());
    // The dialogs LOAD_KEYS and SAVE_KEYS have the same names as two buttons on the input page.
    // Their parents differ, so a search by name must start at the root for the dialogs and at the
    // page for the buttons.
    root.AddChild(OptionsKeyFiles(UILoadKeysDialog::kUIType, "LOAD_KEYS", "Load a key file",
                                  {{"LOAD", "Load"}, {"DELETE", "Delete"}, {"CANCEL", "Cancel"}}));
    root.AddChild(
        OptionsKeyFiles(UISaveKeysDialog::kUIType, "SAVE_KEYS", "Save the keys",
                        {{"SAVE", "Save"}, {"NEW_SAVE", "New"}, {"DELETE", "Delete"}, {"CANCEL", "Cancel"}}));
}

// Pairs a text id with its English text. An id is the table number shifted up by 20 bits plus the
// entry, so table 38, entry 502 is 0x026001F6.
std::vector<std::pair<uint32_t, std::string>> SampleOptionsTexts() {
    // The placeholders count from %0: the mode pattern with 640, 480 and 32 reads "640 x 480,
    // 32-bit". The key title has nothing between %1, %2 and %3, so any separator must come with
    // the values.
    return {{(38u << 20) | 502u, "Any address"},
            {(38u << 20) | 539u, "Off"},
            {(38u << 20) | 540u, "Reticle"},
            {(38u << 20) | 541u, "Names"},
            {kOptionsLeadText, "Options"},
            {UIOptionsGraphics::kModeText, "%0 x %1, %2-bit"},
            {UIKeyCaptureDialog::kTitleText, "Key for %0: %1%2%3"},
            {UIKeyFilesDialog::kDeleteText, "Delete the key file %0?"},
            {UISaveKeysDialog::kOverwriteText, "Replace the key file %0?"},
            {UISaveKeysDialog::kNameText, "Name the key file:"},
            {UISaveKeysDialog::kSaveFailedText, "The key file could not be saved."},
            {(44u << 20) | 56u, "Type the chat line:"},
            {(44u << 20) | 97u, "Campaign settings"},
            {(44u << 20) | 98u, "Mission settings"}};
}

// Pairs the internal name of an action or a mouse key with the text to show for it. The names are
// lookup keys and must match exactly, including the capitals in toggle_movement_ROE; the texts may
// be changed freely.
std::vector<std::pair<std::string, std::string>> SampleOptionsKeyTexts() {
    return {
        {"use_item", "Fire"},
        {"run", "Run"},
        {"change_magazine", "Reload"},
        {"forward", "Forward"},
        {"backward", "Back"},
        {"sidestep_left", "Step left"},
        {"sidestep_right", "Step right"},
        {"toggle_stance", "Stance"},
        {"peek_left", "Lean left"},
        {"peek_right", "Lean right"},
        {"select_0", "Primary weapon"},
        {"select_1", "Secondary weapon"},
        {"select_2", "Item 3"},
        {"select_3", "Item 4"},
        {"select_next_item", "Next item"},
        {"toggle_night_vision", "Night vision"},
        {"weapon_zoom_out", "Zoom out"},
        {"analog_zoom_in", "Zoom in a step"},
        {"analog_zoom_out", "Zoom out a step"},
        {"perform_action", "Use"},
        {"shuffle", "Shuffle"},
        {"next_selective", "Fire mode"},
        {"map_zoom_in", "Map closer"},
        {"map_zoom_out", "Map farther"},
        {"chat", "Chat"},
        {"team_chat", "Team chat"},
        {"toggle_console", "Console"},
        {"toggle_camera", "Camera"},
        {"toggle_minimap", "Minimap"},
        {"toggle_soldier_panel", "Soldier panel"},
        {"toggle_weapon_panel", "Weapon panel"},
        {"toggle_action_interface", "Action panel"},
        {"leaderboard", "Scores"},
        {"command_mode", "Team orders"},
        {"map_fullscreen", "Whole map"},
        {"quick_save", "Quick save"},
        {"quick_load", "Quick load"},
        {"chat_msg_00", "Chat line 1"},
        {"chat_msg_01", "Chat line 2"},
        {"chat_msg_02", "Chat line 3"},
        {"chat_msg_03", "Chat line 4"},
        {"chat_msg_04", "Chat line 5"},
        {"chat_msg_05", "Chat line 6"},
        {"chat_msg_06", "Chat line 7"},
        {"chat_msg_07", "Chat line 8"},
        {"chat_msg_08", "Chat line 9"},
        {"chat_msg_09", "Chat line 10"},
        {"follow_next_team_member", "Next soldier"},
        {"follow_last_team_member", "Last soldier"},
        {"toggle_movement_ROE", "Movement orders"},
        {"toggle_combat_ROE", "Combat orders"},
        {"toggle_formation", "Formation"},
        {"key_mouse1", "Mouse 1"},
        {"key_mouse2", "Mouse 2"},
        {"key_mouse3", "Mouse 3"},
        {"key_mouse4", "Mouse 4"},
        {"key_mouse5", "Mouse 5"},
        {"key_mouse6", "Mouse 6"},
        {"key_mouse7", "Mouse 7"},
        {"key_mouse8", "Mouse 8"},
        {"key_mwheelup", "Wheel up"},
        {"key_mwheeldown", "Wheel down"},
    };
}
