/*
 * Exercises the input layer from end to end: SDL events are pushed, Update polls them, and the
 * events drained from the queue are compared with the expected ones. The fixture works on the
 * process-wide instance, so its SetUp opens the devices, clears the bindings left by earlier tests
 * and spends one poll on the reference state. Poll then returns what a single update queued and
 * also gathers the full events for checks on their marks. The test of key names stands outside the
 * fixture, because it brings up a video driver before opening the devices.
 */
#include "display/input_impl.h"

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/sdl_events.h"

namespace {

// The part of an event that the tables compare. The relative and Alt marks are left out and are
// checked through mLastEvents instead.
struct Queued {
    int32_t action;
    int32_t key;
    int32_t value;
    uint32_t flags;
    bool operator==(const Queued& other) const {
        return action == other.action && key == other.key && value == other.value && flags == other.flags;
    }
};

// Counts matching lines, not occurrences, so a text found twice in one line counts once.
int32_t LinesWith(const TsLogCapture& log, const std::string& text) {
    int32_t count = 0;
    for (const std::string& line : log.Messages()) {
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

// Lets a failed comparison print readable events. Flags are shown in hex to match the tables, and
// the stream is put back to decimal for the numbers that follow.
std::ostream& operator<<(std::ostream& out, const Queued& q) {
    return out << "(" << q.action << ", " << q.key << ", " << q.value << ", 0x" << std::hex << q.flags
               << std::dec << ")";
}

class KvInputImplTest : public ::testing::Test {
protected:
    // The bindings are reset after opening because Initialize keeps them. Without the extra poll,
    // the first key a test pushes would be absorbed into the reference and queue nothing.
    void SetUp() override {
        ASSERT_TRUE(mInput.Initialize(nullptr));
        mInput.ResetBindings();
        // The first poll after opening only takes the devices' state as the reference.
        Poll();
    }
    void TearDown() override { mInput.Shutdown(); }

    // GetEvents empties the queue, so the result covers this update alone. mLastEvents, in
    // contrast, keeps growing over the whole test unless the test clears it.
    std::vector<Queued> Poll() {
        mInput.Update();
        int32_t count = 0;
        const KvInputEvent* events = mInput.GetEvents(count);
        std::vector<Queued> queued;
        for (int32_t i = 0; i < count; ++i) {
            queued.push_back({events[i].mAction, events[i].mKey, events[i].mValue, events[i].mFlags});
            mLastEvents.push_back(events[i]);
        }
        return queued;
    }

    KvInputImpl& mInput = KvInputImpl::GetInstance();
    std::vector<KvInputEvent> mLastEvents;
    TsLogCapture mLog;
};

// What each pushed event queues, poll by poll.
TEST_F(KvInputImplTest, PushedEventsQueueWhatTheBindingsFlagsAllow) {
    // The meaning of code depends on the kind: an SDL scan code, an SDL button number or a signed
    // scroll amount. For the wheel, down is not used.
    struct Push {
        enum Kind { Key, Button, Wheel } kind;
        int32_t code;
        bool down;
    };
    // All the pushes made before one poll, and what that poll must return. A step without pushes
    // checks that an unchanged state stays silent or that the wheel comes to rest.
    struct Step {
        std::vector<Push> pushes;
        std::vector<Queued> queued;
    };
    // An action of -1 makes the loop skip SetBinding.
    struct Bind {
        int32_t key, action;
        uint32_t flags;
        int32_t release;
    };
    struct Case {
        const char* what;
        Bind bind;
        std::vector<Step> polls;
    };
    const Push wDown{Push::Key, SDL_SCANCODE_W, true};
    const Push wUp{Push::Key, SDL_SCANCODE_W, false};
    const Push leftDown{Push::Button, SDL_BUTTON_LEFT, true};
    const Push leftUp{Push::Button, SDL_BUTTON_LEFT, false};
    const Push up{Push::Wheel, 1, true};
    const Push down{Push::Wheel, -1, true};
    // A press reads 128 and a release 0, while the wheel reads 1 and 0. Combined flag words still
    // follow the single bits: 0x320 contains 0x20, and with no release action it queues action 1
    // both ways.
    const Case cases[] = {
        {"a key held over two polls queues one press, then one release",
         {79, 1, 0x320, -1},
         {{{wDown}, {{1, 79, 128, 0x320}}}, {{}, {}}, {{wUp}, {{1, 79, 0, 0x320}}}}},
        {"0x40: on release only", {79, 111, 0x40, -1}, {{{wDown}, {}}, {{wUp}, {{111, 79, 0, 0x40}}}}},
        {"0x80: on press only", {79, 221, 0x80, -1}, {{{wDown}, {{221, 79, 128, 0x80}}}, {{wUp}, {}}}},
        {"0x20 with a release action: the release action on release",
         {79, 162, 0x820, 163},
         {{{wDown}, {{162, 79, 128, 0x820}}}, {{wUp}, {{163, 79, 0, 0x820}}}}},
        {"0x20 without one: the action both ways",
         {79, 12, 0x120, -1},
         {{{wDown}, {{12, 79, 128, 0x120}}}, {{wUp}, {{12, 79, 0, 0x120}}}}},
        {"a button with 0x80 alone queues both ways",
         {54, 221, 0x80, -1},
         {{{leftDown}, {{221, 54, 128, 0x80}}}, {{leftUp}, {{221, 54, 0, 0x80}}}}},
        {"a button with 0x20 and a release action",
         {54, 162, 0x820, 163},
         {{{leftDown}, {{162, 54, 128, 0x820}}}, {{leftUp}, {{163, 54, 0, 0x820}}}}},
        {"the wheel up for one poll, then resting",
         {52, 208, 0x2320, -1},
         {{{up}, {{208, 52, 1, 0x2320}}}, {{}, {{208, 52, 0, 0x2320}}}, {{}, {}}}},
        {"the wheel down",
         {53, 215, 0x2320, -1},
         {{{down}, {{215, 53, 1, 0x2320}}}, {{}, {{215, 53, 0, 0x2320}}}}},
        {"an unbound key queues nothing", {80, -1, 0x320, -1}, {{{wDown}, {}}, {{wUp}, {}}}},
    };
    // Device state carries over from case to case, so each one ends with its key up or its wheel
    // at rest. Otherwise the next press of the same key would be no change and would queue
    // nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mInput.ResetBindings();
        if (c.bind.action != -1) {
            mInput.SetBinding(c.bind.key, c.bind.action, c.bind.flags, c.bind.release);
        }
        for (size_t i = 0; i < c.polls.size(); ++i) {
            SCOPED_TRACE(i);
            for (const Push& push : c.polls[i].pushes) {
                if (push.kind == Push::Key) {
                    TsPushSdlKey(push.code, push.down);
                } else if (push.kind == Push::Button) {
                    TsPushSdlButton(push.code, push.down);
                } else {
                    TsPushSdlWheel(push.code);
                }
            }
            EXPECT_EQ(Poll(), c.polls[i].queued);
        }
    }
    // Scrolling down right after up lets go of up first.
    mInput.ResetBindings();
    // Both directions are bound so that the reversal shows two events in one poll: 52 with 0, then
    // 53 with 1. The poll after it finds no scrolling and queues 53 with 0.
    mInput.SetBinding(52, 208, 0x2320, -1);
    mInput.SetBinding(53, 215, 0x2320, -1);
    TsPushSdlWheel(1);
    EXPECT_EQ(Poll(), (std::vector<Queued>{{208, 52, 1, 0x2320}}));
    TsPushSdlWheel(-1);
    EXPECT_EQ(Poll(), (std::vector<Queued>{{208, 52, 0, 0x2320}, {215, 53, 1, 0x2320}}));
    EXPECT_EQ(Poll(), (std::vector<Queued>{{215, 53, 0, 0x2320}}));
    // Goes over the events of all the cases above. No mouse axis was bound, so the wheel keys are
    // the ones expected to be relative.
    for (const KvInputEvent& event : mLastEvents) {
        EXPECT_EQ(event.mRelative, event.mKey == 52 || event.mKey == 53 ? 1 : 0) << event.mKey;
    }
}

TEST_F(KvInputImplTest, TheMouseAxesQueueTheirMovementAsRelativeCounts) {
    mInput.SetBinding(50, 196, 0x600, -1);
    mInput.SetBinding(51, 197, 0x600, -1);
    // Two motions before one poll are added up: 7 + 5 gives 12 across and 0 - 4 gives -4 down,
    // with the X event queued first.
    TsPushSdlMotion(7, 0);
    TsPushSdlMotion(5, -4);
    EXPECT_EQ(Poll(), (std::vector<Queued>{{196, 50, 12, 0x600}, {197, 51, -4, 0x600}}));
    EXPECT_EQ(Poll(), std::vector<Queued>{}) << "no movement, no event";
    EXPECT_EQ(mLastEvents[0].mRelative, 1);
}

// Tab and F4 are marked, so the framework drops them while an Alt key is held.
TEST_F(KvInputImplTest, TabAndF4EventsCarryTheIgnoreWhileAltMark) {
    struct Case {
        int32_t sdl, key;
        uint8_t mark;
    };
    // F3, right beside F4 in the table, shows that the mark belongs to the particular key and not
    // to the range.
    const Case cases[] = {{SDL_SCANCODE_TAB, 77, 1}, {SDL_SCANCODE_F4, 124, 1}, {SDL_SCANCODE_F3, 123, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        mInput.SetBinding(c.key, 468, 0x120, -1);
        EXPECT_EQ(mInput.GetBinding(c.key).mIgnoreWhileAlt, c.mark);
        // Drops the events of the previous case, so that exactly the press and the release remain
        // to be counted.
        mLastEvents.clear();
        TsPushSdlKey(c.sdl, true);
        Poll();
        TsPushSdlKey(c.sdl, false);
        Poll();
        ASSERT_EQ(mLastEvents.size(), 2u);
        EXPECT_EQ(mLastEvents[0].mIgnoreWithAlt, c.mark);
        EXPECT_EQ(mLastEvents[1].mIgnoreWithAlt, c.mark);
    }
    // The Alt keys are never bound here, yet they are seen, since IsAltDown reads the polled
    // state. The check at the top of the second round also proves that the first key's release
    // arrived.
    for (const int32_t alt : {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT}) {
        EXPECT_FALSE(mInput.IsAltDown());
        TsPushSdlKey(alt, true);
        Poll();
        EXPECT_TRUE(mInput.IsAltDown()) << alt;
        TsPushSdlKey(alt, false);
        Poll();
    }
}

// 64 events fit a poll. The 65th change is lost with the keys after it in scan order, and stays
// lost: the state moves on.
TEST_F(KvInputImplTest, AFullQueueDropsTheRestOfThePollAndLogsOnce) {
    std::vector<int32_t> sdlKeys;
    // Binds 70 neighbouring keys, 63 to 132, which is more than the queue holds.
    for (int32_t key = 63; key < 63 + 70; ++key) {
        mInput.SetBinding(key, 1000 + key, 0x120, -1);
    }
    // The pushes are 26 letters, 27 keys from 1 to the slash, 12 function keys and 6 others, 71 in
    // all. Some reach no bound index, such as F11 at 147, but more than 64 do.
    for (int32_t sdl = SDL_SCANCODE_A; sdl <= SDL_SCANCODE_Z; ++sdl) {
        sdlKeys.push_back(sdl);
    }
    for (int32_t sdl = SDL_SCANCODE_1; sdl <= SDL_SCANCODE_SLASH; ++sdl) {
        sdlKeys.push_back(sdl);
    }
    for (int32_t sdl = SDL_SCANCODE_F1; sdl <= SDL_SCANCODE_F12; ++sdl) {
        sdlKeys.push_back(sdl);
    }
    for (const int32_t sdl : {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LALT, SDL_SCANCODE_RSHIFT,
                              SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_KP_MULTIPLY}) {
        sdlKeys.push_back(sdl);
    }
    for (const int32_t sdl : sdlKeys) {
        TsPushSdlKey(sdl, true);
    }
    // The order of the pushes does not matter: the scan runs by key index, so the 64 events are
    // keys 63 to 126 without a gap.
    const std::vector<Queued> first = Poll();
    ASSERT_EQ(first.size(), 64u);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].key, 63 + static_cast<int32_t>(i)) << "in scan order";
    }
    EXPECT_EQ(Poll(), std::vector<Queued>{}) << "the keys past the 64th are not queued later";
    for (const int32_t sdl : sdlKeys) {
        TsPushSdlKey(sdl, false);
    }
    // The releases are cut off at 64 too. Keys whose press was dropped still count as changed,
    // because the state had recorded them as down.
    EXPECT_EQ(Poll().size(), 64u);
    const std::string full = "KvInputImpl: The event queue is full, the rest of this poll's input is dropped";
    // Draining the queue allows the line to be logged again, so the press poll and the release
    // poll give one each. The poll between them queued nothing.
    EXPECT_EQ(LinesWith(mLog, full), 2) << "once per poll that filled it";
    EXPECT_EQ(mInput.GetQueuedEventCount(), 0);
}

