/*
 * Drives the simulation manager with the messages that carry a mission from load to end of play,
 * and checks what it posts, logs, calls and writes in return. A test sets the control state, posts
 * one or more messages and reads the answer from the recorded messages, the log, the human's
 * recorded calls or the manager's own counters. The later tests also put a lobby of players behind
 * the global network manager, have the force files written to a temporary folder, and load them
 * again to compare their contents. Recorders and control state keep their contents within a test,
 * so loops over cases clear or set again what the next case reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/files/toe_file.h"
#include "foundation/files/file_data.h"
#include "foundation/maths/random.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"
#include "simulation/awareness/awareness_mgr.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/simulation/control_test_fixture.h"

namespace {

// Shared base of all the tests here. WaitFinished produces the trigger and FlowIds gives the
// answer, so a test can compare just the ids that the manager posted in response.
class GameFlowTest : public TsControlTest {
protected:
    // Builds the finished wait with its three parameters, of which the second is the wait code
    // that selects the reaction. The real id travels through Post like any other message. A
    // different id is handed straight to the handler, so that the handler itself has to tell the
    // ids apart.
    void WaitFinished(uint32_t code, uint16_t id = kMsgID_SyncWaitFinished) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddInt(1);
        message->AddULong(code);
        message->AddParam(KvInt64::CreateWith(0));
        if (id == kMsgID_SyncWaitFinished) {
            Post(message);
        } else {
            // This message is never posted, so the reference from Create is released here after
            // the call.
            mSim->HandleWaitFinished(message);
            message->RemoveRef();
        }
    }
    // The trigger goes through the same recorder as the answers and would show up in each list.
    // Leaving it out keeps the rest in posting order, for example 73, 171, 505 for a synchronised
    // start.
    std::vector<uint16_t> FlowIds() const {
        std::vector<uint16_t> ids;
        for (uint16_t id : PostedIds()) {
            if (id != kMsgID_SyncWaitFinished) {
                ids.push_back(id);
            }
        }
        return ids;
    }
};

// Each case fixes the wait code together with the control state it meets, since the same code
// leads to different posts. For example 0x06021A0F posts 73 and 171 in both kinds of game, but
// adds 505 only when the minor state is 2.
TEST_F(GameFlowTest, EachWaitCodeMovesTheGameOn) {
    struct Case {
        const char* what;
        uint32_t code;
        uint8_t minor;
        int32_t lobby;
        std::vector<uint16_t> posts;
        std::vector<std::string> stateCalls;
    };
    // The two end of play rows differ only in the lobby configuration: with 4 the one remaining
    // team leads to 90 and 385, with 2 the same platoon table leads to 37 and 385 plus a push of
    // the state. An unknown code must leave both lists empty.
    const Case cases[] = {
        {"mission loaded, single machine", 0x06011A00, 1, 4, {37, 73, 171}, {}},
        {"mission loaded, networked", 0x06021A00, 2, 4, {74, 37}, {"send 1 1011"}},
        {"synchronised start, networked", 0x06021A0F, 2, 4, {73, 171, 505}, {}},
        {"synchronised start, single machine", 0x06021A0F, 1, 4, {73, 171}, {}},
        {"end of play, one team left", 0x04021A00, 2, 4, {90, 385}, {}},
        {"end of play", 0x04021A00, 2, 2, {37, 385}, {"push", "send 1 1010"}},
        {"unknown code", 0x06001A00, 2, 4, {}, {}},
    };
    // Both playing platoons on one side: a game of teams has nobody left to fight.
    const int32_t oneTeam[5] = {5, 2, 2, 5, 5};
    // The table is indexed by platoon number, so entry 0 belongs to no platoon and entries 1 and 2
    // are the platoons that share team 2.
    std::copy(oneTeam, oneTeam + 5, mControlState.mInfo.mPlatoonCompany);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        mMessages.Clear();
        mControlState.mCalls.clear();
        mControlState.mMinor = k.minor;
        mControlState.mInfo.mLobbyConfig = k.lobby;
        WaitFinished(k.code);
        EXPECT_EQ(FlowIds(), k.posts);
        EXPECT_EQ(mControlState.mCalls, k.stateCalls);
        // Not every case asks for a state change. Where one does, the request has to carry the
        // wait code unchanged and go to the local player's slot alone, not to a group.
        if (const TsRecordedMessage* state = mMessages.Find(kMsgID_StateChangeRequest)) {
            EXPECT_EQ(state->Param(0)->GetULong(), k.code);
            EXPECT_EQ(state->recipients, KvSlotBit(KvLocalPlayerSlot()));
        }
    }
    const TsRecordedMessage* status = nullptr;
    mMessages.Clear();
    // With minor state 3 the same synchronised start code produces a status line. The text is the
    // second of five parameters, and the first has all 32 bits set.
    mControlState.mMinor = 3;
    WaitFinished(0x06021A0F);
    status = mMessages.Find(kMsgID_StatusLine);
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->ParamCount(), 5);
    EXPECT_EQ(status->Param(0)->GetUInt(), 0xFFFFFFFFu);
    EXPECT_STREQ(status->Param(1)->GetStr(), "Waiting for other players.");
    EXPECT_EQ(status->recipients, KvGroupMask(1, 1));

    mMessages.Clear();
    // The parameters are those of a valid finished wait, so only the id can be the reason that
    // nothing is posted.
    WaitFinished(0x06011A00, kMsgID_SyncWaitFinished + 1);
    EXPECT_TRUE(PostedIds().empty()) << "another id is not a finished wait";
}

// Sends each message first from system 3, where it must leave nothing but a log line, and then
// sends two of them from system 0, where they must take effect. The second half shows that the
// messages were well formed and that the sender alone decided.
TEST_F(GameFlowTest, ServerOnlyMessagesFromAClientAreRefused) {
    TsControlHuman* human = MakeHuman(10, 0, 1);
    // A complete casualty in the order the handler reads it: object, bone, one more byte, two
    // vectors and the death motion. Object 10 is the human made above.
    auto casualty = [] {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_SoldierCasualty);
        message->AddLong(10);
        message->AddUChar(3);
        message->AddUChar(0x40);
        message->AddFloat3(1.5f, 0.0f, 0.0f);
        message->AddFloat3(0.0f, 1.0f, 0.0f);
        message->AddInt(9);
        return message;
    };
    // Builds the messages that need a single parameter, a count for the loaded mission and an
    // object id for the others. With isShort the finished message is renamed to a casualty, which
    // then has one parameter in place of six.
    auto one = [](uint16_t id, bool isShort) {
        KvGameMessage* message = KvGameMessage::Create(id);
        if (id == kMsgID_MissionLoaded) {
            message->AddUShort(5);
        } else {
            message->AddLong(10);
        }
        if (isShort) {
            message->SetId(kMsgID_SoldierCasualty);
        }
        return message;
    };
    struct Case {
        uint16_t id;
        const char* handler;
    };
    const Case cases[] = {
        {kMsgID_SoldierCasualty, "HandleCasualty"},
        {kMsgID_StunEnd, "HandleStunEnd"},
        {kMsgID_MissionLoaded, "HandleControllerCount"},
        {kMsgID_DeleteGameObject, "HandleDeleteObject"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.handler);
        mLog.Clear();
        // The casualty needs its full parameter list, so that the refusal can't be confused with
        // the complaint about lacking parameters.
        PostFrom(k.id == kMsgID_SoldierCasualty ? casualty() : one(k.id, false), 3);
        EXPECT_TRUE(mLog.Contains(std::string("OruSimulationMgr::") + k.handler + ": message " +
                                  std::to_string(k.id) +
                                  " from system ID 3 refused, only the server sends it"));
    }
    // One check for each effect that a refused message could have had: a call on the human, a
    // changed controller count, or an object queued for removal.
    EXPECT_TRUE(human->mCalls.empty());
    EXPECT_EQ(mSim->GetControllerCount(), 0u);
    EXPECT_EQ(mSim->GetRemovalQueue().GetCount(), 0);

    PostFrom(casualty(), 0);
    PostFrom(one(kMsgID_StunEnd, false), 0);
    // The recorded text follows the message built above: bone 3, then 0x40 printed as 64, the
    // first component 1.5 with the six decimals of a float turned into text, and motion 9.
    EXPECT_EQ(human->mCalls, (std::vector<std::string>{"casualty 3 64 1.500000 9", "stun cleared"}));
    mLog.Clear();
    // Comes from the accepted sender, so the message gets past the sender check and fails on its
    // parameter count.
    PostFrom(one(0, true), 0);
    EXPECT_TRUE(mLog.Contains("lacks its parameters"));
}

// Bones run from 1 to 21 and death motions from 1 to 618. Both come out of a message and have to
// be checked before the human is told of the casualty.
TEST_F(GameFlowTest, CasualtyOutsideTheBonesOrMotionsIsDropped) {
    TsControlHuman* human = MakeHuman(10, 0, 1);
    auto casualty = [](uint8_t bone, int32_t motion) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_SoldierCasualty);
        message->AddLong(10);
        message->AddUChar(bone);
        message->AddUChar(0x02);
        message->AddFloat3(0.0f, 0.0f, 0.0f);
        message->AddFloat3(1.0f, 0.0f, 0.0f);
        message->AddInt(motion);
        return message;
    };
    struct Case {
        uint8_t bone;
        int32_t motion;
        bool taken;
    };
    // Each refused row breaks one limit and keeps the other value valid: bones 0, 22 and 255 with
    // motion 5, motions 0, 619 and -1 with bone 7. The two accepted rows sit exactly on the lower
    // and upper ends of both ranges.
    const Case cases[] = {{0, 5, false},   {22, 5, false}, {255, 5, false}, {7, 0, false},
                          {7, 619, false}, {7, -1, false}, {1, 1, true},    {21, 618, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.bone) + " " + std::to_string(k.motion));
        human->mCalls.clear();
        mLog.Clear();
        PostFrom(casualty(k.bone, k.motion), 0);
        // The call and the log line exclude each other: a casualty is either passed on once and
        // not logged, or logged and not passed on.
        EXPECT_EQ(human->mCalls.size(), k.taken ? 1u : 0u);
        EXPECT_EQ(mLog.Contains("OruSimulationMgr::HandleCasualty: bone " + std::to_string(k.bone) +
                                " or death motion " + std::to_string(k.motion) + " out of range, dropped"),
                  !k.taken);
    }
}

// A count of 0 is stored like any other but doesn't reset awareness; a count of 12 does both. Over
// the two messages the reset counter must therefore rise by exactly one.
TEST_F(GameFlowTest, ControllerCountResetsAwarenessOnlyForALoadedMission) {
    TsControlHuman* human = MakeHuman(10, 0, 1);
    mSim->AddController(human);
    // Read after the controller is added, so that only resets caused by the messages below are
    // counted.
    const int32_t resets = mSim->GetAwarenessMgr()->GetResetCount();
    for (uint16_t count : {uint16_t{0}, uint16_t{12}}) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_MissionLoaded);
        message->AddUShort(count);
        message->AddLong(-1);
        Post(message);
        EXPECT_EQ(mSim->GetControllerCount(), count);
    }
    EXPECT_EQ(mSim->GetAwarenessMgr()->GetResetCount(), resets + 1);
    EXPECT_EQ(human->mCalls, (std::vector<std::string>{"actor record"}));
}

// The name arrives in a message and ends up as a file name, so anything that could lead out of the
// kit folder is refused: parent steps, a drive, and a separator of either kind. The extension must
// be .kit, in upper or lower case.
TEST_F(GameFlowTest, AKitChangeTakesOnlyABareKitFileName) {
    const struct {
        const char* name;
        bool equips;
    } cases[] = {
        {"rifleman.kit", true},
        {"RIFLEMAN.KIT", true},
        {"..\\..\\options.kit", false},
        {"c:\\kits\\a.kit", false},
        {"sub/rifleman.kit", false},
        {"rifleman.txt", false},
        {"", false},
    };
    for (const auto& c : cases) {
        mMessages.Clear();
        mLog.Clear();
        KvGameMessage* message = KvGameMessage::Create(kMsgID_KitChange);
        message->AddLong(10);
        message->AddStr(c.name);
        Post(message);
        // Checks both sides of the decision, since a kit must either fill inventory slots without
        // a complaint or be refused by name without touching a slot.
        EXPECT_EQ(mMessages.Count(kMsgID_SetInventorySlot) > 0, c.equips) << c.name;
        EXPECT_EQ(mLog.Contains("refused a kit name"), !c.equips) << c.name;
    }
}

// Human 10 is replaced by 11 while the local view rests on 10. The same message is posted twice,
// and only the observer flag changes in between, so the flag alone decides whether the view moves
// on to 11.
TEST_F(GameFlowTest, ReplacementMovesTheViewOnlyForAnObserver) {
    auto replaced = [] {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_HumanReplaced);
        message->AddLong(10);
        message->AddLong(11);
        return message;
    };
    mControlState.mObserved = 10;
    Post(replaced());
    EXPECT_EQ(mMessages.Count(kMsgID_ObservedObject), 0u);
    mControlState.mObserver = true;
    Post(replaced());
    const TsRecordedMessage* view = mMessages.Find(kMsgID_ObservedObject);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Param(0)->GetLong(), 11);
    EXPECT_EQ(view->recipients, KvGroupMask(1, 0));
}

// Of four messages in a networked game only the last is recorded: slot 4 with value 0 reports no
// departure, and slots 0 and 62 are not taken as players who can be handed on. Slot 4 with value 1
// passes both conditions.
TEST_F(GameFlowTest, PlayerStatusHandsOnlyARealDepartedPlayerOn) {
    auto status = [](int8_t slot, uint8_t value) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_PlayerLeftGroup);
        message->AddChar(slot);
        message->AddUChar(value);
        return message;
    };
    mControlState.mMinor = 2;
    Post(status(4, 0));
    Post(status(0, 1));
    Post(status(62, 1));
    Post(status(4, 1));
    EXPECT_EQ(mSim->GetDepartedPlayers(), (std::vector<int8_t>{4}));
    // In a single machine game the same kind of departure leaves the list as it was, still holding
    // slot 4 alone.
    mControlState.mMinor = 1;
    Post(status(5, 1));
    EXPECT_EQ(mSim->GetDepartedPlayers().size(), 1u);
}

// Configurations 2, 3 and 4 have a way of writing files, as the tests further down show. Any value
// without one, such as 7, ends in this log line.
TEST_F(GameFlowTest, TOEFilesOfAnUnknownLobbyConfigurationAreNotWritten) {
    mControlState.mInfo.mLobbyConfig = 7;
    Post(KvGameMessage::Create(kMsgID_CreateMPToe));
    EXPECT_TRUE(mLog.Contains("HandleCreateMPToe - Invalid lobby configuration"));
}

// With the timer off the answer to the end of play is 90 and 385. With it on, 263 comes between
// them, and the setup time message carries the configured 45 seconds to restart the countdown.
TEST_F(GameFlowTest, TheEndOfPlayLineRestartsTheSetupTimerWhenItRuns) {
    mControlState.mMinor = 2;
    mControlState.mInfo.mLobbyConfig = 4;
    mControlState.mInfo.mSetupTime = 45.0f;
    // One team in play.
    mControlState.mInfo.mPlatoonCompany[2] = 5;
    for (bool timer : {false, true}) {
        SCOPED_TRACE(timer ? "timer on" : "timer off");
        mMessages.Clear();
        mControlState.mInfo.mAutoStart = timer;
        WaitFinished(0x04021A00);
        EXPECT_EQ(FlowIds(),
                  timer ? (std::vector<uint16_t>{90, 263, 385}) : (std::vector<uint16_t>{90, 385}));
        if (const TsRecordedMessage* restart = mMessages.Find(kMsgID_SetupTimeAssignment)) {
            ASSERT_EQ(restart->ParamCount(), 1);
            EXPECT_EQ(restart->Param(0)->GetFloat(), 45.0f);
            EXPECT_EQ(restart->recipients, KvGroupMask(1, 1));
        }
    }
}

// Adds the messages that concern the chicken switch, which is a static member and so outlives each
// fixture.
class GameFlowChickenTest : public GameFlowTest {
protected:
    // Without this reset a test that leaves the switch on would change the outcome of whichever
    // test runs next in the same process.
    void TearDown() override {
        OruSimulationMgr::mChickenSwitch = false;
        GameFlowTest::TearDown();
    }
    void Count(uint16_t count) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_MissionLoaded);
        message->AddUShort(count);
        message->AddLong(-1);
        Post(message);
    }
    void Chicken(bool on, int8_t sender) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_ProjectileSubstitute);
        message->AddBool(on);
        PostFrom(message, sender);
    }
};

// The switch is announced only when it is on and the loaded mission reports a count above zero.
// The rows leave out one condition at a time, and the third meets both.
TEST_F(GameFlowChickenTest, TheServerTellsTheOthersItsChickenSwitchWithEachMission) {
    const struct {
        bool chicken;
        uint16_t count;
        bool posted;
    } cases[] = {{false, 12, false}, {true, 0, false}, {true, 12, true}};
    for (const auto& k : cases) {
        mMessages.Clear();
        OruSimulationMgr::mChickenSwitch = k.chicken;
        Count(k.count);
        const TsRecordedMessage* chicken = mMessages.Find(kMsgID_ProjectileSubstitute);
        ASSERT_EQ(chicken != nullptr, k.posted) << k.chicken << " " << k.count;
        if (chicken) {
            ASSERT_EQ(chicken->ParamCount(), 1);
            EXPECT_TRUE(chicken->Param(0)->GetBool());
            EXPECT_EQ(chicken->recipients, KvGroupMask(1, 3)) << "every machine but the server";
        }
    }
}

// The refused message asks for the opposite of the current value. The switch is on when system 3
// asks for off, so an ignored sender check would show at once.
TEST_F(GameFlowChickenTest, OnlyTheServersSwitchIsTaken) {
    Chicken(true, 0);
    EXPECT_TRUE(OruSimulationMgr::mChickenSwitch);
    Chicken(false, 3);
    EXPECT_TRUE(OruSimulationMgr::mChickenSwitch);
    EXPECT_TRUE(mLog.Contains("OruSimulationMgr::HandleProjectileSubstitute: message 458 from system ID 3 "
                              "refused, only the server sends it"));
    Chicken(false, 0);
    EXPECT_FALSE(OruSimulationMgr::mChickenSwitch);
    mLog.Clear();
    PostFrom(KvGameMessage::Create(kMsgID_ProjectileSubstitute), 0);
    EXPECT_TRUE(mLog.Contains("lacks its parameters"));
    EXPECT_FALSE(OruSimulationMgr::mChickenSwitch);
}

// Only bits 16 to 23 of the two state values matter. 0x06030000 to 0x06010000 goes from 3 to 1 and
// turns the switch off, while 3 to 2, 2 to 1 and 1 to 3 leave it on. The last row changes the top
// byte from 6 to 5 as well and still ends the run.
TEST_F(GameFlowChickenTest, GoingFromTheThirdByteThreeToOneEndsTheChickenRun) {
    struct Case {
        uint32_t now;
        uint32_t before;
        bool stays;
    };
    const Case cases[] = {
        {0x06010000u, 0x06030000u, false}, {0x06010000u, 0x06020000u, true},
        {0x06030000u, 0x06010000u, true},  {0x06020000u, 0x06030000u, true},
        {0x05010000u, 0x06030000u, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.now << " from " << k.before);
        // Set again for each row, because a row that ends the run leaves the switch off and the
        // next one would then prove nothing.
        OruSimulationMgr::mChickenSwitch = true;
        KvGameMessage* change = KvGameMessage::Create(kMsgID_GameStateChanging);
        // The new state comes first and the one being left second; swapping them would turn 3 to 1
        // into 1 to 3, which changes nothing.
        change->AddULong(k.now);
        change->AddULong(k.before);
        mSim->OnGameStateChanged(change);
        change->RemoveRef();
        EXPECT_EQ(OruSimulationMgr::mChickenSwitch, k.stays);
    }
}

// The lobby's players, in the network manager's order.
class FlowLobby final : public OruDefaultNetworkMgr {
public:
    // The size is made signed before the subtraction, so an empty lobby gives -1 and a loop up to
    // the highest position runs no turn at all.
    int32_t GetHighestPosition() const override { return static_cast<int32_t>(mPlayers.size()) - 1; }
    // Positions outside the list give null. The record stays owned by the lobby, so the pointer is
    // good only until the list is cleared or shortened.
    OruPlayerInfo* GetPlayerAt(int32_t position) const override {
        return position >= 0 && position < static_cast<int32_t>(mPlayers.size())
                   ? mPlayers[static_cast<size_t>(position)].get()
                   : nullptr;
    }
    // The returned reference stays valid while more players are added, because the vector holds
    // pointers and growing it moves those, not the records. Tests rely on this to set further
    // fields on a player after adding others.
    OruPlayerInfo& Add(int8_t slot, const char* name, int32_t platoon, int32_t fireTeam,
                       const char* kit = "") {
        auto player = std::make_unique<OruPlayerInfo>();
        player->mSystemId = slot;
        player->mUserName = name;
        player->mPlatoon = platoon;
        player->mFireTeam = fireTeam;
        // Everyone starts with the first actor set, so another set in a written file must have
        // been chosen by the code that wrote it.
        player->mActorFile = KvFileName("mp_plt1_male.atr");
        player->mKitFile = KvFileName(kit);
        mPlayers.push_back(std::move(player));
        return *mPlayers.back();
    }
    std::vector<std::unique_ptr<OruPlayerInfo>> mPlayers;
};

// The TOE files are written into a temporary folder of the game's folders and read back.
class GameFlowTOETest : public GameFlowTest {
protected:
    // Puts the lobby behind the global network manager pointer and the temporary folder behind the
    // control state. The base goes first, so that nothing it sets up overwrites these values.
    void SetUp() override {
        GameFlowTest::SetUp();
        mPreviousNetwork = gIOruNetworkMgr;
        gIOruNetworkMgr = &mLobby;
        mDirectories.SetRoot(KvString(PlatGamePath(mRoot.Path()).c_str()));
        mControlState.mDirectories = &mDirectories;
        mControlState.mMinor = 2;
        mControlState.mLocal.mUserName = "Host";
    }
    // The lobby is a member of this fixture and is destroyed with it, so the global pointer has to
    // be put back before that, or it would point to a dead object in the next test.
    void TearDown() override {
        gIOruNetworkMgr = mPreviousNetwork;
        GameFlowTest::TearDown();
    }
    // Posts the request as the host's own message. The file list that results belongs to the
    // manager and is replaced by the next call.
    void CreateFiles(int32_t lobby) {
        mControlState.mInfo.mLobbyConfig = lobby;
        Post(KvGameMessage::Create(kMsgID_CreateMPToe));
    }
    static std::string FlowLower(std::string text) {
        for (char& c : text) {
            // The conversion to unsigned char is needed because tolower is undefined for negative
            // values, which a plain char can hold.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    }
    // The names the mission load is given (file names keep no case), with the temporary folder
    // left out.
    std::vector<std::string> Written() const {
        const std::string folder = FlowLower(mDirectories.mTemporary.Chars());
        std::vector<std::string> names;
        for (int32_t i = 0; i < mSim->GetTOEFileCount(); ++i) {
            const std::string name = FlowLower(mSim->GetTOEFileName(i).Chars());
            // Searching backwards from position 0 is a test for the prefix. Only the folder itself
            // is cut off, so a separator after it stays visible: \red_avatar.toe has one and
            // _company5.toe has none. A file outside the folder keeps its whole path, and the
            // comparison then fails with a readable name.
            names.push_back(name.rfind(folder, 0) == 0 ? name.substr(folder.size()) : "elsewhere: " + name);
        }
        return names;
    }
    // A failed load is reported but doesn't stop the test, and the caller still receives an
    // object. The index must be below the manager's file count, which is why most callers check
    // that first.
    std::unique_ptr<TOEFile> ReadBack(int32_t index) {
        auto toe = std::make_unique<TOEFile>();
        EXPECT_TRUE(toe->Load(GetFileData()->RegisterPath(mSim->GetTOEFileName(index))));
        return toe;
    }
    // Company, then each platoon with its fire teams and their actors as "name slot actor kit".
    static std::vector<std::string> Forces(const SetupFile& units) {
        // Follows the ids from company to platoon, team and actor and flattens the tree into
        // lines, with one more leading space for each level. The strings are copies, so the file
        // may be a temporary that ends with the calling expression.
        std::vector<std::string> out;
        for (const SetupFileCompanyEntry& company : units.mCompanies) {
            out.push_back(company.mName.Chars());
            for (int32_t p : company.mPlatoonIds) {
                const SetupFilePlatoonEntry* platoon = units.FindPlatoon(p);
                out.push_back(platoon ? std::string(" ") + platoon->mName.Chars() : " missing platoon");
                // An id that leads nowhere leaves a "missing" line, and the null check in the loop
                // condition stops the descent there. A broken link thus shows up in the comparison
                // and doesn't crash the test.
                for (int32_t t = 0; platoon && t < platoon->mTeamIds.GetCount(); ++t) {
                    const SetupFileTeamEntry* team = units.FindTeam(platoon->mTeamIds[t]);
                    out.push_back(team ? std::string("  ") + team->mName.Chars() : "  missing team");
                    for (int32_t a = 0; team && a < team->mActorIds.GetCount(); ++a) {
                        const SetupFileActorEntry* actor = units.FindActor(team->mActorIds[a]);
                        out.push_back(actor ? std::string("   ") + actor->mName.Chars() + " " +
                                                  std::to_string(actor->mOwner) + " " + actor->mFile.Chars() +
                                                  " " + actor->mKit.Chars()
                                            : "   missing actor");
                    }
                }
            }
        }
        return out;
    }

    // What every machine's state manager does with the assignments: the player's record takes
    // the position, or leaves play to observe.
    void OnTeamAssignment(KvGameMessage* message) {
        for (auto& player : mLobby.mPlayers) {
            if (player->mSystemId == message->GetParam(0)->GetChar()) {
                player->mPlatoon = message->GetParam(1)->GetInt();
                player->mFireTeam = message->GetParam(2)->GetInt();
                player->mPosition = message->GetParam(3)->GetInt();
                // A place counts only when all three parts are set, so 2.1.1 makes the player
                // assigned and a zero in any part takes the place away.
                player->mAssigned = player->mPlatoon != 0 && player->mFireTeam != 0 && player->mPosition != 0;
            }
        }
    }
    // Only the flag changes. Platoon, fire team and position keep their values.
    void OnObserverAssignment(KvGameMessage* message) {
        for (auto& player : mLobby.mPlayers) {
            if (player->mSystemId == message->GetParam(0)->GetChar()) {
                player->mObserver = message->GetParam(1)->GetBool();
            }
        }
    }
    // Closes the loop between the manager and the lobby: an assignment it posts is written into
    // the player's record and seen when the next player is placed. Must be called before the
    // assigning starts; without it posts are merely recorded and the records stay as they were.
    void ApplyAssignments() {
        mMessages.RegisterProcessor(
            kMsgID_TeamAssignment,
            new KvGameMessageHandler<GameFlowTOETest>(this, &GameFlowTOETest::OnTeamAssignment), 0, 1);
        mMessages.RegisterProcessor(
            kMsgID_ObserverAssignment,
            new KvGameMessageHandler<GameFlowTOETest>(this, &GameFlowTOETest::OnObserverAssignment), 0, 1);
    }
    // Each posted assignment as "id slot platoon.fireteam.member", or "id slot" for 285.
    std::vector<std::string> Assignments() const {
        std::vector<std::string> out;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            // The recorder also keeps entries from other operations. Counting only the two kinds
            // of posting keeps the list to what was really sent out.
            if (m.operation != "Post" && m.operation != "PostIfGroupOwner") {
                continue;
            }
            if (m.id == kMsgID_TeamAssignmentRequest || m.id == kMsgID_TeamAssignment) {
                out.push_back(std::to_string(m.id) + " " + std::to_string(m.Param(0)->GetChar()) + " " +
                              std::to_string(m.Param(1)->GetInt()) + "." +
                              std::to_string(m.Param(2)->GetInt()) + "." +
                              std::to_string(m.Param(3)->GetInt()));
            } else if (m.id == kMsgID_ObserverAssignment) {
                out.push_back("285 " + std::to_string(m.Param(0)->GetChar()));
            }
        }
        return out;
    }

    FlowLobby mLobby;
    IOruNetworkMgr* mPreviousNetwork = nullptr;
    TsTempDir mRoot;
    OruDirectories mDirectories;
    KvFileData mFiles;
};

// The same request is made twice, first by system 3 over the network and then locally. The lobby
// and configuration don't change in between, so the sender is the only reason for the empty file
// list of the first attempt.
TEST_F(GameFlowTOETest, OnlyTheHostWritesTheFiles) {
    mLobby.Add(1, "Anna", 1, 1, "rifle.kit");
    mControlState.mInfo.mLobbyConfig = 3;
    KvGameMessage* peer = KvGameMessage::Create(kMsgID_CreateMPToe);
    peer->SetFromNetwork(true);
    PostFrom(peer, 3);
    EXPECT_EQ(mSim->GetTOEFileCount(), 0);
    EXPECT_TRUE(mLog.Contains("OruSimulationMgr::HandleCreateMPToe: message 232 from system ID 3 refused, "
                              "only the server sends it"))
        << mLog.Text();
    CreateFiles(3);
    EXPECT_GT(mSim->GetTOEFileCount(), 0);
}

TEST_F(GameFlowTOETest, TeamFilesCarryThePlatoonsOfEachTeamInPlay) {
    // Platoons 1 and 2 play for team 1 (red), platoon 3 for team 3 (green), platoon 4 not at all.
    const int32_t platoonTeams[5] = {5, 1, 1, 3, 5};
    std::copy(platoonTeams, platoonTeams + 5, mControlState.mInfo.mPlatoonCompany);
    mLobby.Add(1, "Anna", 1, 1, "rifle.kit");
    mLobby.Add(2, "Ben", 2, 2, "smg.kit");
    mLobby.Add(3, "Cleo", 3, 3, "sniper.kit");
    // Eve already has a place and shares platoon and fire team with Anna, so both must appear
    // under Alpha.
    mLobby.Add(5, "Eve", 1, 1, "rifle.kit").mAssigned = true;
    mLobby.Add(6, "Finn", 1, 2, "rifle.kit").mObserver = true;

    CreateFiles(4);

    // Files come in order of team number and only for teams with someone to write: team 1, then
    // team 3. The loop below expects a log line for each of the other four, 2, 4, 5 and 6.
    EXPECT_EQ(Written(), (std::vector<std::string>{"\\red_avatar.toe", "\\green_avatar.toe"}));
    for (const char* line :
         {"_Blue Team, team 2", "_Gold Team, team 4", "_Company, team 5", "_Company, team 6"}) {
        EXPECT_TRUE(mLog.Contains(std::string("CreateTeamTOEFiles: Nobody on ") + line)) << line;
    }
    ASSERT_EQ(mSim->GetTOEFileCount(), 2);
    // The first team wears the second actor set.
    EXPECT_EQ(Forces(*ReadBack(0)->mSetup), (std::vector<std::string>{
                                                "_Red Team",
                                                " _Platoon1",
                                                "  _Alpha",
                                                "   _Anna 1 mp_plt2_male.atr rifle.kit",
                                                "   _Eve 5 mp_plt2_male.atr rifle.kit",
                                                " _Platoon2",
                                                "  _Bravo",
                                                "   _Ben 2 mp_plt2_male.atr smg.kit",
                                            }))
        << "a player placed in an earlier mission is placed again; an observer never";
    // The actor set goes by team, not by platoon. Platoons 1 and 2 both wear the second set
    // because they play for team 1, and team 3 wears the third.
    EXPECT_EQ(Forces(*ReadBack(1)->mSetup), (std::vector<std::string>{
                                                "_Green Team",
                                                " _Platoon3",
                                                "  _Charlie",
                                                "   _Cleo 3 mp_plt3_male.atr sniper.kit",
                                            }));

    mLobby.mPlayers.clear();
    mLobby.Add(1, "Anna", 1, 1, "rifle.kit");
    CreateFiles(4);
    EXPECT_EQ(Written(), std::vector<std::string>{"\\red_avatar.toe"}) << "the next mission's files alone";

    // Platoons of teams without a colour play as companies of their own, whose file names
    // follow the folder's without a separator, one for each team.
    mControlState.mInfo.mPlatoonCompany[2] = 5;
    // Platoon 2 now belongs to team 5 and platoon 4 to team 6. Platoon 3 still belongs to team 3,
    // but nobody is left in it since the lobby was cleared, so no green file is expected.
    mControlState.mInfo.mPlatoonCompany[4] = 6;
    mLobby.Add(2, "Ben", 2, 2, "smg.kit");
    mLobby.Add(4, "Dan", 4, 1, "rifle.kit");
    CreateFiles(4);
    EXPECT_EQ(Written(), (std::vector<std::string>{"\\red_avatar.toe", "_company5.toe", "_company6.toe"}));
    ASSERT_EQ(mSim->GetTOEFileCount(), 3);
    EXPECT_EQ(Forces(*ReadBack(1)->mSetup), (std::vector<std::string>{"_Company", " _Platoon2", "  _Bravo",
                                                                      "   _Ben 2 mp_plt4_male.atr smg.kit"}));
    EXPECT_EQ(Forces(*ReadBack(2)->mSetup).back(), "   _Dan 4 mp_plt4_male.atr rifle.kit");
}

// In this configuration the file is named after the player's slot, and his platoon and fire team
// are ignored: Ben is recorded in platoon 2 and fire team 2, yet stands in the first fire team of
// a company with one platoon.
TEST_F(GameFlowTOETest, CompanyFilesGiveEveryPlayerACompanyOfHisOwn) {
    mLobby.Add(0, "Host", 1, 1, "");
    mLobby.Add(2, "Ben", 2, 2, "smg.kit");
    mLobby.Add(7, "Cleo", 3, 3, "sniper.kit").mObserver = true;
    mLobby.Add(9, "Dan", 4, 1, "rifle.kit");
    // Marks the host as a dedicated server, whose slot 0 has no player to write a file for.
    mControlState.mFlags = kStateFlag_AutoServe;

    CreateFiles(3);

    EXPECT_EQ(Written(), (std::vector<std::string>{"\\company2.toe", "\\company9.toe"}))
        << "neither the dedicated server's own slot nor an observer";
    EXPECT_EQ(Forces(*ReadBack(0)->mSetup), (std::vector<std::string>{
                                                "_Ben's Company",
                                                " _Platoon",
                                                "  _Alpha",
                                                "   _Ben 2 mp_plt1_male.atr smg.kit",
                                            }));
    EXPECT_EQ(ReadBack(1)->mSetup->mCompanies.GetCount(), 1) << "each file holds its own player alone";

    mControlState.mFlags = 0;
    // Only the host remains. With the flag gone slot 0 counts as a player and gets company0.toe.
    mLobby.mPlayers.resize(1);
    CreateFiles(3);
    ASSERT_EQ(Written(), std::vector<std::string>{"\\company0.toe"});
    EXPECT_EQ(Forces(*ReadBack(0)->mSetup).back(), "   _Host 0 mp_plt1_male.atr default.kit")
        << "without a kit and a restriction that names one, the default kit";
}

// Only platoon 1 goes into the file, so Cleo in platoon 2 is left out. Fire teams are written in
// their own order and not in that of the lobby: Ben in Alpha comes before the host in Bravo,
// although the host was added first.
TEST_F(GameFlowTOETest, TheCoopFileHoldsTheFirstPlatoonUnderTheHostsName) {
    mLobby.Add(0, "Host", 1, 2, "rifle.kit");
    mLobby.Add(3, "Ben", 1, 1, "smg.kit");
    mLobby.Add(4, "Cleo", 2, 1, "sniper.kit");

    CreateFiles(2);

    ASSERT_EQ(Written(), std::vector<std::string>{"\\coop_avatar.toe"});
    const std::unique_ptr<TOEFile> toe = ReadBack(0);
    EXPECT_EQ(toe->mVersionNumber, 2.0f);
    EXPECT_EQ(Forces(*toe->mSetup), (std::vector<std::string>{
                                        "_Host",
                                        " _Platoon1",
                                        "  _Alpha",
                                        "   _Ben 3 mp_plt1_male.atr smg.kit",
                                        "  _Bravo",
                                        "   _Host 0 mp_plt1_male.atr rifle.kit",
                                    }));

    mLobby.mPlayers.clear();
    // The earlier file name has to disappear as well, or the next mission load would ask for a
    // file that describes players who have gone.
    CreateFiles(2);
    EXPECT_TRUE(Written().empty()) << "nobody in the platoon: no file";
}

// The mission load asks for each written file in order; only a co-operative game's players
// share one company.
TEST_F(GameFlowTOETest, TheMissionLoadPostsEveryFileWithItsCompanyFlag) {
    struct Case {
        int32_t mLobby;
        size_t mFiles;
        bool mWholeCompany;
    };
    // The two players share platoon 1, so configuration 4 puts them into one team file, while 3
    // writes one file for each of them. The flag in the second parameter is false for 2 alone.
    const Case cases[] = {{2, 1, false}, {3, 2, true}, {4, 1, true}};
    mLobby.Add(1, "Anna", 1, 1, "rifle.kit");
    mLobby.Add(2, "Ben", 1, 2, "smg.kit");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mLobby);
        CreateFiles(c.mLobby);
        // Drops what writing the files has posted. The list of file names is kept by the manager,
        // so the load below still has it.
        mMessages.Clear();
        mSim->PostLoadTOEMessages();
        const std::vector<const TsRecordedMessage*> posted = mMessages.WithId(kMsgID_LoadTOE);
        ASSERT_EQ(posted.size(), c.mFiles);
        for (size_t i = 0; i < posted.size(); ++i) {
            EXPECT_STREQ(posted[i]->Param(0)->GetStr(),
                         mSim->GetTOEFileName(static_cast<int32_t>(i)).Chars());
            EXPECT_EQ(posted[i]->Param(1)->GetBool(), c.mWholeCompany);
        }
    }
}

// Without directories there is nowhere to write, and a file that wasn't written must not be listed
// either. The log gives the name as it was built, with its capital letter, whereas Written shows
// names in lower case.
TEST_F(GameFlowTOETest, WithoutATemporaryFolderNothingIsWritten) {
    mControlState.mDirectories = nullptr;
    mLobby.Add(1, "Anna", 1, 1, "rifle.kit");
    CreateFiles(3);
    EXPECT_EQ(mSim->GetTOEFileCount(), 0);
    EXPECT_TRUE(mLog.Contains("OruSimulationMgr::HandleCreateMPToe: no temporary folder for \\Company1.toe"));
}

// Players without a position go where they are needed most, through the rules manager's
// request; once each side has a player the teams are two.
TEST_F(GameFlowTOETest, PlayersWithoutAPositionJoinThePlatoonThatNeedsThemMost) {
    // The records must follow each assignment, because the choice for Dan depends on Cleo's place
    // being taken already.
    ApplyAssignments();
    const int32_t platoonTeams[5] = {5, 1, 2, 5, 5};
    std::copy(platoonTeams, platoonTeams + 5, mControlState.mInfo.mPlatoonCompany);
    OruPlayerInfo& anna = mLobby.Add(1, "Anna", 1, 1, "rifle.kit");
    anna.mPosition = 1;
    anna.mAssigned = true;
    OruPlayerInfo& ben = mLobby.Add(2, "Ben", 1, 1, "rifle.kit");
    ben.mPosition = 2;
    ben.mAssigned = true;
    mLobby.Add(3, "Cleo", 0, 0, "rifle.kit");
    mLobby.Add(4, "Dan", 0, 0, "rifle.kit");
    mLobby.Add(5, "Eve", 0, 0, "rifle.kit").mObserver = true;

    // Platoon 1 starts with 7 places free because Anna and Ben hold two of its nine. Cleo sees 7
    // against 9 and goes to platoon 2; Dan then sees 7 against 8 and follows her. Each request 253
    // is answered by an assignment 254 before the next player is looked at.
    mSim->AssignOpenPositions();

    // The second platoon has nine places free, the first seven: Cleo and Dan both go to the
    // second, on its first free member places of the fire teams in turn.
    EXPECT_EQ(Assignments(),
              (std::vector<std::string>{"253 3 2.1.1", "254 3 2.1.1", "253 4 2.2.1", "254 4 2.2.1"}))
        << mLog.Text();
    const TsRecordedMessage* request = mMessages.Find(kMsgID_TeamAssignmentRequest);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->recipients, KvGroupMask(1, 2));
    EXPECT_FALSE(mLobby.mPlayers[4]->mAssigned) << "an observer takes no place";
    // Both platoons end level: nine less Anna and Ben in the first, nine less Cleo and Dan in the
    // second.
    EXPECT_EQ(mSim->GetFreeInPlatoon(1), 7);
    EXPECT_EQ(mSim->GetFreeInPlatoon(2), 7);

    mMessages.Clear();
    // A second pass over unchanged records must post nothing, so running it again does not move
    // anybody.
    mSim->AssignOpenPositions();
    EXPECT_TRUE(Assignments().empty()) << "everybody has a place";
}

TEST_F(GameFlowTOETest, TheRandomPassPlacesEveryPlayerOnceAndTurnsAwayWhoFitsNowhere) {
    // One platoon in play holds nine players; the tenth observes.
    const int32_t platoonTeams[5] = {5, 1, 5, 5, 5};
    std::copy(platoonTeams, platoonTeams + 5, mControlState.mInfo.mPlatoonCompany);
    mControlState.mInfo.mRandomTeams = true;
    for (int8_t slot = 1; slot <= 10; ++slot) {
        OruPlayerInfo& player = mLobby.Add(slot, "P", 1, 1, "rifle.kit");
        // Places held before random teams came on count for nothing.
        player.mPosition = 1;
        player.mAssigned = true;
    }
    // Has to come before the files are requested, since that request itself hands out the random
    // places and needs to see each one taken.
    ApplyAssignments();

    CreateFiles(4);

    // Two sets catch two different mistakes. A place given to two players makes the first smaller
    // than nine, and a player placed twice makes the insertion into the second fail.
    std::set<std::string> places;
    std::set<int32_t> placed;
    int32_t turnedAway = -1;
    for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_TeamAssignment)) {
        places.insert(std::to_string(m->Param(1)->GetInt()) + "." + std::to_string(m->Param(2)->GetInt()) +
                      "." + std::to_string(m->Param(3)->GetInt()));
        // The unary plus turns the small integer into an int, so that the failure text shows a
        // number and not a character.
        EXPECT_TRUE(placed.insert(m->Param(0)->GetChar()).second)
            << "placed twice: " << +m->Param(0)->GetChar();
    }
    EXPECT_EQ(places.size(), 9u);
    EXPECT_EQ(placed.size(), 9u);
    const std::vector<const TsRecordedMessage*> away = mMessages.WithId(kMsgID_ObserverAssignment);
    ASSERT_EQ(away.size(), 1u);
    turnedAway = away[0]->Param(0)->GetChar();
    EXPECT_EQ(placed.count(turnedAway), 0u) << "the one left over, not a placed player";
    EXPECT_TRUE(away[0]->Param(1)->GetBool());
    EXPECT_EQ(away[0]->recipients, KvGroupMask(1, 1));
    EXPECT_TRUE(mMessages.WithId(kMsgID_TeamAssignmentRequest).empty()) << "random teams take no requests";
    ASSERT_EQ(mSim->GetTOEFileCount(), 1);
    // The file is written after the assignments were applied, so it holds the nine placed players
    // and not the tenth.
    EXPECT_EQ(ReadBack(0)->mSetup->mActors.GetCount(), 9) << "the observer has no soldier";
}

// Guards against an endless search. No handler is registered, so both players still look unplaced
// after each post. The pass has to run out of places, nine posts in all, and then send both to
// observe in lobby order.
TEST_F(GameFlowTOETest, ARandomPassWhoseAssignmentsAreNotTakenStillEnds) {
    // Nobody applies 254 here: the search for a player without a place must end on its own.
    const int32_t platoonTeams[5] = {5, 1, 5, 5, 5};
    std::copy(platoonTeams, platoonTeams + 5, mControlState.mInfo.mPlatoonCompany);
    mLobby.Add(1, "Anna", 1, 1, "rifle.kit");
    mLobby.Add(2, "Ben", 1, 1, "rifle.kit");
    mSim->AssignOpenPositions();
    EXPECT_EQ(mMessages.WithId(kMsgID_TeamAssignment).size(), 9u) << "one post for each place";
    const std::vector<const TsRecordedMessage*> away = mMessages.WithId(kMsgID_ObserverAssignment);
    ASSERT_EQ(away.size(), 2u);
    EXPECT_EQ(away[0]->Param(0)->GetChar(), 1);
    EXPECT_EQ(away[1]->Param(0)->GetChar(), 2);
}

// The lobby is empty, so the answer rests on the platoon table alone. Only the values 1 to 4 count
// as teams: in 7, 1, 0, 5 just one of them remains. Where they stand doesn't matter, as 5, 5, 4, 1
// shows, and the same team twice is still one team.
TEST_F(GameFlowTOETest, TwoTeamsAreTwoDifferentTeamsAmongThePlatoonsInUse) {
    struct Case {
        std::vector<int32_t> teams;
        bool two;
    };
    const Case cases[] = {
        {{2, 4, 5, 5}, true},  {{1, 1, 5, 5}, false}, {{5, 5, 5, 5}, false},
        {{3, 5, 5, 3}, false}, {{7, 1, 0, 5}, false}, {{5, 5, 4, 1}, true},
    };
    for (const Case& c : cases) {
        // The copy starts at entry 1 because the table is indexed by platoon number and entry 0 is
        // no platoon.
        std::copy(c.teams.begin(), c.teams.end(), mControlState.mInfo.mPlatoonCompany + 1);
        EXPECT_EQ(mSim->HasAtLeastTwoTeams(), c.two) << c.teams[0] << c.teams[1] << c.teams[2] << c.teams[3];
    }
}

TEST_F(GameFlowTOETest, RandomZonesShuffleTheInsertionOrdersOfAMultiplayerGameOnly) {
    std::vector<int32_t> identity(36);
    for (int32_t i = 0; i < 36; ++i) {
        identity[static_cast<size_t>(i)] = i;
    }
    // Copies the manager's four zones into a vector, so that sorting it later leaves the manager's
    // own order alone.
    const auto zones = [&] { return std::vector<int32_t>(mSim->GetZoneOrder(), mSim->GetZoneOrder() + 4); };
    const auto slots = [&] { return std::vector<int32_t>(mSim->GetSlotOrder(), mSim->GetSlotOrder() + 36); };
    for (uint8_t minor : {uint8_t{1}, uint8_t{2}}) {
        mControlState.mMinor = minor;
        // Each turn meets one of the two conditions and not the other: zones on in a single
        // machine game, then zones off in a networked one. In both the orders must stay 0, 1, 2
        // and so on.
        mControlState.mInfo.mRandomZones = minor == 1;
        mSim->RandomizeInsertionOrder();
        EXPECT_EQ(zones(), (std::vector<int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(slots(), identity);
    }
    mControlState.mInfo.mRandomZones = true;
    bool shuffled = false;
    // A shuffle may by chance give back the original order, so one changed order among three seeds
    // is enough. Fixed seeds make the run repeatable.
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        GetGlobalRandom().Seed(seed);
        mSim->RandomizeInsertionOrder();
        std::vector<int32_t> z = zones();
        std::vector<int32_t> p = slots();
        shuffled = shuffled || p != identity;
        // Sorting turns a valid shuffle back into the plain sequence, so a lost or repeated entry
        // shows up whatever the order was.
        std::sort(z.begin(), z.end());
        std::sort(p.begin(), p.end());
        EXPECT_EQ(z, (std::vector<int32_t>{0, 1, 2, 3})) << "each zone once";
        EXPECT_EQ(p, identity) << "each slot once";
    }
    EXPECT_TRUE(shuffled);
}

} // namespace
