/*
 * Drives the simulation manager through start-up, quick and full resets, single frames and
 * incoming messages. The fixture puts test doubles in the global slots for state, clock, data
 * manager and object factory, and makes the manager only when Sim() is first called, so a test can
 * change those globals before Initialize sees them. ReadyMission then brings up a mission and
 * Frame advances the clock and runs it once. Results are read from the recorded messages, from
 * counters in the doubles and from the manager's getters.
 */
#include "simulation/simulation_mgr.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/sim_data_mgr.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/sim_mini_map.h"
#include "simulation/sim_object_classes.h"
#include "simulation/world_queries/obstacle_map.h"
#include "state/default_state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// The game state as the simulation asks it: major state, networked or not, the command-line
// flags and the controlled soldier.
class SimTestState final : public OruDefaultStateMgr {
public:
    uint8_t GetLevel3() const override { return mMajor; }
    bool IsMultiplayer() const override { return mNetworked; }
    bool IsModeFlagSet(uint32_t bits) const override { return (mFlags & bits) != 0; }
    void SetModeFlag(uint32_t bits, bool on) override { mFlags = on ? (mFlags | bits) : (mFlags & ~bits); }
    uint32_t GetControlledObjectId() const override { return mControlled; }
    const KvFileName& GetMissionFileName() const override { return mMission; }
    void ClearMapName() override { ++mMapNameCleared; }

    // 6 is the value that SimTestView takes as being in a mission, so tests start inside one
    // unless they change it.
    uint8_t mMajor = 6;
    bool mNetworked = false;
    uint32_t mFlags = 0;
    // All bits set stands for no controlled soldier; the view's signed getter turns it into -1.
    uint32_t mControlled = 0xFFFFFFFFu;
    KvFileName mMission{"m01.xml"};
    int32_t mMapNameCleared = 0;
};

// The framework's view of the same state.
class SimTestView final : public IKvGameStateView {
public:
    explicit SimTestView(const SimTestState& state) : mState(state) {}
    uint32_t GetGameState() const override {
        // The major state fills the top byte, and the next holds 2 for a networked game or 1
        // otherwise: major state 6 in a networked game gives 0x06020000.
        return (uint32_t{mState.mMajor} << 24) | (uint32_t{mState.mNetworked ? 2u : 1u} << 16);
    }
    bool IsInMission() const override { return mState.mMajor == 6; }
    bool HasCommandLineFlag(uint32_t mask) const override { return (mState.mFlags & mask) != 0; }
    int32_t GetModeValue() const override { return 0; }
    int32_t GetControlledObjectId() const override { return static_cast<int32_t>(mState.mControlled); }
    bool IsHoldInput() const override { return false; }
    KvString GetLocalPlayerName() const override { return KvString(""); }

private:
    // Held by reference, so a change a test makes to the state shows through both interfaces at
    // once. The state has to outlive the view.
    const SimTestState& mState;
};

// Counts its frames, so a test sees whether the simulation ran its children.
class CountingSimDataMgr final : public KvSimDataMgr {
public:
    void Update() override { ++mUpdates; }
    int32_t mUpdates = 0;
};

class RecordingFactory final : public KvObjectFactory {
public:
    // Notes the id and the creator at the same index of the two lists, then registers for real, so
    // that Create still works through this factory.
    void Register(uint16_t classId, Creator creator) override {
        mIds.push_back(classId);
        mCreators.push_back(creator);
        KvObjectFactory::Register(classId, creator);
    }
    std::vector<uint16_t> mIds;
    std::vector<Creator> mCreators;
};

// Hands out a creator for every class; which one does not matter, only that it is not the
// simulation's own.
class EveryClass final : public IOruSimObjectClasses {
public:
    // The registration test compares this function's address, so one function can serve all the
    // class ids.
    static KvObject* Make() { return KvBool::CreateWith(true); }
    KvObjectFactory::Creator GetCreator(uint16_t) const override { return &Make; }
};

// A controller whose removal can be seen: the test keeps a reference of its own.
class TestController final : public OruSimController {
public:
    TestController(int32_t id, bool persistent) : OruSimController(KvString("ctl")) {
        SetId(id);
        mPersistent = persistent ? 1 : 0;
        // The extra reference keeps the controller alive after the simulation lets go, so its
        // counters can still be read. A count of 1 then means that only the test holds it, and the
        // test has to give that reference back.
        AddRef();
    }
    void ResetForMission() override { ++mResets; }
    void Update() override { ++mUpdates; }
    int32_t mResets = 0;
    int32_t mUpdates = 0;
};

