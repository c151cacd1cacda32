/*
 * Runs a dedicated server's real managers one frame at a time and checks what they make of the
 * messages posted to them. A test builds a message, PostAndRun queues it and runs one Update, and
 * the result is then read back from the managers, the object table or the log. The fixture picks
 * the network manager before the game starts, so a test sees either a local lobby or a connected
 * one. The replication test goes further: it moves the fake clock itself and counts what a
 * recording network manager was asked to send.
 */
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "data/files/toe_file.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_info_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "objects/human/sim_human_state.h"
#include "objects/vehicles/sim_vehicle_state.h"
#include "platform/sockets/udp_socket.h"
#include "platform/window/window.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "state/records/game_records.h"
#include "state/state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/lobby_network_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_room.h"

namespace {

// The lobby's network manager once its connections are up: the game is no longer local.
class ConnectedLobbyNetworkMgr final : public TsLobbyNetworkMgr {
public:
    bool IsLocalGame() const override { return false; }
};

// The real managers of a dedicated server, run in a folder of their own.
class GameFlowManagersTest : public TsRunningGameTest {
protected:
    // mConnected is read here, so a derived fixture has to set it in its constructor, which runs
    // before SetUp. The network manager goes into the manager set before StartGame, and Setup
    // precedes Start, the order GameMain keeps too.
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        OruGameMgr::Create()->GetManagers().mNetworkMgr =
            mConnected ? std::make_unique<ConnectedLobbyNetworkMgr>() : std::make_unique<TsLobbyNetworkMgr>();
        const int32_t code = StartGame("-autoserve");
        ASSERT_EQ(code, 0);
        // The server's query port keeps to the loopback, on a free port.
        gOruNetworkMgr->SetLocalBinding(kPlatLoopbackHost, 0, gOruNetworkMgr->GetSecondGamePort());
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        // Borrowed from the game manager's own set of managers, so it must not be used once the
        // game is torn down.
        mSim = gOruGameMgr->GetManagers().mSimulationMgr.get();
        ASSERT_NE(mSim, nullptr);
    }
    void TearDown() override { TsRunningGameTest::TearDown(); }
    // Gives up the caller's reference, so a message passed in must not be touched afterwards. The
    // Update is part of the helper because posting alone does not run a frame; the effects can be
    // checked as soon as it returns.
    void PostAndRun(KvGameMessage* message) {
        gKvGameMessageMgr->Post(message, 0);
        message->RemoveRef();
        gOruGameMgr->Update();
    }

    OruSimulationMgr* mSim = nullptr;
    bool mConnected = false;
};

class ConnectedServerTest : public GameFlowManagersTest {
protected:
    ConnectedServerTest() { mConnected = true; }
};

// Follows the team file from the message that has it written to the data manager that reads it
// back. The name is taken from the simulation manager's list instead of being spelled out here,
// which ties the two managers to the same file.
TEST_F(GameFlowManagersTest, TheTeamFilesAreWrittenIntoTheGamesTemporaryFolderAndLoadAsTOEFiles) {
    // Platoon 1 plays for team 2 unless the lobby says otherwise.
    ASSERT_EQ(gOruStateMgr->GetOruGameInfo()->mLobbyConfig, 4);
    PostAndRun(KvGameMessage::Create(kMsgID_CreateMPToe));

    ASSERT_EQ(mSim->GetTOEFileCount(), 1);
    const KvFileName name = mSim->GetTOEFileName(0);
    TOEFile* toe = gIOruDataMgr->GetTOEByName(name);
    ASSERT_NE(toe, nullptr);
    // GetTOEByName giving an object is not enough: mLoaded has to be checked before mSetup is
    // followed below.
    ASSERT_TRUE(toe->mLoaded) << "the data manager reads the file the mission load is given";
    ASSERT_EQ(toe->mSetup->mCompanies.GetCount(), 1);
    EXPECT_STREQ(toe->mSetup->mCompanies[0].mName.Chars(), "_Blue Team");
    ASSERT_EQ(toe->mSetup->mActors.GetCount(), 1);
    EXPECT_STREQ(toe->mSetup->mActors[0].mName.Chars(), "_Ann");
    // Ann is the player of slot 1, and her actor carries that number as its owner.
    EXPECT_EQ(toe->mSetup->mActors[0].mOwner, 1);
    EXPECT_FALSE(mLog.Contains("could not write"));
}

