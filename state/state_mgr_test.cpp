/*
 * Drives the game state manager through requests, direct calls and command lines, then checks the
 * state word, the recorded messages, the log and the game records. The state is one 32-bit word of
 * four bytes called levels, level 3 in the top byte and level 0 in the lowest. Most tests share a
 * fixture whose message manager both records messages and passes them on to the manager's
 * handlers. Its Init has to run before the state manager is used, and a test that needs a
 * particular role or replaced manager during start-up arranges that before calling it. Replaced
 * managers are installed through global pointers, which the fixture puts back when a test ends.
 */
#include "state/state_mgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/class_ids.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "state/command_line.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "state/state_mgr_ids.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/temp_dir.h"

// The engine state manager with its folders in a temporary folder, options for a known machine
// (measuring this one takes a second) and save games recorded instead of written.
class StateTestMgr final : public OruStateMgr {
public:
    // Copies the path into a string of its own, because the folders are only built later, when
    // CreateDirectories is called.
    explicit StateTestMgr(const TsTempDir& dir) : mRoot(dir.Path()) {}

    // Has to run before CreateOptions, which hands the pointer made here to the options. Returning
    // 0 reports success, as Initialize does.
    int32_t CreateDirectories() override {
        mDirectories = std::make_unique<OruDirectories>();
        mDirectories->SetRoot(KvString(mRoot.c_str()));
        return 0;
    }
    int32_t CreateOptions() override {
        mOptions = std::make_unique<OruOptions>(KvMachineClass{});
        // The options get a raw pointer while the manager keeps ownership of the folders. It is
        // set before Load so that the folders are known by the time the options are read.
        mOptions->SetDirectories(mDirectories.get());
        mOptions->Load();
        return 0;
    }
    using OruStateMgr::SaveGame;
    // Keeps the name and reports success, so the code that asked for the save carries on as if it
    // had been written. The using line above keeps the base class's other SaveGame overloads
    // visible, which this override would otherwise hide.
    bool SaveGame(const KvFileName& name) override {
        mSaves.emplace_back(TsText(name));
        return true;
    }
    // Writes the base class's counter directly, so a test can plant a value such as 3 and see
    // whether a state change clears it.
    void SetSaveCount(uint32_t count) { mSaveCount = count; }

    // Names in the order they were saved. Nothing empties the list by itself, so a test that runs
    // several cases clears it in between.
    std::vector<std::string> mSaves;

private:
    std::string mRoot;
};

// Records what the handlers of 38 and 39 and the frame draws see, in order.
class StateTestWitness final : public OruDefaultUIMgr {
public:
    // Keeps only a reference, so the state manager must outlive the witness. The fixture's manager
    // does, since the witness is a local of the test body.
    explicit StateTestWitness(const KvGameStateMgr& state) : mState(state) {}

    // Puts a mark in the same list as the messages, so that one comparison proves the order of
    // draws and handlers.
    void DrawFrameNow() override { mEvents.push_back("draw"); }
    void On38(KvGameMessage* message) { Note("38", message); }
    void On39(KvGameMessage* message) { Note("39", message); }

    std::vector<std::string> mEvents;

private:
    // Writes the two message parameters together with the state and previous state read at the
    // moment of handling. That is how a test tells whether a message arrived before or after the
    // word changed. The message must carry two unsigned parameters; the finished text is 56
    // characters, well inside the buffer.
    void Note(const char* id, KvGameMessage* message) {
        char text[128];
        std::snprintf(text, sizeof text, "%s (%08X, %08X) state %08X previous %08X", id,
                      message->GetParam(0)->GetULong(), message->GetParam(1)->GetULong(), mState.GetState(),
                      mState.GetPreviousState());
        mEvents.push_back(text);
    }

    const KvGameStateMgr& mState;
};

// A network whose slots are the indexes of mNames. An empty string stands for an unoccupied slot,
// so gaps between players can be set up.
class StateTestNetwork final : public OruDefaultNetworkMgr {
public:
    bool IsJournalPlaybackActive() const override { return mPlayback; }
    // Gives -1 when there are no names, so a loop from 0 up to this slot does nothing. Three
    // entries give 2, even if one in the middle is empty.
    int32_t GetHighestOccupiedSlot() const override { return static_cast<int32_t>(mNames.size()) - 1; }
    // Expects a slot from 0 to GetHighestOccupiedSlot, as the index is not checked. For an empty
    // slot it returns false and leaves the caller's string as it was.
    bool GetSlotUserName(int32_t slot, KvString& name) const override {
        if (mNames[static_cast<size_t>(slot)].empty()) {
            return false;
        }
        name = mNames[static_cast<size_t>(slot)].c_str();
        return true;
    }
    bool mPlayback = false;
    std::vector<std::string> mNames;
};

class StateTestSimulation final : public OruDefaultSimulationMgr {
public:
    // Packs the arguments in the order of the fields of OruVoxelTestParams, which the brace
    // initialisation depends on, and reports success.
    bool SetVoxelTest(float indoorStart, float indoorStep, float outdoorStart, float outdoorStep,
                      int32_t increments, int32_t lineChecks, bool writeCache) override {
        mCalls.push_back(
            {indoorStart, indoorStep, outdoorStart, outdoorStep, increments, lineChecks, writeCache});
        return true;
    }
    std::vector<OruVoxelTestParams> mCalls;
};

