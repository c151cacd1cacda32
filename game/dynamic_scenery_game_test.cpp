/*
 * Fires one shot at a crate on a running sample server and checks that the crate breaks as dynamic
 * scenery should. The fixture puts the crate's node into the map before the server starts; the
 * test then loads the mission, finds the object that stands for the node, and has a shooter
 * created by message through the object factory. The shot is a message too, and a tap on four
 * message ids records what follows from it, so the test can compare both the crate's final state
 * and the order of the announcements.
 */
#include <vector>

#include <gtest/gtest.h>

#include "data/files/gun_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "objects/scenery/sim_dynamic.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/game/running_game.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/placed_node.h"
#include "world/scene/sim_scene.h"

namespace {

// A marksman at the origin with the gun the test chooses in every slot; the soldier's own
// firing is not what this shows.
constexpr uint16_t kDynGameShooterClass = 250;
class DynGameShooter final : public OruSimController {
public:
    static KvObject* Create() { return static_cast<KvGameObject*>(new DynGameShooter()); }
    int32_t GetKitItemDataId(int32_t) const override { return sGun; }
    bool CanFireItem(int32_t) const override { return true; }
    // Static because the factory makes the shooter through Create, which takes no arguments.
    // GetKitItemDataId reads it at each call, so the test sets it before the shot is posted.
    static int32_t sGun;
};
int32_t DynGameShooter::sGun = -1;

class DynGameTap {
public:
    void OnMessage(KvGameMessage* message) { mIds.push_back(message->GetId()); }
    std::vector<int> mIds;
};

class DynamicSceneryGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override {
        mWorld.AddMapModelNode("1field", &mCrate);
        StartServer(TsSampleFieldMap());
    }
    void TearDown() override {
        // The registered handlers point at mTap, a member of this fixture, so they are removed
        // before the base class tears the server down. The manager may be null if the start
        // failed.
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    // Returns the first SimDynamic among ids 0 to 256, or null. Unused ids do no harm, since
    // dynamic_cast of a null pointer gives null.
    SimDynamic* FindCrate() const {
        for (int32_t id = 0; id <= 256; ++id) {
            if (auto* dynamic = dynamic_cast<SimDynamic*>(gKvGameObjectMgr->GetObject(id))) {
                return dynamic;
            }
        }
        return nullptr;
    }

    // A crate on the sample field, drawn as a 1 m cube standing at (5, 0, 0).
    TsPlacedNode mCrate{"crate<dyn>",
                        "collision2d=cylinder\r\ncollision3d=cylinder\r\ndebris=crate_chip.pob\r\n",
                        KvVector3(5.0f, 0.0f, 0.0f),
                        KvBoundingBox(KvVector3(-0.5f, -0.5f, 0.0f), KvVector3(0.5f, 0.5f, 1.0f))};
    DynGameTap mTap;
};

TEST_F(DynamicSceneryGameTest, ADynNodeBecomesBreakableSceneryThatAShotDestroys) {
    LoadMission();
    SimDynamic* crate = FindCrate();
    ASSERT_NE(crate, nullptr) << mLog.Text();
    EXPECT_EQ(crate->GetClassId(), 72);
    EXPECT_EQ(crate->GetSceneNode(), &mCrate);
    ASSERT_NE(crate->mRoom, nullptr) << mLog.Text();
    EXPECT_FALSE(crate->IsRemoved());
    RunFrame();
    EXPECT_FALSE(crate->mFirstUpdatePending) << "the simulation steps it";

    DynGameShooter::sGun = TsStraightestBulletGun();
    ASSERT_GE(DynGameShooter::sGun, 0) << "the sample data has a rifle";
    gKvObjectFactory->Register(kDynGameShooterClass, &DynGameShooter::Create);
    const int32_t shooterId = gKvGameObjectMgr->AllocateObjectId();
    KvGameMessage* create = KvGameMessage::Create(kMsgID_CreateGameObject);
    create->AddUShort(kDynGameShooterClass);
    create->AddLong(shooterId);
    create->AddChar(KvLocalPlayerSlot());
    PostAndRun(create);
    auto* shooter = dynamic_cast<DynGameShooter*>(gKvGameObjectMgr->GetObject(shooterId));
    ASSERT_NE(shooter, nullptr) << mLog.Text();
    shooter->SetRoom(crate->mRoom);

    // Registered only now, so that mIds holds nothing from the mission's start or the shooter's
    // creation.
    for (uint16_t id :
         {kMsgID_EmptyFourTwentyOne, kMsgID_BulletHole, kMsgID_Debris, kMsgID_RemoveFromWorld}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<DynGameTap>(&mTap, &DynGameTap::OnMessage), 0, 1);
    }
    KvGameMessage* shot = KvGameMessage::Create(kMsgID_Shot);
    shot->AddLong(shooterId);
    shot->AddChar(0);
    // The crate spans x 4.5 to 5.5 and z 0 to 1, so a line from (0, 0, 0.5) along +x meets its
    // near face at half height.
    shot->AddFloat3(0.0f, 0.0f, 0.5f);
    shot->AddFloat3(1.0f, 0.0f, 0.0f);
    PostAndRun(shot);
    RunFrame();
    // The marksman is no controller of the simulation: it leaves the room before the scene goes.
    shooter->SetRoom(nullptr);

    EXPECT_TRUE(crate->IsDestroyed()) << mLog.Text();
    EXPECT_TRUE(mCrate.mHidden);
    // The comparison covers order and count: five debris messages between the first message and
    // the removal. The bullet hole id is tapped but not listed, so a hole announced for this shot
    // would fail the test.
    const std::vector<int> expected = {
        kMsgID_EmptyFourTwentyOne, kMsgID_Debris, kMsgID_Debris, kMsgID_Debris, kMsgID_Debris, kMsgID_Debris,
        kMsgID_RemoveFromWorld};
    EXPECT_EQ(mTap.mIds, expected) << mLog.Text();
    EXPECT_EQ(crate->mRoom, nullptr) << "the simulation took it out of the world";
}

} // namespace