TEST_F(KvInputImplTest, KeyIndicesOutsideTheTableAreRefusedWithALogLine) {
    struct Case {
        int32_t key;
        bool valid;
    };
    for (const Case& c :
         {Case{-1, false}, Case{190, false}, Case{100000, false}, Case{0, true}, Case{189, true}}) {
        SCOPED_TRACE(c.key);
        // The first call returns false for all five keys, the valid ones because they had no
        // action yet. The second call tells them apart: true for 0 and 189, which now hold action
        // 1, and false for the refused indices.
        EXPECT_FALSE(mInput.SetBinding(c.key, 1, 0x320, -1));
        EXPECT_EQ(mInput.SetBinding(c.key, 2, 0x320, -1), c.valid) << "had an action the second time";
        EXPECT_EQ(mInput.GetBinding(c.key).mAction, c.valid ? 2 : -1);
    }
    EXPECT_TRUE(mLog.Contains("KvInputImpl: SetBinding: key index 190 is outside 0-189, not bound"));
    EXPECT_STREQ(mInput.GetKeyName(-5), "");
    EXPECT_TRUE(mLog.Contains("KvInputImpl: GetKeyName: key index -5 is outside 0-189"));
    EXPECT_STREQ(mInput.GetKeyName(54), "") << "mouse controls have no keyboard name";

    mInput.ResetBindings();
    // Key 189 was bound to action 2 in the loop above, so false here shows that the reset removed
    // it.
    EXPECT_FALSE(mInput.SetBinding(189, 3, 0, -1)) << "nothing is bound after a reset";

    // A ninth button names nothing of the mouse's state.
    for (int32_t i = 0; i < 3; ++i) {
        // Polled three times with the same refused button, to show that the line appears once and
        // not once per poll.
        TsPushSdlButton(12, true);
        Poll();
    }
    EXPECT_EQ(LinesWith(mLog, "KvInputImpl: Ignored input naming a key or mouse button past the key table"),
              1);
}