// A mission's object standing in the scene, as the crate of a map does: on its way out it
// notes whether the scene was still there.
class SceneBoundController final : public OruSimController {
public:
    static constexpr uint16_t kClassId = 200;
    SceneBoundController() : OruSimController(KvString("crate")) {}
    ~SceneBoundController() override {
        sGone = true;
        // Noted in the destructor because the order in question, objects before scene, can be seen
        // only at that moment.
        sSawScene = gKvSimScene != nullptr;
    }
    uint16_t GetClassId() const override { return kClassId; }
    static KvObject* Create() { return static_cast<KvGameObject*>(new SceneBoundController); }
    // Static, because both are read after the object is gone. They outlast a test as well, so a
    // test has to clear them before it relies on them.
    static inline bool sGone = false;
    static inline bool sSawScene = false;
};

class SimulationMgrTest : public ::testing::Test {
protected:
    // All globals are in place before Sim() builds the manager, because Initialize uses them: the
    // data manager becomes its child and the factory receives its creators.
    void SetUp() override {
        mPreviousState = gIOruStateMgr;
        gIOruStateMgr = &mState;
        mPreviousView = gKvGameStateView;
        gKvGameStateView = &mView;
        gKvClock = &mClock;
        mClock.Reset();
        gKvSimDataMgr = &mSimData;
        mPreviousFactory = gKvObjectFactory;
        gKvObjectFactory = &mFactory;
    }
    void TearDown() override {
        // The manager goes first, while the globals it was set up with still point to live
        // objects. The scene is destroyed next, in case the manager has left one.
        mSim.reset();
        KvSimScene::Destroy();
        gKvObjectFactory = mPreviousFactory;
        gKvSimDataMgr = nullptr;
        gKvClock = nullptr;
        gKvGameStateView = mPreviousView;
        gIOruStateMgr = mPreviousState;
        // Puts the default back after a test that pointed this global at an object of its own.
        gIOruSimObjectClasses = &OruDefaultSimObjectClasses::Instance();
    }

    // Made on first use and then kept. A test that needs other globals has to set them before its
    // first call, since Initialize runs only here.
    OruSimulationMgr& Sim() {
        if (!mSim) {
            mSim = std::make_unique<OruSimulationMgr>();
            EXPECT_EQ(mSim->Initialize(), 0);
        }
        return *mSim;
    }
    // One frame of the given length, then the simulation's run.
    void Frame(uint64_t ms = 16) {
        mTime.AdvanceMs(ms);
        mClock.Update();
        Sim().Run();
    }
    // A full reset and the map made ready, with the objects active.
    void ReadyMission() {
        Sim().ResetMission(false);
        KvGameMessage* ready = KvGameMessage::Create(kMsgID_AddSlot62);
        Sim().ProcessMessage(ready);
        ready->RemoveRef();
        Sim().GetGameObjectMgr()->UpdateReplicationTargets(true);
    }
    // The ids stand in posting order, so comparing the whole list checks order, number and absence
    // of other messages in one go.
    std::vector<uint16_t> PostedIds() const {
        std::vector<uint16_t> ids;
        for (const TsRecordedMessage& record : mMessages.Messages()) {
            ids.push_back(record.id);
        }
        return ids;
    }

    TsLogCapture mLog;
    TsFakeTimeSource mTime;
    TsRecordingMessageMgr mMessages;
    SimTestState mState;
    SimTestView mView{mState};
    KvClock mClock;
    CountingSimDataMgr mSimData;
    RecordingFactory mFactory;
    std::unique_ptr<OruSimulationMgr> mSim;
    IOruStateMgr* mPreviousState = nullptr;
    IKvGameStateView* mPreviousView = nullptr;
    KvObjectFactory* mPreviousFactory = nullptr;
};

TEST_F(SimulationMgrTest, RegistersItsHandlersInItsOrderAllOwnedAtPriorityZero) {
    Sim();
    const std::vector<uint16_t> expected = {
        // The framework part's: state changes, the return to the shell and the map check.
        38, 39, 125, 148,
        // The engine's 56.
        116, 117, 118, 232, 344, 120, 55, 469, 64, 65, 376, 70, 71, 425, 21, 22, 23, 31, 97, 25, 26, 27, 28,
        227, 228, 229, 412, 413, 406, 441, 405, 407, 408, 409, 410, 411, 463, 421, 443, 386, 414, 415, 416,
        442, 422, 109, 380, 381, 432, 337, 448, 113, 115, 138, 458, 465};
    // Handlers are recorded under this identity, which picks the manager's own out of the
    // registrations made by other objects.
    const void* identity = KvHandlerIdentity(mSim.get());
    EXPECT_EQ(mMessages.RegisteredIds(identity), expected);
    for (const auto& registration : mMessages.Registrations()) {
        if (registration.object == identity) {
            EXPECT_EQ(registration.priority, 0) << registration.id;
            EXPECT_EQ(registration.owned, 1) << registration.id;
        }
    }
}

