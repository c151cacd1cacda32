/*
 * Plays a target, a bird, a spotlight and a placed sensor through a running sample mission. Each
 * test loads the mission and moves the soldiers to a far corner first, so that the object starts
 * from a known quiet state. It then posts a message or teleports a soldier, runs frames and checks
 * the object that results. Three of the tests also register a tap just before the event they are
 * about, so what it recorded can be compared with an exact list.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/maths/random.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "objects/human/sim_human.h"
#include "objects/scenery/sim_bird.h"
#include "objects/scenery/sim_explosive.h"
#include "objects/scenery/sim_spotlight.h"
#include "objects/scenery/sim_target.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/simulation_mgr.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/game/fixed_gun_shooter.h"
#include "testsupport/game/running_game.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/placed_node.h"

namespace {

// A range shooter of the tests: fires the straightest bullet gun of the sample data.
constexpr uint16_t kRangeShooterClass = 252;

// Keeps the id of each message delivered to it, in order of arrival, and for one id the third
// parameter as well. A test compares the whole vector, which catches a repeated message as well as
// a missing one.
class RangeTap {
public:
    void OnMessage(KvGameMessage* message) {
        mIds.push_back(message->GetId());
        if (message->GetId() == kMsgID_EmptyFourTwentyOne) {
            mFlags.push_back(message->GetParam(2)->GetUChar());
        }
    }
    std::vector<int> mIds;
    std::vector<int> mFlags;
};

class TargetsBirdsGameTest : public TsSampleMissionServerTest {
protected:
    // The three nodes join the map before the server starts, so they are already in the world when
    // a test loads the mission and looks for the objects made from them.
    void SetUp() override {
        mWorld.AddMapModelNode("1field", &mTargetNode);
        mWorld.AddMapModelNode("1field", &mBirdNode);
        mWorld.AddMapModelNode("1field", &mLampNode);
        StartServer(TsSampleFieldMap());
    }
    // The handlers point at mTap, which dies with this fixture, so they are taken out by its
    // identity before the base class tears the server down. The check covers a test that ends
    // without a message manager.
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    // Adds one handler for each id, all feeding the same mTap. It needs a running message manager,
    // and messages that went by before the call are not recorded.
    void Tap(std::initializer_list<uint16_t> ids) {
        for (uint16_t id : ids) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<RangeTap>(&mTap, &RangeTap::OnMessage), 0, 1);
        }
    }
    // Lines the soldiers up along y, one unit apart: from (-30, -10) the third stands at (-30,
    // -8). The frame at the end lets the world catch up with the move before the caller looks at
    // it.
    void MoveSoldiersTo(const KvVector3& from) {
        const std::vector<SimHuman*> soldiers = Soldiers();
        for (size_t i = 0; i < soldiers.size(); ++i) {
            EXPECT_TRUE(soldiers[i]->TeleportTo(from + KvVector3(0.0f, 1.0f * static_cast<float>(i), 0.0f)));
        }
        RunFrame();
    }

    // A target board 0.1 thick, 1 wide and 2 high at (5, 0), and a crow perched at (-20, 20).
    TsPlacedNode mTargetNode{"board<target>", "collision2d=box\r\ncollision3d=box\r\n",
                             KvVector3(5.0f, 0.0f, 0.0f),
                             KvBoundingBox(KvVector3(-0.05f, -0.5f, 0.0f), KvVector3(0.05f, 0.5f, 2.0f))};
    TsPlacedNode mBirdNode{"crow<bird>", "collision3d=box\r\nspecialfx=crow.anm\r\n",
                           KvVector3(-20.0f, 20.0f, 0.0f),
                           KvBoundingBox(KvVector3(-0.2f, -0.2f, 0.0f), KvVector3(0.2f, 0.2f, 0.4f))};
    // A searchlight at (20, -20, 1) looking along +x.
    TsPlacedNode mLampNode{"lamp<spotlight>", "collision3d=box\r\nbasedirection=(60)(-30)(20)\r\n",
                           KvVector3(20.0f, -20.0f, 1.0f),
                           KvBoundingBox(KvVector3(-0.2f, -0.2f, -0.2f), KvVector3(0.2f, 0.2f, 0.2f))};
    RangeTap mTap;
};

// The board starts lowered, is raised by a message and is then shot by an object made for this
// test alone. Checking the lowered state first proves that the message raised it, and checking the
// raised state proves that the shot had something to knock down.
TEST_F(TargetsBirdsGameTest, TheMissionRaisesTheMapsTargetAndAShotKnocksItDown) {
    LoadMission();
    SimTarget* target = FindObject<SimTarget>();
    ASSERT_NE(target, nullptr) << mLog.Text();
    EXPECT_EQ(target->GetSceneNode(), &mTargetNode);
    MoveSoldiersTo(KvVector3(-30.0f, -10.0f, 0.0f));
    ASSERT_FALSE(target->IsRaised());

    KvGameMessage* raise = KvGameMessage::Create(kMsgID_RaiseTarget);
    raise->AddLong(target->GetId());
    PostAndRun(raise);
    ASSERT_TRUE(target->IsRaised()) << mLog.Text();

    TsFixedGunShooter::sGun = TsStraightestBulletGun();
    ASSERT_GE(TsFixedGunShooter::sGun, 0);
    // The factory has to know the class before the create message runs, since that message names
    // it by number only.
    gKvObjectFactory->Register(kRangeShooterClass, &TsFixedGunShooter::Create);
    const int32_t shooterId = gKvGameObjectMgr->AllocateObjectId();
    KvGameMessage* create = KvGameMessage::Create(kMsgID_CreateGameObject);
    create->AddUShort(kRangeShooterClass);
    create->AddLong(shooterId);
    create->AddChar(KvLocalPlayerSlot());
    PostAndRun(create);
    auto* shooter = dynamic_cast<TsFixedGunShooter*>(gKvGameObjectMgr->GetObject(shooterId));
    ASSERT_NE(shooter, nullptr) << mLog.Text();
    // The shooter borrows the target's room for the length of the shot and gives it up again once
    // the frames have run.
    shooter->SetRoom(target->mRoom);

    Tap({kMsgID_EmptyFourTwentyOne});
    KvGameMessage* shot = KvGameMessage::Create(kMsgID_Shot);
    shot->AddLong(shooterId);
    shot->AddChar(0);
    // From (0, 0, 1) along +x the bullet meets the board's near face at x 4.95, with y 0 inside
    // -0.5 to 0.5 and z 1 inside 0 to 2.
    shot->AddFloat3(0.0f, 0.0f, 1.0f);
    shot->AddFloat3(1.0f, 0.0f, 0.0f);
    PostAndRun(shot);
    RunFrame();
    shooter->SetRoom(nullptr);

    // Equality with a vector of one also fails on a second report of the same hit.
    EXPECT_EQ(mTap.mFlags, std::vector<int>{3}) << mLog.Text();
    EXPECT_FALSE(target->IsRaised()) << "the hit report knocked it down on this machine";
    EXPECT_EQ(target->mReversed, 1);
    EXPECT_FALSE(target->IsDestroyed());
}

// The first soldier begins about 31.6 from the bird, with 10 in x and 30 in y between them, and
// the bird has to stay perched. At (-24, 17) he is 4 and 3 away, which makes 5, and it has to fly.
TEST_F(TargetsBirdsGameTest, ASoldierWalkingUpToTheBirdMakesItFly) {
    LoadMission();
    SimBird* bird = FindObject<SimBird>();
    ASSERT_NE(bird, nullptr) << mLog.Text();
    ASSERT_NE(bird->mRoom, nullptr) << mLog.Text();
    MoveSoldiersTo(KvVector3(-30.0f, -10.0f, 0.0f));
    RunFrame();
    ASSERT_FALSE(bird->IsFlying());

    Tap({kMsgID_BirdTakeFlight});
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty());
    ASSERT_TRUE(soldiers[0]->TeleportTo(KvVector3(-24.0f, 17.0f, 0.0f)));
    RunFrame();
    RunFrame();
    // The bird may announce its flight just once, although two frames ran with the soldier near
    // it.
    EXPECT_EQ(mTap.mIds, std::vector<int>{kMsgID_BirdTakeFlight}) << mLog.Text();
    EXPECT_TRUE(bird->IsFlying());
}

TEST_F(TargetsBirdsGameTest, ASoldierWalkingIntoTheBeamMakesTheSpotlightLockOn) {
    LoadMission();
    SimSpotlight* light = FindObject<SimSpotlight>();
    ASSERT_NE(light, nullptr) << mLog.Text();
    ASSERT_NE(light->mRoom, nullptr) << mLog.Text();
    // A third of pi is 60 degrees, the first number of the lamp's basedirection.
    EXPECT_NEAR(light->mYawLimit, 3.14159265f / 3.0f, 1e-5f);
    // At x -30 the soldiers are behind the lamp, which stands at x 20 and looks along +x, so it
    // has nobody to follow yet.
    MoveSoldiersTo(KvVector3(-30.0f, -10.0f, 0.0f));
    RunFrame();
    ASSERT_EQ(light->LightState()->GetMode(), 0);

    Tap({kMsgID_SpotlightTrack});
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty());
    // This puts him 6 in front of the lamp, on the line it looks along.
    ASSERT_TRUE(soldiers[0]->TeleportTo(KvVector3(26.0f, -20.0f, 0.0f)));
    for (int frame = 0; frame < 10; ++frame) {
        RunFrame();
    }
    // Ten frames ran, so a light that announced its lock again on each of them would fail here.
    EXPECT_EQ(mTap.mIds, std::vector<int>{kMsgID_SpotlightTrack}) << mLog.Text();
    EXPECT_EQ(light->LightState()->GetMode(), SimSpotlightState::kTracking);
    EXPECT_EQ(light->GetTrackedController(), soldiers[0]);
}

// One soldier places a sensor near an enemy while a comrade stands far off with his back turned.
// The sensor has to sense the enemy itself, and the comrade has to learn the enemy's position from
// it.
TEST_F(TargetsBirdsGameTest, APlacedSensorSharesWhatItSensesWithItsSide) {
    // The soldiers' looks about are drawn: the same draws whatever ran before.
    GetGlobalRandom().Seed(1);
    LoadMission();
    MoveSoldiersTo(KvVector3(-30.0f, -10.0f, 0.0f));
    const std::vector<SimHuman*> soldiers = Soldiers();
    // Three different soldiers are needed: the placer, his mate and the enemy.
    ASSERT_GE(soldiers.size(), 3u) << mLog.Text();
    SimHuman* placer = soldiers[0];
    const int32_t side = placer->GetCompanyIndex();
    // A member of the placer's side in the organisation, far off and looking away.
    SimHuman* mate = nullptr;
    for (SimHuman* s : soldiers) {
        if (s != placer && s->GetCompanyIndex() == side) {
            mate = s;
            break;
        }
    }
    ASSERT_NE(mate, nullptr) << mLog.Text();
    SimHuman* enemy = nullptr;
    for (SimHuman* s : soldiers) {
        // Any remaining soldier will do, whichever side he is on, because his company index is
        // then set to one that differs from the placer's.
        if (s != placer && s != mate) {
            enemy = s;
            break;
        }
    }
    ASSERT_NE(enemy, nullptr);
    enemy->mCompanyIndex = side + 1;
    ASSERT_TRUE(mate->TeleportTo(KvVector3(-30.0f, -10.0f, 0.0f)));
    // Half a turn faces him along -x, while the enemy will stand at positive x.
    mate->TurnTo(3.14159265f);
    ASSERT_TRUE(placer->TeleportTo(KvVector3(0.0f, 0.0f, 0.0f)));
    // Seen from the sensor's place at (1, 0) the enemy is 11 and 6 away, about 12.5 in all.
    ASSERT_TRUE(enemy->TeleportTo(KvVector3(12.0f, 6.0f, 0.0f)));
    RunFrame();
    const OruSimController::InventoryItem charge = placer->GetInventoryItem(3);
    ASSERT_EQ(charge.mKind, OruSimController::ItemKind::HandHeld) << "the rifleman's charge";

    KvGameMessage* place = KvGameMessage::Create(kMsgID_ItemPlaced);
    place->AddLong(placer->GetId());
    // The same slot that was just checked to hold a hand-held item.
    place->AddChar(3);
    place->AddFloat3(1.0f, 0.0f, 0.0f);
    const float upright[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    place->AddParam(KvFloat4::CreateFromVector(upright));
    PostAndRun(place);
    RunFrame();
    SimExplosive* sensor = FindObject<SimExplosive>();
    ASSERT_NE(sensor, nullptr) << mLog.Text();
    ASSERT_TRUE(sensor->IsItemType1());
    ASSERT_NE(sensor->mRoom, nullptr) << mLog.Text();
    EXPECT_EQ(sensor->GetCompanyIndex(), side);
    // The position shows that the object found is the one placed by the message.
    EXPECT_FLOAT_EQ(sensor->GetWorldPosition().x, 1.0f);

    AwarenessMgr* awareness = gOruSimulationMgr->GetAwarenessMgr();
    const AwarenessRecord* sensed = awareness->FindRecord(sensor, enemy->GetId());
    ASSERT_NE(sensed, nullptr) << "the enemy is within 40 of it";
    EXPECT_EQ(sensed->GetKind(), AwarenessRecord::kSensed);
    // The mate may remember the enemy from the crowd they stood in, but not out here.
    if (const AwarenessRecord* before = awareness->FindRecord(mate, enemy->GetId())) {
        // A memory from the line-up has an x near -30; an x of 12 would mean the report had
        // already arrived.
        EXPECT_LT(before->position.x, 0.0f);
    }
    for (int frame = 0; frame < 50; ++frame) {
        RunFrame();
    }
    const AwarenessRecord* told = awareness->FindRecord(mate, enemy->GetId());
    ASSERT_NE(told, nullptr) << mLog.Text();
    // Reported, and at the mate's next look of his own no longer perceived: either way he knows
    // where the enemy stands, which he could never have seen from where he is.
    EXPECT_TRUE(told->GetKind() == AwarenessRecord::kReported || told->GetKind() == AwarenessRecord::kLost)
        << told->GetKind();
    // The record has to carry the enemy's own position, not that of the sensor at (1, 0).
    EXPECT_NEAR(told->position.x, 12.0f, 0.01f);
    EXPECT_NEAR(told->position.y, 6.0f, 0.01f);
}

} // namespace