// The first key held: keyboard, then the buttons, then the wheel.
TEST_F(KvInputImplTest, ThePressedKeyIsTheKeyboardsFirstThenAButtonThenTheWheel) {
    EXPECT_EQ(mInput.GetPressedKey(), 0);
    // Nothing is bound in this test, so the answers come from device state alone. A scroll of -2
    // gives key 53, whatever its size.
    TsPushSdlWheel(-2);
    Poll();
    EXPECT_EQ(mInput.GetPressedKey(), 53);
    TsPushSdlButton(SDL_BUTTON_RIGHT, true);
    Poll();
    // SDL's right button is the second in the table: 54 + 1.
    EXPECT_EQ(mInput.GetPressedKey(), 55);
    // Delete is pushed first but has the last index, 189. Escape at 63 wins because the search
    // goes by index and not by time, and it also beats the right button, which is still held.
    TsPushSdlKey(SDL_SCANCODE_DELETE, true);
    TsPushSdlKey(SDL_SCANCODE_ESCAPE, true);
    Poll();
    EXPECT_EQ(mInput.GetPressedKey(), 63);
    TsPushSdlKey(SDL_SCANCODE_DELETE, false);
    TsPushSdlKey(SDL_SCANCODE_ESCAPE, false);
    TsPushSdlButton(SDL_BUTTON_RIGHT, false);
    Poll();
    EXPECT_EQ(mInput.GetPressedKey(), 0);
}

