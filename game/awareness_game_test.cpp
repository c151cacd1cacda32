#include <vector>

#include <gtest/gtest.h>

#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "objects/human/sim_human.h"
#include "objects/scenery/sim_door.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/placed_node.h"
#include "testsupport/world/synthetic_map.h"

namespace {

uint32_t AwarenessGameKind(SimHuman* observer, SimHuman* target) {
    const AwarenessRecord* r = gOruSimulationMgr->GetAwarenessMgr()->FindRecord(observer, target->GetId());
    return r ? r->GetKind() : 0u;
}

// Two rooms of 10 x 10 side by side, the doorway "d_0" between them (x 10, y 4.5 to 5.5) shut
// by a door leaf hinged at (10, 4.5).
class AwarenessGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override {
        // The leaf swings a quarter turn into the west room over a second as the door opens.
        mLeaf.mSwingLength = 1.0f;
        mLeaf.mSwingAngle = 1.5707963f;
        mWorld.AddMapModelNode("room_0", &mLeaf);
        StartServer(TsSyntheticRoomsMap(2));
    }
    static uint32_t KindOf(SimHuman* observer, SimHuman* target) {
        const AwarenessRecord* r =
            gOruSimulationMgr->GetAwarenessMgr()->FindRecord(observer, target->GetId());
        return r ? r->GetKind() : 0u;
    }
    void Place(SimHuman* soldier, const KvVector3& at, float facing, int32_t company) {
        ASSERT_TRUE(soldier->TeleportTo(at));
        soldier->TurnTo(facing);
        soldier->mCompanyIndex = company;
    }

    TsPlacedNode mLeaf = TsSyntheticDoorLeaf();
};

TEST_F(AwarenessGameTest, TheClosedDoorHidesTheSoldierBehindIt) {
    LoadMission();
    SimDoor* door = FindObject<SimDoor>();
    ASSERT_NE(door, nullptr) << mLog.Text();
    ASSERT_TRUE(door->IsDoorClosed());
    std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 2u) << mLog.Text();
    // Everybody else stands in the west room's far corner, behind the watcher.
    for (size_t i = 2; i < soldiers.size(); ++i) {
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(1.0f, 1.0f + 0.8f * static_cast<float>(i - 2), 0.0f)));
    }
    SimHuman* watcher = soldiers[0];
    SimHuman* behindDoor = soldiers[1];
    Place(watcher, {5.0f, 5.0f, 0.0f}, 0.0f, 0);
    Place(behindDoor, {15.0f, 5.0f, 0.0f}, 3.14159265f, 1);
    for (int frame = 0; frame < 12; ++frame) {
        RunFrame();
    }
    EXPECT_NE(KindOf(watcher, behindDoor), AwarenessRecord::kSeen) << mLog.Text();
    EXPECT_NE(KindOf(behindDoor, watcher), AwarenessRecord::kSeen);
    EXPECT_GT(gOruSimulationMgr->GetAwarenessMgr()->GetSightCheckCount(), 0u);
}

TEST_F(AwarenessGameTest, TheSoldierBehindTheDoorIsSeenOnceItOpens) {
    LoadMission();
    SimDoor* door = FindObject<SimDoor>();
    ASSERT_NE(door, nullptr) << mLog.Text();
    std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 3u) << mLog.Text();
    for (size_t i = 3; i < soldiers.size(); ++i) {
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(1.0f, 1.0f + 0.8f * static_cast<float>(i - 3), 0.0f)));
    }
    // Two of one company face the door from the west room; the third waits beyond it.
    SimHuman* watcher = soldiers[0];
    SimHuman* mate = soldiers[1];
    SimHuman* behindDoor = soldiers[2];
    Place(watcher, {5.0f, 5.0f, 0.0f}, 0.0f, 0);
    Place(mate, {5.0f, 8.0f, 0.0f}, 0.0f, 0);
    Place(behindDoor, {15.0f, 5.0f, 0.0f}, 3.14159265f, 1);
    // The soldiers look about while they wait: they face each other again, their heads come
    // round in a frame, and the sight pass then reaches both ordered pairs within two frames.
    auto faceEachOther = [&] {
        watcher->TurnTo(0.0f);
        behindDoor->TurnTo(3.14159265f);
        for (int frame = 0; frame < 3; ++frame) {
            RunFrame();
        }
    };
    for (int frame = 0; frame < 12; ++frame) {
        RunFrame();
    }
    faceEachOther();
    ASSERT_NE(KindOf(watcher, behindDoor), AwarenessRecord::kSeen) << mLog.Text();
    ASSERT_NE(KindOf(behindDoor, watcher), AwarenessRecord::kSeen);

    KvGameMessage* operate = KvGameMessage::Create(kMsgID_OperateDoor);
    operate->AddLong(door->GetId());
    operate->AddLong(behindDoor->GetId());
    operate->AddBool(true);
    PostAndRun(operate);
    ASSERT_TRUE(door->IsSwinging()) << mLog.Text();
    // The door stops counting as closed as soon as it starts to swing; the leaf crosses the line
    // of sight until it comes to rest a second later.
    for (int frame = 0; frame < 60 && door->IsSwinging(); ++frame) {
        RunFrame();
    }
    ASSERT_FALSE(door->IsSwinging());
    ASSERT_FALSE(door->IsDoorClosed());
    faceEachOther();
    EXPECT_EQ(KindOf(watcher, behindDoor), AwarenessRecord::kSeen) << mLog.Text();
    EXPECT_EQ(KindOf(behindDoor, watcher), AwarenessRecord::kSeen);
    EXPECT_NE(KindOf(watcher, mate), AwarenessRecord::kSeen) << "friends are not checked in the pass";
}