TEST_F(SimulationMgrTest, RegistersTheThirtyCreatorsInItsOrderWith67APlainController) {
    EveryClass classes;
    // Has to come before Sim(), because the creators are fetched and registered during Initialize.
    gIOruSimObjectClasses = &classes;
    Sim();
    const std::vector<uint16_t> expected = {59, 57, 58,  61,  62, 67, 68,  70,  71, 72, 73, 76, 77, 78, 79,
                                            81, 82, 166, 167, 83, 84, 173, 174, 85, 86, 87, 64, 65, 66, 80};
    ASSERT_EQ(mFactory.mIds, expected);
    // Index 5 of the list above is class 67 and index 0 is class 59.
    EXPECT_EQ(mFactory.mCreators[5], mFactory.mCreators[0]) << "67 shares 59's creator";
    // Classes 59 and 67 have the simulation's own creator, so the loop starts past the first and
    // skips the second. The rest must be registered with exactly what GetCreator handed out.
    for (size_t i = 1; i < expected.size(); ++i) {
        if (expected[i] != 67) {
            EXPECT_EQ(mFactory.mCreators[i], &EveryClass::Make) << expected[i];
        }
    }
    KvObject* made = mFactory.Create(67);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClassId(), kClassId_OruSimController);
    auto* controller = dynamic_cast<OruSimController*>(made);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->KvSimController::mName, KvString(""));
    made->RemoveRef();
}

// With the default object classes in place, a class that has no creator is left out. The recording
// factory would list it here if it were registered with a null one.
TEST_F(SimulationMgrTest, WithoutTheObjectClassesOnlyTheControllerClassesAreRegistered) {
    Sim();
    EXPECT_EQ(mFactory.mIds, (std::vector<uint16_t>{59, 67}));
}

TEST_F(SimulationMgrTest, InitializeRunsTheTwoChildrenAndMakesAwarenessAndMiniMap) {
    OruSimulationMgr& sim = Sim();
    EXPECT_TRUE(sim.IsInitialized());
    EXPECT_EQ(sim.GetSimDataMgr(), &mSimData);
    ASSERT_NE(sim.GetGameObjectMgr(), nullptr);
    ASSERT_EQ(sim.GetChildCount(), 2);
    // The object manager comes first and the data manager second.
    EXPECT_EQ(sim.GetChild(0), sim.GetGameObjectMgr()->AsManager());
    EXPECT_EQ(sim.GetChild(1), &mSimData);
    EXPECT_NE(sim.GetAwarenessMgr(), nullptr);
    EXPECT_NE(sim.GetMiniMap(), nullptr);
    // The scene and everything of a mission wait for the first mission reset.
    EXPECT_EQ(gKvSimScene, nullptr);
    EXPECT_EQ(sim.GetControllerTable(), nullptr);
    EXPECT_EQ(sim.GetSimCamera(), nullptr);
    EXPECT_EQ(sim.GetObstacleMap(), nullptr);
}

TEST_F(SimulationMgrTest, FullAndQuickResetsMakeAndEndTheSceneTheTableAndTheCamera) {
    OruSimulationMgr& sim = Sim();
    sim.ResetMission(false);
    KvSimScene* scene = gKvSimScene;
    ASSERT_NE(scene, nullptr);
    OruSimulationMgr::ControllerTable* table = sim.GetControllerTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetSize(), 256);
    ASSERT_NE(sim.GetSimCamera(), nullptr);
    ASSERT_NE(sim.GetObstacleMap(), nullptr);
    EXPECT_EQ(sim.GetObstacleMap()->mWidth, 150);
    EXPECT_EQ(sim.GetObstacleMap()->mViewY, 10.0f);

    // The two differ only in the persistent mark, which decides who survives a quick reset.
    auto* kept = new TestController(7, true);
    auto* dropped = new TestController(8, false);
    sim.AppendController(kept);
    sim.AppendController(dropped);
    // Cleared so that the delete messages counted below belong to the quick reset alone.
    mMessages.Clear();

    sim.ResetMission(true);
    EXPECT_EQ(gKvSimScene, scene) << "a quick reset keeps the scene";
    EXPECT_EQ(sim.GetControllerTable(), table) << "and the table";
    ASSERT_NE(sim.GetSimCamera(), nullptr);
    EXPECT_EQ(sim.GetSimCamera()->GetUpdateCount(), 0) << "a new camera";
    // With the dropped controller unlinked, the kept one must stand directly between the head and
    // the tail.
    EXPECT_EQ(sim.GetControllerListHead()->mNext, kept);
    EXPECT_EQ(kept->mNext, sim.GetControllerListTail());
    EXPECT_EQ(kept->mResets, 1) << "reset by the quick start-up";
    EXPECT_EQ(dropped->mResets, 1) << "reset before it went";
    EXPECT_EQ(dropped->GetRefCount(), 1) << "the list let it go";
    const auto deletes = mMessages.WithId(kMsgID_DeleteGameObjectNow);
    // Only the controller that is not persistent is announced as deleted, and parameter 0 carries
    // its id, 8.
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0]->message->GetParamLong(0), 8);
    EXPECT_EQ(mState.mMapNameCleared, 0);

    sim.ResetMission(false);
    EXPECT_NE(sim.GetControllerTable(), nullptr);
    // The persistent mark does not help here: a full reset empties the list, leaving the head
    // linked straight to the tail.
    EXPECT_EQ(sim.GetControllerListHead()->mNext, sim.GetControllerListTail()) << "every controller went";
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_EQ(mState.mMapNameCleared, 1) << "the next environment counts as a new map";

    sim.Terminate();
    EXPECT_EQ(gKvSimScene, nullptr);
    EXPECT_EQ(sim.GetControllerTable(), nullptr);
    EXPECT_EQ(sim.GetSimCamera(), nullptr);
    EXPECT_EQ(sim.GetObstacleMap(), nullptr);
    EXPECT_FALSE(sim.IsSimulationReady());
    // By now these are the last references, so the controllers are destroyed here and not inside
    // the manager.
    kept->RemoveRef();
    dropped->RemoveRef();
}

