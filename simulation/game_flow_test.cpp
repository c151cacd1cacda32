/*
 * Posts game-flow messages to the simulation manager and compares what comes back: the messages it
 * posts, the calls recorded on the control state, the log and the manager's own counters. The
 * fixture gathers these across posts, so a test that looks at one step alone first clears the
 * records it reads. PostFrom names the sending system, which the server-only handlers check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/messages/recipient_groups.h"
#include "simulation/awareness_mgr.h"
#include "simulation/control_test_fixture.h"

namespace {

class GameFlowTest : public TsControlTest {
protected:
    // Puts the code second, where the handler reads it. The default id travels through Post; any
    // other goes straight to the handler, so that its own id check is what refuses it, and this
    // path has to drop the reference it created.
    void WaitFinished(uint32_t code, uint16_t id = kMsgID_SyncWaitFinished) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddInt(1);
        message->AddULong(code);
        message->AddParam(KvInt64::CreateWith(0));
        if (id == kMsgID_SyncWaitFinished) {
            Post(message);
        } else {
            mSim->HandleWaitFinished(message);
            message->RemoveRef();
        }
    }
    // Drops the triggering wait message and keeps the rest in posting order, so a case lists just
    // the handler's answer.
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

TEST_F(GameFlowTest, EachWaitCodeMovesTheGameOn) {
    struct Case {
        const char* what;
        uint32_t code;
        uint8_t minor;
        int32_t lobby;
        std::vector<uint16_t> posts;
        std::vector<std::string> stateCalls;
    };
    // The order of the ids matters: a networked load broadcasts the full state (74) before it asks
    // for the state change (37), while a single machine asks first and then sets replication (73)
    // and mission input (171). In the two end-of-play cases only the lobby differs: 4 without two
    // teams takes the short way out, 2 pushes the state.
    const Case cases[] = {
        {"mission loaded, single machine", 0x06011A00, 1, 4, {37, 73, 171}, {}},
        {"mission loaded, networked", 0x06021A00, 2, 4, {74, 37}, {"send 1 1011"}},
        {"synchronised start, networked", 0x06021A0F, 2, 4, {73, 171, 505}, {}},
        {"synchronised start, single machine", 0x06021A0F, 1, 4, {73, 171}, {}},
        {"end of play, one team left", 0x04021A00, 2, 4, {90, 385}, {}},
        {"end of play", 0x04021A00, 2, 2, {37, 385}, {"push", "send 1 1010"}},
        {"unknown code", 0x06001A00, 2, 4, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        mMessages.Clear();
        mControlState.mCalls.clear();
        mControlState.mMinor = k.minor;
        mControlState.mInfo.mLobbyConfig = k.lobby;
        WaitFinished(k.code);
        EXPECT_EQ(FlowIds(), k.posts);
        EXPECT_EQ(mControlState.mCalls, k.stateCalls);
        if (const TsRecordedMessage* state = mMessages.Find(kMsgID_StateChangeRequest)) {
            EXPECT_EQ(state->Param(0)->GetULong(), k.code);
            EXPECT_EQ(state->recipients, KvSlotBit(KvLocalPlayerSlot()));
        }
    }
    const TsRecordedMessage* status = nullptr;
    mMessages.Clear();
    // Minor 3 gets the same waiting line as minor 2; the parameters are checked here, as the table
    // compares ids.
    mControlState.mMinor = 3;
    WaitFinished(0x06021A0F);
    status = mMessages.Find(kMsgID_StatusLine);
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->ParamCount(), 5);
    EXPECT_EQ(status->Param(0)->GetUInt(), 0xFFFFFFFFu);
    EXPECT_STREQ(status->Param(1)->GetStr(), "Waiting for other players.");
    EXPECT_EQ(status->recipients, KvGroupMask(1, 1));

    mMessages.Clear();
    WaitFinished(0x06011A00, kMsgID_SyncWaitFinished + 1);
    EXPECT_TRUE(PostedIds().empty()) << "another id is not a finished wait";
}

TEST_F(GameFlowTest, ServerOnlyMessagesFromAClientAreRefused) {
    TsControlHuman* human = MakeHuman(10, 0, 1);
    // A complete casualty for object 10: 0x40 lies in the accepted bone range and 9 is a valid
    // death motion, so a refusal can come only from the sender.
    auto casualty = [] {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_SoldierCasualty);
        message->AddLong(10);
        message->AddUChar(0x40);
        message->AddUChar(3);
        message->AddFloat3(1.5f, 0.0f, 0.0f);
        message->AddFloat3(0.0f, 1.0f, 0.0f);
        message->AddInt(9);
        return message;
    };
    // Adds the single parameter the handler expects. With isShort the id is swapped afterwards,
    // which makes a casualty with one parameter in place of six.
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
        PostFrom(k.id == kMsgID_SoldierCasualty ? casualty() : one(k.id, false), 3);
        EXPECT_TRUE(mLog.Contains(std::string("OruSimulationMgr::") + k.handler + ": message " +
                                  std::to_string(k.id) +
                                  " from system ID 3 refused, only the server sends it"));
    }
    EXPECT_TRUE(human->mCalls.empty());
    EXPECT_EQ(mSim->GetControllerCount(), 0u);
    EXPECT_EQ(mSim->GetRemovalQueue().GetCount(), 0);

    // System 0 is the server, so the same messages now reach the human: 0x40 is recorded as 64,
    // and 1.5 is the first component of the first vector.
    PostFrom(casualty(), 0);
    PostFrom(one(kMsgID_StunEnd, false), 0);
    EXPECT_EQ(human->mCalls, (std::vector<std::string>{"casualty 64 3 1.500000 9", "stun cleared"}));
    mLog.Clear();
    PostFrom(one(0, true), 0);
    EXPECT_TRUE(mLog.Contains("lacks its parameters"));
}

TEST_F(GameFlowTest, ControllerCountResetsAwarenessOnlyForALoadedMission) {
    TsControlHuman* human = MakeHuman(10, 0, 1);
    mSim->AddController(human);
    const int32_t resets = mSim->GetAwarenessMgr()->GetResetCount();
    // A count of 0 is stored but resets nothing; 12 resets once, hence resets + 1 and one
    // refreshed actor record. The extra long shows that parameters beyond the checked ones are
    // accepted.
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

TEST_F(GameFlowTest, AKitChangeTakesOnlyABareKitFileName) {
    // A set inventory slot is the sign that the kit was equipped. Letter case does not matter, but
    // a folder, a drive, another extension or an empty name is refused.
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
        EXPECT_EQ(mMessages.Count(kMsgID_SetInventorySlot) > 0, c.equips) << c.name;
        EXPECT_EQ(mLog.Contains("refused a kit name"), !c.equips) << c.name;
    }
}

TEST_F(GameFlowTest, ReplacementMovesTheViewOnlyForAnObserver) {
    auto replaced = [] {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_HumanReplaced);
        message->AddLong(10);
        message->AddLong(11);
        return message;
    };
    // Object 10 is being watched, yet without the observer flag the handler leaves early; with it
    // the same message moves the view to 11.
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

TEST_F(GameFlowTest, PlayerStatusHandsOnlyARealDepartedPlayerOn) {
    auto status = [](int8_t slot, uint8_t value) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_PlayerLeftGroup);
        message->AddChar(slot);
        message->AddUChar(value);
        return message;
    };
    mControlState.mMinor = 2;
    // Status 0 is not the value that is passed on, and slots 0 and 62 fail the slot checks, which
    // leaves 4 as the single entry.
    Post(status(4, 0));
    Post(status(0, 1));
    Post(status(62, 1));
    Post(status(4, 1));
    EXPECT_EQ(mSim->GetDepartedPlayers(), (std::vector<int8_t>{4}));
    mControlState.mMinor = 1;
    Post(status(5, 1));
    EXPECT_EQ(mSim->GetDepartedPlayers().size(), 1u);
}

TEST_F(GameFlowTest, TOEFilesOfAnUnknownLobbyConfigurationAreNotWritten) {
    // 7 is none of the accepted 2, 3 and 4, so the handler stops before any file is written.
    mControlState.mInfo.mLobbyConfig = 7;
    Post(KvGameMessage::Create(kMsgID_CreateMPToe));
    EXPECT_TRUE(mLog.Contains("HandleCreateMPToe - Invalid lobby configuration"));
}

} // namespace