// Members are built from top to bottom and destroyed in reverse. The folder therefore exists
// before mState takes its path, and mState goes first at the end, while the messages, rules and
// constants are still there.
class OruStateMgrTest : public ::testing::Test {
protected:
    OruStateMgrTest() {
        // Without pass-through, posted messages would be recorded but would not reach the state
        // manager's handlers, and requests would change nothing.
        mMessages.SetPassThrough(true);
        // One rules manager fills both roles, so the slots and group owners a test sets on mRules
        // are the ones used to address messages.
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
    }
    // Runs after the test body, when local replacements for the UI, network and simulation
    // managers are already gone, and before the members are destroyed. Resetting the pointers here
    // keeps mState's own destruction and the next test from reaching dead objects.
    ~OruStateMgrTest() override {
        gIOruUIMgr = &OruDefaultUIMgr::Instance();
        gIOruNetworkMgr = &OruDefaultNetworkMgr::Instance();
        gIOruSimulationMgr = &OruDefaultSimulationMgr::Instance();
        gKvGameStateMgr = nullptr;
        gKvRecipientGroups = nullptr;
        gKvGameRulesMgr = nullptr;
    }

    // Sets the global pointer first, so code called during Initialize can already find the
    // manager. A failed ASSERT leaves only this function, not the test that called it.
    void Init(const char* line = "") {
        gKvGameStateMgr = &mState;
        ASSERT_EQ(mState.Initialize(0, line), 0);
        ASSERT_TRUE(mState.IsInitialized());
    }
    // This machine as a client in slot 2 of a game whose server is slot 0.
    void BecomeClient() {
        // Group 1 now belongs to slot 0 while the local player is slot 2, so the ownership test
        // fails here. Without this call the local player owns the group and acts as the server.
        mRules.SetLocalPlayer(2);
        mRules.SetGroupOwner(0, 1);
    }
    // The message manager takes over the reference in PostAndRelease, so the message must not be
    // used afterwards. The handler runs inside the post, but the message that follows the change
    // stays queued until the frame queue is drained.
    void PostRequest(uint32_t state) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_StateChangeRequest);
        message->AddULong(state);
        mMessages.PostAndRelease(message);
    }
    // Parameters are the sender's state word and then one flag per level, from level 3 down to
    // level 0. Marking it as network traffic from slot 0 makes it look as if the server of
    // BecomeClient had sent it.
    void PostGroupState(uint32_t sender, bool l3, bool l2, bool l1, bool l0) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_GroupStateRequest);
        message->AddULong(sender);
        message->AddBool(l3);
        message->AddBool(l2);
        message->AddBool(l1);
        message->AddBool(l0);
        message->SetSender(0);
        message->SetFromNetwork(true);
        mMessages.PostAndRelease(message);
    }
    // Drains the queue as well, so no announcement left over from this step turns up in what the
    // test checks next.
    void GoTo(uint32_t state) {
        PostRequest(state);
        mMessages.DrainFrameQueue();
        ASSERT_EQ(mState.GetState(), state);
    }

    TsLogCapture mLog;
    TsTempDir mDir;
    std::unique_ptr<OruConstants> mConstants = OruConstants::Create("Tessaryne");
    TsRecordingMessageMgr mMessages;
    KvGameRulesMgr mRules;
    StateTestMgr mState{mDir};
};

// The starting word is 0x00000001: level 3 is 0, which is why none of its predicates answers true,
// and level 0 is 1. An id of 0xFFFFFFFF means that no object is controlled.
TEST_F(OruStateMgrTest, StartsInStateOneWithNothingChanged) {
    Init();
    EXPECT_EQ(mState.GetState(), 1u);
    EXPECT_EQ(mState.GetPreviousState(), 1u);
    EXPECT_FALSE(mState.HasStateChanged());
    EXPECT_FALSE(mState.Level3Is1() || mState.Level3Is3() || mState.Level3Is4() || mState.Level3Is5() ||
                 mState.Level3Is6() || mState.Level3Is7() || mState.Level3Is8());
    EXPECT_TRUE(mState.Level0Is1());
    EXPECT_EQ(mState.GetControlledObjectId(), 0xFFFFFFFFu);
    EXPECT_STREQ(mState.GetClassName(), "Game State");
    // Compares with the plain number rather than the constant, so changing the constant, and with
    // it the save format, makes this test fail.
    EXPECT_EQ(mState.GetClassId(), 24);
}

TEST_F(OruStateMgrTest, ChangeAnnouncedBeforeWithTheOldStateAndAfterOnTheNextUpdate) {
    Init();
    // Gives the change under test a known old state. The witness is registered only afterwards and
    // so does not see this first step.
    GoTo(0x03010F00);
    StateTestWitness witness(mState);
    mMessages.RegisterProcessor(kMsgID_GameStateChanging,
                                new KvGameMessageHandler<StateTestWitness>(&witness, &StateTestWitness::On38),
                                0, 1);
    mMessages.RegisterProcessor(kMsgID_GameStateChanged,
                                new KvGameMessageHandler<StateTestWitness>(&witness, &StateTestWitness::On39),
                                0, 1);
    gIOruUIMgr = &witness;
    mMessages.Clear();

    PostRequest(0x06010000);
    // The first message carries the new and then the old state, and is handled while the old word
    // is still in place. Both draws also happen before the post returns, and the second message
    // has not been handled yet.
    EXPECT_EQ(witness.mEvents, (std::vector<std::string>{
                                   "38 (06010000, 03010F00) state 03010F00 previous 00000001",
                                   "draw",
                                   "draw",
                               }));
    ASSERT_NE(mMessages.Find(kMsgID_GameStateChanging), nullptr);
    // A posted message is handled at once, a queued one on the next update. This difference is
    // what puts the two announcements on either side of the change.
    EXPECT_EQ(mMessages.Find(kMsgID_GameStateChanging)->operation, "Post");
    ASSERT_NE(mMessages.Find(kMsgID_GameStateChanged), nullptr);
    EXPECT_EQ(mMessages.Find(kMsgID_GameStateChanged)->operation, "Queue");
    EXPECT_EQ(mMessages.Find(kMsgID_GameStateChanged)->recipients, KvSlotBit(0));

    mMessages.DrainFrameQueue();
    ASSERT_EQ(witness.mEvents.size(), 4u);
    // By now the word has moved on: the state is the first parameter and the previous state is the
    // second.
    EXPECT_EQ(witness.mEvents[3], "39 (06010000, 03010F00) state 06010000 previous 03010F00");
    // Level 3 became 6 with level 2 at 1: the checkpoint.
    EXPECT_EQ(mState.mSaves, std::vector<std::string>{"checkpoint.sav"});
}

