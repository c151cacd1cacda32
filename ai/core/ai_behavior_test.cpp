/*
 * Checks the behaviour stack by building lists by hand, running an operation on them and comparing
 * the class ids, links or saved bytes that result. Saved bytes serve as a picture of a whole
 * stack, nested containers included, so a stack can be compared before and after a step. Loading
 * makes its objects through the global class factory, so the fixture puts its own in that place
 * for the length of a test. Behaviours are made with new and handed to a stack, which releases
 * them when they are popped or when it goes out of scope.
 */
#include "ai/core/ai_behavior.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviors/captive_behavior.h"
#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/escort_vehicle_behavior.h"
#include "ai/behaviors/flee_behavior.h"
#include "ai/behaviors/hostage_behavior.h"
#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/behaviors/probe_behavior.h"
#include "ai/behaviors/ride_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/stuck_behavior.h"
#include "ai/behaviors/team_animation_behavior.h"
#include "ai/behaviors/team_defend_zone_behavior.h"
#include "ai/behaviors/team_path_behavior.h"
#include "ai/behaviors/team_patrol_zone_behavior.h"
#include "ai/behaviors/team_restart_plan_behavior.h"
#include "ai/behaviors/team_state_change_behavior.h"
#include "ai/behaviors/team_voice_behavior.h"
#include "ai/behaviors/vehicle_restart_plan_behavior.h"
#include "ai/behaviors/vehicle_state_change_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/object_factory.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// The class factory with the AI manager's creators, and no manager: every behaviour is made on the
// heap and every stack comes from the heap.
class AIBehaviorStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before anything can fail, so TearDown restores the right factory even when the
        // assertion on Initialize ends SetUp early.
        mPreviousFactory = gKvObjectFactory;
        gKvObjectFactory = &mFactory;
        ASSERT_EQ(mFactory.Initialize(), 0);
        mAI.RegisterCreators();
    }
    void TearDown() override { gKvObjectFactory = mPreviousFactory; }

    // A generic container holding the given behaviours, top first.
    static AIBehavior* Container(std::vector<AIBehavior*> children) {
        // The default constructor leaves the type at 0 and provides the sub-stack, so the children
        // can be pushed straight away. PushBack keeps the order of the argument, which makes its
        // first entry the top.
        auto* container = new AIBehavior();
        for (AIBehavior* child : children) {
            container->mChildren->PushBack(child);
        }
        return container;
    }
    // Save does not change the stack, so this can be called before and after a step and the two
    // results compared.
    static std::vector<uint8_t> Saved(const AIBehaviorStack& stack) {
        KvBinaryWriter out;
        stack.Save(out);
        return out.Bytes();
    }

    KvObjectFactory mFactory;
    KvObjectFactory* mPreviousFactory = nullptr;
    OruAIMgr mAI;
    TsLogCapture mLog;
};

// A behaviour that reports what a test asks of its update.
class AIScriptedBehavior final : public AIBehaviorOf<118, 18, 0> {
public:
    // Leaves the team unused, so tests may pass null. The class reports id 118, the same as
    // DelayBehavior, and shows up under that id when a test lists what is on the stack.
    void UpdateFireTeam(AIFireTeam*, uint8_t* done, AIBehavior** push) override {
        ++mUpdates;
        *done = mDone;
        *push = mPush;
        // Handed over once: the stack owns the pushed behaviour from now on, and a second update
        // must not push it again.
        mPush = nullptr;
    }
    int32_t mUpdates = 0;
    uint8_t mDone = 0;
    AIBehavior* mPush = nullptr;
};

