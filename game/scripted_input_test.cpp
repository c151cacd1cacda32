/*
 * Checks the scripted device from text to events: which lines are accepted, when steps play, when
 * the list starts again, and what a ready sends to the server. The fixture puts fakes behind the
 * global clock, game state and recipient groups, and its Run moves time in 10 ms frames and
 * collects what the device hands out. Tests change the fakes between runs to start a mission, give
 * a soldier or join a lobby. Expected results follow from how many frames have passed since the
 * timeline in question began.
 */
#include "game/scripted_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/managers/game_state_view.h"
#include "framework/managers/input_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/game/running_game.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The tests change the two fields between runs: mInMission opens and closes a mission, and
// mSoldier gives the controlled object, with -1 for none.
class SiStateView final : public IKvGameStateView {
public:
    uint32_t GetGameState() const override { return mInMission ? 0x06000000u : 0x03000000u; }
    bool IsInMission() const override { return mInMission; }
    bool HasCommandLineFlag(uint32_t) const override { return false; }
    int32_t GetModeValue() const override { return 0; }
    int32_t GetControlledObjectId() const override { return mSoldier; }
    bool IsHoldInput() const override { return false; }
    KvString GetLocalPlayerName() const override { return KvString("Scripted"); }

    bool mInMission = false;
    int32_t mSoldier = -1;
};

// This machine is the player of slot `mLocal` on the server of slot 0.
class SiGroups final : public IKvRecipientGroups {
public:
    int8_t GetLocalPlayerSlot() const override { return mLocal; }
    // Slot 0 owns every group here, so a ready is expected to go to slot 0.
    int8_t GetGroupOwner(uint8_t) const override { return 0; }
    uint64_t GetGroupMask(uint8_t, uint8_t) const override { return KvSlotBit(mLocal) | KvSlotBit(0); }
    bool OwnsGroup(uint8_t) const override { return mLocal == 0; }
    // Starts as the server itself, for which no lobby timeline runs. Mission steps play
    // regardless, as PlayMission does not ask for the slot.
    int8_t mLocal = 0;
};

class ScriptedInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        mPreviousGroups = gKvRecipientGroups;
        gKvRecipientGroups = &mGroups;
        mPreviousView = gKvGameStateView;
        gKvGameStateView = &mView;
        mPreviousClock = gKvClock;
        gKvClock = &mClock;
        mClock.Update();
    }
    void TearDown() override {
        // The fakes are members and die with the fixture, so the globals must not go on pointing
        // at them.
        gKvRecipientGroups = mPreviousGroups;
        gKvGameStateView = mPreviousView;
        gKvClock = mPreviousClock;
    }
    // Frames of 10 ms for `ms`; the events the device gave in them, as "action:value:flags".
    std::vector<std::string> Run(OruScriptedInput& input, uint64_t ms) {
        std::vector<std::string> out;
        // The clock moves before Update, and Update comes before GetEvents, so a step is collected
        // in the frame in which it falls due. The frame in which a timeline starts counts as 0
        // seconds, so 150 ms make 15 frames and reach 0.14 seconds.
        for (uint64_t spent = 0; spent < ms; spent += 10) {
            mTime.AdvanceMs(10);
            mClock.Update();
            input.Update();
            int32_t count = 0;
            const KvInputEvent* events = input.GetEvents(count);
            for (int32_t i = 0; i < count; ++i) {
                out.push_back(std::to_string(events[i].mAction) + ":" + std::to_string(events[i].mValue) +
                              ":" + std::to_string(events[i].mFlags));
            }
            // Starts at -1 so that the 0 expected below must have been written by the call.
            int32_t again = -1;
            EXPECT_EQ(input.GetEvents(again), nullptr) << "events are handed out once";
            EXPECT_EQ(again, 0);
        }
        return out;
    }

    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    KvClock* mPreviousClock = nullptr;
    SiStateView mView;
    IKvGameStateView* mPreviousView = nullptr;
    SiGroups mGroups;
    IKvRecipientGroups* mPreviousGroups = nullptr;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
};