TEST_F(OruStateMgrTest, DuplicateRequestIsLoggedAndAnnouncesNothing) {
    Init();
    GoTo(0x02000000);
    mMessages.Clear();
    // The log is compared as a whole below, so lines from start-up and the first change have to
    // go.
    mLog.Clear();
    PostRequest(0x02000000);
    mMessages.DrainFrameQueue();
    EXPECT_EQ(mMessages.Count(kMsgID_GameStateChanging), 0u);
    EXPECT_EQ(mMessages.Count(kMsgID_GameStateChanged), 0u);
    EXPECT_EQ(mLog.Messages(),
              std::vector<std::string>{"KvGameStateMgr::ProcessMessage() duplicate state change request\n"});
}

// The stack belongs to one value of level 3. Pushing stores the current word, and the capacity
// follows the count up and down in steps of one.
TEST_F(OruStateMgrTest, StateStack) {
    Init();
    EXPECT_EQ(mState.PopState(), 1u) << "an empty stack gives the current state";
    EXPECT_EQ(mState.GetStateStackCount(), 0);

    mState.ChangeState(0x01000001);
    mState.PushState();
    mState.ChangeState(0x01000002);
    mState.PushState();
    EXPECT_EQ(mState.GetStateStackCapacity(), 2);
    // Depth counts from 1 at the top of the stack. Depth 0 and depths beyond the last entry give 0
    // instead of failing.
    EXPECT_EQ(mState.PeekState(1), 0x01000002u);
    EXPECT_EQ(mState.PeekState(2), 0x01000001u);
    EXPECT_EQ(mState.PeekState(3), 0u);
    EXPECT_EQ(mState.PeekState(0), 0u);

    // Only level 2 changes here, from 00 to FF; level 3 stays 01, so both entries survive.
    mState.ChangeState(0x01FF0000);
    EXPECT_EQ(mState.GetStateStackCount(), 2) << "the same level 3 keeps the stack";
    EXPECT_EQ(mState.PopState(), 0x01000002u);
    EXPECT_EQ(mState.GetStateStackCapacity(), 1);
    EXPECT_EQ(mState.PopState(), 0x01000001u);
    EXPECT_EQ(mState.GetStateStackCapacity(), 1) << "never below one growth step";

    mState.PushState();
    mState.ChangeState(0x02000000);
    EXPECT_EQ(mState.GetStateStackCount(), 0) << "a new level 3 empties the stack";
    // The stack was emptied by the change, so popping gives the current state rather than the word
    // pushed before it.
    EXPECT_EQ(mState.PopState(), 0x02000000u);
}

TEST_F(OruStateMgrTest, GroupStateRequestOnAClient) {
    // The levels array runs from level 3 to level 0, the order of the message's flags. The value 0
    // can mark "nothing requested" because no case here leads to state 0.
    struct GroupCase {
        const char* name;
        uint32_t sender;
        bool levels[4];
        uint32_t receiver;
        uint32_t requested; // 0: nothing requested
    };
    // Each set flag replaces the receiver's byte with the sender's. For levels 2 and 0, 05060708
    // takes 02 and 04 from 01020304 and becomes 05020704. In the last case the copied byte 06 is
    // the one already there, so the result equals the current state and no request goes out.
    const std::vector<GroupCase> cases = {
        {"level 3 copied", 0x07000000, {true, false, false, false}, 0x06021A0F, 0x07021A0F},
        {"no level copied", 0x07000000, {false, false, false, false}, 0x06021A0F, 0},
        {"levels 2 and 0", 0x01020304, {false, true, false, true}, 0x05060708, 0x05020704},
        {"all four", 0x01020304, {true, true, true, true}, 0x05060708, 0x01020304},
        {"already there", 0x06FFFFFF, {true, false, false, false}, 0x06021A0F, 0},
    };
    BecomeClient();
    Init();
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the starting word directly, and the recorder is cleared after it so that only
        // messages caused by the group request are counted.
        mState.ChangeState(c.receiver);
        mMessages.Clear();
        PostGroupState(c.sender, c.levels[0], c.levels[1], c.levels[2], c.levels[3]);
        const std::vector<const TsRecordedMessage*> requests = mMessages.WithId(kMsgID_StateChangeRequest);
        if (c.requested == 0) {
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(mState.GetState(), c.receiver);
        } else {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0]->Param(0)->GetULong(), c.requested);
            // The client does not write the merged word itself but sends a state change request to
            // its own slot, so the change takes the usual path. Pass-through has it carried out
            // before the post returns.
            EXPECT_EQ(requests[0]->recipients, KvSlotBit(2));
            EXPECT_EQ(mState.GetState(), c.requested);
        }
    }
}