// Every mission starts with a full reset, which terminates the framework part; the exit after
// it must still release the mission's objects before the scenes they stand in.
TEST_F(SimulationMgrTest, TheExitAfterAMissionReleasesItsObjectsBeforeTheScenes) {
    OruSimulationMgr& sim = Sim();
    // The object manager makes its objects through the factory, so the class must be known there
    // before the record is created.
    mFactory.Register(SceneBoundController::kClassId, &SceneBoundController::Create);
    sim.ResetMission(false);
    ASSERT_NE(gKvSimScene, nullptr);
    auto* objects = sim.GetGameObjectMgr();
    // Made through the object manager and not with new, so that the test holds no reference. The
    // destructor then runs as soon as the managers let go, which is the moment this test is about.
    auto* crate = dynamic_cast<SceneBoundController*>(
        objects->CreateObjectRecord(SceneBoundController::kClassId, 5, 0));
    ASSERT_NE(crate, nullptr);
    sim.AddController(crate);
    // Cleared this late so that only a destruction during Terminate can set them.
    SceneBoundController::sGone = false;
    SceneBoundController::sSawScene = false;

    sim.Terminate();
    EXPECT_TRUE(SceneBoundController::sGone) << "the object manager let go of it";
    EXPECT_TRUE(SceneBoundController::sSawScene) << "before the scene went";
    EXPECT_EQ(objects->GetObject(5), nullptr);
    EXPECT_EQ(gKvSimScene, nullptr);
}

TEST_F(SimulationMgrTest, AResetClearsTheMissionMarksAndTheQueues) {
    OruSimulationMgr& sim = Sim();
    ReadyMission();
    // The start of a mission is spread over its first two frames, so two are needed before both
    // marks are set and the reset has something to clear.
    Frame();
    Frame();
    ASSERT_TRUE(sim.IsMissionStarted());
    ASSERT_TRUE(sim.IsFirstFrameDone());
    const float at[3] = {1.0f, 2.0f, 3.0f};
    // Due at game time 1000, far ahead of the two short frames, so it is still waiting when the
    // reset comes.
    sim.CreateGeneralExplosion(1000.0f, 0, at, nullptr);
    for (bool quick : {true, false}) {
        SCOPED_TRACE(quick);
        sim.ResetMission(quick);
        EXPECT_FALSE(sim.IsMissionStarted());
        EXPECT_FALSE(sim.IsFirstFrameDone());
        EXPECT_EQ(sim.GetPendingExplosionCount(), 0);
        EXPECT_EQ(sim.GetExplosionStamp(), 0u);
        EXPECT_TRUE(sim.IsSwitchingEnabled());
        EXPECT_FLOAT_EQ(sim.GetRunSpeedFactor(), 1.0f);
    }
}

TEST_F(SimulationMgrTest, APausedFrameRunsNothingNotEvenTheChildren) {
    ReadyMission();
    // The mission is fully ready, so the frame time of 0 is the only thing that can hold the run
    // back.
    Frame(0);
    ASSERT_EQ(mClock.GetGameFrameTime(), 0.0f);
    EXPECT_EQ(mSimData.mUpdates, 0);
    EXPECT_FALSE(Sim().IsMissionStarted());
    EXPECT_TRUE(mMessages.Messages().empty());
}

