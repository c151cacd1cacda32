/*
 * Feeds made-up SDL key and text events through the pump and compares what reaches the game's
 * queue with lists written out by hand. Each case pushes its events, runs one pump pass and
 * empties the queue, so an event too many fails as surely as one missing. The keyboard's state is
 * read at the end, as the same events feed it too. A second test asks the key code table directly,
 * without any events.
 */
#include "platform/window/event_pump.h"

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input/input_devices.h"
#include "platform/window/key_codes.h"
#include "platform/window/window.h"
#include "testsupport/platform/input_devices_fixture.h"
#include "testsupport/platform/sdl_events.h"

namespace {

// Builds on the input devices' fixture, since the pump hands keys to the input states as well as
// to the queue.
class PlatKeyEventTest : public TsInputDevicesTest {
protected:
    // Each event as its kind and its key code or character.
    static std::vector<std::pair<PlatEventKind, uint32_t>> TakeAll() {
        // PlatPollEvent runs the pump itself before it takes an event, so this also collects
        // whatever SDL still holds. A character event carries its value in mCharacter and a key
        // event in mKey, and the pair keeps the one that counts.
        std::vector<std::pair<PlatEventKind, uint32_t>> taken;
        PlatEvent event;
        while (PlatPollEvent(&event)) {
            taken.emplace_back(event.mKind,
                               event.mKind == PlatEventKind::Char ? event.mCharacter : event.mKey);
        }
        return taken;
    }
};

constexpr PlatEventKind kDown = PlatEventKind::KeyDown;
constexpr PlatEventKind kUp = PlatEventKind::KeyUp;
constexpr PlatEventKind kChar = PlatEventKind::Char;

// A key of the layout joins the queue with its code, down and up; Backspace, Tab and Enter type
// their control characters after the key goes down, a held key's repeats go down again, and text
// comes one 16-bit unit an event.
TEST_F(PlatKeyEventTest, KeysAndTextJoinTheQueueAsTheGamesCodesAndUnits) {
    using Seen = std::vector<std::pair<PlatEventKind, uint32_t>>;
    // `push` is a plain function pointer, so the lambdas can capture nothing; `seen` is the whole
    // queue expected, in order.
    struct Case {
        const char* what;
        void (*push)();
        Seen seen;
    };
    // The units of the text rows: U+00E9 fits one. The clef, U+1D11E, less 0x10000 is 0xD11E,
    // whose upper bits 0x34 give 0xD834 and lower ten bits 0x11E give 0xDD1E. In the malformed
    // row, C3 and E2 82 lack their last byte, C0 AF is an overlong form and ED A0 80 is a
    // surrogate, so only the plain characters between them remain.
    const Case cases[] = {
        {"a letter, down and up",
         [] {
             // Q is 16 places after A in the letters' run: 0x41 + 16 = 0x51.
             TsPushSdlKeyOfLayout(SDL_SCANCODE_Q, SDLK_q, true);
             TsPushSdlKeyOfLayout(SDL_SCANCODE_Q, SDLK_q, false);
         },
         {{kDown, 0x51}, {kUp, 0x51}}},
        {"the layout decides: the Q key of a French keyboard is A",
         [] {
             // The scan code stays that of Q and only the layout's key changes, so a table keyed
             // by scan code would fail here with 0x51.
             TsPushSdlKeyOfLayout(SDL_SCANCODE_Q, SDLK_a, true);
             TsPushSdlKeyOfLayout(SDL_SCANCODE_Q, SDLK_a, false);
         },
         {{kDown, 0x41}, {kUp, 0x41}}},
        {"Backspace types 8",
         [] { TsPushSdlKeyOfLayout(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true); },
         {{kDown, 8}, {kChar, 8}}},
        {"Tab types 9",
         [] { TsPushSdlKeyOfLayout(SDL_SCANCODE_TAB, SDLK_TAB, true); },
         {{kDown, 9}, {kChar, 9}}},
        {"Enter types 13, and so does the keypad's",
         [] {
             TsPushSdlKeyOfLayout(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
             TsPushSdlKeyOfLayout(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, true);
         },
         {{kDown, 13}, {kChar, 13}, {kDown, 13}, {kChar, 13}}},
        {"a released Enter types nothing",
         [] { TsPushSdlKeyOfLayout(SDL_SCANCODE_RETURN, SDLK_RETURN, false); },
         {{kUp, 13}}},
        {"a held Backspace repeats, and types again",
         [] { TsPushSdlKeyOfLayout(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true, true); },
         {{kDown, 8}, {kChar, 8}}},
        {"Escape types nothing",
         [] { TsPushSdlKeyOfLayout(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true); },
         {{kDown, 27}}},
        {"arrows, pages, F keys, the keypad, both shifts",
         [] {
             TsPushSdlKeyOfLayout(SDL_SCANCODE_LEFT, SDLK_LEFT, true);
             TsPushSdlKeyOfLayout(SDL_SCANCODE_DOWN, SDLK_DOWN, false);
             TsPushSdlKeyOfLayout(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, true);
             // F12 is 11 places into the run from F1: 0x70 + 11 = 0x7B.
             TsPushSdlKeyOfLayout(SDL_SCANCODE_F12, SDLK_F12, true);
             // The keypad's 9 is 8 places after its 1, 0x61 + 8 = 0x69, while its 0 has a row of
             // its own.
             TsPushSdlKeyOfLayout(SDL_SCANCODE_KP_9, SDLK_KP_9, true);
             TsPushSdlKeyOfLayout(SDL_SCANCODE_KP_0, SDLK_KP_0, true);
             TsPushSdlKeyOfLayout(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
             TsPushSdlKeyOfLayout(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, true);
             TsPushSdlKeyOfLayout(SDL_SCANCODE_9, SDLK_9, true);
         },
         {{kDown, 0x25},
          {kUp, 0x28},
          {kDown, 0x21},
          {kDown, 0x7B},
          {kDown, 0x69},
          {kDown, 0x60},
          {kDown, 0x10},
          {kDown, 0x10},
          {kDown, 0x39}}},
        {"a key without a code joins nothing",
         [] {
             TsPushSdlKeyOfLayout(SDL_SCANCODE_MUTE, SDLK_MUTE, true);
             // This press is never released, and the check of the keyboard's state after the loop
             // relies on it.
             TsPushSdlKey(SDL_SCANCODE_A, true);
         },
         {}},
        {"text, a unit an event: é is one, the clef two",
         [] { TsPushSdlText("h\xC3\xA9\xF0\x9D\x84\x9E"); },
         {{kChar, 'h'}, {kChar, 0xE9}, {kChar, 0xD834}, {kChar, 0xDD1E}}},
        {"malformed text is skipped up to the next character",
         [] { TsPushSdlText("\xC3(\xE2\x82x\xC0\xAF\xED\xA0\x80z"); },
         {{kChar, '('}, {kChar, 'x'}, {kChar, 'z'}}},
    };
    // The cases share one keyboard and nothing is reset between them, so a key pressed in one case
    // stays down in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.push();
        PlatPumpEvents();
        EXPECT_EQ(TakeAll(), c.seen);
    }
    // The keyboard's state saw the keys as well.
    std::vector<uint8_t> keys(kPlatScanCodeCount);
    // The state is indexed by scan code, not by the codes in the queue: 0x10 is Q's place here,
    // but Shift as a key code.
    ASSERT_TRUE(PlatReadKeyboard(keys.data()));
    EXPECT_EQ(keys[0x1E], 0x80) << "A, which has no code here, is down";
    EXPECT_EQ(keys[0x10], 0x00) << "Q went up";
}

// The table's codes are what the screens compare, whatever SDL numbers its keys.
TEST(PlatKeyCodes, TheCodesOfTheKeysTheScreensCompare) {
    // The SDL key is a plain number so that values that are no key can be asked too. 'A' is 65 and
    // lies in no run, since SDL names letters by their lower case; -1 lies before every run. Both
    // give 0.
    const struct {
        int32_t sdl;
        uint32_t code;
    } cases[] = {{SDLK_BACKSPACE, 8},
                 {SDLK_TAB, 9},
                 {SDLK_RETURN, 13},
                 {SDLK_ESCAPE, 27},
                 {SDLK_SPACE, 32},
                 {SDLK_PAGEUP, 33},
                 {SDLK_PAGEDOWN, 34},
                 {SDLK_LEFT, 37},
                 {SDLK_UP, 38},
                 {SDLK_RIGHT, 39},
                 {SDLK_DOWN, 40},
                 {SDLK_DELETE, 46},
                 {SDLK_0, 48},
                 {SDLK_a, 65},
                 {SDLK_z, 90},
                 {SDLK_F1, 112},
                 {SDLK_RCTRL, 17},
                 {SDLK_LALT, 18},
                 {SDLK_MINUS, 0xBD},
                 {SDLK_QUOTE, 0xDE},
                 {'A', 0},
                 {SDLK_UNKNOWN, 0},
                 {-1, 0},
                 {SDLK_MUTE, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(PlatKeyCodeOfSdlKey(c.sdl), c.code) << c.sdl;
    }
}

} // namespace