// Covers two separate reasons for dropping the request. First the local player owns the group, so
// even four set flags copy nothing; then a client receives a message with one parameter instead of
// five.
TEST_F(OruStateMgrTest, GroupStateRequestIsIgnoredOnTheServerAndWhenShort) {
    Init();
    mState.ChangeState(0x06021A0F);
    PostGroupState(0x07000000, true, true, true, true);
    EXPECT_EQ(mState.GetState(), 0x06021A0Fu);
    EXPECT_EQ(mMessages.Count(kMsgID_StateChangeRequest), 0u);

    BecomeClient();
    KvGameMessage* shortOne = KvGameMessage::Create(kMsgID_GroupStateRequest);
    shortOne->AddULong(0x07000000);
    shortOne->SetSender(0);
    shortOne->SetFromNetwork(true);
    mMessages.PostAndRelease(shortOne);
    EXPECT_EQ(mState.GetState(), 0x06021A0Fu);
    // The log line names the message id, the sending slot and the parameter count, so a malformed
    // message can be traced to its source.
    EXPECT_TRUE(
        mLog.Contains("KvGameStateMgr::HandleGroupStateRequest: message 36 from slot 0 has 1 parameters"));
}

// Slots 2 and 3 join group 1 while the local player still owns it, so one message addressed to
// both of them is expected. Once slot 0 owns the group and the local player is slot 2, the same
// call sends nothing at all.
TEST_F(OruStateMgrTest, SendStateToGroupOnlyFromItsOwner) {
    mRules.AddToGroup(2, 1, kRecipientMode_Others);
    mRules.AddToGroup(3, 1, kRecipientMode_Others);
    Init();
    mState.ChangeState(0x04020100);
    mMessages.Clear();
    mState.SendStateToGroup(1, true, false, false, true);
    ASSERT_EQ(mMessages.Count(kMsgID_GroupStateRequest), 1u);
    const TsRecordedMessage* sent = mMessages.Find(kMsgID_GroupStateRequest);
    EXPECT_EQ(sent->operation, "Post");
    EXPECT_EQ(sent->flush, 1);
    EXPECT_EQ(sent->recipients, KvSlotBit(2) | KvSlotBit(3));
    ASSERT_EQ(sent->ParamCount(), 5);
    EXPECT_EQ(sent->Param(0)->GetULong(), 0x04020100u);
    const bool want[4] = {true, false, false, true};
    for (int i = 0; i < 4; ++i) {
        // Checks the type of each flag too, since the receiver reads these parameters as booleans
        // in this order.
        EXPECT_EQ(sent->ParamClassId(i + 1), kClassId_KvBool);
        EXPECT_EQ(sent->Param(i + 1)->GetBool(), want[i]);
    }

    BecomeClient();
    mMessages.Clear();
    mState.SendStateToGroup(1, true, true, true, true);
    EXPECT_TRUE(mMessages.Messages().empty());
}

// The checkpoint is saved when level 3 becomes 6 with level 2 at 1, unless the game was started
// with a mission or a journal is playing back. Each of the last four cases breaks one of these
// conditions.
TEST_F(OruStateMgrTest, EngineStepsOfAChange) {
    struct StepCase {
        const char* name;
        uint32_t from;
        uint32_t to;
        uint32_t flags;
        bool playback;
        bool checkpoint;
    };
    const std::vector<StepCase> cases = {
        {"a mission begins", 0x05010000, 0x06010000, 0, false, true},
        {"started with -mission", 0x05010000, 0x06010000, kStateFlag_Mission, false, false},
        {"a journal plays back", 0x05010000, 0x06010000, 0, true, false},
        {"multiplayer", 0x05020000, 0x06020000, 0, false, false},
        {"level 3 stays 6", 0x06010000, 0x06010100, 0, false, false},
    };
    StateTestNetwork network;
    gIOruNetworkMgr = &network;
    Init();
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        mState.ChangeState(c.from);
        // Drops the save of the case before. The first case leaves one checkpoint behind, which
        // would otherwise be counted against the second.
        mState.mSaves.clear();
        // The manager is shared by all cases, so the mission flag is cleared before the case sets
        // its own. Otherwise the second case's flag would suppress saves in the later ones.
        mState.SetModeFlag(kStateFlag_Mission, false);
        mState.SetModeFlag(c.flags, true);
        network.mPlayback = c.playback;
        mState.ChangeState(c.to);
        EXPECT_EQ(mState.mSaves,
                  c.checkpoint ? std::vector<std::string>{"checkpoint.sav"} : std::vector<std::string>{});
    }

    // Leaves level 3 at 1, so that the next step really enters 5. Changing only level 1 afterwards
    // keeps the planted count of 3.
    mState.ChangeState(0x01000000);
    mState.SetSaveCount(3);
    mState.ChangeState(0x05000000);
    EXPECT_EQ(mState.GetSaveCount(), 0u) << "level 3 became 5";
    mState.SetSaveCount(3);
    mState.ChangeState(0x05000100);
    EXPECT_EQ(mState.GetSaveCount(), 3u) << "level 3 stayed 5";

    OruPlayerInfo* player = mState.GetOruPlayerInfo();
    ASSERT_NE(player, nullptr);
    player->mReady = true;
    // Level 2 was 0 in the word before, so reaching 1 is not a return from a network game and the
    // ready mark stays. Going through 3 and back to 1 is such a return and clears it.
    mState.ChangeState(0x00010000);
    EXPECT_TRUE(player->mReady) << "level 2 came to 1 from 0";
    mState.ChangeState(0x00030000);
    mState.ChangeState(0x00010000);
    EXPECT_FALSE(player->mReady) << "level 2 came back to 1 from a network game";
}