TEST_F(SimulationMgrTest, OutsideTheMissionOnlyTheChildrenRun) {
    ReadyMission();
    // Everything else is as in a running mission; the major state alone makes the difference. The
    // children are still updated, but the start work and the camera are not reached.
    mState.mMajor = 5;
    Frame();
    EXPECT_EQ(mSimData.mUpdates, 1);
    EXPECT_FALSE(Sim().IsMissionStarted());
    EXPECT_EQ(Sim().GetSimCamera()->GetUpdateCount(), 0);
}

TEST_F(SimulationMgrTest, BeforeTheMapIsReadyTheCommandLineMissionStartsButNothingRuns) {
    // Only the reset, without the message that marks the map as ready.
    Sim().ResetMission(false);
    // The second flag is there to show that only the mission flag is cleared and the others are
    // kept.
    mState.mFlags = kStateFlag_Mission | kStateFlag_TOE;
    Frame();
    EXPECT_EQ(PostedIds(), (std::vector<uint16_t>{kMsgID_LoadMission, kMsgID_LoadMissionFile}));
    const auto& announce = mMessages.Messages()[0];
    ASSERT_EQ(announce.ParamCount(), 2);
    EXPECT_STREQ(announce.Param(0)->GetStr(), "m01.xml");
    EXPECT_FALSE(announce.Param(1)->GetBool());
    EXPECT_STREQ(mMessages.Messages()[1].Param(0)->GetStr(), "m01.xml");
    EXPECT_EQ(mState.mFlags, kStateFlag_TOE) << "the mission flag is spent";
    EXPECT_EQ(mSimData.mUpdates, 0);
    EXPECT_FALSE(Sim().IsMissionStarted());

    mMessages.Clear();
    // The second frame finds the mission flag cleared, so the mission is not loaded twice.
    Frame();
    EXPECT_TRUE(mMessages.Messages().empty()) << "once only";
}

TEST_F(SimulationMgrTest, TheFirstTwoNetworkedFramesPostTheStartMessagesInOrder) {
    mState.mNetworked = true;
    // A controlled soldier is needed for the message about the taken soldier in the second frame.
    mState.mControlled = 42;
    ReadyMission();
    // Drops what the reset and the ready message may have posted, leaving only the frame's own
    // messages.
    mMessages.Clear();

    Frame();
    EXPECT_EQ(PostedIds(), (std::vector<uint16_t>{kMsgID_InputMissionStart, kMsgID_MapCheck}));
    EXPECT_TRUE(mMessages.Messages()[0].Param(0)->GetBool());
    EXPECT_EQ(mMessages.Messages()[0].recipients, KvSlotBit(KvLocalPlayerSlot()));
    // The check carries a ULong, the kind of parameter that HandleMapCheck compares with the
    // scene's map handle on arrival.
    EXPECT_EQ(mMessages.Messages()[1].ParamClassId(0), kClassId_KvULong);
    EXPECT_EQ(mMessages.Messages()[1].recipients, KvGroupMask(1, 2));
    EXPECT_EQ(Sim().GetSimCamera()->GetUpdateCount(), 2) << "once for the start, once in the frame";

    mMessages.Clear();
    Frame();
    // The remaining start messages wait for the second frame. Their order is part of what is
    // checked: status line, soldier, then the wait.
    ASSERT_EQ(PostedIds(),
              (std::vector<uint16_t>{kMsgID_StatusLine, kMsgID_PlayerTookSoldier, kMsgID_OpenSyncWait}));
    const TsRecordedMessage& status = mMessages.Messages()[0];
    ASSERT_EQ(status.ParamCount(), 5);
    EXPECT_EQ(status.Param(0)->GetUInt(), 0xFFFFFFFFu);
    EXPECT_EQ(status.ParamClassId(1), kClassId_KvStr);
    EXPECT_FLOAT_EQ(status.Param(2)->GetFloat(), 60.0f);
    EXPECT_FALSE(status.Param(3)->GetBool());
    EXPECT_FALSE(status.Param(4)->GetBool());
    const TsRecordedMessage& took = mMessages.Messages()[1];
    ASSERT_EQ(took.ParamCount(), 4);
    EXPECT_EQ(took.Param(0)->GetChar(), KvGroupOwner(1));
    // Parameter 1 is the controlled object's id set above, and parameter 2 is -1.
    EXPECT_EQ(took.Param(1)->GetLong(), 42);
    EXPECT_EQ(took.Param(2)->GetLong(), -1);
    EXPECT_FALSE(took.Param(3)->GetBool());
    EXPECT_EQ(took.recipients, KvGroupMask(1, 1));
    const TsRecordedMessage& wait = mMessages.Messages()[2];
    ASSERT_EQ(wait.ParamCount(), 5);
    EXPECT_EQ(wait.Param(0)->GetInt(), 1);
    EXPECT_EQ(wait.Param(1)->GetInt(), 1);
    EXPECT_EQ(wait.Param(2)->GetULong(), 0x06021A0Fu);
    EXPECT_FLOAT_EQ(wait.Param(3)->GetFloat(), 60.0f);
    EXPECT_TRUE(wait.Param(4)->GetBool());
    EXPECT_EQ(wait.recipients, KvGroupMask(1, 0));

    mMessages.Clear();
    Frame();
    EXPECT_TRUE(mMessages.Messages().empty()) << "the start messages go once per mission";
    // One update per frame: the two start frames ran the children as well.
    EXPECT_EQ(mSimData.mUpdates, 3);
}