// A soldier's control carries both flags; quit carries kFlagPressed alone, which shows as 256 in
// the expected events.
const uint32_t kSoldierKey = KvInputMgr::kFlagPressed | KvInputMgr::kFlagControlledObject;

TEST_F(ScriptedInputTest, EachLineIsOneTimedControlAndABadLineIsSkippedWithItsNumber) {
    const struct {
        const char* what;
        const char* text;
        size_t steps;
        // Null means that loading must log nothing. Where two lines are bad, as with 'nan' and
        // '1x', the row looks for the second line's number and the step count covers the first.
        const char* logged;
    } cases[] = {
        {"a walk", "1.0 forward 1\n3 forward 0\n", 2, nullptr},
        {"comments and blank lines", "# plan\n\n  0.5 use 1 # fire\n\t\n", 1, nullptr},
        {"the game itself and a look", "2 quit 1\n1 look\n", 2, nullptr},
        {"an unknown control", "1 jump 1\n2 use 1\n", 1, "test line 1 is not"},
        {"a value other than 0 or 1", "1 use 2\n", 0, "test line 1 is not"},
        {"a negative time", "-1 use 1\n", 0, "test line 1 is not"},
        {"a time that is not a number", "nan use 1\n1x use 1\n", 0, "test line 2 is not"},
        {"a time past a day", "90000 use 1\n", 0, "test line 1 is not"},
        {"a word too many", "1 use 1 now\n", 0, "test line 1 is not"},
        {"a look with a value", "1 look 1\n", 0, "test line 1 is not"},
        {"a ready", "0.5 ready\n", 1, nullptr},
        {"a ready with a value", "0.5 ready 1\n", 0, "test line 1 is not"},
        {"a control without its value", "1 use\n", 0, "test line 1 is not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the previous row's messages, which would otherwise fail a row that expects none.
        mLog.Clear();
        OruScriptedInput input;
        EXPECT_EQ(input.LoadText(c.text, "test"), c.steps > 0);
        EXPECT_EQ(input.GetSteps().size(), c.steps);
        if (c.logged) {
            EXPECT_TRUE(mLog.Contains(std::string("OruScriptedInput: ") + c.logged)) << mLog.Text();
        } else {
            EXPECT_TRUE(mLog.Messages().empty()) << mLog.Text();
        }
    }
    OruScriptedInput many;
    std::string text;
    // Writes one line more than the limit, 1025 in all, so the last one meets a full list. The
    // 1024 in the expected message is a literal and must follow kMaxSteps.
    for (size_t i = 0; i <= OruScriptedInput::kMaxSteps; ++i) {
        text += "1 use 1\n";
    }
    many.LoadText(text, "long");
    EXPECT_EQ(many.GetSteps().size(), OruScriptedInput::kMaxSteps);
    EXPECT_TRUE(mLog.Contains("OruScriptedInput: long has more than 1024 steps, the rest skipped"));
}

TEST_F(ScriptedInputTest, StepsPlayInTimeOrderFromTheMomentTheSoldierIsGiven) {
    OruScriptedInput input;
    // Loading sorts these to 0.1, 0.2, 0.22 and 0.3 seconds.
    ASSERT_TRUE(input.LoadText("0.3 forward 0\n0.1 forward 1\n0.2 quit 1\n0.22 use 1\n", "walk"));
    const std::string key = ":" + std::to_string(kSoldierKey);
    EXPECT_TRUE(Run(input, 100).empty()) << "no mission yet";
    // The clock starts with the mission; without a soldier, only the game itself hears a step.
    mView.mInMission = true;
    // Reaches 0.14 seconds, past the forward at 0.1, which is dropped for want of a soldier.
    EXPECT_TRUE(Run(input, 150).empty());
    // Covers 0.15 to 0.24 seconds: quit at 0.2 needs no soldier, while use at 0.22 is dropped.
    EXPECT_EQ(Run(input, 100), (std::vector<std::string>{"151:1:256"}));
    mView.mSoldier = 7;
    // The soldier's clock starts when he is given.
    EXPECT_EQ(Run(input, 150), (std::vector<std::string>{"1:1" + key}));
    // Quit comes a second time, since the new id restarted the whole list.
    EXPECT_EQ(Run(input, 100), (std::vector<std::string>{"151:1:256", "11:1" + key}));
    EXPECT_EQ(Run(input, 100), (std::vector<std::string>{"1:0" + key}));
    EXPECT_TRUE(Run(input, 1000).empty()) << "each step plays once";
    EXPECT_TRUE(mLog.Contains("OruScriptedInput: forward pressed for object 7")) << mLog.Text();

    // The next mission plays the file again.
    mView.mInMission = false;
    // An Update outside the mission is needed to clear mPlaying; with the soldier still 7, nothing
    // else would restart the list.
    EXPECT_TRUE(Run(input, 100).empty());
    mView.mInMission = true;
    EXPECT_EQ(Run(input, 150), (std::vector<std::string>{"1:1" + key}));
}

TEST_F(ScriptedInputTest, AReadyGoesToTheServerOnceTheLobbyIsJoinedAndAgainInTheNextLobby) {
    OruScriptedInput input;
    ASSERT_TRUE(input.LoadText("0.2 ready\n0.1 look\n", "lobby"));
    EXPECT_TRUE(Run(input, 500).empty());
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerReadyRequest), 0u) << "the server itself is no player";
    mGroups.mLocal = 3;
    // The timeline begins in the first of these frames, so they end at 0.14 seconds, short of the
    // ready at 0.2; the next 100 ms pass it.
    Run(input, 150);
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerReadyRequest), 0u) << "the lobby's clock starts when it is joined";
    Run(input, 100);
    const TsRecordedMessage* ready = mMessages.Find(kMsgID_PlayerReadyRequest);
    ASSERT_NE(ready, nullptr);
    ASSERT_EQ(ready->ParamCount(), 2);
    EXPECT_EQ(ready->Param(0)->GetChar(), 3);
    EXPECT_TRUE(ready->Param(1)->GetBool());
    EXPECT_EQ(ready->recipients, KvSlotBit(0));
    EXPECT_TRUE(mLog.Contains("OruScriptedInput: ready for slot 3\n")) << mLog.Text();
    Run(input, 1000);
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerReadyRequest), 1u);

    // The mission plays the look alone; the lobby after it says ready again.
    mView.mInMission = true;
    Run(input, 1000);
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerReadyRequest), 1u);
    mView.mInMission = false;
    // Reaches 0.29 seconds of the new lobby, past the ready at 0.2.
    Run(input, 300);
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerReadyRequest), 2u);
}

