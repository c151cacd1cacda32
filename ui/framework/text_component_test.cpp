/*
 * Checks the text items from two sides: how they react to input, and where and in which colour
 * they queue their text. The first fixture turns a short script into messages and direct calls on
 * two buttons, then compares their colour states, the messages their parent noted and the sounds
 * played. The second lays out one item per case, updates it once and reads the quads back from the
 * font manager's queue. Both go through program-wide objects (palette, font manager, renderer), so
 * each fixture clears or restores those it touches, and each case starts from fresh items.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "render/device/headless_renderer.h"
#include "render/objects/color_mesh.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/ui/ui_builder.h"
#include "testsupport/ui/ui_probe.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/focus_tracker.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"

namespace {

constexpr uint32_t kShownItem = 0x13;

// Words of a script, each acting on an item of the screen:
//   "click ONE" (the player's), "child ONE" (ClickChild's), "press ONE", "release ONE",
//   "disable ONE", "enable ONE", "hover ONE", "leave ONE".
class UITextItemTest : public ::testing::Test {
protected:
    // The palette is shared by the whole program, so it is dropped on both sides of a test to keep
    // colour tables from passing between tests.
    void SetUp() override { UIColorPalette::Destroy(); }
    void TearDown() override { UIColorPalette::Destroy(); }

    // A root of one tracker over an empty screen.
    void Fresh() {
        // The assignment destroys the previous case's root, and with it the screen that mScreen
        // still points at, so mScreen must be set again before any item is looked up.
        mRoot = std::make_unique<KvRootContainer>();
        // A single tracker, which all tracked items of a case share; selecting one of them can
        // therefore deselect the other.
        mRoot->CreateFocusTrackers(1);
        auto screen = std::make_unique<TsUIProbeScreen>(&mNotes, "SCREEN", kShownItem);
        // Taken before the move below, after which the root owns the screen and the local pointer
        // is empty.
        mScreen = screen.get();
        mRoot->AddChild(std::move(screen));
        // Cleared last, so that notes made while the tree is put together do not count as heard by
        // the script.
        mNotes.clear();
        mSound.mPlayed2D.clear();
    }

    // Builds a button and hands it to the screen; the returned reference stays good until the next
    // Fresh. The cast below relies on the factory making a UITextButton for this type.
    UITextButton& Add(const char* name, bool tracked, uint32_t alignment, uint8_t fadeMode) {
        auto item = UIComponentFactory(kUIType_TextButton);
        auto* button = static_cast<UITextButton*>(item.get());
        button->SetName(KvWString(name));
        button->SetStateWord(kShownItem | KvComponent::kFocusable);
        button->SetSize(100, 20);
        button->SetAlignment(alignment, true);
        button->SetFadeMode(fadeMode);
        button->SetClickSound("click.wav");
        if (tracked) {
            // Without this the button's tracker stays null, and a click has to work through the
            // toggle bit alone.
            button->SetFocusTracker(mRoot->GetFocusTracker(0));
        }
        mScreen->AddChild(std::move(item));
        return *button;
    }
    // The name must be that of an item already added, since the result of the search is
    // dereferenced directly.
    UITextButton& Item(const std::string& name) {
        return *static_cast<UITextButton*>(mScreen->FindChild(KvWString(name.c_str()).Units()));
    }
    void Run(const std::string& script) {
        std::istringstream words(script);
        std::string verb;
        std::string name;
        // Words are taken in pairs, so "click ONE press ONE" runs two steps in order, each seeing
        // the state the one before it left.
        while (words >> verb >> name) {
            UITextButton& item = Item(name);
            if (verb == "click" || verb == "child") {
                // The parameters are read by position: the screen's name, a false, then whether
                // the player clicked. With the last one false the item is still selected and still
                // sends its 180, but plays no sound.
                KvGameMessage* click = KvGameMessage::Create(kMsgID_Click);
                click->AddParam(KvUIStr::CreateWith(mScreen->GetName()));
                click->AddBool(false);
                click->AddBool(verb == "click");
                TsDeliver(item, click);
            } else if (verb == "press" || verb == "release") {
                // Sets the state bit directly, with no message, so a press alone leads to neither
                // a 180 nor a click sound.
                item.SetState(KvComponent::kPressed, verb == "press");
            } else if (verb == "disable" || verb == "enable") {
                item.SetState(KvComponent::kEnabled, verb == "enable");
            } else if (verb == "hover" || verb == "leave") {
                // Calls the focus handler itself, without a cursor position or the tracker, so the
                // case sees just the item's own reaction.
                item.OnFocus(verb == "hover");
            } else {
                ADD_FAILURE() << "no verb " << verb;
            }
        }
    }
    // "ONE=2 TWO=0": each item's colour state, and "+lit" while its highlight bit is on.
    std::string States() {
        std::string text;
        for (const char* name : {"ONE", "TWO"}) {
            // An item that is not on the screen is left out of the text instead of failing here;
            // the comparison with the expected string then shows it.
            if (KvComponent* item = mScreen->FindChild(KvWString(name).Units())) {
                text += (text.empty() ? "" : " ") + std::string(name) + "=" +
                        std::to_string(item->GetVariant()) +
                        (item->HasState(KvComponent::kHighlighted) ? "+lit" : "");
            }
        }
        return text;
    }
    // The 178 and 180 the screen heard.
    std::string Heard() const {
        std::string text;
        for (const std::string& note : mNotes) {
            // Drops the first word of each note and keeps the rest, such as "180([ONE],0)". A note
            // without a space is kept whole, because npos + 1 wraps to 0.
            text += (text.empty() ? "" : " ") + note.substr(note.find(' ') + 1);
        }
        return text;
    }

    TsLogCapture mLog;
    TsFakeSoundMgr mSound;
    // Declared before mRoot so that it is destroyed after it: the screen in the tree holds a
    // pointer to this list.
    std::vector<std::string> mNotes;
    std::unique_ptr<KvRootContainer> mRoot;
    TsUIProbeScreen* mScreen = nullptr;
};

TEST_F(UITextItemTest, ClicksSelectTogglePressHighlightAndDisableAsTheirScriptSays) {
    // The digits in states are the variant values of UITextComponent: 0 normal, 1 highlight, 2
    // selected, 3 disabled, 4 pressed. Alignment 0x1000 is kToggle and 0x4000 is
    // kKeepSelectedOnBlur. For "click ONE press ONE" on a toggle the click gives 2 and the press
    // leaves it there, where a plain item would go to 4.
    const struct {
        const char* what;
        bool tracked;
        uint32_t alignment;
        // With mode 1, leaving starts a fade instead of putting the light out. The scripts run no
        // frames, so the fade never advances and the item stays at "1+lit".
        uint8_t fadeMode;
        const char* script;
        const char* states;
        const char* heard;
        size_t sounds;
    } cases[] = {
        {"a disabled item ignores a click", true, 0, 0, "disable ONE click ONE", "ONE=3 TWO=0", "", 0},
        {"a toggle alternates and shows no press", false, 0x1000, 0, "click ONE press ONE", "ONE=2 TWO=0",
         "180([ONE],0)", 1},
        {"a toggle clicked twice is off", false, 0x1000, 0, "click ONE click ONE", "ONE=0 TWO=0",
         "180([ONE],0) 180([ONE],0)", 2},
        {"a shared tracker moves the selection", true, 0, 0, "click ONE click TWO", "ONE=0 TWO=2",
         "180([ONE],0) 180([TWO],0)", 2},
        {"ClickChild plays no sound but activates", true, 0, 0, "child TWO", "ONE=0 TWO=2", "180([TWO],0)",
         0},
        {"a plain item shows its press", false, 0, 0, "press ONE", "ONE=4 TWO=0", "", 0},
        {"disabling a selected item greys it, enabling gives normal", true, 0, 0,
         "click ONE disable ONE enable ONE", "ONE=0 TWO=0", "180([ONE],0)", 1},
        {"hovering lights it and tells the screen", false, 0, 0, "hover ONE", "ONE=1+lit TWO=0",
         "178(1,[ONE])", 0},
        {"leaving with a fade keeps the light", false, 0, 1, "hover ONE leave ONE", "ONE=1+lit TWO=0",
         "178(1,[ONE]) 178(0,[ONE])", 0},
        {"a selected item that keeps its selection ignores the blur", true, 0x4000, 0, "click TWO leave TWO",
         "ONE=0 TWO=2", "180([TWO],0)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Add("ONE", c.tracked, c.alignment, c.fadeMode);
        // The second item gets the same settings, so it shows whether a step on ONE spills over:
        // it must stay at 0 unless the script names it.
        Add("TWO", c.tracked, c.alignment, c.fadeMode);
        Run(c.script);
        EXPECT_EQ(States(), c.states);
        EXPECT_EQ(Heard(), c.heard);
        // A wrong count ends the whole test here, so the cases after it do not run.
        ASSERT_EQ(mSound.mPlayed2D.size(), c.sounds);
        for (const auto& played : mSound.mPlayed2D) {
            EXPECT_EQ(played.mFile, "click.wav");
            EXPECT_EQ(played.mVolume, 0.25f);
        }
    }
}

// What a text item queues, read from the program's font manager over a 640 x 480 renderer.
class UITextDrawTest : public ::testing::Test {
protected:
    struct SizedRenderer : KvHeadlessRenderer {
        // Queued multiplies by the same 640 and 480 to get pixels back, so the two must change
        // together.
        uint32_t GetWidth() const override { return 640; }
        uint32_t GetHeight() const override { return 480; }
    };
    struct Quad {
        int32_t mX;
        int32_t mY;
        uint32_t mArgb;
        // Compares position and colour together, which lets whole lists of quads be compared with
        // EXPECT_EQ.
        bool operator==(const Quad& other) const = default;
    };

    void SetUp() override {
        // The renderer is swapped before the font manager is created again, so that anything the
        // manager takes from it comes from the 640 x 480 one.
        mPrevious = gKvRenderer;
        gKvRenderer = &mRenderer;
        FontMgr::Destroy();
        UIColorPalette::Destroy();
        // States 0-4: white, red, green, blue, yellow.
        auto table = std::make_unique<UIColorTable>();
        // The order matters: entry i becomes the colour of state i, because the test gives each
        // state its own number as reference.
        for (uint32_t argb : {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u}) {
            table->AddColor(argb);
        }
        UIColorPalette::Instance().AddTable(std::move(table));
        FontMgr& fonts = FontMgr::Instance();
        fonts.Initialize(1024);
        auto set = std::make_unique<KvGlyphSet>();
        FontMgr::SetGlyphSetLayout(*set);
        // The expected positions rest on these glyphs: with them "xxxxw" measures 50 pixels.
        // Changing one moves the centred and right-aligned cases.
        set->mGlyphs = {{u'?', 0, 4}, {u'x', 0, 9}, {u'w', 0, 10}};
        fonts.AddGlyphSet(std::move(set));
        KvFont font;
        font.SetDefaults();
        fonts.AddFont(font);
    }
    void TearDown() override {
        // The shared objects go while the test's renderer is still installed; the old pointer is
        // put back last, before mRenderer itself is destroyed.
        FontMgr::Destroy();
        UIColorPalette::Destroy();
        gKvRenderer = mPrevious;
    }

    // The first vertex of every queued quad, in pixels, with its colour.
    static std::vector<Quad> Queued() {
        std::vector<Quad> quads;
        const FontMgr& fonts = FontMgr::Instance();
        for (int32_t k = 0; k < fonts.GetQueuedCount(); ++k) {
            // Each quad has four vertices, so quad k starts at vertex 4 * k. Positions are
            // fractions of the screen: 36 pixels is stored as 0.05625, and rounding takes off the
            // float error.
            const KvColorVertex& v = fonts.GetMesh()->mVertices[static_cast<size_t>(4 * k)];
            quads.push_back({static_cast<int32_t>(std::lround(v.mPosition.x * 640.0f)),
                             static_cast<int32_t>(std::lround(v.mPosition.y * 480.0f)), v.mPackedColor});
        }
        return quads;
    }

    SizedRenderer mRenderer;
    KvRenderer* mPrevious = nullptr;
};

TEST_F(UITextDrawTest, TextIsPlacedShadowedColouredAndCutIntoColumnsAsItsItemSays) {
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    constexpr uint32_t kGreen = 0xFF00FF00u;
    constexpr uint32_t kBlue = 0xFF0000FFu;
    constexpr uint32_t kOpaqueBlack = 0xFF000000u;
    // Right-aligned text starts at 10 + 100 - 1 - 50 = 59, and the top row is 30 + 1 = 31. The
    // columns start at 10 + 1 plus 0, 50 and 75, giving 11, 61 and 86. Something lands at 86
    // although the third field is empty, so an empty field takes no column.
    const struct {
        const char* what;
        uint8_t type;
        uint32_t alignment;
        uint32_t variant;
        bool marked;
        bool greyed;
        const char* text;
        std::vector<Quad> quads; // the first glyph of each string queued
    } cases[] = {
        // 50 pixels centred in 100 with margin 1: 10 + 1 + 25; 10 rows in 20: 30 + 1 + 5.
        {"centred", kUIType_Text, 0xF, 0, false, false, "xxxxw", {{36, 36, kWhite}}},
        {"left", kUIType_Text, 0xD, 0, false, false, "xxxxw", {{11, 36, kWhite}}},
        {"right and at the top", kUIType_Text, 0x6, 0, false, false, "xxxxw", {{59, 31, kWhite}}},
        {"a shadow of 2 under the text",
         kUIType_Text,
         0x2F,
         0,
         false,
         false,
         "xxxxw",
         {{38, 38, kOpaqueBlack}, {36, 36, kWhite}}},
        {"a selected button",
         kUIType_TextButton,
         0xF,
         2,
         false,
         false,
         "xxxxw",
         {{36, 36, kGreen}, {36, 36, kGreen}}},
        {"a marked button greys its text",
         kUIType_TextButton,
         0xF,
         2,
         true,
         false,
         "xxxxw",
         {{36, 36, kBlue}, {36, 36, kBlue}}},
        {"a greyed button",
         kUIType_TextButton,
         0xF,
         0,
         false,
         true,
         "xxxxw",
         {{36, 36, kBlue}, {36, 36, kBlue}}},
        // A text button queues its text in its draw and again after it.
        {"three columns of four",
         kUIType_ColumnTextButton,
         0xF,
         0,
         false,
         false,
         "xw,ww,,x,w",
         {{11, 36, kWhite},
          {61, 36, kWhite},
          {86, 36, kWhite},
          {11, 36, kWhite},
          {61, 36, kWhite},
          {86, 36, kWhite}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The queue outlives the items, so without this the quads of the previous case would be
        // counted again.
        FontMgr::Instance().ClearQueue();
        auto component = UIComponentFactory(c.type);
        auto& item = static_cast<UITextComponent&>(*component);
        item.SetStateWord(0x13);
        item.SetRelativePosition(10, 30);
        item.SetSize(100, 20);
        item.SetAlignment(0xFFFFFFFFu, false);
        // Horizontal bits, vertical bits and the rest are set one group at a time over a cleared
        // word, and empty groups are skipped: 0x6 becomes 0x2 (right) and 0x4 (top), 0x2F becomes
        // 0x3, 0xC and 0x20. The assertion below checks that they add up to the case's value.
        for (uint32_t part : {c.alignment & 0x3u, c.alignment & 0xCu, c.alignment & ~0xFu}) {
            if (part) {
                item.SetAlignment(part, true);
            }
        }
        ASSERT_EQ(item.GetAlignment(), c.alignment);
        item.SetVariant(c.variant);
        for (uint32_t i = 0; i < UITextComponent::kStateColors; ++i) {
            item.SetStateColorRef(i, i);
        }
        // Also matches the column button, which derives from UITextButton; for plain text it is
        // null, and the two flags do not apply.
        if (auto* button = dynamic_cast<UITextButton*>(&item)) {
            button->SetMarked(c.marked);
            button->SetGreyed(c.greyed);
        }
        item.SetText(KvWString(c.text));
        item.UpdateLayout();
        // No camera: the quad draws nothing, the texts are queued.
        item.Update();
        std::vector<Quad> firsts;
        const std::vector<Quad> all = Queued();
        // The first glyph of each string queued: each string here starts a new x run.
        for (size_t k = 0; k < all.size(); ++k) {
            // A string starts where x does not advance, where the colour changes, or where the gap
            // is wider than a glyph step of these fonts. The shadow at 38 and its text at 36 split
            // on both of the first two, the columns at 11 and 61 on the gap, and a second pass of
            // the same text on x going back.
            if (k == 0 || all[k].mX <= all[k - 1].mX || all[k].mArgb != all[k - 1].mArgb ||
                all[k].mX - all[k - 1].mX > 11) {
                firsts.push_back(all[k]);
            }
        }
        EXPECT_EQ(firsts, c.quads) << ::testing::PrintToString(all.size());
    }
}

} // namespace
