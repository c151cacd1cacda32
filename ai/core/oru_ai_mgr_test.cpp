/*
 * Exercises an OruAIMgr through its public calls and through posted order messages, checking the
 * unit registry, the frame gates, the pools, the saved records and the order handlers. The main
 * fixture points the global manager pointers at simple replacements it owns, then initialises the
 * manager, and teardown restores the pointers. Tests that need units build a small tree first,
 * then run frames or post orders and read the outcome from counters and fields on the units
 * themselves. Refused orders are checked through the captured log as well. The pool test uses the
 * memory log fixture instead, because part of its proof is the text the pools write there.
 */
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/team_path_behavior.h"
#include "ai/core/oru_ai_mgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/simulation_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/object_factory.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/memory_log_fixture.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

// The three answers the AI's frame waits for.
class AIMgrTestNetwork final : public OruDefaultNetworkMgr {
public:
    bool IsSimulationRemote() const override { return mRemote; }
    bool mRemote = false;
};

class AIMgrTestStateView final : public IKvGameStateView {
public:
    // The state value and IsInMission both follow mInMission, so one flag moves them together and
    // they cannot disagree.
    uint32_t GetGameState() const override { return mInMission ? 0x06000000u : 0u; }
    bool IsInMission() const override { return mInMission; }
    bool HasCommandLineFlag(uint32_t) const override { return false; }
    int32_t GetModeValue() const override { return 0; }
    int32_t GetControlledObjectId() const override { return -1; }
    bool IsHoldInput() const override { return false; }
    KvString GetLocalPlayerName() const override { return KvString(""); }
    bool mInMission = true;
};

// Keeps the real simulation manager and overrides only the question the AI's frame asks.
class AIMgrTestSimulation final : public KvSimulationMgr {
public:
    bool AreObjectsActive() const override { return mActive; }
    bool mActive = true;
};

// The mission's setup as the data manager holds it.
class AIMgrTestData final : public OruDefaultDataMgr {
public:
    // Null until a test supplies a setup, so in the other tests a move order has no waypoints to
    // match.
    MissionFile* GetCurrentMission() override { return mMission.mSetup ? &mMission : nullptr; }
    MissionFile mMission;
};

// A manager initialised with the real message manager's dispatch, the class factory and the
// three gates open.
class OruAIMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        mMessages.SetPassThrough(true);
        // The braces fill Previous in the order its fields are declared, so a pointer added here
        // needs the same place in the struct. gOruAIMgr is not kept: TearDown sets it to null.
        mPrevious = {gKvObjectFactory, gIOruNetworkMgr, gKvGameStateView, gKvSimulationMgr, gIOruDataMgr};
        gKvObjectFactory = &mFactory;
        ASSERT_EQ(mFactory.Initialize(), 0);
        gIOruNetworkMgr = &mNetwork;
        gKvGameStateView = &mStateView;
        gKvSimulationMgr = &mSimulation;
        gIOruDataMgr = &mData;
        gOruAIMgr = &mAI;
        // Comes last, with the factory ready and the globals in place. The saved behaviour test
        // registers no creators itself, so it depends on those being registered by the end of this
        // setup.
        ASSERT_EQ(mAI.Initialize(), 0);
    }
    // Runs while mAI is still alive; the fixture's members are destroyed afterwards, when the
    // previous pointers are already back.
    void TearDown() override {
        gOruAIMgr = nullptr;
        gKvObjectFactory = mPrevious.factory;
        gIOruNetworkMgr = mPrevious.network;
        gKvGameStateView = mPrevious.view;
        gKvSimulationMgr = mPrevious.simulation;
        gIOruDataMgr = mPrevious.data;
    }

    // Company 0 with platoon 0, fire team 0 and one soldier.
    AIFireTeam* OneTeam() {
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        // Each level must exist before the one under it is added; a soldier without its platoon is
        // refused.
        EXPECT_NE(mAI.AddCompanyAI(0, KvString("Alpha Company")), nullptr);
        EXPECT_NE(mAI.AddPlatoonAI(0, 0, KvString("First Platoon")), nullptr);
        AIFireTeam* team = mAI.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), true);
        EXPECT_NE(mAI.AddSoldierAI(0, 0, 0, 0, KvString("Team Leader"), 30), nullptr);
        return team;
    }
    // Puts the three unsigned address parameters first, as the handlers read them; the caller
    // appends whatever else the order needs before posting.
    static KvGameMessage* Order(uint16_t id, uint32_t company = 0, uint32_t platoon = 0, uint32_t team = 0) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddULong(company);
        message->AddULong(platoon);
        message->AddULong(team);
        return message;
    }
    // Gives up the creation reference, so the caller must not use the message afterwards. The
    // handler has run by the time this returns: the tests read the team straight away.
    void Post(KvGameMessage* message) {
        message->SetRecipient(KvLocalPlayerSlot());
        mMessages.Post(message, 0);
        message->RemoveRef();
    }
    std::vector<uint8_t> Saved() const {
        KvBinaryWriter out;
        mAI.Write(out);
        return out.Bytes();
    }

    struct Previous {
        KvObjectFactory* factory;
        IOruNetworkMgr* network;
        IKvGameStateView* view;
        KvSimulationMgr* simulation;
        IOruDataMgr* data;
    } mPrevious{};
    // Members are destroyed in reverse order, so mAI, declared last, goes first, while the message
    // manager, factory and replacements it was set up with still exist.
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    KvObjectFactory mFactory;
    AIMgrTestNetwork mNetwork;
    AIMgrTestStateView mStateView;
    AIMgrTestSimulation mSimulation;
    AIMgrTestData mData;
    OruAIMgr mAI;
};