// The default state is not networked and has no controlled soldier. That leaves the first frame
// with nothing to post and the second with the wait alone.
TEST_F(SimulationMgrTest, ASinglePlayerStartSendsOnlyTheWaitAndNoSoldierWithoutOne) {
    ReadyMission();
    mMessages.Clear();
    Frame();
    EXPECT_TRUE(mMessages.Messages().empty());
    Frame();
    EXPECT_EQ(PostedIds(), (std::vector<uint16_t>{kMsgID_OpenSyncWait}));
}

TEST_F(SimulationMgrTest, DueExplosionsFireInOrderAndLaterOnesWait) {
    OruSimulationMgr& sim = Sim();
    ReadyMission();
    // Moves the game time off 0, so that a due time slightly in the past can be given below.
    Frame(100);
    const float now = mClock.GetGameTime();
    const float at[3] = {};
    // The three are queued out of time order. After the next 100 ms the time is now + 0.1, so the
    // first and the third are due while the second, due at now + 10, stays. An entry that still
    // waits must not hold up a due one behind it.
    sim.CreateGeneralExplosion(now - 0.05f, 0, at, nullptr);
    sim.CreateGeneralExplosion(now + 10.0f, 1, at, nullptr);
    sim.CreateGeneralExplosion(now + 0.1f, 2, at, nullptr);
    Frame(100);
    // Guards the exact case: the third explosion tests the edge only if the clock really lands on
    // its due time.
    ASSERT_FLOAT_EQ(mClock.GetGameTime(), now + 0.1f);
    // The stamp counts the explosions fired since the reset, so 2 means that a due time equal to
    // the current time counts as due.
    EXPECT_EQ(sim.GetExplosionStamp(), 2u) << "the past one and the one due exactly now";
    EXPECT_EQ(sim.GetPendingExplosionCount(), 1);
}

TEST_F(SimulationMgrTest, TheFrameRunsLiveControllersAndCarriesOutTheDeferredRemovals) {
    OruSimulationMgr& sim = Sim();
    ReadyMission();
    auto* live = new TestController(1, false);
    auto* removed = new TestController(2, false);
    // Marks the controller as removed, so the frame has to pass it over although it is still
    // linked in the list.
    removed->mRemoved = 1;
    sim.AppendController(live);
    sim.AppendController(removed);
    // The live controller is queued for removal, yet it is expected to be updated once. This fixes
    // the order within a frame: controllers run first, then the queues are worked off.
    sim.GetRemovalQueue().PushBack(live);
    sim.GetTakeOutQueue().PushBack(removed);
    Frame();
    EXPECT_EQ(live->mUpdates, 1);
    EXPECT_EQ(removed->mUpdates, 0);
    EXPECT_EQ(sim.GetRemovalQueue().GetCount(), 0);
    EXPECT_EQ(sim.GetTakeOutQueue().GetCount(), 0);
    // Being taken out and being removed differ: the controller from the take-out queue stays
    // linked.
    EXPECT_EQ(sim.GetControllerListHead()->mNext, removed) << "only the removal leaves the list";
    EXPECT_EQ(live->GetRefCount(), 1);
    EXPECT_EQ(sim.GetAwarenessMgr()->GetUpdateCount(), 1);
    EXPECT_EQ(sim.GetMiniMap()->GetUpdateCount(), 1);
    // The reset lets go of the controller that is still in the list before the test drops its own
    // references.
    sim.ResetMission(false);
    live->RemoveRef();
    removed->RemoveRef();
}