TEST_F(GameFlowManagersTest, TheChickenSwitchAndTheViewAreTheSimulationManagers) {
    // The switch is a static member and outlives the game of one test, so it is cleared before the
    // message and again after the check.
    OruSimulationMgr::mChickenSwitch = false;
    KvGameMessage* chicken = KvGameMessage::Create(kMsgID_ProjectileSubstitute);
    chicken->AddBool(true);
    PostAndRun(chicken);
    EXPECT_TRUE(OruSimulationMgr::mChickenSwitch) << "the server's own 458 is taken";
    OruSimulationMgr::mChickenSwitch = false;

    gOruGameMgr->Reset(0);
    ASSERT_NE(mSim->GetSimCamera(), nullptr);
    mSim->GetSimCamera()->SetMode(3);
    // The three coordinates differ, so a y of 2 cannot be an x or a z read by mistake. The view is
    // asked for through the interface pointer, while the camera was set through mSim: both must
    // lead to the same manager.
    mSim->GetSimCamera()->SetPosition({1.0f, 2.0f, 3.0f});
    KvVector3 view;
    gIOruSimulationMgr->GetViewPosition(view);
    EXPECT_FLOAT_EQ(view.y, 2.0f);
    EXPECT_EQ(gIOruSimulationMgr->GetViewFlag(), 0);
}

// Each request goes out twice, first as a client's and then as the server's. The state is checked
// after both, so a refused message shows as no change and the accepted one as the change.
TEST_F(ConnectedServerTest, APlainControllerMadeFromItsCreationLeavesAndRejoinsOnTheServersWordOnly) {
    TsBuiltScene scene(TsTwoLevelStairScene(), true);
    const int32_t id = gKvGameObjectMgr->AllocateObjectId();
    KvGameMessage* create = KvGameMessage::Create(kMsgID_CreateGameObject);
    // The creation message carries the class id, the object's id and a slot, in that order.
    create->AddUShort(59);
    create->AddLong(id);
    create->AddParam(KvChar::CreateWith(0));
    create->SetRecipient(KvLocalPlayerSlot());
    PostAndRun(create);
    auto* controller = dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(id));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetClassId(), 59);
    controller->mWorldPosition = {2.0f, 2.0f, 0.0f};
    controller->SetRoom(&scene.Room(0));

    // Leaves the sender as Create set it for the server's own word. For a client it names a slot
    // one past the owner of group 1 and marks the message as come from the network.
    const auto send = [&](uint16_t messageId, bool fromServer) {
        KvGameMessage* message = KvGameMessage::Create(messageId);
        message->AddLong(id);
        message->SetRecipient(KvLocalPlayerSlot());
        if (!fromServer) {
            message->SetSender(static_cast<int8_t>(KvGroupOwner(1) + 1));
            message->SetFromNetwork(true);
        }
        PostAndRun(message);
    };
    send(kMsgID_TakeOutOfWorld, false);
    EXPECT_FALSE(controller->IsRemoved()) << "a client's 336 is dropped";
    EXPECT_TRUE(mLog.Contains("HandleMessage336: message 336"));
    send(kMsgID_TakeOutOfWorld, true);
    EXPECT_TRUE(controller->IsRemoved());
    EXPECT_EQ(controller->GetRoomId(), -1);
    send(kMsgID_ReturnToWorld, false);
    EXPECT_TRUE(controller->IsRemoved()) << "a client's 335 is dropped";
    send(kMsgID_ReturnToWorld, true);
    EXPECT_FALSE(controller->IsRemoved());
    // Nobody sets the room between the two server messages, so the controller has to find its way
    // back to room 0 by itself, although its room id was -1 while it was out.
    EXPECT_EQ(controller->mRoom, &scene.Room(0));

    // The scene is a local of this test and dies before the managers do. The controller must let
    // go of its voxels and room first, or it would keep pointers into a scene that is gone.
    controller->UnlinkFromVoxels();
    controller->SetRoom(nullptr);
    KvGameMessage* remove = KvGameMessage::Create(kMsgID_DeleteGameObjectNow);
    remove->AddLong(id);
    remove->SetRecipient(KvLocalPlayerSlot());
    PostAndRun(remove);
    EXPECT_EQ(gKvGameObjectMgr->GetObject(id), nullptr);
}

// A soldier as far as replication sees it: an object whose state is the human state.
class ReplicatedHuman final : public KvGameObject {
public:
    static constexpr uint16_t kClassId = 240;
    static KvObject* Make() { return new ReplicatedHuman(); }
    uint16_t GetClassId() const override { return kClassId; }
    // Hands out the address of a member, so the state lives exactly as long as the object.
    KvGameObjectState* GetState() override { return &mState; }
    SimHumanState mState;
};

