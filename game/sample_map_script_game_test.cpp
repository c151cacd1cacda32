// The training mission's script on the map the game ships: a dedicated server's real managers
// load "woodland_valley.map" through the map loader, and the script works the map's own gate.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/managers/block.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/scenery/sim_door.h"
#include "script/oru_script_mgr.h"
#include "simulation/simulation_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/lobby_network_mgr.h"
#include "world/scene/sim_scene.h"

namespace {

// Keeps the messages it is handed in one list, in order of arrival, so the test can check which of
// two different messages came first as well as what each one said.
class SampleMapTap {
public:
    // The second value sits in a different place in each kind of message: an integer in parameter
    // 1 for kMsgID_AddTriple, a flag in parameter 2 for the rest. An id added to Tap() must fit
    // the second layout or get a branch of its own here.
    void OnMessage(KvGameMessage* message) {
        Seen seen;
        seen.mId = message->GetId();
        seen.mObject = message->GetParam(0)->GetLong();
        seen.mWord = seen.mId == kMsgID_AddTriple ? static_cast<uint32_t>(message->GetParam(1)->GetInt())
                                                  : (message->GetParam(2)->GetBool() ? 1u : 0u);
        mSeen.push_back(seen);
    }
    struct Seen {
        uint16_t mId = 0;
        int32_t mObject = -1;
        uint32_t mWord = 0;
    };
    std::vector<Seen> mSeen;
};

class SampleMapScriptGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        TsDropSampleRotation(mRoot);
        // The map also goes to the root of the game's folder. copy_file without options throws if
        // the target is already there, so this must stay the only step that puts it there.
        std::filesystem::copy_file(mRoot.File("data/maps/woodland_valley.map"),
                                   mRoot.File("woodland_valley.map"));
        EnterFolder();
        // The network manager is put in place before StartGame, which is why the game manager is
        // created by hand here. If the start fails, the ASSERT leaves SetUp before Setup and Start
        // run.
        OruGameMgr::Create()->GetManagers().mNetworkMgr = std::make_unique<TsLobbyNetworkMgr>();
        ASSERT_EQ(StartGame("-autoserve"), 0) << mLog.Text();
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
    }
    void TearDown() override {
        // The handlers point into mTap, so they are taken off while the fixture still stands and
        // before the base class tears down. The message manager may be null if the start failed.
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsRunningGameTest::TearDown();
    }
    // Runs a frame straight after posting, so one message has its turn before the next is built.
    // The caller's reference is given up here, and the caller must not use the message afterwards.
    void PostAndRun(KvGameMessage* message) {
        message->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->Post(message, 0);
        message->RemoveRef();
        RunFrame();
    }
    // The clock moves only by this step, 50 ms a frame, so twenty frames are one second of game
    // time.
    void RunFrame() {
        mClock.AdvanceMs(50);
        gOruGameMgr->Update();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            RunFrame();
        }
    }
    void LoadTrainingMission() {
        // Replaces the top byte of the state with 6 and keeps the lower 24 bits: 0x02000010 would
        // become 0x06000010.
        gOruStateMgr->ChangeState((gKvGameStateView->GetGameState() & 0x00FFFFFFu) | 0x06000000u);
        KvGameMessage* select = KvGameMessage::Create(kMsgID_LoadMission);
        select->AddStr("training_yard.mis");
        select->AddBool(false);
        PostAndRun(select);
        KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadMissionFile);
        load->AddStr("training_yard.mis");
        PostAndRun(load);
        KvGameMessage* replicate = KvGameMessage::Create(kMsgID_SetReplication);
        replicate->AddBool(true);
        PostAndRun(replicate);
    }
    // Walks the ids 0 to 256 in rising order, so the result is sorted by id and an object with a
    // higher id is missed. The cast gives null for an empty id as well as for another type, and
    // both are skipped.
    template <typename T> std::vector<T*> Objects() const {
        std::vector<T*> found;
        for (int32_t id = 0; id <= 256; ++id) {
            if (auto* object = dynamic_cast<T*>(gKvGameObjectMgr->GetObject(id))) {
                found.push_back(object);
            }
        }
        return found;
    }
    // One handler is made for each id, but they all write to the same mTap, which is what keeps
    // the order across different ids.
    void Tap(std::initializer_list<uint16_t> ids) {
        for (uint16_t id : ids) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<SampleMapTap>(&mTap, &SampleMapTap::OnMessage), 0, 1);
        }
    }

    SampleMapTap mTap;
};