// The toggle that pauses the plain KvGameStateMgr has no effect on the engine's manager, and no
// pause message may go out either.
TEST_F(OruStateMgrTest, TheEngineNeverTogglesThePause) {
    Init();
    KvGameMessage* toggle = KvGameMessage::Create(kMsgID_PauseToggle);
    toggle->AddBool(true);
    mMessages.PostAndRelease(toggle);
    EXPECT_FALSE(mState.IsPaused());
    EXPECT_EQ(mMessages.Count(kMsgID_GamePaused), 0u);
}

// The plain base manager refuses to initialise, even with a valid switch on the line. The test
// after this one therefore works on an uninitialised manager and calls its handler directly.
TEST(KvGameStateMgr, CannotInitialiseWithoutTheEngine) {
    TsRecordingMessageMgr messages;
    KvGameStateMgr state;
    EXPECT_EQ(state.Initialize(0, "-server"), -1);
    EXPECT_FALSE(state.IsInitialized());
}

TEST(KvGameStateMgr, PauseToggleAndTheManagersOwnPause) {
    TsRecordingMessageMgr messages;
    KvGameStateMgr state;
    // Calls the handler without posting, so nobody else takes over the message and its reference
    // has to be released here.
    auto toggle = [&state](bool pressed) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_PauseToggle);
        message->AddBool(pressed);
        state.HandlePauseToggle(message);
        message->RemoveRef();
    };
    toggle(true);
    EXPECT_TRUE(state.IsPaused());
    toggle(false);
    EXPECT_TRUE(state.IsPaused()) << "a released key changes nothing";
    toggle(true);
    EXPECT_FALSE(state.IsPaused());
    // Three key events give just two messages, which confirms that the release in the middle sent
    // nothing.
    ASSERT_EQ(messages.Messages().size(), 2u);
    EXPECT_EQ(messages.Messages()[0].id, kMsgID_GamePaused);
    EXPECT_EQ(messages.Messages()[1].id, kMsgID_GameResumed);

    state.ChangeState(0x00020000);
    toggle(true);
    EXPECT_FALSE(state.IsPaused()) << "not in a network game";

    // Pausing the manager tree is the run state's business, not the game's.
    messages.Clear();
    // Goes through the manager interface, whose pause flag is separate from the game's. Setting
    // one must neither change the other nor send a message.
    state.AsManager()->Pause();
    EXPECT_TRUE(state.AsManager()->IsPaused());
    EXPECT_FALSE(state.IsPaused());
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(OruStateMgrTest, CommandLineReachesTheStateTheRulesAndTheSimulation) {
    StateTestSimulation simulation;
    // Must be in place before Init, because the voxel test values are handed over while the
    // command line is parsed.
    gIOruSimulationMgr = &simulation;
    // Mixes the accepted forms: switches with a dash, bare words, one with a plus sign, and a
    // quoted file name containing a space. The seven voxel values follow the order of
    // SetVoxelTest, so the fifth gives 5 increments and the final 1 turns the cache on.
    Init("-mission Op.xml -toe \"My TOE.toe\" -client 127.0.0.1 -serverscript S.xml replay R.rpf "
         "voxeltest 1 2 3 4 5 6 1 -password Sesame +stencil");
    EXPECT_TRUE(mState.IsCommandLinePresent());
    EXPECT_TRUE(mState.IsCommandLineParsed());
    const uint32_t flags = kStateFlag_Mission | kStateFlag_TOE | kStateFlag_Client | kStateFlag_ServerScript |
                           kStateFlag_Replay | kStateFlag_VoxelTest | kStateFlag_Stencil;
    EXPECT_TRUE(mState.IsModeFlagSet(flags));
    EXPECT_FALSE(mState.IsModeFlagSet(~flags));
    EXPECT_EQ(TsText(mState.GetMissionFileName()), "Op.xml");
    EXPECT_EQ(TsText(mState.GetTOEFileName()), "My TOE.toe");
    EXPECT_EQ(TsText(mState.GetClientAddress()), "127.0.0.1");
    EXPECT_EQ(TsText(mState.GetServerScriptFileName()), "S.xml");
    EXPECT_EQ(TsText(mState.GetReplayFileName()), "R.rpf");
    ASSERT_EQ(simulation.mCalls.size(), 1u);
    EXPECT_EQ(simulation.mCalls[0].mIncrements, 5);
    EXPECT_TRUE(simulation.mCalls[0].mWriteCache);
    ASSERT_NE(mRules.GetPassword(kPasswordEntry_Join), nullptr);
    EXPECT_EQ(TsText(*mRules.GetPassword(kPasswordEntry_Join)), "Sesame");
    // The password reaches the rules manager, but its text must not appear in the log.
    EXPECT_FALSE(mLog.Contains("Sesame"));

    // Parsed once: a second parse changes nothing.
    mState.SetModeFlag(0xFFFFFFFF, false);
    // All flags were cleared just above, so a parse that ran again would show up as flags coming
    // back or as a second call to the simulation.
    mState.ParseCommandLine();
    EXPECT_FALSE(mState.IsModeFlagSet(0xFFFFFFFF));
    EXPECT_EQ(simulation.mCalls.size(), 1u);
}

