/*
 * These tests drive the input manager through one fake object that serves as device, display and
 * cursor sink, with a fake game state and a clock that the test sets. The fixture points the
 * globals at the fakes before it initialises the manager. A test then either feeds events through
 * Frame, which runs one whole Update, or calls HandleInputEvent directly, and checks the recorded
 * messages and the positions handed out.
 */
#include "framework/managers/input_mgr.h"

#include <vector>

#include <gtest/gtest.h>

#include "foundation/memory/class_ids.h"
#include "framework/managers/game_state_view.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

// The display is fixed at 640 by 480. Positions sent to the UI and to the device land in separate
// fields, so a test can tell the two routes apart, and both start at -1, which a clamped or
// centred cursor cannot produce.
class InputTestDevice final : public IKvInput, public IKvDisplaySize, public IKvCursorSink {
public:
    bool Initialize(void*) override {
        ++mInitializations;
        return mInitResult;
    }
    void Shutdown() override { ++mShutdowns; }
    void Update() override { ++mPolls; }
    const KvInputEvent* GetEvents(int32_t& count) override {
        count = static_cast<int32_t>(mEvents.size());
        return mEvents.data();
    }
    void ResetBindings() override {}
    bool SetBinding(int32_t, int32_t, uint32_t, int32_t) override { return false; }
    bool IsAltDown() const override { return mAlt; }
    int32_t GetPressedKey() const override { return mPressed; }
    const char* GetKeyName(int32_t) const override { return ""; }
    void GetCursorPosition(int32_t& x, int32_t& y) const override {
        x = mSystemX;
        y = mSystemY;
    }
    void SetCursorPosition(int32_t x, int32_t y) override {
        mDeviceX = x;
        mDeviceY = y;
    }
    int32_t GetDisplayWidth() const override { return 640; }
    int32_t GetDisplayHeight() const override { return 480; }
    void SetCursor(int32_t x, int32_t y) override {
        mUiX = x;
        mUiY = y;
    }

    bool mInitResult = true;
    int32_t mInitializations = 0;
    int32_t mShutdowns = 0;
    int32_t mPolls = 0;
    std::vector<KvInputEvent> mEvents;
    bool mAlt = false;
    int32_t mPressed = 0;
    int32_t mSystemX = 0, mSystemY = 0, mDeviceX = -1, mDeviceY = -1, mUiX = -1, mUiY = -1;
};

// By default no mission is running, so Update does not recentre the cursor, and object 42 is
// controlled, so events that need a controlled object get through.
class InputTestState final : public IKvGameStateView {
public:
    uint32_t GetGameState() const override { return 0; }
    bool IsInMission() const override { return mInMission; }
    bool HasCommandLineFlag(uint32_t mask) const override { return (mFlags & mask) != 0; }
    int32_t GetModeValue() const override { return 0; }
    int32_t GetControlledObjectId() const override { return mControlled; }
    bool IsHoldInput() const override { return mHold; }
    KvString GetLocalPlayerName() const override { return KvString(); }
    bool mInMission = false;
    uint32_t mFlags = 0;
    int32_t mControlled = 42;
    bool mHold = false;
};

// Replaces the clock, so time passes only when a test changes mNow.
class InputTestMgr final : public KvInputMgr {
public:
    uint32_t GetRealTimeMs() const override { return mNow; }
    uint32_t mNow = 1000;
};

class InputMgrTest : public ::testing::Test {
public:
    void SetUp() override {
        // The globals must be set before Initialize, which already reads the display size and
        // hands out the centred cursor.
        gKvInput = &mDevice;
        gKvDisplaySize = &mDevice;
        gKvCursorSink = &mDevice;
        gKvGameStateView = &mState;
        ASSERT_EQ(mMgr.Initialize(nullptr), 0);
        mMessages.Clear();
    }
    void TearDown() override {
        // The globals are cleared while the fakes they point to still exist, so no later test sees
        // a dangling pointer.
        gKvInput = nullptr;
        gKvDisplaySize = nullptr;
        gKvCursorSink = nullptr;
        gKvGameStateView = nullptr;
    }
    // Replaces the previous frame's events; an empty list still runs key capture, recentring and
    // the cursor sync.
    void Frame(std::vector<KvInputEvent> events) {
        mDevice.mEvents = std::move(events);
        mMgr.Update();
    }
    static KvInputEvent Event(int32_t action, int32_t value, uint32_t flags = 0, uint8_t relative = 0) {
        KvInputEvent event;
        event.mAction = action;
        event.mValue = value;
        event.mFlags = flags;
        event.mRelative = relative;
        return event;
    }
    std::vector<uint16_t> Ids() const {
        std::vector<uint16_t> ids;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            ids.push_back(m.id);
        }
        return ids;
    }

    // Members are destroyed in reverse order, so the message manager, device and state outlive
    // mMgr.
    TsRecordingMessageMgr mMessages;
    InputTestDevice mDevice;
    InputTestState mState;
    InputTestMgr mMgr;
};