TEST_F(ScriptedInputTest, AFileThatCannotBeReadGivesNoControlsAndSaysWhy) {
    TsTempDir dir;
    const std::string missing = dir.File("none.txt");
    OruScriptedInput input;
    EXPECT_FALSE(input.LoadFile(missing));
    EXPECT_TRUE(input.GetSteps().empty());
    EXPECT_TRUE(mLog.Contains("OruScriptedInput: " + missing)) << mLog.Text();
    EXPECT_TRUE(mLog.Contains(", no scripted controls")) << mLog.Text();

    dir.Write("walk.txt", "1 forward 1\n");
    EXPECT_TRUE(input.LoadFile(dir.File("walk.txt")));
    EXPECT_EQ(input.GetSteps().size(), 1u);
    EXPECT_EQ(OruScriptedInput::FindControl("forward"), kMsgID_MoveForward);
    EXPECT_EQ(OruScriptedInput::FindControl("Forward"), 0u);
}

TEST_F(ScriptedInputTest, EverySampleControlsFileLoadsWithoutABadLineAndLooks) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TsSampleFile("controls"))) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        mLog.Clear();
        OruScriptedInput input;
        EXPECT_TRUE(input.LoadFile(entry.path().string()));
        // A skipped line would be logged, so an empty log means that no line was refused.
        EXPECT_EQ(mLog.Text(), "");
        const auto& steps = input.GetSteps();
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const OruScriptedInput::Step& step) {
            return step.mKind == OruScriptedInput::Kind::kLook;
        }));
    }
    // With an empty directory the loop would check nothing and still pass, so at least one file
    // must have been seen.
    EXPECT_GE(files, 1u);
}

} // namespace