// Three objects of one class are replicated and one is moved, so a message for the wrong object,
// or one too many, shows in the count or in the id.
TEST_F(ConnectedServerTest, WithReplicationOnTheServerSendsOne327ForTheSoldierThatMovedAndNoneForTheRest) {
    // The state classes are the game's own.
    for (uint16_t classId : {kClassId_SimHumanState, kClassId_SimVehicleState}) {
        KvObject* made = gKvObjectFactory->Create(classId);
        ASSERT_NE(made, nullptr) << classId;
        EXPECT_EQ(made->GetClassId(), classId);
        made->RemoveRef();
    }
    gKvObjectFactory->Register(ReplicatedHuman::kClassId, &ReplicatedHuman::Make);
    // Swaps the top byte of the state for 6 and keeps the lower 24 bits: 0x02000103 would become
    // 0x06000103.
    gOruStateMgr->ChangeState((gKvGameStateView->GetGameState() & 0x00FFFFFFu) | 0x06000000u);
    ASSERT_TRUE(gKvGameStateView->IsInMission());

    int32_t ids[3] = {};
    for (int32_t& id : ids) {
        id = gKvGameObjectMgr->AllocateObjectId();
        KvGameMessage* create = KvGameMessage::Create(kMsgID_CreateGameObject);
        create->AddUShort(ReplicatedHuman::kClassId);
        create->AddLong(id);
        create->AddParam(KvChar::CreateWith(0));
        create->SetRecipient(KvLocalPlayerSlot());
        PostAndRun(create);
        ASSERT_NE(dynamic_cast<ReplicatedHuman*>(gKvGameObjectMgr->GetObject(id)), nullptr);
    }
    // Ann (slot 1) plays in the server's game.
    KvGameMessage* join = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
    join->AddParam(KvChar::CreateWith(1));
    join->AddUChar(1);
    join->AddUChar(1);
    join->SetRecipient(KvLocalPlayerSlot());
    PostAndRun(join);
    // The mission's simulation runs, and with it the objects.
    PostAndRun(KvGameMessage::Create(kMsgID_AddSlot62));
    // Made after the objects and the join, so it can record nothing from before this point.
    TsFakeNetworkMgr network;
    const auto Sent327 = [&] {
        return static_cast<size_t>(std::count_if(network.Sent().begin(), network.Sent().end(),
                                                 [](const TsRecordedMessage& m) { return m.id == 327; }));
    };
    // The clock has to move before Update, or the frame would take no time.
    const auto RunFrame = [&] {
        mClock.AdvanceMs(50);
        gOruGameMgr->Update();
    };
    KvGameMessage* replicate = KvGameMessage::Create(kMsgID_SetReplication);
    replicate->AddBool(true);
    replicate->SetRecipient(KvLocalPlayerSlot());
    PostAndRun(replicate);
    // The first frame sends every state whole; then only what changes.
    RunFrame();
    // Nothing is cleared between the switching on and this count, so the Update inside PostAndRun
    // counts as well; the total is still one message for each of the three objects.
    EXPECT_EQ(Sent327(), 3u);
    network.Clear();
    RunFrame();
    EXPECT_EQ(Sent327(), 0u);

    auto* moved = dynamic_cast<ReplicatedHuman*>(gKvGameObjectMgr->GetObject(ids[1]));
    moved->mState.mPosition.x += 3.0f;
    network.Clear();
    RunFrame();
    // Has to be an ASSERT: with nothing sent, the find_if below would return the end and must not
    // be dereferenced.
    ASSERT_EQ(Sent327(), 1u);
    const TsRecordedMessage& sent = *std::find_if(network.Sent().begin(), network.Sent().end(),
                                                  [](const TsRecordedMessage& m) { return m.id == 327; });
    EXPECT_EQ(sent.id, kMsgID_HumanState);
    EXPECT_EQ(sent.Param(0)->GetLong(), ids[1]);
    // Ann's slot alone, since she is the one player who joined.
    EXPECT_EQ(sent.recipients, KvSlotBit(1));
    EXPECT_FLOAT_EQ(sent.Param(2)->GetFloat3()[0], moved->mState.mPosition.x);

    for (int32_t id : ids) {
        KvGameMessage* remove = KvGameMessage::Create(kMsgID_DeleteGameObjectNow);
        remove->AddLong(id);
        remove->SetRecipient(KvLocalPlayerSlot());
        PostAndRun(remove);
    }
}

} // namespace