TEST_F(InputMgrTest, StartsCentredAndHandsTheCursorToTheDevice) {
    EXPECT_EQ(mMgr.GetCursorX(), 320);
    EXPECT_EQ(mMgr.GetCursorY(), 240);
    EXPECT_EQ(mDevice.mUiX, 320);
    EXPECT_EQ(mDevice.mDeviceX, 320);

    // A device that cannot be used has said why; the manager runs on without it.
    InputTestMgr withoutDevices;
    mDevice.mInitResult = false;
    // The device's false is ignored: the result comes from the base initialisation alone.
    EXPECT_EQ(withoutDevices.Initialize(nullptr), 0);
    EXPECT_TRUE(withoutDevices.IsInitialized());
    // One call came from the fixture's manager and one from this one.
    EXPECT_EQ(mDevice.mInitializations, 2);
    EXPECT_EQ(withoutDevices.GetCursorX(), 320);

    withoutDevices.Terminate();
    withoutDevices.Terminate();
    EXPECT_EQ(mDevice.mShutdowns, 1) << "terminating gives the devices back once";
}

TEST_F(InputMgrTest, TellsDoubleClicksByTheTimeBetweenPresses) {
    struct Case {
        uint32_t gapMs;
        std::vector<uint16_t> ids;
    };
    // The gap is measured from the first press against the default limit of 500 ms: 200 turns the
    // second press and release into double-click ids, while 600 leaves all four events plain.
    const Case cases[] = {
        {200, {162, 163, 192, 193}},
        {600, {162, 163, 162, 163}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gapMs);
        mMessages.Clear();
        // Also resets the click state, so a case does not inherit anything from the one before.
        mMgr.EnableDoubleClick(true);
        Frame({Event(kMsgID_ButtonDown, 1), Event(kMsgID_ButtonUp, 0)});
        EXPECT_EQ(mMgr.GetDoubleClickState(), 2);
        mMgr.mNow += c.gapMs;
        Frame({Event(kMsgID_ButtonDown, 1), Event(kMsgID_ButtonUp, 0)});
        EXPECT_EQ(Ids(), c.ids);
        // Both cases end at 0: the release finishes a double click, and a late press has already
        // reset the state.
        EXPECT_EQ(mMgr.GetDoubleClickState(), 0);
    }
}

TEST_F(InputMgrTest, MovesAndClampsTheCursorByTheAxisFlags) {
    struct Case {
        const char* what;
        KvInputEvent event;
        int32_t x;
    };
    // Starting from 100: the absolute 0 lands at half of 640, the flag adds 20 / 9 = 2, and the
    // relative byte adds the full 20 although the flag is set too. The edge cases reach 5100 and
    // -4900 before the clamp, and the huge value would overflow 32 bits if it were not saturated
    // first.
    const Case cases[] = {
        {"absolute, by width",
         Event(kMsgID_CursorX, 0, KvInputMgr::kFlagScaleByDisplay | KvInputMgr::kFlagScaleByWidth), 320},
        {"relative flag, divided by 9", Event(kMsgID_CursorX, 20, KvInputMgr::kFlagRelative), 102},
        {"relative byte", Event(kMsgID_CursorX, 20, KvInputMgr::kFlagRelative, 1), 120},
        {"past the right edge", Event(kMsgID_CursorX, 5000, 0, 1), 639},
        {"past the left edge", Event(kMsgID_CursorX, -5000, 0, 1), 0},
        {"huge device value", Event(kMsgID_CursorX, INT32_MAX, 0, 1), 639},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mMgr.SetCursorPosition(100, 100);
        Frame({c.event});
        EXPECT_EQ(mMgr.GetCursorX(), c.x);
        EXPECT_EQ(mDevice.mUiX, c.x);
        // Cursor events are used up by the move and never reach HandleInputEvent.
        EXPECT_TRUE(mMessages.Messages().empty());
    }
}

TEST_F(InputMgrTest, ReportsACapturedKeyOncePerPress) {
    mMgr.EnableKeyCapture();
    mDevice.mPressed = 30;
    Frame({});
    Frame({});
    // A frame with no key down resets the remembered key, so the second press of 30 counts as new;
    // the repeated frame above does not.
    mDevice.mPressed = 0;
    Frame({});
    mDevice.mPressed = 30;
    Frame({});
    const std::vector<const TsRecordedMessage*> keys = mMessages.WithId(kMsgID_KeyCaptured);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]->Param(0)->GetLong(), 30);
    EXPECT_EQ(keys[0]->recipients, KvSlotBit(0));
}

