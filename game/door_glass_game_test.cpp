/*
 * Runs a sample mission server and checks what happens when a soldier uses a door or a bullet hits
 * a glass pane. Each fixture puts its map nodes and collision meshes into the world before
 * starting the server. A test then loads the mission, finds the door or pane, posts a use or shot
 * message and runs frames until the effect has settled. Results are read from the object itself,
 * from a tap that records chosen messages, and, depending on the test, from the effects manager,
 * the room graph or the script's operand stack.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/gun_file.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "objects/scenery/sim_door.h"
#include "objects/scenery/sim_glass.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/controllers/collision_model.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/effects/glass_panes.h"
#include "testsupport/game/fixed_gun_shooter.h"
#include "testsupport/game/running_game.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/collision_section.h"
#include "testsupport/world/placed_node.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// The reach the doorway tests hear through: unattenuated to 1 m, carried up to 100 m.
KvEffectParams DoorwayVoice() {
    KvEffectParams voice;
    // The doorway tests place source and listener 10 m apart, between these two distances, so the
    // level they compare is neither at full strength nor out of reach.
    voice.mReferenceDistance = 1.0f;
    voice.mMaxDistance = 100.0f;
    return voice;
}

// A model node of the sample field at (x, y), a slab 0.1 thick, 1 wide and 2 high.
TsPlacedNode DoorGlassNode(const char* name, const char* text, float x, float y = 0.0f) {
    // The box is relative to the node and starts at z 0, so the position given is the middle of
    // the slab's foot: x 5 covers 4.95 to 5.05.
    return TsPlacedNode(name, text, KvVector3(x, y, 0.0f),
                        KvBoundingBox(KvVector3(-0.05f, -0.5f, 0.0f), KvVector3(0.05f, 0.5f, 2.0f)));
}

// An upright pane at x from y - 0.5 to y + 0.5 and z 0 to 2, facing -x.
std::unique_ptr<KvCollisionModel> DoorGlassPaneMesh(float x = 5.0f, float y = 0.0f) {
    KvCollisionSection section;
    // The vertices are world coordinates, unlike the node's box, so a caller that moves the node
    // has to pass the matching x and y here too.
    section.mVertices = {{x, y - 0.5f, 0}, {x, y - 0.5f, 2}, {x, y + 0.5f, 2}, {x, y + 0.5f, 0}};
    // Points on the pane give -x + x = 0. With x 5, a point at the origin gives +5, so the
    // positive side is the one the shots come from.
    section.mPlanes = {{-1, 0, 0, x}, {-1, 0, 0, x}};
    section.mStreamMeshes = {{"pane", 0x0, -1, {{0, 2, 1, 0}, {0, 3, 2, 1}}}};
    // The section is turned into bytes and read back, so the mesh comes out of the real collision
    // reader. The 8 given to the writer and to Read has to agree, and the bytes have to outlive
    // the reader.
    const TsBytes bytes = TsCollisionSectionBytes(section, 8);
    KvBinaryReader in(bytes.Data(), bytes.Size(), "pane.pob");
    return KvCollisionModel::Read(in, KvString("pane"), 8, 0);
}

// The factory registration and the create message must both carry this number, or the message
// would not lead to TsFixedGunShooter::Create.
constexpr uint16_t kDoorGlassShooterClass = 251;

// Keeps the ids of the tapped messages in order of arrival, so one vector comparison checks which
// messages came, how often and in what sequence.
class DoorGlassTap {
public:
    void OnMessage(KvGameMessage* message) {
        mIds.push_back(message->GetId());
        // The second parameter is read as a long for this message only, since the other tapped ids
        // need not have one. The door test expects it to be the id of the soldier who used the
        // door.
        if (message->GetId() == kMsgID_OperateDoor) {
            mOperators.push_back(message->GetParam(1)->GetLong());
        }
    }
    std::vector<int> mIds;
    std::vector<int32_t> mOperators;
};

// Base of the other fixtures here, which override SetUp to place different nodes and reuse the
// tap, the shooter and the soldier helpers. Only StartField places the pane and door nodes, so a
// fixture that skips it has neither in its world.
class DoorGlassGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartField(&mPane); }
    // The sample field with the pane node at x 5 and the door.
    void StartField(IKvNode* pane) {
        mPaneMesh = DoorGlassPaneMesh();
        ASSERT_NE(mPaneMesh, nullptr);
        mWorld.AddMapModelNode("1field", pane);
        // The world gets a bare pointer. The fixture keeps the mesh in mPaneMesh, which lives on
        // until after TearDown.
        mWorld.AddNodeMesh(pane, mPaneMesh.get());
        mWorld.AddMapModelNode("1field", &mDoorNode);
        StartServer(TsSampleFieldMap());
    }
    void TearDown() override {
        // The registered handlers point at mTap, so they are removed while the manager still
        // exists and before the base class takes the server down. Without a manager there is
        // nothing to unregister.
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    // Call this after the set-up traffic: mIds is compared as a whole, so an earlier message with
    // a tapped id would make the comparison fail.
    void Tap(std::initializer_list<uint16_t> ids) {
        for (uint16_t id : ids) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<DoorGlassTap>(&mTap, &DoorGlassTap::OnMessage), 0, 1);
        }
    }
    // Every soldier of the mission in a row from `from` along y, out of the way of the test.
    std::vector<SimHuman*> MoveSoldiersAside(const KvVector3& from) {
        std::vector<SimHuman*> soldiers = Soldiers();
        for (size_t i = 0; i < soldiers.size(); ++i) {
            // Soldiers stand 1 m apart: from (-30, 10, 0) the third one lands at (-30, 12, 0). A
            // failed teleport is reported, but the remaining soldiers are still moved.
            EXPECT_TRUE(soldiers[i]->TeleportTo(from + KvVector3(0.0f, 1.0f * static_cast<float>(i), 0.0f)));
        }
        RunFrame();
        return soldiers;
    }

    // A gun in the pane's room that shoots along +x.
    TsFixedGunShooter* PlaceShooter(SimGlass* pane) {
        // The gun is a static shared by every shooter, so it is chosen before the object is
        // created. A negative result means no gun was found, and the null return lets the caller's
        // assertion stop the test.
        TsFixedGunShooter::sGun = TsStraightestBulletGun();
        if (TsFixedGunShooter::sGun < 0) {
            return nullptr;
        }
        gKvObjectFactory->Register(kDoorGlassShooterClass, &TsFixedGunShooter::Create);
        // The id is allocated here and sent along in the message, which is how the new object can
        // be looked up once the message has run.
        const int32_t shooterId = gKvGameObjectMgr->AllocateObjectId();
        KvGameMessage* create = KvGameMessage::Create(kMsgID_CreateGameObject);
        create->AddUShort(kDoorGlassShooterClass);
        create->AddLong(shooterId);
        create->AddChar(KvLocalPlayerSlot());
        PostAndRun(create);
        // Gives null both when no object was created under the id and when it is of another class.
        auto* shooter = dynamic_cast<TsFixedGunShooter*>(gKvGameObjectMgr->GetObject(shooterId));
        if (shooter) {
            // The pane must already be in a room, as its room is copied here. The tests set the
            // shooter's room back to null once they are done shooting.
            shooter->SetRoom(pane->mRoom);
        }
        return shooter;
    }
    // The direction is fixed at +x, so the y and z of the starting point are also those of the
    // hit: from (0, 0.3, 1.6) the pane at x 5 is struck at (5, 0.3, 1.6).
    void Shoot(TsFixedGunShooter& shooter, const KvVector3& from) {
        KvGameMessage* shot = KvGameMessage::Create(kMsgID_Shot);
        shot->AddLong(shooter.GetId());
        shot->AddChar(0);
        shot->AddFloat3(from.x, from.y, from.z);
        shot->AddFloat3(1.0f, 0.0f, 0.0f);
        PostAndRun(shot);
    }

    TsPlacedNode mPane = DoorGlassNode("pane<glass>", "collision3d=polygon\r\n", 5.0f);
    TsPlacedNode mDoorNode = DoorGlassNode("front<door>", "collision2d=box\r\ncollision3d=box\r\n", -8.0f);
    std::unique_ptr<KvCollisionModel> mPaneMesh;
    DoorGlassTap mTap;
};

// The soldier only sends a use request. The tap shows that it led to a single operate message
// carrying his id, and the door's state shows that the message took effect.
TEST_F(DoorGlassGameTest, ASoldiersUseOpensTheMapsDoorThroughTheServersOperate) {
    LoadMission();
    SimDoor* door = FindObject<SimDoor>();
    ASSERT_NE(door, nullptr) << mLog.Text();
    EXPECT_EQ(door->GetSceneNode(), &mDoorNode);
    ASSERT_TRUE(door->IsDoorClosed());
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    RunFrame();

    Tap({kMsgID_OperateDoor});
    KvGameMessage* use = KvGameMessage::Create(kMsgID_UseTarget);
    use->AddLong(soldiers[0]->GetId());
    use->AddLong(door->GetId());
    PostAndRun(use);
    // Gives the door time to finish its swing. A door in mid-swing is not closed either, so the
    // checks below also ask that it is no longer swinging.
    for (int frame = 0; frame < 10; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(mTap.mIds, std::vector<int>{kMsgID_OperateDoor}) << mLog.Text();
    EXPECT_EQ(mTap.mOperators, std::vector<int32_t>{soldiers[0]->GetId()});
    EXPECT_FALSE(door->IsDoorClosed()) << "the door swung open and rests there";
    EXPECT_FALSE(door->IsSwinging());
}

// This pane is a plain placed node without glass geometry, so it goes at once; GlassCrackGameTest
// covers a pane that cracks first and falls later.
TEST_F(DoorGlassGameTest, AShotThroughAPaneShattersItAndTheSimulationRetiresIt) {
    LoadMission();
    SimGlass* pane = FindObject<SimGlass>();
    ASSERT_NE(pane, nullptr) << mLog.Text();
    MoveSoldiersAside(KvVector3(-30.0f, 10.0f, 0.0f));
    ASSERT_EQ(pane->mCollisionModels.GetCount(), 1);
    ASSERT_NE(pane->mRoom, nullptr) << mLog.Text();
    RunFrame();

    TsFixedGunShooter* shooter = PlaceShooter(pane);
    ASSERT_NE(shooter, nullptr) << mLog.Text();

    // Tapped only after the shooter exists, so the list starts with what the shot causes. The
    // comparison below fixes the order too: the first id has to come before the removal.
    Tap({kMsgID_EmptyFourTwentyOne, kMsgID_RemoveFromWorld});
    Shoot(*shooter, KvVector3(0.0f, 0.0f, 0.5f));
    RunFrame();
    RunFrame();
    shooter->SetRoom(nullptr);

    EXPECT_TRUE(pane->IsDestroyed()) << mLog.Text();
    EXPECT_TRUE(mPane.mHidden);
    const std::vector<int> expected = {kMsgID_EmptyFourTwentyOne, kMsgID_RemoveFromWorld};
    EXPECT_EQ(mTap.mIds, expected) << mLog.Text();
    EXPECT_EQ(pane->mRoom, nullptr) << "the simulation took it out of the world";
}

// The pane of the sample field as the map's scene holds one: a node with the pane's geometry
// under it, its property text naming polygon collision.
class DoorGlassPaneNode final : public KvNode {
public:
    KvString GetPropertyText() const override { return KvString("collision3d=polygon\r\n"); }
};

// The same field with a real pane at x 5, so that the effects crack it.
class GlassCrackGameTest : public DoorGlassGameTest {
protected:
    void SetUp() override {
        mPaneNode.mName = "pane<glass>";
        mPaneNode.mLocalPosition = KvVector3(5.0f, 0.0f, 0.0f);
        // Glass geometry of the same 1 by 2 size as the collision mesh, so a bullet stopped by the
        // mesh has glass to crack at that spot.
        mPaneNode.AddChild(TsGlassPaneGeometry(TsGlassRectangle(1.0f, 2.0f, 0.0f, 1.0f), TsGlassFan(4)));
        // Runs after the position and the child are set, so that the transforms take both into
        // account before the node joins the world.
        mPaneNode.UpdateTransform();
        StartField(&mPaneNode);
    }
    DoorGlassPaneNode mPaneNode;
};

// The first shot cracks the pane where it struck, the second adds an impact, the effects section
// of a save keeps the crack, and once its last shard has fallen the simulation retires the pane.
TEST_F(GlassCrackGameTest, AShotCracksThePaneASecondAddsAHoleAndTheShardsFallInTime) {
    LoadMission();
    SimGlass* pane = FindObject<SimGlass>();
    ASSERT_NE(pane, nullptr) << mLog.Text();
    ASSERT_EQ(pane->GetSceneNode(), &mPaneNode);
    MoveSoldiersAside(KvVector3(-30.0f, 10.0f, 0.0f));
    RunFrame();
    TsFixedGunShooter* shooter = PlaceShooter(pane);
    ASSERT_NE(shooter, nullptr) << mLog.Text();
    Tap({kMsgID_RemoveFromWorld});

    Shoot(*shooter, KvVector3(0.0f, 0.0f, 0.5f));
    ASSERT_TRUE(pane->IsDestroyed()) << mLog.Text();
    ASSERT_EQ(gOruEffectsMgr->GetGlassCracks().size(), 1u) << mLog.Text();
    GlassCrack& crack = *gOruEffectsMgr->GetGlassCracks().front();
    EXPECT_EQ(crack.mObjectId, static_cast<uint32_t>(pane->GetId()));
    EXPECT_EQ(crack.mOwner, &mPaneNode);
    EXPECT_EQ(crack.GetShardCount(), 128u) << "area 2 at the sample's highest detail: depth 4";
    ASSERT_EQ(crack.GetImpactCount(), 1u);
    EXPECT_NEAR((crack.GetImpact(0).mWorldPoint - KvVector3(5.0f, 0.0f, 0.5f)).Length(), 0.0f, 0.05f);
    // Two states differ here: the simulation counts the pane as destroyed from the first hit,
    // while the effects call it intact until its shards have fallen.
    EXPECT_TRUE(gIOruEffectsMgr->IsGlassIntact(pane->GetId()));

    // Still within the pane, which spans y -0.5 to 0.5 and z 0 to 2. The impact is looked up on
    // the same crack, so the second hit has to extend it and not start another.
    Shoot(*shooter, KvVector3(0.0f, 0.3f, 1.6f));
    ASSERT_EQ(crack.GetImpactCount(), 2u) << mLog.Text();
    EXPECT_NEAR((crack.GetImpact(1).mWorldPoint - KvVector3(5.0f, 0.3f, 1.6f)).Length(), 0.0f, 0.05f);

    KvBinaryWriter saved;
    gOruEffectsMgr->Write(saved);
    KvBinaryReader in(saved.Data(), saved.Size(), "glass.sav");
    // Read works on the manager that still holds the live crack. A count of one afterwards shows
    // that the saved crack took its place and was not added beside it.
    gOruEffectsMgr->Read(in);
    ASSERT_TRUE(in.Ok()) << mLog.Text();
    ASSERT_EQ(gOruEffectsMgr->GetGlassCracks().size(), 1u) << mLog.Text();
    // Fetched again from the list, because after Read the earlier reference may no longer name the
    // crack held there.
    GlassCrack& loaded = *gOruEffectsMgr->GetGlassCracks().front();
    EXPECT_EQ(loaded.mOwner, &mPaneNode) << "the pane is found again by its owner id";
    EXPECT_EQ(loaded.GetImpactCount(), 2u);
    KvBinaryWriter again;
    // Writing the loaded state a second time must give the same bytes, which catches any saved
    // value that Read drops or changes.
    gOruEffectsMgr->Write(again);
    EXPECT_EQ(again.Bytes(), saved.Bytes());

    // Stops as soon as the glass has gone, with 100 frames as the limit. The check after the loop
    // tells a fall in time from a loop that ran out.
    for (int frame = 0; frame < 100 && gIOruEffectsMgr->IsGlassIntact(pane->GetId()); ++frame) {
        RunFrame();
    }
    EXPECT_FALSE(gIOruEffectsMgr->IsGlassIntact(pane->GetId()));
    // The simulation reacts to the fallen glass in later frames, so it gets two more. The tap has
    // been listening since before the first shot, so it also shows that the pane was not removed
    // early or twice.
    RunFrame();
    RunFrame();
    EXPECT_EQ(mTap.mIds, std::vector<int>{kMsgID_RemoveFromWorld}) << mLog.Text();
}

// A door leaf hinged at (10, 4.5) in the doorway "d_0" between the two rooms of 10 x 10.
class DoorwayGameTest : public DoorGlassGameTest {
protected:
    // StartField is not called, so the leaf is the only door this fixture adds and FindObject has
    // no sample field door to pick instead.
    void SetUp() override {
        mWorld.AddMapModelNode("room_0", &mLeaf);
        StartServer(TsSyntheticRoomsMap(2));
    }
    TsPlacedNode mLeaf = TsSyntheticDoorLeaf();
};

// Measures the same voice along the same path twice, with only the door changed in between, so a
// higher level can be put down to the opening.
TEST_F(DoorwayGameTest, ADoorOpenedByASoldierLetsMoreSoundThroughItsDoorway) {
    LoadMission();
    SimDoor* door = FindObject<SimDoor>();
    ASSERT_NE(door, nullptr) << mLog.Text();
    ASSERT_EQ(door->mPortals.GetCount(), 1) << "the leaf stands in its doorway";
    EXPECT_EQ(door->mPortals[0]->mName, KvString("d_0"));
    // The link runs both ways: the door lists the portal it stands in, and the portal lists the
    // door as its controller.
    EXPECT_EQ(door->mPortals[0]->mControllers[0], door);
    ASSERT_TRUE(door->IsDoorClosed());
    ASSERT_EQ(gKvSimScene->mRooms.GetCount(), 2);
    KvSimRoom* west = gKvSimScene->mRooms[0];
    KvSimRoom* east = gKvSimScene->mRooms[1];
    KvRoomGraph& graph = gOruSimulationMgr->GetAwarenessMgr()->GetRoomGraph();
    const KvVector3 source(5.0f, 5.0f, 1.0f);
    const KvVector3 listener(15.0f, 5.0f, 1.0f);
    // A voice from the middle of one room to the middle of the other.
    const KvEffectParams voice = DoorwayVoice();
    float closed = 0.0f;
    // HearingLevel is expected to return false with the door shut and with it open. What the test
    // compares is the level written to the last argument.
    ASSERT_FALSE(graph.HearingLevel(west, source, east, listener, voice, closed));

    const std::vector<SimHuman*> soldiers = MoveSoldiersAside(KvVector3(18.0f, 1.0f, 0.0f));
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    // The others wait in the east room at x 18; this one is put on the west side, about 3.6 m from
    // the middle of the doorway at (10, 5).
    ASSERT_TRUE(soldiers[0]->TeleportTo(KvVector3(8.0f, 2.0f, 0.0f)));
    RunFrame();
    KvGameMessage* use = KvGameMessage::Create(kMsgID_UseTarget);
    use->AddLong(soldiers[0]->GetId());
    use->AddLong(door->GetId());
    PostAndRun(use);
    for (int frame = 0; frame < 40; ++frame) {
        RunFrame();
    }
    EXPECT_FALSE(door->IsDoorClosed()) << mLog.Text();
    float open = 0.0f;
    ASSERT_FALSE(graph.HearingLevel(west, source, east, listener, voice, open));
    EXPECT_GT(open, closed) << "the open doorway carries the sound better";

    // A mission restart shuts it and keeps it in its doorway.
    door->ResetForMission();
    EXPECT_TRUE(door->IsDoorClosed());
    ASSERT_EQ(door->mPortals.GetCount(), 1);
    // Still one controller: the reset must not enter the door in its portal a second time.
    EXPECT_EQ(door->mPortals[0]->mControllers.GetCount(), 1);
}

// The chain under test runs from the map node's name through the mission's door list to a script
// id, and from there to the script block filed for that id and event.
TEST_F(DoorwayGameTest, TheMissionScriptHearsTheDoorItNamesComeToRest) {
    LoadMission();
    SimDoor* door = FindObject<SimDoor>();
    ASSERT_NE(door, nullptr) << mLog.Text();
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    ASSERT_TRUE(mission && mission->mSetup);
    SetupFileDoorEntry entry;
    // The door list names a door by its map node.
    entry.mDoor = KvString("d_0<door>");
    // Matches the {5} of the first two blocks below. The third block waits for door 6, which the
    // mission does not list, so its 99 must never appear.
    entry.mScriptId = 5;
    mission->mSetup->mDoors.Add(entry);
    // Each block leaves its event's number on the operand stack when it runs; the one for a
    // door the mission does not list is never filed.
    OruCompiledScriptWriter script;
    script.AddBlock(-1, OruScriptMgr::kScriptEvent_DoorOpened, {5}, {{KvScriptMgr::kCode_Integer, 17}});
    script.AddBlock(-1, OruScriptMgr::kScriptEvent_DoorClosed, {5}, {{KvScriptMgr::kCode_Integer, 18}});
    script.AddBlock(-1, OruScriptMgr::kScriptEvent_DoorOpened, {6}, {{KvScriptMgr::kCode_Integer, 99}});
    ASSERT_TRUE(gOruScriptMgr->LoadCompiledScript(script.Letters().c_str()));
    // Taken after loading, so that only what the blocks push while the door moves is counted.
    const int32_t before = gOruScriptMgr->GetOperandCount();

    const std::vector<SimHuman*> soldiers = MoveSoldiersAside(KvVector3(18.0f, 1.0f, 0.0f));
    ASSERT_FALSE(soldiers.empty());
    ASSERT_TRUE(soldiers[0]->TeleportTo(KvVector3(8.0f, 2.0f, 0.0f)));
    // The same use message works both ways: the first opens the closed door, the second shuts it.
    // The 40 frames let it come to rest before the next use.
    for (const bool open : {true, false}) {
        KvGameMessage* use = KvGameMessage::Create(kMsgID_UseTarget);
        use->AddLong(soldiers[0]->GetId());
        use->AddLong(door->GetId());
        PostAndRun(use);
        for (int frame = 0; frame < 40; ++frame) {
            RunFrame();
        }
        ASSERT_EQ(door->IsDoorClosed(), !open) << mLog.Text();
    }
    // Exactly two more operands means each event ran its block once and the block for door 6
    // stayed silent.
    ASSERT_EQ(gOruScriptMgr->GetOperandCount(), before + 2) << mLog.Text();
    // The last push comes off first, so the closing's 18 is popped before the opening's 17.
    EXPECT_EQ(gOruScriptMgr->PopOperand(), 18u);
    EXPECT_EQ(gOruScriptMgr->PopOperand(), 17u);
}

// A pane in the doorway "d_0" instead of a door.
class WindowGameTest : public DoorGlassGameTest {
protected:
    void SetUp() override {
        // A little inside the house, so the shot meets the pane before the opening behind it.
        mWindowMesh = DoorGlassPaneMesh(9.97f, 5.0f);
        mWorld.AddMapModelNode("room_0", &mWindow);
        mWorld.AddNodeMesh(&mWindow, mWindowMesh.get());
        StartServer(TsSyntheticRoomsMap(2));
    }
    TsPlacedNode mWindow = DoorGlassNode("w_0<glass>", "collision3d=polygon\r\n", 10.0f, 5.0f);
    std::unique_ptr<KvCollisionModel> mWindowMesh;
};

// The counterpart of the door test: here breaking the pane, not swinging a leaf, is what has to
// raise the level between the rooms.
TEST_F(WindowGameTest, AShatteredPaneLetsTheSoundThroughItsOpening) {
    LoadMission();
    SimGlass* pane = FindObject<SimGlass>();
    ASSERT_NE(pane, nullptr) << mLog.Text();
    ASSERT_EQ(pane->mPortals.GetCount(), 1) << "the pane fills its opening";
    MoveSoldiersAside(KvVector3(18.0f, 1.0f, 0.0f));
    KvSimRoom* west = gKvSimScene->mRooms[0];
    KvSimRoom* east = gKvSimScene->mRooms[1];
    KvRoomGraph& graph = gOruSimulationMgr->GetAwarenessMgr()->GetRoomGraph();
    const KvEffectParams voice = DoorwayVoice();
    const KvVector3 source(5.0f, 5.0f, 1.0f);
    const KvVector3 listener(15.0f, 5.0f, 1.0f);
    float intact = 0.0f;
    ASSERT_FALSE(graph.HearingLevel(west, source, east, listener, voice, intact));

    TsFixedGunShooter::sGun = TsStraightestBulletGun();
    gKvObjectFactory->Register(kDoorGlassShooterClass, &TsFixedGunShooter::Create);
    const int32_t shooterId = gKvGameObjectMgr->AllocateObjectId();
    KvGameMessage* create = KvGameMessage::Create(kMsgID_CreateGameObject);
    create->AddUShort(kDoorGlassShooterClass);
    create->AddLong(shooterId);
    create->AddChar(KvLocalPlayerSlot());
    PostAndRun(create);
    auto* shooter = dynamic_cast<TsFixedGunShooter*>(gKvGameObjectMgr->GetObject(shooterId));
    ASSERT_NE(shooter, nullptr);
    // The shot starts at (5, 5, 1) in the west room, so the shooter is put there. Flying along +x,
    // it meets the pane at (9.97, 5, 1), the middle of the glass.
    shooter->SetRoom(west);
    KvGameMessage* shot = KvGameMessage::Create(kMsgID_Shot);
    shot->AddLong(shooterId);
    shot->AddChar(0);
    shot->AddFloat3(5.0f, 5.0f, 1.0f);
    shot->AddFloat3(1.0f, 0.0f, 0.0f);
    PostAndRun(shot);
    shooter->SetRoom(nullptr);
    // The graph takes a pane's change a moment after it breaks.
    for (int frame = 0; frame < 40; ++frame) {
        RunFrame();
    }
    // Asserted before the second measurement, so a shot that missed is not mistaken for a room
    // graph that failed to take up the change.
    ASSERT_TRUE(pane->IsDestroyed()) << mLog.Text();
    float broken = 0.0f;
    ASSERT_FALSE(graph.HearingLevel(west, source, east, listener, voice, broken));
    EXPECT_GT(broken, intact);
}

} // namespace