TEST_F(SampleMapScriptGameTest,
       OnTheShippedMapTheScriptHidesTheFireTeamShowsItAtTheFireArmsOneAndOpensTheGate) {
    LoadTrainingMission();
    ASSERT_TRUE(gOruScriptMgr->IsMissionScriptStarted()) << mLog.Text();
    // The map the loader read: its three rooms, its gate, the mission's door, and the house's door.
    ASSERT_NE(gKvSimScene, nullptr);
    for (const char* room : {"3", "4", "101"}) {
        EXPECT_NE(gKvSimScene->FindRoom(KvString(room)), nullptr) << room;
    }
    // The cast gives null for a missing controller and for one that is no door, so the check after
    // it covers both.
    auto* gate = dynamic_cast<SimDoor*>(gOruSimulationMgr->FindController(KvString("3_gate_main<door>")));
    ASSERT_NE(gate, nullptr) << mLog.Text();
    auto* house = dynamic_cast<SimDoor*>(gOruSimulationMgr->FindController(KvString("3_door_house<door>")));
    ASSERT_NE(house, nullptr) << mLog.Text();
    // Comparing whole lists also shows that there is no third door among the scanned ids, and that
    // the gate's id is lower than the house door's.
    ASSERT_EQ(Objects<SimDoor>(), (std::vector<SimDoor*>{gate, house}));
    EXPECT_EQ(OruScriptMgr::FindMissionDoor(30), static_cast<OruSimController*>(gate));
    EXPECT_EQ(gOruScriptMgr->GetFiledBlocks(OruScriptMgr::kScriptEvent_DoorOpened).size(), 1u);
    // The gate must start shut, or finding it open at the end would prove nothing.
    ASSERT_TRUE(gate->IsDoorClosed());

    // The once-a-second block that watches the gathering asks how many of the fire team stand
    // near the fire (78), whether the gate is shut (59) and whether the soldier nearest the fire
    // is in play (29).
    const std::vector<Block*> timers = gOruScriptMgr->GetFiledBlocks(OruScriptMgr::kScriptEvent_Timer);
    ASSERT_EQ(timers.size(), 1u);
    std::set<uint32_t> functions;
    for (const CodeItem& item : timers[0]->mCode) {
        // Only function items count: an item of another kind could hold the value 29 or 59 without
        // calling anything.
        if (item.mKind == KvScriptMgr::kCode_Function) {
            functions.insert(item.mValue);
        }
    }
    for (const uint32_t function : {29u, 59u, 78u}) {
        EXPECT_EQ(functions.count(function), 1u) << function;
    }

    // The tap goes on after the mission has loaded, so messages sent during loading are not in
    // mSeen and the counts below start from nothing.
    Tap({kMsgID_AddTriple, kMsgID_OperateDoor});
    const std::vector<SimHuman*> soldiers = Objects<SimHuman>();
    ASSERT_EQ(soldiers.size(), 2u) << mLog.Text();
    for (size_t i = 0; i < soldiers.size(); ++i) {
        EXPECT_EQ(soldiers[i]->mInAwareness, 0) << "the start block hid the fire team from the AI";
        // The open ground past the hill's foot.
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(30.0f, 10.0f + static_cast<float>(i), 0.0f)))
            << "the yard, room 101";
    }
    // 30 frames are 1.5 seconds, long enough for the once-a-second block to have run with the
    // soldiers far from the fire.
    Frames(30);
    EXPECT_TRUE(mTap.mSeen.empty()) << "away from the fire nothing happens";

    // Within 5 m of the campfire (the script's place 3, in room 3) while the gate is shut.
    ScriptLocation fire;
    ASSERT_TRUE(gOruScriptMgr->ResolveLocation(3, fire));
    const KvVector3 centre = fire.GetCentre();
    // On the ground plane this soldier is 1 m from the centre and the other is at (2, -1), about
    // 2.24 m away. Both are within 5 m, and soldiers[0] is clearly the nearest.
    ASSERT_TRUE(soldiers[0]->TeleportTo(KvVector3(centre.x + 1.0f, centre.y, 0.0f)));
    ASSERT_TRUE(soldiers[1]->TeleportTo(KvVector3(centre.x + 2.0f, centre.y - 1.0f, 0.0f)));
    // 25 frames are 1.25 seconds, so the block comes round at least once after the move.
    Frames(25);
    for (SimHuman* soldier : soldiers) {
        EXPECT_EQ(soldier->mInAwareness, 1) << "shown to the AI again";
    }
    ASSERT_EQ(mTap.mSeen.size(), 2u) << mLog.Text();
    EXPECT_EQ(mTap.mSeen[0].mId, kMsgID_OperateDoor);
    EXPECT_EQ(mTap.mSeen[0].mObject, gate->GetId());
    EXPECT_EQ(mTap.mSeen[0].mWord, 1u) << "to open";
    EXPECT_EQ(mTap.mSeen[1].mId, kMsgID_AddTriple);
    EXPECT_EQ(mTap.mSeen[1].mObject, soldiers[0]->GetId()) << "the nearest to the fire";
    EXPECT_EQ(mTap.mSeen[1].mWord, 3u) << "a charge";
    // Another 3 seconds let the gate move and the script's door-opened block run.
    Frames(60);
    EXPECT_FALSE(gate->IsDoorClosed()) << mLog.Text();
    EXPECT_EQ(gOruRulesMgr->GetObjectiveState(1), 1) << "the script heard the gate open";
}

} // namespace