TEST_F(SimulationMgrTest, AControllerTakenOutOfTheSimulationIsNotRunUntilItIsBack) {
    OruSimulationMgr& sim = Sim();
    ReadyMission();
    // The controller is given a room of its own, which the test has to take away again before this
    // scene goes.
    auto scene = std::make_unique<TsBuiltScene>(TsTwoLevelStairScene(), true);
    auto* controller = new TestController(1, false);
    controller->mWorldPosition = {2.0f, 2.0f, 0.0f};
    controller->SetRoom(&scene->Room(0));
    sim.AppendController(controller);
    // Builds the message with the controller's id, 1, as its parameter and hands it straight to
    // the controller, without going through the message manager.
    const auto send = [controller](uint16_t id) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddLong(1);
        message->SetSender(KvGroupOwner(1));
        controller->ProcessMessage(message);
        message->RemoveRef();
    };
    send(kMsgID_TakeOutOfWorld);
    Frame();
    // The controller has not been removed, so it is skipped only because of the message. The
    // single update expected further down shows that the return lifts this again.
    EXPECT_EQ(controller->mUpdates, 0);
    send(kMsgID_ReturnToWorld);
    Frame();
    EXPECT_EQ(controller->mUpdates, 1);

    // The controller outlives the scene through the test's reference, so it is unlinked from the
    // voxels and loses its room before the scene is destroyed. Otherwise it would keep pointers
    // into freed memory.
    controller->UnlinkFromVoxels();
    controller->SetRoom(nullptr);
    scene.reset();
    sim.ResetMission(false);
    controller->RemoveRef();
}

TEST_F(SimulationMgrTest, WithoutActiveObjectsNoControllerRuns) {
    OruSimulationMgr& sim = Sim();
    ReadyMission();
    // Takes back the last step of ReadyMission. The mission still runs and updates the children,
    // but the controllers are left alone.
    sim.GetGameObjectMgr()->UpdateReplicationTargets(false);
    auto* live = new TestController(1, false);
    sim.AppendController(live);
    Frame();
    EXPECT_EQ(live->mUpdates, 0);
    EXPECT_EQ(mSimData.mUpdates, 1);
    sim.ResetMission(false);
    live->RemoveRef();
}

// One incoming map check: the kind of game, whether the handles agree, the sender's slot and the
// expected outcome. A null logLine means that the log is not looked at.
struct MapCheckCase {
    const char* name;
    bool networked;
    bool sameMap;
    int8_t sender;
    bool mismatchReported;
    const char* logLine;
};

TEST_F(SimulationMgrTest, TheMapCheckReportsAnotherMapOnlyInANetworkedGame) {
    // Both cases with a bad slot are networked and carry another map, so the sender alone keeps
    // the mismatch from being reported.
    const MapCheckCase cases[] = {
        {"single player", false, false, 3, false, nullptr},
        {"same map", true, true, 3, false, nullptr},
        {"other map", true, false, 3, true, nullptr},
        {"no such slot", true, false, -1, false, "names the bad player slot -1"},
        {"slot past the mask", true, false, 64, false, "names the bad player slot 64"},
    };
    Sim().ResetMission(false);
    // No map is loaded here, so the handle that the check is compared with is set by hand.
    gKvSimScene->mMapHandle = 0xC0FFEE;
    for (const MapCheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        mState.mNetworked = c.networked;
        mMessages.Clear();
        mLog.Clear();
        KvGameMessage* check = KvGameMessage::Create(kMsgID_MapCheck);
        check->AddULong(c.sameMap ? 0xC0FFEEu : 0xBADu);
        check->SetSender(c.sender);
        Sim().HandleMapCheck(check);
        check->RemoveRef();
        if (c.mismatchReported) {
            // Both the local player and the sender are told that the check failed. The second
            // message, which names the sender's slot, goes to the local player only.
            ASSERT_EQ(PostedIds(), (std::vector<uint16_t>{kMsgID_MapCheckFailed, kMsgID_MapMismatch}));
            const TsRecordedMessage& failed = mMessages.Messages()[0];
            EXPECT_EQ(failed.ParamClassId(0), kClassId_KvShort);
            EXPECT_EQ(failed.Param(0)->GetShort(), 8);
            EXPECT_EQ(failed.recipients, KvSlotBit(KvLocalPlayerSlot()) | KvSlotBit(c.sender));
            const TsRecordedMessage& drop = mMessages.Messages()[1];
            EXPECT_EQ(drop.Param(0)->GetChar(), c.sender);
            EXPECT_EQ(drop.recipients, KvSlotBit(KvLocalPlayerSlot()));
        } else {
            EXPECT_TRUE(mMessages.Messages().empty());
        }
        if (c.logLine) {
            EXPECT_TRUE(mLog.Contains(c.logLine)) << mLog.Text();
        }
    }
}