// The same two rooms with an empty doorway.
class AwarenessOpenDoorwayGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(2)); }
};

TEST_F(AwarenessOpenDoorwayGameTest,
       SoldiersOfOppositeCompaniesSeeEachOtherThroughTheDoorwayWithinTwoFrames) {
    LoadMission();
    std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 2u) << mLog.Text();
    for (size_t i = 2; i < soldiers.size(); ++i) {
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(1.0f, 1.0f + 0.8f * static_cast<float>(i - 2), 0.0f)));
    }
    SimHuman* watcher = soldiers[0];
    SimHuman* other = soldiers[1];
    ASSERT_TRUE(watcher->TeleportTo(KvVector3(5.0f, 5.0f, 0.0f)));
    ASSERT_TRUE(other->TeleportTo(KvVector3(18.0f, 9.0f, 0.0f)));
    watcher->TurnTo(0.0f);
    watcher->mCompanyIndex = 0;
    other->TurnTo(3.14159265f);
    other->mCompanyIndex = 1;
    // The heads come round over the frame steps.
    for (int frame = 0; frame < 4; ++frame) {
        RunFrame();
    }
    ASSERT_NE(AwarenessGameKind(watcher, other), AwarenessRecord::kSeen)
        << "behind the wall beside the doorway";
    ASSERT_TRUE(other->TeleportTo(KvVector3(16.0f, 5.1f, 0.0f)));
    RunFrame();
    RunFrame();
    EXPECT_EQ(AwarenessGameKind(watcher, other), AwarenessRecord::kSeen) << mLog.Text();
    EXPECT_EQ(AwarenessGameKind(other, watcher), AwarenessRecord::kSeen);
}

// Counts the blob shadows the soldiers ask for.
class AwarenessShadowCounter final : public IOruEffectsMgr {
public:
    void QueueSimpleShadow(IKvNode*, const KvVector3&, const KvVector3&, const KvVector3&,
                           const KvVector3&) override {
        ++mShadows;
    }
    int32_t mShadows = 0;
};

// A model node that is shown.
class AwarenessShownNode final : public IKvNode {
public:
    KvVector3 GetLocalPosition() const override { return {}; }
    KvQuaternion GetLocalOrientation() const override { return {}; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
};

TEST_F(AwarenessOpenDoorwayGameTest, TheSoldierSeenInFirstPersonCastsNoShadow) {
    LoadMission();
    std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 2u) << mLog.Text();
    SimCamera* camera = gOruSimulationMgr->GetSimCamera();
    ASSERT_NE(camera, nullptr);
    OruOptions* options = gIOruStateMgr->GetOruOptions();
    ASSERT_NE(options, nullptr);
    const int32_t detail = options->mHumanShadowDetail;
    options->mHumanShadowDetail = 1;
    // Drawn as on a machine with a screen; a dedicated server draws no shadows at all.
    const bool dedicated = gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
    gIOruStateMgr->SetModeFlag(kStateFlag_AutoServe, false);
    struct Case {
        int32_t mode;
        bool followsDrawn;
        int32_t shadows;
    };
    const Case cases[] = {{0, true, 0}, {0, false, 1}, {3, true, 1}};
    AwarenessShownNode node;
    AwarenessShadowCounter counter;
    IOruEffectsMgr* effects = gIOruEffectsMgr;
    SimHuman* drawn = soldiers[0];
    IKvNode* model = drawn->mModelNode;
    drawn->mModelNode = &node;
    gIOruEffectsMgr = &counter;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << c.followsDrawn);
        camera->SetMode(c.mode);
        camera->SetFollowed(c.followsDrawn ? drawn : soldiers[1]);
        counter.mShadows = 0;
        drawn->PrepareToDraw();
        EXPECT_EQ(counter.mShadows, c.shadows);
    }
    gIOruEffectsMgr = effects;
    drawn->mModelNode = model;
    options->mHumanShadowDetail = detail;
    gIOruStateMgr->SetModeFlag(kStateFlag_AutoServe, dedicated);
}

} // namespace