TEST_F(AIBehaviorStackTest, AChainIsWrittenDepthFirstAndReadBackWithItsLinks) {
    AIBehaviorStack stack;
    // The container writes its children before its next link, so RunForCover comes last in the
    // bytes although it is the container's direct neighbour in the list.
    stack.PushBack(Container({new FleeBehavior(), new DelayBehavior()}));
    stack.PushBack(new RunForCoverBehavior());
    // container, its sub-stack (Flee, then Delay as Flee's next with its 20 s and no start, then
    // Flee's own state, three reserved words and flag), then RunForCover as its next with its own
    // fields, all clear.
    std::vector<uint8_t> expected = {
        0x69, 0x00, 0x84, 0x00, 0x00, 0x00, 0x76, 0x00, 0x00, 0x00, 0x00, 0x00,             // links
        0x00, 0x00, 0xA0, 0x41, 0x00, 0x00, 0x80, 0xBF,                                     // Delay
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // Flee
        0x00, 0x00, 0x00, 0x71, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Sized by the class's own constant, so the expected bytes keep in step with its record size.
    expected.insert(expected.end(), RunForCoverBehavior::kRecordSize, 0x00);
    ASSERT_EQ(Saved(stack), expected);

    KvBinaryReader in(expected.data(), expected.size());
    AIBehaviorStack loaded;
    loaded.Load(in);
    ASSERT_TRUE(in.Ok());
    // Bytes left over would mean that some Read takes less than the matching Write puts out.
    EXPECT_TRUE(in.AtEnd());
    ASSERT_NE(loaded.GetTop(), nullptr);
    EXPECT_EQ(loaded.GetTop()->GetClassId(), AIBehavior::kClassId);
    // Typed positions pass over the container itself: Flee inside it is 0, Delay is 1, RunForCover
    // is 2, and 3 is past the end.
    EXPECT_NE(dynamic_cast<FleeBehavior*>(loaded.GetTypedAt(0)), nullptr);
    EXPECT_NE(dynamic_cast<DelayBehavior*>(loaded.GetTypedAt(1)), nullptr);
    EXPECT_NE(dynamic_cast<RunForCoverBehavior*>(loaded.GetTypedAt(2)), nullptr);
    EXPECT_EQ(loaded.GetTypedAt(3), nullptr);
    EXPECT_EQ(loaded.GetBottom(), loaded.GetTypedAt(2));
    // Links follow the list, not the typed positions: the neighbour above RunForCover is the
    // container, although typed position 1 is Delay.
    EXPECT_EQ(loaded.GetBottom()->mPrev, loaded.GetTop());
    const AIBehaviorStack* inner = loaded.GetTop()->mChildren;
    // The sub-stack is filled by the same Load, so its own bottom and back links must be set as
    // well.
    EXPECT_EQ(inner->GetBottom(), loaded.GetTypedAt(1));
    EXPECT_EQ(inner->GetBottom()->mPrev, inner->GetTop());
    EXPECT_EQ(Saved(loaded), expected);
}

TEST_F(AIBehaviorStackTest, TheFactoryMakesEveryBehaviourWithFieldsOfItsOwnAndReadsThemBack) {
    AIBehaviorStack stack;
    auto* hostage = new HostageBehavior();
    hostage->mState = HostageBehavior::kStateFollowing;
    hostage->mRescuerId = 8;
    auto* follow = new MoveInFormationBehavior();
    follow->mLeaderId = 8;
    follow->mBlockedTime = 0.5f;
    // Placed in the hostage's sub-stack so that a typed behaviour with both children and fields of
    // its own goes through the round trip.
    hostage->mChildren->PushFront(follow);
    auto* captive = new CaptiveBehavior();
    captive->mState = CaptiveBehavior::kStateWaiting;
    auto* stuck = new StuckBehavior(KvVector3(1.0f, 2.0f, 3.0f));
    stuck->mMove = 3;
    // The plan steps and the zone and escort stand-ins, each with fields away from its defaults.
    auto* voice = new TeamVoiceBehavior();
    voice->mSoundFile = KvFileName("guard_call.wav");
    voice->mStartTime = 4.0f;
    auto* animation = new TeamAnimationBehavior();
    animation->mMotion = 12;
    animation->mStarted = 1;
    auto* path = new TeamPathBehavior();
    path->mWaypoints = {KvVector3(1.0f, 2.0f, 0.0f), KvVector3(3.0f, 4.0f, 0.5f)};
    path->mPingPong = 1;
    path->mIndex = 1;
    path->mStep = -1;
    // Despite the variable's name this is the team's state change; the RideBehavior is made in the
    // list below.
    auto* ride = new TeamStateChangeBehavior(TeamStateChangeBehavior::kRide, -1, 1);
    ride->mName = KvString("Truck");
    auto* speed = new VehicleStateChangeBehavior();
    speed->mKind = VehicleStateChangeBehavior::kSpeed;
    speed->mValue = 4.5f;
    auto* patrol = new TeamPatrolZoneBehavior();
    patrol->AddCircle(KvVector3(1.0f, 1.0f, 0.0f), 5.0f);
    patrol->AddBox(KvVector3(4.0f, 0.0f, 0.0f), KvVector3(2.0f, 3.0f, 2.0f));
    auto* defence = new TeamDefendZoneBehavior();
    defence->AddCircle(KvVector3(0.0f, 0.0f, 0.0f), 2.0f);
    defence->mNextTime = 7.0f;
    auto* escort = new EscortVehicleBehavior();
    escort->mVehicleName = KvString("Truck");
    escort->mSpacing = 2.0f;
    // PushBack makes the order of this list the order from the top down. The class ids compared at
    // the end have to follow the same order, so a behaviour added here needs its id at the same
    // place there.
    for (AIBehavior* behavior : std::initializer_list<AIBehavior*>{
             hostage, captive, new RideBehavior(KvString("Truck"), true), stuck, new FleeBehavior(3, 1),
             new DelayBehavior(5.0f), voice, animation, path, ride, new TeamRestartPlanBehavior(60), speed,
             new VehicleRestartPlanBehavior(70), patrol, defence, escort}) {
        stack.PushBack(behavior);
    }
    const std::vector<uint8_t> saved = Saved(stack);
    KvBinaryReader in(saved.data(), saved.size());
    AIBehaviorStack loaded;
    loaded.Load(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(in.AtEnd());
    // A field that Read skipped would keep its default and change these bytes, which is why the
    // fields above are set away from their defaults.
    EXPECT_EQ(Saved(loaded), saved);
    const std::vector<uint16_t> classes = {HostageBehavior::kClassId,
                                           CaptiveBehavior::kClassId,
                                           RideBehavior::kClassId,
                                           StuckBehavior::kClassId,
                                           FleeBehavior::kClassId,
                                           DelayBehavior::kClassId,
                                           TeamVoiceBehavior::kClassId,
                                           TeamAnimationBehavior::kClassId,
                                           TeamPathBehavior::kClassId,
                                           TeamStateChangeBehavior::kClassId,
                                           TeamRestartPlanBehavior::kClassId,
                                           VehicleStateChangeBehavior::kClassId,
                                           VehicleRestartPlanBehavior::kClassId,
                                           TeamPatrolZoneBehavior::kClassId,
                                           TeamDefendZoneBehavior::kClassId,
                                           EscortVehicleBehavior::kClassId};
    std::vector<uint16_t> read;
    // Walks the outer chain only, so MoveInFormation, which sits in the hostage's sub-stack, is
    // not collected and gets its own check below.
    for (AIBehavior* b = loaded.GetTop(); b; b = b->mNext) {
        read.push_back(b->GetClassId());
    }
    EXPECT_EQ(read, classes);
    EXPECT_EQ(loaded.GetTop()->mChildren->GetTop()->GetClassId(), MoveInFormationBehavior::kClassId);
}

TEST_F(AIBehaviorStackTest, AnEmptyStackIsTheTwoBytesOfClassIdZero) {
    AIBehaviorStack stack;
    EXPECT_EQ(Saved(stack), (std::vector<uint8_t>{0x00, 0x00}));
    // Each of these three calls has to return on a null top or bottom, so the null team is never
    // handed to a behaviour.
    stack.Pop();
    stack.PopBack();
    stack.UpdateFireTeam(nullptr);
    EXPECT_TRUE(stack.IsEmpty());
    // A container whose sub-stack holds only an empty container counts as empty.
    stack.PushFront(Container({Container({})}));
    // The top is not null here: IsEmpty asks for a typed behaviour at position 0 and finds none in
    // either container.
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(AIBehaviorStackTest, PopGoesIntoContainersAndTakesThemWithTheirLastChild) {
    AIBehaviorStack stack;
    stack.PushBack(Container({new FleeBehavior(), new DelayBehavior()}));
    stack.PushBack(new StuckBehavior());
    // The 6 is Flee's priority. The container itself starts at 0 and takes the value from the top
    // of its sub-stack.
    EXPECT_EQ(stack.GetTop()->GetPriority(), 6);

    // Releases Flee alone; the container stays on top because Delay is still in it.
    stack.Pop();
    EXPECT_NE(dynamic_cast<DelayBehavior*>(stack.GetTypedAt(0)), nullptr);
    EXPECT_EQ(stack.GetTop()->mType, 0);
    // Releases Delay and, with it, the container it leaves empty, so Stuck is now both top and
    // bottom.
    stack.Pop();
    EXPECT_NE(dynamic_cast<StuckBehavior*>(stack.GetTop()), nullptr);
    EXPECT_EQ(stack.GetTop(), stack.GetBottom());

    stack.PushFront(new FleeBehavior());
    stack.PushFront(new ProbeBehavior());
    // Probe, Flee, Stuck: taking the bottom moves the bottom up by one.
    stack.RemoveAt(2);
    EXPECT_NE(dynamic_cast<FleeBehavior*>(stack.GetBottom()), nullptr);
    EXPECT_EQ(stack.GetBottom()->mNext, nullptr);
    // Positions below 1 go to Pop, so Probe leaves and Flee remains as the only behaviour.
    stack.RemoveAt(0);
    EXPECT_EQ(stack.GetTop(), stack.GetBottom());
    stack.Clear();
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_EQ(stack.GetBottom(), nullptr);
}

TEST_F(AIBehaviorStackTest, RemoveAtLeavesAStackHoldingAContainerAsItWas) {
    AIBehaviorStack stack;
    stack.PushBack(new ProbeBehavior());
    stack.PushBack(Container({new FleeBehavior(), new DelayBehavior()}));
    stack.PushBack(new StuckBehavior());
    const std::vector<uint8_t> before = Saved(stack);
    // The typed positions are Probe 0, Flee 1, Delay 2 and Stuck 3, so 2 lies inside the
    // container, with Flee and Stuck as its neighbours by position. Joining those two would make
    // Flee, within the container, point at Stuck outside it.
    stack.RemoveAt(2);
    EXPECT_EQ(Saved(stack), before);
    EXPECT_NE(dynamic_cast<DelayBehavior*>(stack.GetTypedAt(2)), nullptr);
    EXPECT_NE(dynamic_cast<StuckBehavior*>(stack.GetBottom()), nullptr);
    EXPECT_TRUE(mLog.Contains("AIBehaviorStack: RemoveAt 2 on a stack holding a container removes nothing"))
        << mLog.Text();
    // Position 0 stays a plain Pop, containers or not.
    stack.RemoveAt(0);
    EXPECT_NE(dynamic_cast<FleeBehavior*>(stack.GetTypedAt(0)), nullptr);
}

TEST_F(AIBehaviorStackTest, AnUpdateStepFinishesAndPushesAsTheTopAsks) {
    struct Case {
        uint8_t done;
        bool push;
        // The classes from the top down after the step.
        std::vector<uint16_t> after;
    };
    // The four combinations of done and push. With both, the old top is gone before Probe goes on;
    // with a push alone, Probe lies above it. Delay's id marks the places where the scripted top
    // is still there.
    const Case cases[] = {
        {1, true, {ProbeBehavior::kClassId, StuckBehavior::kClassId}},
        {0, true, {ProbeBehavior::kClassId, DelayBehavior::kClassId, StuckBehavior::kClassId}},
        {1, false, {StuckBehavior::kClassId}},
        {0, false, {DelayBehavior::kClassId, StuckBehavior::kClassId}},
    };
    for (const Case& c : cases) {
        AIBehaviorStack stack;
        auto* top = new AIScriptedBehavior();
        top->mDone = c.done;
        top->mPush = c.push ? new ProbeBehavior() : nullptr;
        stack.PushBack(top);
        stack.PushBack(new StuckBehavior());
        stack.UpdateFireTeam(nullptr);
        std::vector<uint16_t> after;
        for (AIBehavior* b = stack.GetTop(); b; b = b->mNext) {
            after.push_back(b->GetClassId());
        }
        EXPECT_EQ(after, c.after) << int(c.done) << " " << c.push;
    }
    // A container with nothing in it is done at its first update.
    AIBehaviorStack stack;
    stack.PushFront(Container({}));
    // One call is enough: the container finds its sub-stack empty and reports done, and the stack
    // pops it. The null soldier does no harm because there is no child to pass it to.
    stack.UpdateSoldier(nullptr);
    EXPECT_EQ(stack.GetTop(), nullptr);
}

TEST_F(AIBehaviorStackTest, ADamagedChainFailsTheReaderAndKeepsNothing) {
    // Each stream breaks the load in its own way, yet the outcome must be the same for each: a
    // failed reader and an empty stack.
    std::vector<std::vector<uint8_t>> streams = {
        // A typed value where a behaviour belongs.
        {0x69, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01},
        // A chain cut short after its second behaviour came in.
        {0x69, 0x00, 0x00, 0x00, 0x84, 0x00, 0x00},
        // A Flee whose own fields fall short after its next behaviour came in.
        {0x84, 0x00, 0x00, 0x00, 0x76, 0x00, 0x00, 0x00, 0x00, 0x00,
         0x00, 0x00, 0xA0, 0x41, 0x00, 0x00, 0x80, 0xBF, 0x02, 0x00},
        // A team path promising more waypoints than follow.
        {0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
    };
    // Behaviours nested beyond what any save holds.
    std::vector<uint8_t> deep;
    // 5000 levels are far over the reader's limit of 1000, so the depth check ends this load, not
    // the end of the bytes.
    for (int i = 0; i < 5000; ++i) {
        deep.insert(deep.end(), {0x69, 0x00});
    }
    streams.push_back(deep);
    // A flat chain longer than any save holds, of plain containers, which keep no fields of their
    // own.
    std::vector<uint8_t> longChain;
    // A next link is read one level deeper than the behaviour before it, so this flat chain meets
    // the depth limit of 1000 as well, with only about 2000 references counted by then.
    for (int i = 0; i < 5000; ++i) {
        longChain.insert(longChain.end(), {0x69, 0x00, 0x00, 0x00});
    }
    longChain.insert(longChain.end(), {0x00, 0x00});
    streams.push_back(longChain);
    // Shallow but wide: 21 containers of 500 behaviours each pass 10,000 behaviours in all.
    std::vector<uint8_t> wide;
    // The depth stays near 500, as the 21 chained containers add little to the 500 behaviours
    // inside one, so only the count can stop this load. Null references count too: a container
    // costs 1 for itself, 500 for its children, 500 for their empty sub-stacks and 1 for the
    // closing null, 1002 in all, and the limit of 10,000 is met in the tenth.
    for (int c = 0; c < 21; ++c) {
        wide.insert(wide.end(), {0x69, 0x00});
        for (int i = 0; i < 500; ++i) {
            wide.insert(wide.end(), {0x69, 0x00, 0x00, 0x00});
        }
        wide.insert(wide.end(), {0x00, 0x00});
    }
    wide.insert(wide.end(), {0x00, 0x00});
    streams.push_back(wide);
    for (const auto& bytes : streams) {
        // The name given to the reader is the one expected in the log messages below.
        KvBinaryReader in(bytes.data(), bytes.size(), "test.sav");
        AIBehaviorStack stack;
        // The read counters are statics, so a depth left raised by one failed load would carry
        // over into the next stream; running them in a row also checks that it returns to zero.
        stack.Load(in);
        EXPECT_FALSE(in.Ok()) << bytes.size();
        // Behaviours that came in before the damage must not be left behind in a half-read stack.
        EXPECT_EQ(stack.GetTop(), nullptr);
        EXPECT_EQ(stack.GetBottom(), nullptr);
    }
    // A failed reader looks the same whatever the cause, so the log shows which check refused the
    // data. This message comes from the first stream, the depth message from the nested and the
    // flat chain, and the length message from the wide one.
    EXPECT_TRUE(mLog.Contains("AIBehaviorStack: class 1 in a behaviour chain is no behaviour"))
        << mLog.Text();
    EXPECT_TRUE(mLog.Contains("damaged AIBehavior (nested too deep) in [test.sav]")) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("damaged AIBehavior (chain too long) in [test.sav]")) << mLog.Text();
}

} // namespace