TEST_F(OruAIMgrTest, CompaniesJoinOnlyInIndexOrderAndAResetEmptiesTheRegistry) {
    // An empty registry saves as its company count alone: four zero bytes and no record after
    // them.
    EXPECT_EQ(Saved(), (std::vector<uint8_t>{0, 0, 0, 0}));
    // An index must equal the current count. With no companies, 1 would leave a gap and is
    // refused; the same index is accepted below once company 0 exists.
    EXPECT_EQ(mAI.AddCompanyAI(1, KvString("early")), nullptr);
    EXPECT_EQ(mAI.GetCompanyCount(), 0);
    AICompany* first = mAI.AddCompanyAI(0, KvString("first"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(mAI.AddCompanyAI(1, KvString("second")), nullptr);
    EXPECT_EQ(mAI.GetCompanyCount(), 2);
    EXPECT_EQ(mAI.GetCompanyAI(0), first);
    EXPECT_EQ(mAI.GetCompanyAI(-1), nullptr);
    EXPECT_EQ(mAI.GetCompanyAI(2), nullptr);
    EXPECT_EQ(mAI.AddPlatoonAI(2, 0, KvString("no company")), nullptr);
    EXPECT_EQ(mAI.AddSoldierAI(0, 0, 0, 0, KvString("no platoon"), 5), nullptr);

    // Vehicle AIs by index; only the ground variant answers the index lookup.
    EXPECT_EQ(mAI.AddVehicleAI(0, 1, KvString("skips"), 5), nullptr);
    // Vehicles follow the same rule: index 1 was refused while there were none and is accepted
    // after index 0. The kind 5 vehicle takes the next number in that sequence, even though the
    // lookup by index answers null for it.
    ASSERT_NE(mAI.AddVehicleAI(0, 0, KvString("truck"), 5), nullptr);
    ASSERT_NE(mAI.AddVehicleAIOfKind5(0, 1, KvString("heli"), 6), nullptr);
    EXPECT_NE(mAI.GetVehicleAIByIndex(0, 0), nullptr);
    EXPECT_EQ(mAI.GetVehicleAIByIndex(0, 1), nullptr);

    // Switched off first, because the switch starts on and the check after the reset would
    // otherwise prove nothing.
    mAI.SetAIEnabled(false);
    mAI.Reset(1);
    EXPECT_EQ(mAI.GetCompanyCount(), 0);
    EXPECT_TRUE(mAI.IsAIEnabled());
    EXPECT_NE(mAI.AddCompanyAI(0, KvString("next mission")), nullptr);
}

TEST_F(OruAIMgrTest, EachGateOfTheFrameHoldsItAndTheSwitchPausesWithoutAReset) {
    AIFireTeam* team = OneTeam();
    AISoldier* soldier = mAI.GetSoldierAI(0, 0, 0, 0);
    ASSERT_NE(soldier, nullptr);
    struct Gates {
        bool remote, inMission, active;
    };
    // Each row closes exactly one gate and leaves the other two open, so a gate that was ignored
    // would let the soldier update and fail its row. The remote gate is closed by true, the other
    // two by false.
    for (const Gates g : {Gates{true, true, true}, Gates{false, false, true}, Gates{false, true, false}}) {
        mNetwork.mRemote = g.remote;
        mStateView.mInMission = g.inMission;
        mSimulation.mActive = g.active;
        mAI.Update();
        EXPECT_EQ(soldier->mUpdateCount, 0) << g.remote << g.inMission << g.active;
    }
    mNetwork.mRemote = false;
    mStateView.mInMission = true;
    mSimulation.mActive = true;
    mAI.Update();
    EXPECT_EQ(team->mUpdateCount, 1);
    EXPECT_EQ(soldier->mUpdateCount, 1);

    mAI.SetAIEnabled(false);
    mAI.Update();
    // The count stays at 1 from the frame before, so the switch stops the update at the company,
    // above the teams and soldiers.
    EXPECT_EQ(mAI.GetCompanyAI(0)->mUpdateCount, 1);
    EXPECT_EQ(soldier->mUpdateCount, 1);
    mAI.SetAIEnabled(true);
    mAI.Update();
    // The same pointer shows that the tree was kept while the switch was off. The count goes to 2,
    // not 3: the skipped frame is not made up.
    EXPECT_EQ(mAI.GetSoldierAI(0, 0, 0, 0), soldier);
    EXPECT_EQ(soldier->mUpdateCount, 2);
}

using OruAIMgrPoolTest = TsMemoryLogTest;

TEST_F(OruAIMgrPoolTest, FivePoolsAreMadeInOrderAndGrowByABlock) {
    // The flag has to be on before Initialize, because the pools' first extensions are among the
    // log lines matched at the end.
    InitMemoryDumpFlag();
    SetMemoryDumpFlag(true);
    TsRecordingMessageMgr messages;
    OruAIMgr ai;
    ASSERT_EQ(ai.Initialize(), 0);
    // Objects per block times blocks: 50 x 12 = 600 here and 50 x 4 = 200 for locations. The last
    // three pools all come to 50, as 10 x 5 or 5 x 10, so only the block counts in the log tell
    // those shapes apart.
    EXPECT_EQ(ai.GetStackPool()->GetBlockCount() * ai.GetStackPool()->GetObjectsPerBlock(), 600);
    EXPECT_EQ(ai.GetLocationPool()->GetBlockCount() * ai.GetLocationPool()->GetObjectsPerBlock(), 200);
    EXPECT_EQ(
        ai.GetMoveInFormationPool()->GetBlockCount() * ai.GetMoveInFormationPool()->GetObjectsPerBlock(), 50);
    EXPECT_EQ(ai.GetCoverAreaPool()->GetBlockCount() * ai.GetCoverAreaPool()->GetObjectsPerBlock(), 50);
    EXPECT_EQ(ai.GetEngageThreatPool()->GetBlockCount() * ai.GetEngageThreatPool()->GetObjectsPerBlock(), 50);

    std::vector<LocationBehavior*> taken;
    // One more than the 200 objects made at creation, so the last request finds none free and adds
    // a fifth block.
    for (int i = 0; i < 201; ++i) {
        taken.push_back(ai.GetLocationBehavior());
    }
    // Handed out in block order from the first record on.
    EXPECT_EQ(taken[1], taken[0] + 1);
    EXPECT_EQ(taken[0]->mPool, ai.GetLocationPool());
    EXPECT_EQ(ai.GetLocationPool()->GetBlockCount(), 5);
    // The objects go back before ai and its pools are destroyed at the end of the test.
    for (LocationBehavior* behavior : taken) {
        behavior->Release();
    }
    const std::string text = mDir.Read("memory.log");
    // The pattern allows nothing between the lines, so it fixes the order in which the pools are
    // made. Each pool reaches its full block count in one extension, and the sixth line is the
    // block added by the 201st request. The figure after the equals sign is left open.
    EXPECT_TRUE(
        std::regex_search(text, std::regex("KvMemoryPool::ExtendPool AIBehaviorBehaviorStack to 12 = [0-9]+\n"
                                           "KvMemoryPool::ExtendPool LocationBehavior to 4 = [0-9]+\n"
                                           "KvMemoryPool::ExtendPool MoveInFormationBehavior to 5 = [0-9]+\n"
                                           "KvMemoryPool::ExtendPool CoverAreaBehavior to 10 = [0-9]+\n"
                                           "KvMemoryPool::ExtendPool EngageThreatBehavior to 10 = [0-9]+\n"
                                           "KvMemoryPool::ExtendPool LocationBehavior to 5 = [0-9]+\n")))
        << text;
    // The flag outlives this test, so it is turned off again for the ones that follow.
    SetMemoryDumpFlag(false);
}

TEST_F(OruAIMgrTest, SavedBehavioursComeBackFromTheirPoolOrTheHeap) {
    std::vector<uint8_t> location = {0x6A, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The walk's own fields, all zero.
    location.resize(location.size() + LocationBehavior::kRecordSize, 0);
    KvBinaryReader in(location.data(), location.size());
    // The caller names no type: the factory chooses the class from the record's head, and the cast
    // below checks the choice.
    KvObject* pooled = mFactory.ReadObject(in);
    ASSERT_TRUE(in.Ok());
    auto* asLocation = dynamic_cast<LocationBehavior*>(pooled);
    ASSERT_NE(asLocation, nullptr);
    // The pool pointers show that the creator took both the behaviour and its child stack from
    // this manager's pools.
    EXPECT_EQ(asLocation->mPool, mAI.GetLocationPool());
    EXPECT_EQ(asLocation->mChildren->mPool, mAI.GetStackPool());
    asLocation->Release();

    // The manager keeps no pool for this class, so its creator makes it on the heap. Release is
    // the right way to end either kind.
    std::vector<uint8_t> cover = {0x71, 0x00, 0x00, 0x00, 0x00, 0x00};
    cover.resize(cover.size() + RunForCoverBehavior::kRecordSize, 0);
    KvBinaryReader again(cover.data(), cover.size());
    KvObject* heap = mFactory.ReadObject(again);
    ASSERT_TRUE(again.Ok());
    EXPECT_NE(dynamic_cast<RunForCoverBehavior*>(heap), nullptr);
    heap->Release();
    // Ids between the classes have no creator.
    for (int id : {107, 111, 128, 140, 172}) {
        EXPECT_FALSE(mFactory.IsRegistered(static_cast<uint16_t>(id))) << id;
    }
}

TEST_F(OruAIMgrTest, EachOrderReachesItsFireTeam) {
    AIFireTeam* team = OneTeam();
    ASSERT_NE(team, nullptr);
    KvGameMessage* m = Order(kMsgID_OrderFormationROE);
    // The numbers sent differ from those expected, so a handler that stored the raw value would
    // fail: 3 leaves the formation order at 1, 5 leaves movement at 2, and -1 leaves combat at 2.
    m->AddInt(3);
    Post(m);
    EXPECT_EQ(team->mOrderedFormationROE, 1);
    m = Order(kMsgID_OrderMovementROE);
    m->AddInt(5);
    Post(m);
    EXPECT_EQ(team->mOrderedMovementROE, 2);
    m = Order(kMsgID_OrderCombatROE);
    m->AddInt(-1);
    Post(m);
    EXPECT_EQ(team->mOrderedCombatROE, 2);
    Post(Order(kMsgID_OrderCancelMove));
    EXPECT_EQ(team->mCancelledMoves, 1);
    m = Order(kMsgID_OrderCover);
    // The message carries only an angle, which becomes a direction: 0 gives (1, 0). The tolerance
    // of pi / 6, or 30 degrees, is added on the receiving side.
    m->AddFloat(0.0f);
    Post(m);
    EXPECT_FLOAT_EQ(team->mCoverDirection.x, 1.0f);
    EXPECT_FLOAT_EQ(team->mCoverDirection.y, 0.0f);
    EXPECT_FLOAT_EQ(team->mCoverTolerance, 3.14159265f / 6.0f);
    m = Order(kMsgID_OrderDoorAction);
    // The argument goes before the mode; two different numbers make a swap visible.
    m->AddInt(77);
    m->AddInt(3);
    Post(m);
    EXPECT_EQ(team->mDoorArgument, 77);
    EXPECT_EQ(team->mDoorMode, 3);
    m = Order(kMsgID_OrderMove);
    // No setup is loaded in this test, so the order cannot match a waypoint and reaches the team
    // as a plain move.
    m->AddFloat3(4.0f, 5.0f, 6.0f);
    m->AddInt(-1);
    Post(m);
    EXPECT_EQ(team->mMoveOrders, 1);
    EXPECT_FLOAT_EQ(team->mMovePosition.y, 5.0f);
    EXPECT_TRUE(team->mMoveReplace);

    // A missing team or a short order changes nothing and says why.
    m = Order(kMsgID_OrderFormationROE, 0, 0, 4);
    m->AddInt(0);
    Post(m);
    // The address is complete but the value after it is missing. The message is dropped before the
    // team is touched, so the movement order keeps the 2 set earlier.
    Post(Order(kMsgID_OrderMovementROE));
    EXPECT_EQ(team->mOrderedFormationROE, 1);
    EXPECT_EQ(team->mOrderedMovementROE, 2);
    EXPECT_TRUE(
        mLog.Contains("OruAIMgr::HandleFormationROE: message 464 names no fire team 0, 0, 4, dropped"))
        << mLog.Text();
    EXPECT_TRUE(mLog.Contains("OruAIMgr::HandleMovementROE: message 417 lacks its parameters, dropped"))
        << mLog.Text();
}

TEST_F(OruAIMgrTest, AnOrderFromAnotherMachineCommandsOnlyItsOwnCompany) {
    AIFireTeam* team = OneTeam();
    // No rules manager places the peer in a company here, so the order is not its to give.
    KvGameMessage* m = Order(kMsgID_OrderMovementROE);
    m->AddInt(2);
    // Orders in the other tests carry no network mark and are obeyed without a rules manager; the
    // mark is what brings in the check on the sender's company.
    m->SetFromNetwork(true);
    m->SetSender(5);
    Post(m);
    // A new team advances until ordered otherwise.
    EXPECT_EQ(team->mOrderedMovementROE, kMovementROEAdvance);
    EXPECT_TRUE(
        mLog.Contains("OruAIMgr::HandleMovementROE: message 417 from system ID 5 orders company 0, not "
                      "its own, dropped"))
        << mLog.Text();
    // The server's orders stand for every side.
    m = Order(kMsgID_OrderMovementROE);
    m->AddInt(2);
    m->SetFromNetwork(true);
    // Only the sender differs from the refused order above, so the changed result can come from
    // nothing else.
    m->SetSender(KvGroupOwner(1));
    Post(m);
    EXPECT_EQ(team->mOrderedMovementROE, kMovementROEAdvanceAtAllCosts);
}

TEST_F(OruAIMgrTest, AMoveNearAWaypointWithAPlanQueuesThePlansPaths) {
    auto setup = std::make_unique<SetupFile>();
    SetupFileWaypointEntry planned;
    // The position is left at its default, the origin, and the distances in the cases below are
    // measured from there.
    planned.mVaskId = 50;
    planned.mHasPlan = 1;
    planned.mPlan = 70;
    setup->mWaypoints.Add(planned);
    SetupFileWaypointEntry plain;
    plain.mVaskId = 51;
    plain.mPos = KvVector3(20.0f, 0.0f, 0.0f);
    setup->mWaypoints.Add(plain);
    SetupFilePlanEntry plan;
    plan.mVaskId = 70;
    // The plan becomes path, wait, path, wait. Only the two paths are expected on the team's
    // stack; the waits add no behaviour.
    for (float x : {1.0f, 7.0f}) {
        auto path = std::make_unique<SetupFilePlanActionPath>();
        path->mPoints.push_back({KvVector3(x, 2.0f, 0.0f), 0});
        path->mPoints.push_back({KvVector3(x, 3.0f, 0.0f), 0});
        plan.mActions.push_back(std::move(path));
        plan.mActions.push_back(std::make_unique<SetupFilePlanActionWait>());
    }
    setup->mPlans.Add(plan);
    mData.mMission.mSetup = std::move(setup);

    AIFireTeam* team = OneTeam();
    struct Case {
        float x;
        int32_t paths;
    };
    // 1.9 is within reach of the planned waypoint at 0 and queues both paths, while 2.1 is just
    // beyond it. 21.9 is as close to the waypoint at 20, but that one has no plan, so the order
    // stays a plain move.
    for (const Case c : {Case{1.9f, 2}, Case{2.1f, 0}, Case{21.9f, 0}}) {
        // Clears what the previous case left, so the counts below belong to this order alone.
        team->GetBehaviors()->Clear();
        team->mMoveOrders = 0;
        KvGameMessage* m = Order(kMsgID_OrderMove);
        m->AddFloat3(c.x, 0.0f, 0.0f);
        m->AddInt(-1);
        Post(m);
        int32_t paths = 0;
        // Walks from the top of the stack down. The path starting at x = 1 must come first, so the
        // team follows the plan in its own order, and each path is walked once, without looping or
        // turning back.
        for (AIBehavior* b = team->GetBehaviors()->GetTop(); b; b = b->mNext) {
            auto* path = dynamic_cast<TeamPathBehavior*>(b);
            ASSERT_NE(path, nullptr);
            ASSERT_EQ(path->mWaypoints.size(), 2u);
            EXPECT_FLOAT_EQ(path->mWaypoints[0].x, paths == 0 ? 1.0f : 7.0f);
            EXPECT_FLOAT_EQ(path->mWaypoints[1].y, 3.0f);
            EXPECT_EQ(path->mPingPong, 0);
            EXPECT_EQ(path->mLoop, 0);
            ++paths;
        }
        EXPECT_EQ(paths, c.paths) << c.x;
        // The plan takes the place of the plain move: the team gets one or the other, not both.
        EXPECT_EQ(team->mMoveOrders, c.paths == 0 ? 1 : 0) << c.x;
    }
}

} // namespace
