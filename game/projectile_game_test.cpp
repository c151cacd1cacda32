/*
 * Fires a launcher round in a running sample mission and checks what it breaks, where it bursts
 * and whom the burst reaches. The fixture adds a pane and a wall to the sample field before the
 * server starts. A tap, registered with the message manager just before the launch, logs message
 * ids and a few parameters in order of arrival. The test posts the launch, runs frames until the
 * round's object is gone, then judges the flight from that log and from the state of the pane and
 * the effects manager.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/inventory.h"
#include "data/files/projectile_file.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/streams/binary_reader.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/scenery/sim_glass.h"
#include "objects/weapons/sim_projectile.h"
#include "simulation/controllers/collision_model.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/collision_section.h"
#include "testsupport/world/placed_node.h"

namespace {

class ProjectileGameTap {
public:
    void OnMessage(KvGameMessage* message) {
        mIds.push_back(message->GetId());
        // Parameter 2 is the id of the object struck; a burst on plain map geometry arrives here
        // as -1.
        if (message->GetId() == kMsgID_ProjectileDetonation) {
            mStruck.push_back(message->GetParam(2)->GetLong());
        }
        if (message->GetId() == kMsgID_ExplosionEffect) {
            const float* p = message->GetParam(0)->GetFloat3();
            mBlasts.push_back(KvVector3(p[0], p[1], p[2]));
        }
        if (message->GetId() == kMsgID_SoldierCasualty) {
            mCasualties.push_back(message->GetParam(0)->GetLong());
        }
    }
    size_t Count(uint16_t id) const {
        size_t n = 0;
        // The ids are stored as int, so the 16-bit argument is widened for the comparison and
        // nothing is cut off.
        for (int seen : mIds) {
            n += seen == id ? 1 : 0;
        }
        return n;
    }
    std::vector<int> mIds;
    std::vector<int32_t> mStruck;
    std::vector<KvVector3> mBlasts;
    std::vector<int32_t> mCasualties;
};

// The sample field with a pane at x 5 (y -0.5 to 0.5, z 0 to 2, facing -x) and a wall across the
// field at x 15 (y -10 to 10, 3 high, facing -x).
class ProjectileGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override {
        KvCollisionSection section;
        // The four corners are in field coordinates, and the two triangles 0-2-1 and 0-3-2 share
        // the diagonal from corner 0 to corner 2. Both planes are -x + 5 = 0: zero on the pane at
        // x 5, and +5 at the shooter's x 0, so the shooter stands in front.
        section.mVertices = {{5, -0.5f, 0}, {5, -0.5f, 2}, {5, 0.5f, 2}, {5, 0.5f, 0}};
        section.mPlanes = {{-1, 0, 0, 5}, {-1, 0, 0, 5}};
        section.mStreamMeshes = {{"pane", 0x0, -1, {{0, 2, 1, 0}, {0, 3, 2, 1}}}};
        // The mesh goes through its file form and back; the reader is given the same 8 as the
        // writer.
        const TsBytes bytes = TsCollisionSectionBytes(section, 8);
        KvBinaryReader in(bytes.Data(), bytes.Size(), "pane.pob");
        mPaneMesh = KvCollisionModel::Read(in, KvString("pane"), 8, 0);
        ASSERT_NE(mPaneMesh, nullptr);
        mWorld.AddMapModelNode("1field", &mPane);
        mWorld.AddNodeMesh(&mPane, mPaneMesh.get());
        TsSynthMap map = TsSampleFieldMap();
        TsMapMesh wall;
        wall.mName = "wall";
        TsAddWall(wall, {15, -10}, {15, 10}, 0.0f, 3.0f, {-1, 0});
        map.mRooms[0].mMeshes.push_back(wall);
        StartServer(map);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp stopped at a failed assertion, which can
        // happen before StartServer, so the manager may be null. The handlers point at mTap and
        // have to come off while the manager still exists, hence before the base class's TearDown.
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    size_t RoundLights() const {
        size_t n = 0;
        const auto& lights = gOruEffectsMgr->GetEffectManager().GetPool<ProjectileLightInstance>().GetLive();
        // Walks the pool's chain of live instances to its null end, so an empty pool counts 0.
        // Lights of other class indices are passed over.
        for (const EffectInstance* at = lights.Begin(); at; at = at->mNextLive) {
            n += at->mClassIndex == 0 ? 1 : 0;
        }
        return n;
    }

    // The box is relative to the node's position: x from 5 - 0.05 to 5 + 0.05, around the mesh
    // built in SetUp.
    TsPlacedNode mPane{"pane<glass>", "collision3d=polygon\r\n", KvVector3(5.0f, 0.0f, 0.0f),
                       KvBoundingBox(KvVector3(-0.05f, -0.5f, 0.0f), KvVector3(0.05f, 0.5f, 2.0f))};
    // Keeps ownership, as mWorld is handed the bare pointer; it has to last as long as the server
    // runs.
    std::unique_ptr<KvCollisionModel> mPaneMesh;
    ProjectileGameTap mTap;
};

TEST_F(ProjectileGameTest, ALaunchedGrenadeBreaksThePaneAndItsBlastAtTheWallReachesTheSoldiers) {
    LoadMission();
    SimGlass* pane = FindObject<SimGlass>();
    ASSERT_NE(pane, nullptr) << mLog.Text();
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 2u) << mLog.Text();
    SimHuman* shooter = soldiers[0];
    SimHuman* nearWall = soldiers[1];
    for (size_t i = 2; i < soldiers.size(); ++i) {
        // Everyone else goes far behind the shooter, one unit apart (y 22 for the third soldier,
        // 23 for the fourth), out of the line of flight and of the blast.
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(-40.0f, 20.0f + 1.0f * static_cast<float>(i), 0.0f)));
    }
    // The launcher of the rifleman's kit, in slot 1.
    if (!shooter->GetInventory()->IsFirearm(1)) {
        shooter->GetInventory()->AddFirearmByName(1, KvFileName("launcher_gl1.gun"), 4);
    }
    ASSERT_TRUE(shooter->CanFireItem(1)) << mLog.Text();
    ASSERT_TRUE(shooter->TeleportTo(KvVector3(0.0f, 0.0f, 0.0f)));
    // Two units to the side of the flight line and two short of the wall, so about 2.8 from a
    // burst at (15, 0) in plan: missed by the round itself but near enough for the blast.
    ASSERT_TRUE(nearWall->TeleportTo(KvVector3(13.0f, 2.0f, 0.0f)));
    RunFrame();
    RunFrame();

    // Registered after the mission has loaded and the soldiers have been moved, so the first id in
    // the log belongs to what follows the launch.
    for (uint16_t id : {kMsgID_ProjectileDetonation, kMsgID_EmptyFourTwentyOne, kMsgID_ExplosionEffect,
                        kMsgID_DeleteGameObject, kMsgID_SoldierCasualty}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<ProjectileGameTap>(&mTap, &ProjectileGameTap::OnMessage), 0, 1);
    }
    KvGameMessage* launch = KvGameMessage::Create(kMsgID_ProjectileLaunch);
    // Parameters are read by position, so this order matters: the shooter, the item slot checked
    // above, the starting point, the direction and a last float. Starting at y 0 and height 1.4
    // and heading along +x, the round meets the pane inside its edges and then the wall.
    launch->AddLong(shooter->GetId());
    launch->AddChar(1);
    launch->AddFloat3(0.0f, 0.0f, 1.4f);
    launch->AddFloat3(1.0f, 0.0f, 0.0f);
    launch->AddFloat(0.0f);
    PostAndRun(launch);

    SimProjectile* round = FindObject<SimProjectile>();
    ASSERT_NE(round, nullptr) << mLog.Text();
    EXPECT_EQ(round->GetClassId(), 61);
    ASSERT_NE(round->GetRecord(), nullptr);
    EXPECT_EQ(KvString(round->GetRecord()->mFileName.GetFileName()), KvString("grenade_he40.prj"));
    EXPECT_TRUE(round->IsInWorld()) << mLog.Text();
    EXPECT_EQ(gIOruEffectsMgr, static_cast<IOruEffectsMgr*>(gOruEffectsMgr));
    EXPECT_EQ(RoundLights(), 1u) << "the effects manager keeps the round's light";
    // The detonation deletes the object, so from here on it is looked up by id and the round
    // pointer is not used again.
    const int32_t roundId = round->GetId();

    // The limit of 20 frames keeps a round that never bursts from hanging the test; the check
    // after the loop then reports it.
    for (int frame = 0; frame < 20 && gKvGameObjectMgr->GetObject(roundId); ++frame) {
        RunFrame();
    }
    EXPECT_EQ(gKvGameObjectMgr->GetObject(roundId), nullptr) << "the detonation removed it";
    EXPECT_TRUE(pane->IsDestroyed()) << mLog.Text();
    ASSERT_FALSE(mTap.mStruck.empty()) << mLog.Text();
    EXPECT_EQ(mTap.mStruck[0], -1) << "the wall is no object";
    ASSERT_FALSE(mTap.mBlasts.empty());
    // Accepts 14.7 to 15.3, so a burst at the pane, x 5, would fail.
    EXPECT_NEAR(mTap.mBlasts[0].x, 15.0f, 0.3f) << "it went off at the wall, past the pane";
    // Together with the next check: the pane's hit leads the log, but something else was logged
    // too.
    EXPECT_LT(mTap.Count(kMsgID_EmptyFourTwentyOne), mTap.mIds.size());
    EXPECT_EQ(mTap.mIds.front(), kMsgID_EmptyFourTwentyOne) << "the pane's hit came first";
    EXPECT_NE(std::find(mTap.mCasualties.begin(), mTap.mCasualties.end(), nearWall->GetId()),
              mTap.mCasualties.end())
        << "the blast reached the soldier by the wall";
    EXPECT_EQ(RoundLights(), 0u) << "its light went with it";
}

} // namespace
