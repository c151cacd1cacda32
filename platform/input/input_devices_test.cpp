/*
 * Drives the keyboard and mouse states from the two ends they can be fed from: SDL events pushed
 * on SDL's own queue, and the feed functions called directly. A fixture test builds events with
 * the static helpers, lets the pump or a poll carry them over, and compares what the reads then
 * give. Movement, wheel and the refused count are drained by being read, so the order of reads
 * within a test matters. The closed devices are tested outside the fixture.
 */
#include "platform/input/input_devices.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/window/event_pump.h"
#include "platform/window/window.h"
#include "testsupport/platform/input_devices_fixture.h"

namespace {

// The helpers fill in just the event fields the tests are about and leave the rest zero.
class PlatInputDevicesTest : public TsInputDevicesTest {
protected:
    // Movement, wheel and refused events add up until someone reads them, so what was left before
    // this test is read away here and cannot join its sums. A failed base set-up returns before
    // those reads.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TsInputDevicesTest::SetUp());
        PlatMouseState drained;
        PlatReadMouse(&drained);
        PlatTakeRefusedInputCount();
    }
    // The key code in keysym.sym stays 0, SDL's unknown key, so the event carries a scan code
    // alone; the window event test relies on that.
    static void PushKey(SDL_Scancode key, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = key;
        SDL_PushEvent(&event);
    }
    static void PushButton(uint8_t button, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        SDL_PushEvent(&event);
    }
    // The position and the relative movement are set apart from each other, so a test can give a
    // movement that does not match the step between two positions.
    static void PushMotion(int32_t x, int32_t y, int32_t dx, int32_t dy) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        SDL_PushEvent(&event);
    }
    // The sign of y stays as given even for a flipped wheel: turning it round is left to the code
    // under test.
    static void PushWheel(int32_t y, bool flipped) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = y;
        event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&event);
    }
    // The check is an EXPECT because gtest's ASSERT returns without a value and so does not
    // compile in a function that returns one.
    static std::vector<uint8_t> Keys() {
        std::vector<uint8_t> keys(kPlatScanCodeCount);
        EXPECT_TRUE(PlatReadKeyboard(keys.data()));
        return keys;
    }
};

// With SDL's video up (its dummy driver: no display) SDL knows a keyboard layout; the names are
// then that layout's, and an SDL key event lands on the byte of its scan code.
TEST_F(PlatInputDevicesTest, AnSdlKeyEventLandsOnItsScanCodeAndTheKeyHasSdlsName) {
    // The override priority makes the hint win over a SDL_VIDEODRIVER set in the environment, so
    // the test needs no display wherever it runs.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    struct Case {
        SDL_Scancode sdl;
        uint8_t scanCode;
        const char* name;
    };
    // The extended keys show the added 0x80: keypad Enter is 0x1C + 0x80 = 0x9C, and Delete is
    // 0x53 + 0x80 = 0xD3, which differs from the keypad period at 0x53 by that bit alone.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01, "Escape"},         {SDL_SCANCODE_W, 0x11, "W"},
        {SDL_SCANCODE_LALT, 0x38, "Left Alt"},         {SDL_SCANCODE_F4, 0x3E, "F4"},
        {SDL_SCANCODE_KP_PERIOD, 0x53, "Keypad ."},    {SDL_SCANCODE_F11, 0x57, "F11"},
        {SDL_SCANCODE_KP_ENTER, 0x9C, "Keypad Enter"}, {SDL_SCANCODE_PAUSE, 0xC5, "Pause"},
        {SDL_SCANCODE_DELETE, 0xD3, "Delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlatKeyName(c.scanCode), c.name);
        PushKey(c.sdl, true);
        PlatPumpEvents();
        std::vector<uint8_t> keys = Keys();
        EXPECT_EQ(keys[c.scanCode], 0x80);
        // With the expected byte cleared, all 256 must count as zero; one stray key would leave
        // 255.
        keys[c.scanCode] = 0;
        EXPECT_EQ(std::count(keys.begin(), keys.end(), 0), kPlatScanCodeCount) << "no other byte";
        // The key goes up again before the next case, whose check for other bytes would otherwise
        // find it still held.
        PushKey(c.sdl, false);
        PlatPumpEvents();
        EXPECT_EQ(Keys()[c.scanCode], 0);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

// The order of the scan codes is what key indices are built on: ascending, every key once, and
// without SDL's video the names are still the US layout's, distinct where a key has one.
TEST_F(PlatInputDevicesTest, TheKeysAreInScanCodeOrderWithDistinctNames) {
    std::set<std::string> names;
    int32_t named = 0;
    for (int32_t order = 0; order < kPlatKeyboardKeyCount; ++order) {
        if (order > 0) {
            // Strictly greater covers both the order and the absence of a key listed twice.
            EXPECT_GT(PlatKeyboardScanCode(order), PlatKeyboardScanCode(order - 1)) << order;
        }
        const std::string name = PlatKeyName(PlatKeyboardScanCode(order));
        // Keys without a name are passed over, since a second empty string would count as a
        // duplicate.
        if (!name.empty()) {
            ++named;
            EXPECT_TRUE(names.insert(name).second) << name << " twice";
        }
    }
    EXPECT_EQ(PlatKeyboardScanCode(0), 0x01);
    EXPECT_EQ(PlatKeyboardScanCode(kPlatKeyboardKeyCount - 1), 0xD3);
    // 127 is the first place past the end and -1 the last before the start; both give 0, which is
    // no key's code as the lowest is 0x01.
    EXPECT_EQ(PlatKeyboardScanCode(kPlatKeyboardKeyCount), 0);
    EXPECT_EQ(PlatKeyboardScanCode(-1), 0);
    EXPECT_EQ(PlatKeyName(0x11), "W");
    EXPECT_EQ(PlatKeyName(0x00), "");
    EXPECT_GE(named, 110) << "the keys of a full keyboard have names";
}

TEST_F(PlatInputDevicesTest, TheMouseSumsMovementAndWheelUntilReadAndHoldsItsButtons) {
    // The sums expected below: 3 + 4 = 7 across, -2 - 1 = -3 along y, and 1 - 2 = -1 for the
    // wheel.
    PushMotion(5, 5, 3, -2);
    PushMotion(9, 4, 4, -1);
    PushWheel(1, false);
    PushWheel(2, true);
    // SDL's 1 left, 2 middle, 3 right, 4 and 5 the side buttons.
    for (const uint8_t button : {uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{4}, uint8_t{5}, uint8_t{8}}) {
        PushButton(button, true);
    }
    // Press and release reach the states in one pump, and the later event has to win.
    PushButton(2, false);
    PushButton(9, true);
    PlatPumpEvents();
    PlatMouseState state;
    ASSERT_TRUE(PlatReadMouse(&state));
    EXPECT_EQ(state.mX, 7);
    EXPECT_EQ(state.mY, -3);
    EXPECT_EQ(state.mWheel, -1) << "a flipped wheel's notches count the other way";
    // SDL's middle and right change places here: its button 3 lands on byte 1, and its button 2,
    // released again, on byte 2. Button 8 is the last byte.
    const uint8_t buttons[kPlatMouseButtonCount] = {0x80, 0x80, 0, 0x80, 0x80, 0, 0, 0x80};
    EXPECT_EQ(std::memcmp(state.mButtons, buttons, sizeof buttons), 0);
    EXPECT_EQ(PlatTakeRefusedInputCount(), 1) << "a ninth button has no byte";
    EXPECT_EQ(PlatTakeRefusedInputCount(), 0);

    // No pump runs between the two reads, so any movement seen now would be left over from the
    // first.
    ASSERT_TRUE(PlatReadMouse(&state));
    EXPECT_EQ(state.mX, 0);
    EXPECT_EQ(state.mWheel, 0);
    EXPECT_EQ(state.mButtons[0], 0x80) << "held buttons stay held";

    // One past SDL's last scan code and one below its first, handed straight to the feed function:
    // both are counted as refused and set no byte.
    PlatFeedKey(SDL_NUM_SCANCODES, true);
    PlatFeedKey(-1, true);
    EXPECT_EQ(PlatTakeRefusedInputCount(), 2);
    const std::vector<uint8_t> keys = Keys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 0), kPlatScanCodeCount);
}