// The key indices the key files and bindings are built on, each reached by an SDL key event of
// a keyboard whose layout SDL knows (the dummy video driver's), with SDL's name of the key.
TEST(KvInputImplKeys, AnSdlKeyEventLandsOnItsPinnedKeyIndex) {
    // Must be up before Initialize, which reads the key names once and stores them. As a local it
    // also outlives the Shutdown at the end of the test.
    TsSdlDummyVideo video;
    ASSERT_TRUE(video.IsUp()) << SDL_GetError();
    KvInputImpl& input = KvInputImpl::GetInstance();
    ASSERT_TRUE(input.Initialize(nullptr));
    input.ResetBindings();
    struct Case {
        int32_t key;
        int32_t sdl;
        const char* name;
    };
    // The samples include both ends of the keyboard range, 63 and 189, so a shift of the numbering
    // shows up at once.
    const Case cases[] = {
        {63, SDL_SCANCODE_ESCAPE, "Escape"},          {79, SDL_SCANCODE_W, "W"},
        {118, SDL_SCANCODE_LALT, "Left Alt"},         {124, SDL_SCANCODE_F4, "F4"},
        {145, SDL_SCANCODE_KP_PERIOD, "Keypad ."},    {147, SDL_SCANCODE_F11, "F11"},
        {167, SDL_SCANCODE_KP_ENTER, "Keypad Enter"}, {179, SDL_SCANCODE_PAUSE, "Pause"},
        {189, SDL_SCANCODE_DELETE, "Delete"},
    };
    // All the keys are bound together, so a count of 1 later proves that a push reaches its own
    // index and none of the others listed here.
    for (const Case& c : cases) {
        input.SetBinding(c.key, 1, 0x120, -1);
    }
    // Takes the reference state; without it the Escape press would be recorded silently and the
    // first case would see no event.
    input.Update();
    int32_t count = 0;
    input.GetEvents(count);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(input.GetKeyName(c.key), c.name);
        TsPushSdlKey(c.sdl, true);
        input.Update();
        const KvInputEvent* events = input.GetEvents(count);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(events[0].mKey, c.key);
        EXPECT_EQ(events[0].mValue, 128);
        EXPECT_EQ(input.GetPressedKey(), c.key);
        // The release is polled and drained inside the same round, which leaves the queue empty
        // for the next key.
        TsPushSdlKey(c.sdl, false);
        input.Update();
        input.GetEvents(count);
        EXPECT_EQ(count, 1);
    }
    input.Shutdown();
}

} // namespace
