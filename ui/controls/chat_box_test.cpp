/*
 * Puts a chat box with its buttons, text lines and entry field into a small tree of root and probe
 * screen, drives it with messages and keys, and checks what it shows and sends. Incoming lines go
 * first into the UI manager's list and then to the box, which only marks itself for a refresh
 * until PreDraw rebuilds the lines. Button presses go straight to the named child, while typed
 * keys travel from the SDL queue through the root. The fixture points the program's globals at its
 * own UI manager and name source, so the tree has to be built and destroyed while those are in
 * place.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "platform/window/event_pump.h"
#include "platform/window/window.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/sdl_events.h"
#include "testsupport/ui/test_fonts.h"
#include "testsupport/ui/ui_builder.h"
#include "testsupport/ui/ui_probe.h"
#include "ui/controls/chat_box.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

// The palette's table 0: reference 3 blue, reference 5 red; the lines' own colour is green.
constexpr uint32_t kCbBlue = 0xFF0000FFu;
constexpr uint32_t kCbRed = 0xFFFF0000u;
// Neither expected palette colour has any green in it, so a bottom line with full green and no red
// can only be showing the lines' own colour.
const KvColor kCbGreen(0.0f, 1.0f, 0.0f, 1.0f);

// Players 2 and 4 are "ann" and "bob".
class CbNames final : public OruDefaultNetworkMgr {
public:
    // Any other slot gets an empty name and false. That is why the line from slot 0 is expected as
    // ": hq", with nothing before the colon.
    bool GetSlotUserName(int32_t slot, KvString& name) const override {
        name = KvString(slot == 2 ? "ann" : slot == 4 ? "bob" : "");
        return slot == 2 || slot == 4;
    }
};

// Drops trailing spaces but keeps leading ones, so the pieces of a wrapped entry compare as
// "aaaa", " bbbb" and " cccc". A null character pointer reads as an empty string.
std::string CbNarrow(const KvWString& text) {
    const KvString narrow = text.ToKvString();
    std::string out = narrow.Chars() ? narrow.Chars() : "";
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

class UIChatBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        TsUseCountableFont();
        mPreviousNames = gIOruNetworkMgr;
        gIOruNetworkMgr = &mNames;
        gOruUIMgr = &mUI;
    }
    void TearDown() override {
        // The tree goes before the globals are reset, so anything its destructors reach through
        // them is still alive.
        mRoot.reset();
        gOruUIMgr = nullptr;
        gIOruNetworkMgr = mPreviousNames;
        UIColorPalette::Destroy();
    }

    // CHATBOX on MAIN: its buttons, the entry field under `lines` lines of `width`, each 12 high.
    UIChatBox& Make(int32_t lines, int32_t width) {
        // Assigning a new root destroys the previous tree, so a test may call this once per case,
        // but a box reference from an earlier call is dead afterwards.
        mRoot = std::make_unique<KvRootContainer>();
        mRoot->SetStateWord(0x93);
        mRoot->SetSize(640, 480);
        // The root that went took the program's palette with it.
        UIColorPalette::Destroy();
        auto table = std::make_unique<UIColorTable>();
        // A reference is a position in this table counted from 0: blue has to stay fourth to be
        // reference 3 and red sixth to be reference 5.
        for (const uint32_t argb : {0xFFFFFFFFu, 0xFF808080u, 0xFF404040u, kCbBlue, 0xFF202020u, kCbRed}) {
            table->AddColor(argb);
        }
        UIColorPalette::Instance().AddTable(std::move(table));
        auto main = std::make_unique<TsUIProbeScreen>(&mNotes, "MAIN", 0x93);
        main->SetSize(400, 400);
        auto box = TsUIComponent(kUIType_ChatBox, "CHATBOX", 0, 0, 300, 120);
        box->SetStateWord(0x13);
        // Typing goes to the screen's text input, as the box hands the field's request up.
        static_cast<KvContainer&>(*box).SetForwarding(true, false);
        for (const char* name : {"PREV", "NEXT", "CLICKME"}) {
            box->AddChild(TsUIComponent(kUIType_TextButton, name, 0x13u));
        }
        // Fewer than six leaves the higher numbers without a component: with 3, only "CHAT_TEXT0"
        // to "CHAT_TEXT2" exist.
        for (int32_t i = 0; i < lines; ++i) {
            // The longest int32_t prints as 11 characters, so with the 9 of the prefix and the
            // terminator 21 are needed at most.
            char name[24];
            std::snprintf(name, sizeof(name), "CHAT_TEXT%d", static_cast<int>(i));
            auto line = TsUIComponent(kUIType_TextBox, name, 0, 12 * i, width, 12);
            line->SetStateWord(0x13);
            static_cast<UITextBox&>(*line).SetFont(0);
            static_cast<UITextBox&>(*line).SetNormalColor(kCbGreen);
            box->AddChild(std::move(line));
        }
        // Six lines end at 12 * 6 = 72, so the field, from 100 to 114, overlaps none of them and
        // stays within the box's height of 120.
        auto edit = TsUIComponent(kUIType_TextField, "EDIT", 0, 100, 290, 14);
        edit->SetStateWord(0x13);
        static_cast<UITextBox&>(*edit).SetFont(0);
        box->AddChild(std::move(edit));
        // Taken before the box is moved into the screen. The root owns it from then on, through
        // the screen, and the pointer lasts as long as that root.
        auto* chat = static_cast<UIChatBox*>(box.get());
        main->AddChild(std::move(box));
        mRoot->AddChild(std::move(main));
        mRoot->UpdateLayout();
        // Called by hand once the children are in place, because tests read the line count and
        // registrations right after this returns, before any draw.
        chat->CreateGraphics();
        return *chat;
    }
    // A line as the UI manager and the box hear it: kept in the list, then the box told.
    void Line(UIChatBox& box, int8_t slot, int8_t kind, const std::string& text) {
        KvGameMessage* line = KvGameMessage::Create(kMsgID_ChatLine);
        // The parameters are read by position: the sender's slot, the team code, the text, the
        // kind. The box sends its own typed lines in the same order.
        line->AddChar(slot);
        line->AddChar(0);
        line->AddParam(KvUIStr::CreateWith(KvWString(text.c_str())));
        line->AddChar(kind);
        mUI.AddMessageLine(line);
        TsDeliver(box, line);
    }
    // Delivered directly to the child, without a pointer position. The name has to be one the box
    // contains, as the lookup's result is dereferenced at once.
    static void Press(UIChatBox& box, const char* name) {
        KvGameMessage* click = KvGameMessage::Create(kMsgID_Click);
        click->AddParam(KvUIStr::CreateWith(KvWString("CHATBOX")));
        click->AddBool(false);
        click->AddBool(true);
        TsDeliver(*box.FindChildA(name), click);
    }
    // Top line first, blank lines as empty strings, and as many strings as the box found lines.
    static std::vector<std::string> Shown(const UIChatBox& box) {
        std::vector<std::string> shown;
        for (int32_t i = 0; i < box.GetLineCount(); ++i) {
            shown.push_back(CbNarrow(box.GetLine(i)->GetText()));
        }
        return shown;
    }

    TsLogCapture mLog;
    // Declared before the root and so destroyed after it: a box still has its message manager when
    // it takes its handlers back.
    TsRecordingMessageMgr mMessages;
    CbNames mNames;
    IOruNetworkMgr* mPreviousNames = nullptr;
    OruUIMgr mUI;
    std::vector<std::string> mNotes;
    std::unique_ptr<KvRootContainer> mRoot;
};

// One incoming line. Lists of these run oldest first, since they are fed to the box in order.
struct CbEntry {
    int8_t slot;
    int8_t kind;
    std::string text;
};

TEST_F(UIChatBoxTest, NewestEntriesFillTheLinesFromTheBottomAndScrollBack) {
    std::vector<CbEntry> many;
    // The scrolling case ends with line5 on top, so the newest 20 entries are kept, line5 to
    // line24, and the furthest scroll is 20 - 6 = 14.
    for (int i = 0; i < 25; ++i) {
        many.push_back({2, 0, "line" + std::to_string(i)});
    }
    std::vector<CbEntry> newestWrapped;
    for (const char* text : {"sc", "sb", "sa", "aaaa bbbb cccc"}) {
        newestWrapped.push_back({2, 0, text});
    }
    // Newest first: sa, sb, sc, the wrapped entry, sd to sg.
    std::vector<CbEntry> wrapped;
    for (const char* text : {"sg", "sf", "se", "sd", "aaaa bbbb cccc", "sc", "sb", "sa"}) {
        wrapped.push_back({2, 0, text});
    }
    // The same eight entries with the long one cut to a single line, so only wrapping differs.
    // Unwrapped, the furthest scroll is 8 - 6 = 2; the two extra lines make it 8 + 2 - 6 = 4.
    // Scroll counts whole entries: at 4, sa, sb, sc and the wrapped entry are passed over, and the
    // remaining four leave the top two lines blank.
    std::vector<CbEntry> plain;
    for (const char* text : {"sg", "sf", "se", "sd", "aaaa", "sc", "sb", "sa"}) {
        plain.push_back({2, 0, text});
    }
    // The palette colours expected here all have full alpha, so 0 can't be mistaken for one of
    // them.
    const uint32_t kDefault = 0;
    const struct {
        const char* what;
        int32_t width;
        std::vector<CbEntry> entries;
        // Each scrolling case presses once more than the scroll it expects, 15 for 14, 3 for 2 and
        // 5 for 4, which shows that the last press changes nothing.
        int32_t prevPresses;
        std::vector<std::string> lines;
        int32_t scroll;
        bool prev;
        bool next;
        // The bottom line's colour: a palette entry, or the lines' own.
        uint32_t bottomColor;
    } cases[] = {
        {"3 entries in 6 lines",
         200,
         {{2, 0, "one"}, {2, 0, "two"}, {2, 0, "three"}},
         0,
         {"", "", "", "one", "two", "three"},
         0,
         false,
         false,
         kCbRed},
        {"25 entries: NEXT off at the newest",
         200,
         many,
         0,
         {"line19", "line20", "line21", "line22", "line23", "line24"},
         0,
         true,
         false,
         kCbRed},
        {"25 entries: PREV until the oldest kept reaches the top",
         200,
         many,
         15,
         {"line5", "line6", "line7", "line8", "line9", "line10"},
         14,
         false,
         true,
         kCbRed},
        {"a wrapped entry takes the bottom three lines",
         30,
         newestWrapped,
         0,
         {"sc", "sb", "sa", "aaaa", " bbbb", " cccc"},
         0,
         false,
         false,
         kCbRed},
        {"a wrapped entry in view",
         30,
         wrapped,
         0,
         {"aaaa", " bbbb", " cccc", "sc", "sb", "sa"},
         0,
         true,
         false,
         kCbRed},
        {"8 entries unwrapped: two steps back show the oldest",
         30,
         plain,
         3,
         {"sg", "sf", "se", "sd", "aaaa", "sc"},
         2,
         false,
         true,
         kCbRed},
        {"wrapped: two more steps back, the oldest shown at last",
         30,
         wrapped,
         5,
         {"", "", "sg", "sf", "se", "sd"},
         4,
         false,
         true,
         kCbRed},
        {"the chat owner's line in reference 3's colour",
         200,
         {{0, 1, "hq"}},
         0,
         {"", "", "", "", "", ": hq"},
         0,
         false,
         false,
         kCbBlue},
        {"kind 1: the sender's name, then the text",
         200,
         {{2, 1, "hi"}, {4, 1, "yo"}},
         0,
         {"", "", "", "", "ann: hi", "bob: yo"},
         0,
         false,
         false,
         kDefault},
    };
    for (const auto& c : cases) {
        // The UI manager outlives the cases, while the box is made anew for each. Without this,
        // entries of the case before would show up in the next.
        mUI.ClearMessageLines();
        UIChatBox& box = Make(6, c.width);
        for (const CbEntry& entry : c.entries) {
            Line(box, entry.slot, entry.kind, entry.text);
        }
        ASSERT_TRUE(box.IsRefreshPending()) << c.what;
        box.PreDraw();
        EXPECT_FALSE(box.IsRefreshPending()) << c.what;
        // No PreDraw follows, so each press has to bring the lines, the scroll and both buttons up
        // to date by itself.
        for (int32_t i = 0; i < c.prevPresses; ++i) {
            Press(box, "PREV");
        }
        EXPECT_EQ(Shown(box), c.lines) << c.what;
        EXPECT_EQ(box.GetScroll(), c.scroll) << c.what;
        EXPECT_EQ(box.FindChildA("PREV")->HasState(KvComponent::kEnabled), c.prev) << c.what;
        EXPECT_EQ(box.FindChildA("NEXT")->HasState(KvComponent::kEnabled), c.next) << c.what;
        // Kind 0 is expected in reference 5's red, kind 1 from slot 0 in reference 3's blue, and
        // kind 1 from another slot in the lines' own green.
        const KvColor bottom = box.GetLine(5)->GetNormalColor();
        if (c.bottomColor == kDefault) {
            EXPECT_EQ(bottom.g, 1.0f) << c.what;
            EXPECT_EQ(bottom.r, 0.0f) << c.what;
        } else {
            EXPECT_EQ(UIColorTable::ChannelByte(bottom.r), (c.bottomColor >> 16) & 0xFF) << c.what;
            EXPECT_EQ(UIColorTable::ChannelByte(bottom.b), c.bottomColor & 0xFF) << c.what;
        }
    }
}

// One long line from a peer takes no more than its budget of the box.
TEST_F(UIChatBoxTest, ALongLineFromAPeerKeepsToItsLineBudget) {
    UIChatBox& box = Make(6, 30);
    Line(box, 2, 0, "old");
    std::string flood;
    // 400 repeats of 5 units make 2000, well past the 4 * 125 = 500 units that may be wrapped, so
    // both budgets come into play.
    for (int i = 0; i < 400; ++i) {
        flood += "aaaa ";
    }
    Line(box, 2, 0, flood);
    box.PreDraw();
    const std::vector<std::string> shown = Shown(box);
    // The long entry holds the bottom three lines, 3 to 5, which leaves the older one just above
    // them.
    EXPECT_EQ(shown[2], "old");
    EXPECT_EQ(shown[3], "aaaa");
    EXPECT_EQ(shown[4], " aaaa");
    EXPECT_EQ(shown[5], " aaaa");
    // Extra lines count what an entry takes beyond its first line, here 3 - 1 = 2.
    EXPECT_EQ(box.GetExtraLines(), UIChatBox::kEntryLineBudget - 1);
    EXPECT_EQ(mUI.GetMessageLine(0)->mText.Length(), static_cast<int32_t>(flood.size()))
        << "the list keeps it whole";
}

// Without its lines the box shows nothing and keeps the default colour; the box's registrations
// go with it.
TEST_F(UIChatBoxTest, MissingLinesShortenTheBoxAndTheHandlersGoWithIt) {
    UIChatBox& box = Make(3, 200);
    EXPECT_EQ(box.GetLineCount(), 3);
    EXPECT_EQ(mMessages.RegisteredIds(&box), (std::vector<uint16_t>{kMsgID_LocalChatLine, kMsgID_ChatLine}));
    Line(box, 2, 0, "one");
    box.PreDraw();
    EXPECT_EQ(Shown(box), (std::vector<std::string>{"", "", "one"}));
    mRoot.reset();
    // The box is already destroyed; only its address is used, as the key its handlers were
    // registered under.
    EXPECT_FALSE(mMessages.IsRegistered(static_cast<const void*>(&box)));

    // A box with no children at all: a line arriving and a draw both have to get by with no line
    // to write to.
    auto bare = TsUIComponent(kUIType_ChatBox, "CHATBOX", 0x13u);
    auto& empty = static_cast<UIChatBox&>(*bare);
    empty.CreateGraphics();
    EXPECT_EQ(empty.GetLineCount(), 0);
    Line(empty, 2, 0, "one");
    empty.PreDraw();
    empty.SetVisible(false);
    EXPECT_TRUE(empty.HasState(KvComponent::kVisible)) << "shown and hidden with its screen only";
}

// Typed as the player types: the entry field takes the keys once the box's CLICKME is pressed.
class UIChatBoxTypingTest : public UIChatBoxTest {
protected:
    void SetUp() override {
        UIChatBoxTest::SetUp();
        std::string error;
        ASSERT_TRUE(PlatStartEventPump(&error)) << error;
        // Whatever starting the pump queued is fetched and thrown away, so the first case sees
        // only its own keys.
        PlatPumpEvents();
        PlatClearEvents();
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        gKvRecipientGroups = &mRules;
    }
    void TearDown() override {
        // Cleared while the rules still exist, as they are a member of this fixture and go after
        // it.
        gKvRecipientGroups = nullptr;
        PlatStopEventPump();
        PlatClearEvents();
        UIChatBoxTest::TearDown();
    }
    // Pushed keys do nothing until this hands them to the root, which passes them on to the field
    // being edited.
    void Pump() {
        PlatEvent event;
        while (PlatPollEvent(&event)) {
            mRoot->HandleWindowMessage(event);
        }
    }

    KvGameRulesMgr mRules;
};

TEST_F(UIChatBoxTypingTest, AConfirmedEntryIsSentAsAChatLineWithTheTeamCodeOfItsGroup) {
    const struct {
        const char* what;
        const char* typed;
        int8_t local;
        // The slot put into the team group and role for this case, or -1 for nobody. Only when it
        // equals the local slot is the team code expected.
        int8_t member;
        bool sent;
        int8_t code;
    } cases[] = {
        {"an empty field sends nothing", "", 2, -1, false, 0},
        {"outside group 5's role 3: code 0", "hello", 2, -1, true, 0},
        {"inside it: code 3", "hello", 2, 2, true, 3},
        {"another player inside it: code 0", "hello", 2, 4, true, 0},
    };
    for (const auto& c : cases) {
        mRules.SetLocalPlayer(c.local);
        // The rules carry over from case to case, so both slots that a case may add are taken out
        // first.
        mRules.RemoveFromGroup(2, UIChatBox::kTeamGroup, UIChatBox::kTeamRole);
        mRules.RemoveFromGroup(4, UIChatBox::kTeamGroup, UIChatBox::kTeamRole);
        if (c.member >= 0) {
            mRules.AddToGroup(c.member, UIChatBox::kTeamGroup, UIChatBox::kTeamRole);
        }
        UIChatBox& box = Make(6, 200);
        // After the box is made, so that only messages caused by the typing are counted.
        mMessages.Clear();
        Press(box, "CLICKME");
        auto* edit = static_cast<UITextField*>(box.FindChildA("EDIT"));
        ASSERT_TRUE(edit->IsEditing()) << c.what;
        if (*c.typed) {
            TsPushSdlText(c.typed);
        }
        // Return is pressed whether or not text was pushed, so the case with nothing typed still
        // confirms its entry.
        TsPushSdlKeyOfLayout(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
        TsPushSdlKeyOfLayout(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
        Pump();
        EXPECT_EQ(edit->GetText().Length(), 0) << c.what;
        const auto lines = mMessages.WithId(kMsgID_LocalChatLine);
        // Stops the test on a wrong count, before the first message is taken from the list below.
        ASSERT_EQ(lines.size(), c.sent ? 1u : 0u) << c.what;
        if (!c.sent) {
            continue;
        }
        const TsRecordedMessage& line = *lines[0];
        EXPECT_EQ(line.operation, "Post") << c.what;
        // The line is addressed to the local player's slot alone.
        EXPECT_EQ(line.recipients, KvSlotBit(c.local)) << c.what;
        ASSERT_EQ(line.ParamCount(), 4) << c.what;
        EXPECT_EQ(line.ParamClassId(0), kClassId_KvChar);
        EXPECT_EQ(line.Param(0)->GetChar(), c.local) << c.what;
        EXPECT_EQ(line.Param(1)->GetChar(), c.code) << c.what;
        EXPECT_EQ(CbNarrow(KvWString::KvWStringUnits(line.Param(2)->GetUIStr())), c.typed) << c.what;
        EXPECT_EQ(line.ParamClassId(3), kClassId_KvChar);
        // Kind 1 marks a player's line, the kind shown with the sender's name in front.
        EXPECT_EQ(line.Param(3)->GetChar(), 1) << c.what;
        EXPECT_TRUE(box.IsRefreshPending()) << c.what;
    }
}

} // namespace