// The game puts the pointer in the middle of the window every frame of a mission; SDL answers a
// put with a movement, which must not turn the view.
TEST_F(PlatInputDevicesTest, ThePointerPutsOwnMovementIsNotCounted) {
    PlatNotePointerPut(320, 240, true);
    // This movement ends exactly where the pointer was put, so its -30 and 12 are dropped; the
    // next one counts in full, and the pointer's position follows it to 322.
    PushMotion(320, 240, -30, 12);
    PushMotion(322, 240, 2, 0);
    PlatPumpEvents();
    PlatMouseState state;
    ASSERT_TRUE(PlatReadMouse(&state));
    EXPECT_EQ(state.mX, 2);
    EXPECT_EQ(state.mY, 0);
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(PlatGetPointerInWindow(x, y));
    EXPECT_EQ(x, 322);
    EXPECT_EQ(y, 240);
}

// What SDL says of a window joins the game's event queue, a key without a key code (here SDL's
// none) goes to the states only.
TEST_F(PlatInputDevicesTest, WindowEventsJoinTheQueueAndKeysWithoutACodeDoNot) {
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    PushKey(SDL_SCANCODE_A, true);
    // The quit comes after the key, so a poll that gives it straight after the lost focus proves
    // the key was passed over and not merely still waiting.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    PlatEvent event;
    ASSERT_TRUE(PlatPollEvent(&event));
    EXPECT_EQ(event.mKind, PlatEventKind::FocusLost);
    ASSERT_TRUE(PlatPollEvent(&event));
    EXPECT_EQ(event.mKind, PlatEventKind::Quit);
    EXPECT_FALSE(PlatPollEvent(&event));
    EXPECT_EQ(Keys()[0x1E], 0x80);
    // The key is let go so that it does not stay held in the states after this test.
    PushKey(SDL_SCANCODE_A, false);
    PlatPumpEvents();
}

// The first assertion makes sure that no earlier test left the devices open, which would make the
// reads below succeed.
TEST(PlatInputDevicesClosed, ClosedDevicesGiveNoState) {
    ASSERT_FALSE(PlatInputDevicesOpen());
    uint8_t keys[kPlatScanCodeCount];
    PlatMouseState mouse;
    EXPECT_FALSE(PlatReadKeyboard(keys));
    EXPECT_FALSE(PlatReadMouse(&mouse));
    PlatCloseInputDevices();
    EXPECT_FALSE(PlatInputDevicesOpen()) << "a close too many does nothing";
}

} // namespace