// An unusable password file makes Initialize fail with its own code instead of starting a game
// without the password. The rule holds for server, autoserve and client lines alike, and the log
// line names the file and the fault.
TEST_F(OruStateMgrTest, APasswordFileThatGivesNoPasswordStopsTheStartWithAClearLine) {
    TsTempDir dir;
    // The file exists and can be opened, but its first line has no characters, which counts as a
    // different fault from a file that cannot be opened.
    dir.Write("empty.txt", "\n");
    struct Case {
        const char* what;
        std::string line;
        std::string fault;
    };
    const std::vector<Case> cases = {
        {"missing", "-autoserve -passwordfile " + dir.File("missing.txt"),
         dir.File("missing.txt") + " could not be opened"},
        {"a folder", "-server -passwordfile " + dir.Path(), dir.Path() + " could not be opened"},
        {"an empty first line", "-autoserve -passwordfile " + dir.File("empty.txt"),
         dir.File("empty.txt") + " has an empty first line"},
        {"a client too", "-client 127.0.0.1 -passwordfile " + dir.File("missing.txt"),
         dir.File("missing.txt") + " could not be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts a new manager, so no parsed line or flag carries over from the case
        // before. The fixture's own manager is not initialised in this test.
        OruStateMgr state;
        gKvGameStateMgr = &state;
        // Sets a known 0 first, so any other value found after the failed start must have come
        // from this case's line.
        mRules.SetPasswordRequired(kPasswordEntry_Join, 0);
        mLog.Clear();
        EXPECT_EQ(state.Initialize(0, c.line.c_str()), OruStateMgr::kPasswordFileUnusable);
        EXPECT_TRUE(
            mLog.Contains("OruStateMgr: The password file " + c.fault +
                          "; the game does not start without the password it was asked to take from it\n"))
            << mLog.Text();
        EXPECT_EQ(mRules.IsPasswordRequired(kPasswordEntry_Join), 0) << "nothing of the line was taken";
        gKvGameStateMgr = nullptr;
    }
}

TEST_F(OruStateMgrTest, EmptyCommandLineIsNotPresent) {
    Init("");
    EXPECT_FALSE(mState.IsCommandLinePresent());
    EXPECT_FALSE(mState.IsCommandLineParsed());
    EXPECT_FALSE(mState.IsModeFlagSet(0xFFFFFFFF));
}

TEST_F(OruStateMgrTest, OverlongCommandLineLosesWholeWordsOnly) {
    // The line is 17 + 260 + 11 = 288 characters, and the limit of 254 falls inside the long file
    // name. That word is dropped whole and so is everything after it, leaving "-server -mission".
    const std::string line = "-server -mission " + std::string(260, 'a') + " -autoserve";
    Init(line.c_str());
    EXPECT_STREQ(mState.GetCommandLine(), "-server -mission");
    // The parse fails at -mission, which has lost its file name, but what was read before it
    // stays. Unlike an unusable password file, this does not fail Initialize: Init still expects
    // 0.
    EXPECT_TRUE(mState.IsModeFlagSet(kStateFlag_Server));
    EXPECT_FALSE(mState.IsModeFlagSet(kStateFlag_Mission | kStateFlag_AutoServe));
    EXPECT_TRUE(mLog.Contains("KvGameStateMgr::Initialize: the command line is longer than 254 characters"));
    EXPECT_TRUE(mLog.Contains("OruStateMgr: Could not parse command-line; boy are we in trouble!"));
}

// The replay flag acts as a one-time order: the first Update sends the playback message and clears
// the flag, so the second sends nothing more.
TEST_F(OruStateMgrTest, ReplayOnTheCommandLineStartsPlaybackOnTheFirstFrame) {
    Init("replay demo.rpf");
    mMessages.Clear();
    mState.Update();
    EXPECT_EQ(mMessages.Count(kMsgID_StartJournalPlayback), 1u);
    EXPECT_FALSE(mState.IsModeFlagSet(kStateFlag_Replay));
    mState.Update();
    EXPECT_EQ(mMessages.Count(kMsgID_StartJournalPlayback), 1u);
}

TEST_F(OruStateMgrTest, GameRecordsAndTheLocalPlayer) {
    // Set before Init, because the player record takes its system id from the local slot while it
    // is being set up.
    mRules.SetLocalPlayer(5);
    Init();
    OruGameInfo* info = mState.GetOruGameInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetClassId(), kClassId_OruGameInfo);
    // Compared by index, so the order counts as well as the values; the last three run downwards.
    const uint16_t ports[4] = {2346, 2349, 2348, 2347};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(info->mPorts[i], ports[i]) << i;
    }
    EXPECT_NE(mState.GetInitialPlayerInfo(), nullptr);
    KvPlayerInfo* player = mState.GetLocalPlayerInfo();
    // The framework's accessor and the engine's must return the same record, not two copies that
    // could drift apart.
    ASSERT_EQ(player, mState.GetOruPlayerInfo());
    EXPECT_EQ(TsText(player->mUserName), "defPlayr");
    EXPECT_EQ(player->mSystemId, 5);
}

TEST_F(OruStateMgrTest, BaseResetOfTheGameRecordListsThePlayersPresent) {
    StateTestNetwork network;
    // Slot 1 is empty. The reset skips it and packs the others together, so the player in slot 2
    // ends up at index 1 of the record.
    network.mNames = {"Host", "", "Guest"};
    gIOruNetworkMgr = &network;
    Init();
    OruGameInfo* info = mState.GetOruGameInfo();
    // A player no slot knows. If the reset only added to the list, this name would remain and the
    // count would be 3 instead of 2.
    static_cast<KvGameInfo*>(info)->AddPlayer(KvString("Gone"));
    // The qualified name calls the base version directly, whatever OruStateMgr does in its own
    // reset. The trailing spaces in two of the expected names are part of the text.
    mState.KvGameStateMgr::ResetGameInfo();
    EXPECT_EQ(TsText(info->mGameName), "Default Game Name ");
    EXPECT_EQ(TsText(info->mMapName), "Default Map Name ");
    EXPECT_EQ(TsText(info->mMissionName), "Default Mission Name");
    EXPECT_EQ(TsText(info->mMultiplayerGameType), "MP Game Type");
    EXPECT_EQ(info->mNumPlayers, 2u);
    EXPECT_EQ(TsText(info->mPlayerName[0]), "Host");
    EXPECT_EQ(TsText(info->mPlayerName[1]), "Guest");
}