TEST_F(InputMgrTest, EventsBecomeMessagesWithParametersInFlagOrder) {
    mMgr.SetCursorPosition(10, 20);
    // Parameters follow the order of the tests in HandleInputEvent and not the bit values: the key
    // comes first although its flag is the highest of these five.
    const uint32_t all = KvInputMgr::kFlagKey | KvInputMgr::kFlagControlledObject | KvInputMgr::kFlagValue |
                         KvInputMgr::kFlagPressed | KvInputMgr::kFlagCursor;
    mMgr.HandleInputEvent(11, 1, 57, all);
    const TsRecordedMessage* message = mMessages.Find(11);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->recipients, KvSlotBit(0));
    // Five flags give six parameters, because the cursor flag adds both x and y.
    ASSERT_EQ(message->ParamCount(), 6);
    const uint16_t classes[] = {kClassId_KvLong, kClassId_KvLong, kClassId_KvLong,
                                kClassId_KvBool, kClassId_KvLong, kClassId_KvLong};
    const int32_t values[] = {57, 42, 1, 1, 10, 20};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(message->ParamClassId(i), classes[i]) << i;
        // The pressed parameter at index 3 is a bool and is checked after the loop.
        if (classes[i] == kClassId_KvLong) {
            EXPECT_EQ(message->Param(i)->GetLong(), values[i]) << i;
        }
    }
    EXPECT_TRUE(message->Param(3)->GetBool());
}

TEST_F(InputMgrTest, HoldInputAndNoControlledSoldierDropSoldierEvents) {
    const uint32_t soldier = KvInputMgr::kFlagControlledObject | KvInputMgr::kFlagPressed;
    mState.mHold = true;
    mMgr.HandleInputEvent(11, 1, 0, soldier);
    EXPECT_EQ(mMessages.Count(11), 0u);
    mMgr.HandleInputEvent(11, 1, 0, soldier | KvInputMgr::kFlagIgnoreHoldInput);
    EXPECT_EQ(mMessages.Count(11), 1u);
    // Without the controlled-object flag the hold is not consulted, so the event goes through.
    mMgr.HandleInputEvent(12, 1, 0, KvInputMgr::kFlagPressed);
    EXPECT_EQ(mMessages.Count(12), 1u);

    mState.mHold = false;
    // A negative id means that no object is controlled; the count for 11 stays at the 1 posted
    // earlier.
    mState.mControlled = -1;
    mMgr.HandleInputEvent(11, 1, 0, soldier);
    EXPECT_EQ(mMessages.Count(11), 1u);
}

TEST_F(InputMgrTest, SuspendedOrAltHeldEventsPostNothing) {
    KvInputEvent alt = Event(11, 1, KvInputMgr::kFlagPressed);
    // Alt alone drops nothing; only events carrying this mark are skipped while it is down.
    alt.mIgnoreWithAlt = 1;
    mDevice.mAlt = true;
    Frame({alt});
    EXPECT_TRUE(mMessages.Messages().empty());
    mMgr.SetSuspended(true);
    Frame({Event(12, 1, KvInputMgr::kFlagPressed)});
    EXPECT_TRUE(mMessages.Messages().empty());
}

TEST_F(InputMgrTest, TheDevicesArePolledOnlyWithFocusWhileActiveAndNotSuspended) {
    struct Case {
        bool focus, active, suspended, polled;
    };
    // The first case meets all three conditions and each of the others breaks exactly one, so a
    // failure points at a single test in Update.
    const Case cases[] = {
        {true, true, false, true},
        {false, true, false, false},
        {true, false, false, false},
        {true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.focus << c.active << c.suspended);
        mMessages.Clear();
        mDevice.mPolls = 0;
        mMgr.SetHasFocus(c.focus);
        mMgr.SetAppActive(c.active);
        mMgr.SetSuspended(c.suspended);
        // The value 128 is passed on unscaled, as kFlagScaleValue is not set.
        Frame({Event(12, 128, KvInputMgr::kFlagPressed)});
        EXPECT_EQ(mDevice.mPolls, c.polled ? 1 : 0);
        EXPECT_EQ(mMessages.Count(12), c.polled ? 1u : 0u);
    }
}

TEST_F(InputMgrTest, DedicatedServerTakesTheSystemCursorAndMissionsRecentre) {
    // With this flag the system position replaces the stored one: 900 is clamped to 639, while 7
    // is within the height and stays.
    mState.mFlags = kStateFlag_AutoServe;
    mDevice.mSystemX = 900;
    mDevice.mSystemY = 7;
    Frame({});
    EXPECT_EQ(mMgr.GetCursorX(), 639);
    EXPECT_EQ(mMgr.GetCursorY(), 7);

    mState.mFlags = 0;
    mState.mInMission = true;
    // The move is first clamped back to 639, then the mission recentres to 320 in the same Update,
    // and the final sync passes that to the device.
    Frame({Event(kMsgID_CursorX, 30, 0, 1)});
    EXPECT_EQ(mMgr.GetCursorX(), 320);
    EXPECT_EQ(mDevice.mDeviceX, 320);
}

} // namespace