TEST_F(SimulationMgrTest, MessagesThatLackTheirParametersAreDroppedWithALogLine) {
    OruSimulationMgr& sim = Sim();
    sim.ResetMission(false);
    // In a single-player game the map check is ignored without a log line, so its missing
    // parameter would never be noticed.
    mState.mNetworked = true;
    struct Case {
        uint16_t id;
        // The messages enter through different methods, so each case brings its own call. The
        // lambdas capture nothing and therefore convert to plain function pointers.
        void (*deliver)(OruSimulationMgr&, KvGameMessage*);
        const char* line;
    };
    const Case cases[] = {
        {kMsgID_MapCheck, [](OruSimulationMgr& s, KvGameMessage* m) { s.HandleMapCheck(m); },
         "KvSimulationMgr::HandleMapCheck: message 148 lacks its parameters, dropped"},
        {kMsgID_ViewDistance, [](OruSimulationMgr& s, KvGameMessage* m) { s.ProcessMessage(m); },
         "OruSimulationMgr::ProcessMessage: message 109 lacks its parameters, dropped"},
        {kMsgID_ObstacleCapture, [](OruSimulationMgr& s, KvGameMessage* m) { s.HandleObstacleCapture(m); },
         "OruSimulationMgr::HandleObstacleCapture: message 469 lacks its parameters, dropped"},
    };
    for (const Case& c : cases) {
        // The first round sends no parameter at all and the second a string where another kind is
        // expected. Both must be dropped with the same log line.
        for (bool wrongKind : {false, true}) {
            SCOPED_TRACE(c.line);
            mLog.Clear();
            mMessages.Clear();
            KvGameMessage* message = KvGameMessage::Create(c.id);
            if (wrongKind) {
                message->AddStr("not a value of the kind");
            }
            message->SetSender(3);
            c.deliver(sim, message);
            message->RemoveRef();
            EXPECT_TRUE(mLog.Contains(c.line)) << mLog.Text();
            EXPECT_TRUE(mMessages.Messages().empty());
        }
    }
    // The capture message was dropped in both rounds, so the obstacle map must not have gone to
    // its full view.
    EXPECT_FALSE(sim.GetObstacleMap()->IsFullView());
}

TEST_F(SimulationMgrTest, WhileTheObstacleMapHasTheMouseTheViewStepIsItsUpdate) {
    OruSimulationMgr& sim = Sim();
    ReadyMission();
    // Counts the calls of PrepareToDraw, which show whether the view step reached the controllers.
    struct DrawCounting final : OruSimController {
        DrawCounting() : OruSimController(KvString("d")) { AddRef(); }
        void PrepareToDraw() override { ++mDraws; }
        int32_t mDraws = 0;
    };
    auto* drawn = new DrawCounting();
    sim.AppendController(drawn);
    // The normal view step comes first, to show that the controller is drawn at all before its
    // absence is tested.
    sim.PrepareView();
    EXPECT_EQ(drawn->mDraws, 1);

    KvGameMessage* capture = KvGameMessage::Create(kMsgID_ObstacleCapture);
    capture->AddBool(true);
    sim.HandleObstacleCapture(capture);
    capture->RemoveRef();
    ASSERT_TRUE(sim.GetObstacleMap()->IsFullView());
    sim.PrepareView();
    // Still 1: with the obstacle map in full view, the second view step did not reach the
    // controllers.
    EXPECT_EQ(drawn->mDraws, 1);
    sim.ResetMission(false);
    drawn->RemoveRef();
}

// The function is static and works on its arguments alone, so the test needs neither the fixture
// nor a manager.
TEST(SimulationMgrDetailTest, TheDetailLevelFollowsTheDistanceRowScaledByTheZoom) {
    struct Case {
        float distance;
        float zoom;
        int32_t detail;
        int32_t level;
    };
    // A limit belongs to the nearer level: at detail 2, 35.0 is still level 2 and 35.01 is level
    // 3. Lower detail shortens the row, so 18.5 is already level 3 at detail 1. Zoom stretches it:
    // at zoom 2, 35.0 counts like 17.5 and gives level 1, and 70.5 counts like 35.25 and gives
    // level 3.
    const Case cases[] = {
        {35.01f, 1.0f, 2, 3}, {35.0f, 1.0f, 2, 2}, {25.0f, 1.0f, 2, 1}, {15.0f, 1.0f, 2, 0},
        {18.5f, 1.0f, 1, 3},  {8.5f, 1.0f, 1, 1},  {4.5f, 1.0f, 0, 1},  {3.0f, 1.0f, 0, 0},
        {35.0f, 2.0f, 2, 1},  {70.5f, 2.0f, 2, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OruSimulationMgr::HumanDetailLevel(c.distance, c.zoom, c.detail), c.level)
            << c.distance << " at zoom " << c.zoom << ", detail " << c.detail;
    }
}

} // namespace
