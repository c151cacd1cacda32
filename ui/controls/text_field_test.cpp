/*
 * Checks the two one-line text entries by what their getters report after input. The typing cases
 * push SDL events into the queue, Pump drains them into the root container, and the requests the
 * field makes are read from the notes the probe screen keeps in mNotes. The field has to be
 * clicked before anything is typed, since characters go to the screen's text-input child. The
 * pad-driven box needs no screen around it: focus and direction messages are given to it directly.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "platform/window/event_pump.h"
#include "platform/window/window.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/sdl_events.h"
#include "testsupport/ui/test_fonts.h"
#include "testsupport/ui/ui_builder.h"
#include "testsupport/ui/ui_probe.h"
#include "ui/controls/text_field.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"

namespace {

// Typed as the player types: SDL's key and text events through the game's event pump, the root
// handing each character to the top screen, which hands it to its text-input child.
class UITextFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        TsUseCountableFont();
        std::string error;
        ASSERT_TRUE(PlatStartEventPump(&error)) << error;
        // Run once and thrown away, so that nothing queued while the pump started can reach a case
        // as input.
        PlatPumpEvents();
        PlatClearEvents();
    }
    void TearDown() override {
        PlatStopEventPump();
        PlatClearEvents();
        FontMgr::Destroy();
    }

    // MAIN, open, holding the field NAME at (10, 10), 20 high; the field is clicked so MAIN takes
    // it for typing.
    UITextField& Field(int32_t width) {
        // A second call replaces the root and with it the earlier screen and field, so a reference
        // returned before is dead from here on.
        mRoot = std::make_unique<KvRootContainer>();
        mRoot->SetStateWord(0x93);
        mRoot->SetSize(640, 480);
        auto main = std::make_unique<TsUIProbeScreen>(&mNotes, "MAIN", 0x93);
        main->SetSize(300, 300);
        auto field = TsUIComponent(kUIType_TextField, "NAME", 10, 10, width, 20);
        field->SetStateWord(0x13);
        // Taken before the moves below, which hand over ownership but leave the object where it
        // is.
        auto* typed = static_cast<UITextField*>(field.get());
        static_cast<UITextBox*>(typed)->SetFont(0);
        main->AddChild(std::move(field));
        mRoot->AddChild(std::move(main));
        mRoot->UpdateLayout();
        // The click goes straight to the field, which then asks MAIN for the typing; both expected
        // request lists below start with that entry.
        KvGameMessage* click = KvGameMessage::Create(kMsgID_Click);
        click->AddParam(KvUIStr::CreateWith(KvWString("MAIN")));
        click->AddBool(false);
        click->AddBool(true);
        TsDeliver(*typed, click);
        return *typed;
    }
    void Pump() {
        PlatEvent event;
        while (PlatPollEvent(&event)) {
            mRoot->HandleWindowMessage(event);
        }
    }
    std::vector<std::string> RequestsToMain() const {
        std::vector<std::string> requests;
        for (const std::string& note : mNotes) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            if (note.rfind("MAIN 184", 0) == 0) {
                requests.push_back(note);
            }
        }
        return requests;
    }
    static void Key(int32_t scan, int32_t key) {
        TsPushSdlKeyOfLayout(scan, key, true);
        TsPushSdlKeyOfLayout(scan, key, false);
    }

    TsLogCapture mLog;
    // The probe screen writes through a pointer to this list. It is declared before mRoot because
    // members are destroyed in reverse order, so the list outlives the screen.
    std::vector<std::string> mNotes;
    std::unique_ptr<KvRootContainer> mRoot;
};

// Each unit gives one character, so a surrogate pair that got into the text would show as two '~'.
std::string Narrow(const KvWString& text) {
    std::string out;
    for (int32_t i = 0; i < text.Length(); ++i) {
        const char16_t unit = text.Units()[i];
        out += unit < 0x80 ? static_cast<char>(unit) : '~';
    }
    return out;
}

// Letters are 5 pixels with one between them; the caret '_' 5. A field 60 wide has room for
// nine letters before the caret (60 - 5 - 2 spacing).
TEST_F(UITextFieldTest, TypedCharactersBuildTheEntryWithinItsRules) {
    const std::vector<std::string> clicked{"MAIN 184(4,[NAME])"};
    const std::vector<std::string> finished{"MAIN 184(4,[NAME])", "MAIN 184(5,[NAME])"};
    // caretX is the field's left edge 10, the width of the shown text and 3. Eight letters are 8 x
    // 5 + 7 gaps = 47, so the caret is at 60; stars count like letters, so three give 17 and 30.
    // In the sideways case nine letters fill the 53 pixels, the tenth forces one jump of 3 to
    // "defghij", and k and l fit again, which leaves the start at 3.
    const struct {
        const char* what;
        int32_t width;
        std::function<void(UITextField&)> setUp;
        std::function<void()> type;
        std::string text;
        std::string shown;
        int32_t scrollStart;
        int32_t caretX;
        std::vector<std::string> requests;
    } cases[] = {
        {"a limit of 8 takes 8 and refuses the ninth", 200, [](UITextField& f) { f.SetMaxLength(8); },
         [] { TsPushSdlText("abcdefghij"); }, "abcdefgh", "abcdefgh", 0, 10 + 47 + 3, clicked},
        {"no limit: only the width stops it", 60, nullptr, [] { TsPushSdlText("abcdefghijk"); }, "abcdefghi",
         "abcdefghi", 0, 10 + 53 + 3, clicked},
        {"a file name refuses the nine characters a path may not hold", 200,
         [](UITextField& f) { f.SetFlags(false, false, true); }, [] { TsPushSdlText("a\\/?:*\"<>|b"); }, "ab",
         "ab", 0, 10 + 11 + 3, clicked},
        {"a password shows stars, the caret after them", 200,
         [](UITextField& f) { f.SetFlags(false, true, false); }, [] { TsPushSdlText("abc"); }, "abc", "***",
         0, 10 + 17 + 3, clicked},
        {"sideways the view jumps 3 when the text reaches the edge", 60,
         [](UITextField& f) { f.SetFlags(true, false, false); }, [] { TsPushSdlText("abcdefghijkl"); },
         "abcdefghijkl", "defghijkl", 3, 10 + 53 + 3, clicked},
        {"Backspace takes the last one back; on an empty field nothing", 200, nullptr,
         [] {
             // Sent while the field is still empty, where there is no last character to take; the
             // letters after it must arrive as usual.
             Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
             TsPushSdlText("abc");
             Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
         },
         "ab", "ab", 0, 10 + 11 + 3, clicked},
        {"Enter on an empty field does nothing", 200, nullptr, [] { Key(SDL_SCANCODE_RETURN, SDLK_RETURN); },
         "", "", 0, 10 + 0 + 3, clicked},
        {"Enter on a typed name tells the screen and keeps the text", 200, nullptr,
         [] {
             TsPushSdlText("ab");
             Key(SDL_SCANCODE_RETURN, SDLK_RETURN);
         },
         "ab", "ab", 0, 10 + 11 + 3, finished},
        {"a character past 16 bits is refused, one of 16 bits taken", 200, nullptr,
         [] { TsPushSdlText("a\xF0\x9F\x98\x80\xC3\xA9"); }, "a~", "a~", 0, 10 + 11 + 3, clicked},
        {"Tab types no control character into the name", 200, nullptr,
         [] {
             TsPushSdlText("a");
             // Narrow passes a tab through unchanged, as it is below 0x80, so one that got into
             // the text would fail the comparison.
             Key(SDL_SCANCODE_TAB, SDLK_TAB);
         },
         "a", "a", 0, 10 + 5 + 3, clicked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before Field and not after it, because the click made in there is the first
        // request a case expects.
        mNotes.clear();
        UITextField& field = Field(c.width);
        ASSERT_TRUE(field.IsEditing());
        // A case without a setup holds an empty std::function, which throws when called.
        if (c.setUp) {
            c.setUp(field);
        }
        c.type();
        // The case has only queued its events so far; the field changes here.
        Pump();
        EXPECT_EQ(Narrow(field.GetText()), c.text);
        EXPECT_EQ(Narrow(field.GetDisplayText()), c.shown);
        EXPECT_EQ(field.GetScrollStart(), c.scrollStart);
        EXPECT_EQ(field.GetCaretX(), c.caretX);
        // The cursor is the index of the last unit, so an empty field gives -1.
        EXPECT_EQ(field.GetCursor(), field.GetText().Length() - 1);
        EXPECT_EQ(RequestsToMain(), c.requests);
    }
}

// A text set wider than a sideways field scrolls at the next draw so its last 8 show; the field
// that stops editing loses its caret.
TEST_F(UITextFieldTest, DrawingKeepsTheLastEightInViewAndEditingEndsWithTheNextTarget) {
    UITextField& field = Field(60);
    field.SetFlags(true, false, false);
    field.SetText(KvWString("abcdefghijklmn"));
    field.Draw();
    // 14 units less the 8 of kKeptInView. Those 8 take 8 x 5 + 7 = 47 pixels, within the 53 the
    // field has before its caret.
    EXPECT_EQ(field.GetScrollStart(), 6);
    EXPECT_EQ(Narrow(field.GetDisplayText()), "ghijklmn");
    // Child 0 is MAIN, the root's one screen. The cursor goes to -1 though nothing here empties
    // the text, so "length - 1" holds only while editing.
    mRoot->GetChild(0)->AsContainer()->SetTextInputTarget(nullptr);
    EXPECT_FALSE(field.IsEditing());
    EXPECT_EQ(field.GetCaretX(), -1);
    EXPECT_EQ(field.GetCursor(), -1);
}

// Whatever limit an owner asks for, the field never holds more than its cap.
TEST_F(UITextFieldTest, TheCapHoldsWhateverTheLimitSays) {
    // So wide that the width cannot stop the typing first: 256 letters need 256 x 5 + 255 = 1535
    // pixels.
    UITextField& field = Field(100000);
    field.SetMaxLength(100000);
    EXPECT_EQ(field.GetMaxLength(), UITextField::kMaxUnits);
    for (int32_t i = 0; i < UITextField::kMaxUnits + 10; ++i) {
        field.HandleChar('a');
    }
    EXPECT_EQ(field.GetText().Length(), UITextField::kMaxUnits);
    // 306 units given in one piece, since the cap has to hold for a set text as well as for a
    // typed one.
    std::u16string longer(UITextField::kMaxUnits + 50, u'b');
    field.SetText(KvWString::KvWStringUnits(longer.c_str()));
    EXPECT_EQ(field.GetText().Length(), UITextField::kMaxUnits);
}

KvGameMessage* Navigate(int32_t direction) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_ComponentState);
    message->AddInt(1);
    message->AddInt(direction);
    return message;
}

// Left, right, up and down (0-3) as the focus hands them on: up and down turn the last character
// through the set, right adds the chosen one, left takes one away but never the first.
TEST_F(UITextFieldTest, TheEditBoxTurnsAddsAndTakesCharactersWithTheDirectionKeys) {
    // In the first case the second 'B' is turned to 'A' (index 0) and then taken away; the index
    // must follow the character now last, 'B', and end at 1. In the last case two downs reach 'C',
    // and regaining the focus puts the index back to 0, so up gives 63; without that it would give
    // 'B'.
    const struct {
        const char* what;
        int32_t downsFirst;
        bool focusAgain;
        std::string keys;
        std::vector<std::string> texts;
        int32_t lastIndex;
    } cases[] = {
        {"down, down, up, right, up, left, left",
         0,
         false,
         "3321200",
         {"B", "C", "B", "BB", "BA", "B", "B"},
         1},
        {"up on A wraps to '?'", 0, false, "2", {"?"}, 63},
        {"right with the twelfth chosen adds L like any other", 11, false, "1", {"LL"}, 11},
        {"gaining the focus starts the set again: up on C chooses '?'", 2, true, "2", {"?"}, 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIEditBox box;
        box.SetSize(200, 20);
        static_cast<UITextBox&>(box).SetFont(0);
        box.OnFocus(true);
        for (int32_t i = 0; i < c.downsFirst; ++i) {
            // These presses only choose the starting character; their texts are not recorded.
            TsDeliver(box, Navigate(3));
        }
        if (c.focusAgain) {
            box.OnFocus(false);
            box.OnFocus(true);
        }
        std::vector<std::string> texts;
        for (char key : c.keys) {
            TsDeliver(box, Navigate(key - '0'));
            // Recorded after every key, so a wrong step in the middle shows even if the final text
            // is right.
            texts.push_back(Narrow(box.GetText()));
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(box.GetSetIndex(), c.lastIndex);
        EXPECT_EQ(box.GetCursor(), box.GetText().Length() - 1);
    }
}

} // namespace