// The sender is only checked for messages from the network. A local message is accepted whatever
// slot it names.
TEST_F(OruStateMgrTest, OnlyTheServerNamesTheObservedSoldierOverTheNetwork) {
    Init();
    const int8_t server = KvGroupOwner(1);
    const struct {
        bool fromNetwork;
        int8_t sender;
        uint32_t observed;
    } cases[] = {{false, static_cast<int8_t>(server + 1), 5},
                 {true, server, 6},
                 {true, static_cast<int8_t>(server + 1), 6}};
    for (const auto& c : cases) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_ObservedObject);
        // In the third case 99 is sent instead of the expected value. The result must still be the
        // 6 set by the second case, so the order of the cases matters.
        message->AddLong(static_cast<int32_t>(c.observed == 6 && c.sender != server ? 99 : c.observed));
        message->SetFromNetwork(c.fromNetwork);
        message->SetSender(c.sender);
        mMessages.PostAndRelease(message);
        EXPECT_EQ(mState.GetObservedObjectId(), c.observed) << c.fromNetwork << " " << int{c.sender};
    }
}

TEST_F(OruStateMgrTest, ObjectIdsNamesAndReset) {
    Init();
    const struct {
        uint16_t id;
        int32_t value;
    } ids[] = {{kMsgID_ControlledObject, 17}, {kMsgID_ObservedObject, 42}};
    for (const auto& entry : ids) {
        KvGameMessage* message = KvGameMessage::Create(entry.id);
        message->AddLong(entry.value);
        mMessages.PostAndRelease(message);
    }
    KvGameMessage* map = KvGameMessage::Create(kMsgID_LoadMap);
    map->AddStr("Maps\\Village.map");
    mMessages.PostAndRelease(map);
    KvGameMessage* environment = KvGameMessage::Create(kMsgID_LoadEnvironment);
    environment->AddStr("dusk.env");
    mMessages.PostAndRelease(environment);
    EXPECT_EQ(mState.GetControlledObjectId(), 17u);
    EXPECT_EQ(mState.GetObservedObjectId(), 42u);
    // The path sent had capitals; the manager stores it in lower case.
    EXPECT_EQ(TsText(mState.GetMapName()), "maps\\village.map");
    EXPECT_EQ(TsText(mState.GetEnvironmentName()), "dusk.env");

    mState.ChangeState(0x06010000);
    mState.mLobbyTickTime = 3.0f;
    // A reset clears what belongs to the running game, such as the object ids and the lobby time,
    // but leaves the state word and the loaded map's name alone.
    mState.Reset(0);
    EXPECT_EQ(mState.GetControlledObjectId(), 0xFFFFFFFFu);
    EXPECT_EQ(mState.GetObservedObjectId(), 0xFFFFFFFFu);
    EXPECT_EQ(mState.mLobbyTickTime, 0.0f);
    EXPECT_EQ(mState.GetState(), 0x06010000u) << "a reset keeps the state";
    EXPECT_EQ(TsText(mState.GetMapName()), "maps\\village.map");
}

// Going from 0x03020000 to 0x03010000 brings level 2 from 2 to 1, which resets the game record.
// The fields changed in between hold values other than their defaults, so each check shows a real
// reset.
TEST_F(OruStateMgrTest, BackToTheShellResetsTheGameRecord) {
    Init();
    GoTo(0x03020000);
    OruGameInfo* info = mState.GetOruGameInfo();
    info->mArcadeMode = true;
    info->mPlatoonCompany[1] = 2;
    info->mStartCountdownActive = true;
    mState.mStartRequested = 1;
    GoTo(0x03010000);
    EXPECT_FALSE(info->mArcadeMode);
    EXPECT_EQ(info->mPlatoonCompany[1], 5);
    // This value comes from the current options rather than from a fixed default.
    EXPECT_EQ(info->mIFF, mState.GetOruOptions()->mIFFType);
    EXPECT_FALSE(mState.IsStartCountdownActive());
    EXPECT_EQ(mState.mStartRequested, 0);
}

// The fixture's local player owns the group at first, so the start request clears the objectives
// and sends the countdown. After BecomeClient the same call sends no message.
TEST_F(OruStateMgrTest, OnlyTheServerAsksForTheStartCountdown) {
    Init();
    mMessages.Clear();
    mState.RequestStart(true);
    EXPECT_EQ(mMessages.Count(kMsgID_ResetObjectives), 1u);
    ASSERT_EQ(mMessages.Count(kMsgID_StartCountdown), 1u);
    EXPECT_TRUE(mMessages.Find(kMsgID_StartCountdown)->Param(0)->GetBool());
    EXPECT_EQ(mState.mStartRequested, 1);

    BecomeClient();
    mMessages.Clear();
    mState.RequestStart(true);
    EXPECT_TRUE(mMessages.Messages().empty());
}

TEST_F(OruStateMgrTest, TheRulesManagerReadsTheStateThroughItsInterface) {
    Init();
    IOruStateMgr& state = mState;
    EXPECT_FALSE(state.IsMissionPlaying());
    EXPECT_FALSE(state.IsMultiplayer());
    mState.ChangeState(0x06030000);
    EXPECT_TRUE(state.IsMissionPlaying());
    // The game mode is the word's bits 16 to 23.
    const struct {
        uint32_t state;
        bool mode1, mode2, multiplayer;
    } modes[] = {{0x03000000, false, false, false},
                 {0x03010000, true, false, false},
                 {0x06020000, false, true, true},
                 {0x03031000, false, false, true},
                 {0x03040000, false, false, false}};
    for (const auto& m : modes) {
        mState.ChangeState(m.state);
        EXPECT_EQ(state.IsGameMode1(), m.mode1) << std::hex << m.state;
        EXPECT_EQ(state.IsGameMode2(), m.mode2) << std::hex << m.state;
        EXPECT_EQ(state.IsMultiplayer(), m.multiplayer) << std::hex << m.state;
    }
    EXPECT_EQ(state.GetGameTimeLimit(), mState.GetOruGameInfo()->mGameTimeLimit);

    mMessages.Clear();
    EXPECT_FALSE(mState.IsObserver());
    // Becoming an observer also announces a pause, which is why the recorder was cleared
    // beforehand.
    state.BecomeObserver();
    EXPECT_TRUE(mState.IsObserver());
    EXPECT_EQ(mMessages.Count(kMsgID_GamePaused), 1u);
}

TEST(OruStateMgrCreate, OneManagerForBothLayersWithRealOptionsAndFolders) {
    TsLogCapture log;
    TsRecordingMessageMgr messages;
    std::unique_ptr<OruConstants> constants = OruConstants::Create("Tessaryne");
    auto state = std::make_unique<OruStateMgr>();
    // Three globals lead to one object: the engine's manager, its framework base and the read-only
    // view. They are set before Initialize, and the manager's destructor must clear all three.
    gOruStateMgr = state.get();
    gKvGameStateMgr = state.get();
    gKvGameStateView = &state->GetFrameworkView();
    ASSERT_EQ(state->Initialize(0, "-buildbinary"), 0);
    EXPECT_TRUE(state->IsModeFlagSet(kStateFlag_BuildBinary));
    EXPECT_EQ(state->GetConstants(), constants.get());
    ASSERT_NE(state->GetOruOptions(), nullptr);
    ASSERT_NE(state->GetDirectories(), nullptr);
    EXPECT_FALSE(state->GetDirectories()->mRoot.IsEmpty());
    state.reset();
    EXPECT_EQ(gOruStateMgr, nullptr);
    EXPECT_EQ(gKvGameStateMgr, nullptr);
    EXPECT_EQ(gKvGameStateView, nullptr);
}

// The input and object managers see the manager's own fields through the framework's view.
TEST(OruStateMgrCreate, TheFrameworkViewAnswersTheManagersState) {
    TsLogCapture log;
    TsRecordingMessageMgr messages;
    messages.SetPassThrough(true);
    KvGameRulesMgr rules;
    gKvRecipientGroups = &rules;
    // Clears the pointer even if an ASSERT leaves the test early. Being declared after rules, it
    // is destroyed before them, so the pointer does not outlive its target.
    struct GroupsReset {
        ~GroupsReset() { gKvRecipientGroups = nullptr; }
    } groupsReset;
    std::unique_ptr<OruConstants> constants = OruConstants::Create("Tessaryne");
    auto state = std::make_unique<OruStateMgr>();
    gOruStateMgr = state.get();
    gKvGameStateMgr = state.get();
    gKvGameStateView = &state->GetFrameworkView();
    ASSERT_EQ(state->Initialize(0, "-autoserve"), 0);
    ASSERT_NE(gKvGameStateView, nullptr);
    // The view belongs to the state manager, so this reference ends with state.reset() below.
    // After that only the global pointer is checked.
    const IKvGameStateView& view = *gKvGameStateView;

    EXPECT_EQ(view.GetGameState(), 1u);
    EXPECT_FALSE(view.IsInMission());
    // The view gives the id as a signed number, so the manager's 0xFFFFFFFF for "no object" reads
    // as -1.
    EXPECT_EQ(view.GetControlledObjectId(), -1);
    EXPECT_FALSE(view.IsHoldInput());
    EXPECT_EQ(view.GetModeValue(), 0);
    EXPECT_TRUE(view.HasCommandLineFlag(kStateFlag_AutoServe));
    EXPECT_FALSE(view.HasCommandLineFlag(kStateFlag_Client));

    KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
    request->AddULong(0x06020000);
    messages.PostAndRelease(request);
    KvGameMessage* controlled = KvGameMessage::Create(kMsgID_ControlledObject);
    controlled->AddLong(17);
    messages.PostAndRelease(controlled);
    state->SetHoldInput(true);
    state->SetModeValue(1);
    EXPECT_EQ(view.GetGameState(), 0x06020000u);
    EXPECT_TRUE(view.IsInMission());
    EXPECT_EQ(view.GetControlledObjectId(), 17);
    EXPECT_TRUE(view.IsHoldInput());
    EXPECT_EQ(view.GetModeValue(), 1);
    EXPECT_EQ(TsText(view.GetLocalPlayerName()), TsText(state->GetLocalPlayerInfo()->mUserName));
    EXPECT_FALSE(TsText(view.GetLocalPlayerName()).empty());

    // Only the options are changed and no message is sent, so the view has to look the name up
    // there on every call instead of keeping the one from start-up.
    state->GetOptions()->SetPlayerName(KvString("Renamed"));
    EXPECT_EQ(TsText(view.GetLocalPlayerName()), "Renamed");

    // A reset forgets the controlled soldier; the framework then reads "none".
    state->Reset(0);
    EXPECT_EQ(view.GetControlledObjectId(), -1);
    state.reset();
    EXPECT_EQ(gKvGameStateView, nullptr);
}
