#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/clear_room_behavior.h"
#include "ai/behaviors/frag_room_behavior.h"
#include "ai/behaviors/team_direct_order_to_frag_behavior.h"
#include "ai/behaviors/team_handle_opening_door_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "data/files/inventory.h"
#include "framework/messages/game_message_handler.h"
#include "objects/human/sim_human_state.h"
#include "objects/scenery/sim_door.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/placed_node.h"

namespace {

constexpr int32_t kDoorOrdersTypeClear = 39;
constexpr int32_t kDoorOrdersTypeFrag = 52;
constexpr int32_t kDoorOrdersTypeOpen = 51;

// A flashbang beside the sample's grenade, for this test's copy of the data.
constexpr const char* kDoorOrdersFlashbang = "<ProjectileFile>\n"
                                             "\t<VersionNumber>2.1</VersionNumber>\n"
                                             "\t<Type>2</Type>\n"
                                             "\t<ModelFileName>grenade_he40.kvm</ModelFileName>\n"
                                             "\t<Weight>0.2</Weight>\n"
                                             "\t<InitialVelocity>20</InitialVelocity>\n"
                                             "\t<ExplosionDataVersion>1</ExplosionDataVersion>\n"
                                             "\t<IsStunOnly>TRUE</IsStunOnly>\n"
                                             "\t<DelayTime>1.5</DelayTime>\n"
                                             "\t<BlastRadius>6.000000</BlastRadius>\n"
                                             "</ProjectileFile>\n";

class DoorOrdersTap {
public:
    void OnMessage(KvGameMessage* message) { mIds.push_back(message->GetId()); }
    size_t Count(uint16_t id) const { return static_cast<size_t>(std::count(mIds.begin(), mIds.end(), id)); }
    std::vector<uint16_t> mIds;
};

// Two rooms of 10 x 10 joined by the doorway "d_0" at x 10 (y 4.5 to 5.5), a door leaf hinged at
// (10, 4.5) in it; Alpha Team stands in the west room, its leader steered by the player and
// looking at the door, the rest of the mission's soldiers out of the world.
class DoorRoomOrdersGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override {
        // The leaf swings a quarter turn into the west room, out of the doorway.
        mLeaf.mSwingLength = 1.0f;
        mLeaf.mSwingAngle = 1.5707963f;
        mWorld.AddMapModelNode("room_0", &mLeaf);
        StartServer(TsSyntheticRoomsMap(2), [this] {
            std::ofstream(mRoot.Path() + "/data/equip/grenade_flash.prj") << kDoorOrdersFlashbang;
            AddRifleman(mRoot.Path() + "/data/mission/hill_patrol.mis");
        });
    }
    // A third soldier for Alpha Team, so that two can go in while the leader stays at the door.
    static void AddRifleman(const std::string& path) {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string after = "Kit = \"marksman_woodland.kit\"/>\n";
        const size_t at = text.find(after);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + after.size(),
                    "\t\t\t\t\t\t<Actor VaskId = \"35\" ScriptId = \"0\" Name = \"Rifleman\" "
                    "File = \"mp_plt1_breacher.atr\" Kit = \"breacher_woodland.kit\"/>\n");
        std::ofstream(path) << text;
    }
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    // The command screen's order: the team's address, the object in front of the player, the mode.
    void Order(int32_t argument, int32_t mode) {
        KvGameMessage* order = KvGameMessage::Create(kMsgID_OrderDoorAction);
        order->AddULong(0);
        order->AddULong(0);
        order->AddULong(0);
        order->AddInt(argument);
        order->AddInt(mode);
        PostAndRun(order);
    }
    bool TeamHas(int32_t type) const {
        for (int32_t i = 0; AIBehavior* b = mTeam->GetBehaviors()->GetTypedAt(i); ++i) {
            if (b->GetType() == type) {
                return true;
            }
        }
        return false;
    }

    // Alpha Team at the door, its leader the player's, everybody else out of the world.
    void PrepareTeam() {
        LoadMission();
        mDoor = FindObject<SimDoor>();
        ASSERT_NE(mDoor, nullptr) << mLog.Text();
        ASSERT_TRUE(mDoor->IsDoorClosed());
        mTeam = gOruAIMgr->GetFireTeamAI(0, 0, 0);
        ASSERT_NE(mTeam, nullptr);
        ASSERT_GE(mTeam->GetMemberCount(), 3) << mLog.Text();
        ASSERT_NO_FATAL_FAILURE(LeaveOnlyTeam(mTeam, mIdle));
        SimHuman* leader = mTeam->GetMember(0)->GetSimHuman();
        ASSERT_NE(leader, nullptr);
        ASSERT_TRUE(leader->TeleportTo(KvVector3(7.0f, 5.0f, 0.0f)));
        for (int32_t i = 1; i < mTeam->GetMemberCount(); ++i) {
            SimHuman* member = mTeam->GetMember(i)->GetSimHuman();
            ASSERT_TRUE(member->TeleportTo(KvVector3(6.0f, 2.0f + 1.5f * static_cast<float>(i), 0.0f)));
            mTeam->GetMember(i)->mBehaviors->Clear();
        }
        // The player steers the leader and looks at the door.
        leader->SetActivationState(0);
        leader->TurnTo(0.0f);
        leader->mState.mLookDirection = KvVector3(1.0f, 0.0f, 0.0f);
        mTeam->mAutonomous = false;
        mTeam->mLeader = mTeam->GetMember(0);
    }

    TsPlacedNode mLeaf = TsSyntheticDoorLeaf();
    SimDoor* mDoor = nullptr;
    DoorOrdersTap mTap;
    AIFireTeam* mTeam = nullptr;
};

TEST_F(DoorRoomOrdersGameTest, TheTeamOpensTheDoorFlashbangsTheRoomAndSendsTwoSoldiersIn) {
    ASSERT_NO_FATAL_FAILURE(PrepareTeam());
    SimDoor* door = mDoor;
    // The third member carries the flashbang.
    SimHuman* thrower = mTeam->GetMember(2)->GetSimHuman();
    int8_t flashSlot = 0;
    while (thrower->GetInventory()->GetItem(flashSlot)) {
        ++flashSlot;
    }
    thrower->GetInventory()->AddThrownItemByName(flashSlot, KvFileName("grenade_flash.prj"), 1);
    // Given into the hands he holds empty, he takes it up as a character takes up a new item.
    if (thrower->mState.mSelectedSlot == static_cast<uint8_t>(flashSlot)) {
        thrower->SelectItem(flashSlot);
    }
    ASSERT_EQ(mTeam->GetMember(2)->CountStunGrenades(), 1) << mLog.Text();
    for (uint16_t id : {kMsgID_OperateDoor, kMsgID_ProjectileLaunch}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<DoorOrdersTap>(&mTap, &DoorOrdersTap::OnMessage), 0, 1);
    }
    Frame();

    // An open order naming an object that is no door of the doorway in view is dropped.
    Order(mTeam->GetMember(1)->mHumanObjectId, 1);
    EXPECT_NE(mLog.Text().find("names no door of d_0"), std::string::npos) << mLog.Text();
    EXPECT_FALSE(TeamHas(kDoorOrdersTypeFrag));

    mTeam->mLinesSaid.clear();
    Order(door->GetId(), TeamDirectOrderToFragBehavior::kFlashbang);
    ASSERT_TRUE(TeamHas(kDoorOrdersTypeFrag)) << mLog.Text();
    ASSERT_TRUE(TeamHas(kDoorOrdersTypeClear));
    int frame = 0;
    for (; frame < 2400 && TeamHas(kDoorOrdersTypeClear); ++frame) {
        Frame();
    }
    EXPECT_FALSE(TeamHas(kDoorOrdersTypeClear)) << "the room is cleared in " << frame << " frames";
    EXPECT_FALSE(door->IsDoorClosed()) << mLog.Text();
    EXPECT_EQ(mTap.Count(kMsgID_OperateDoor), 1u);
    EXPECT_EQ(mTap.Count(kMsgID_ProjectileLaunch), 1u) << "the flashbang goes in";
    EXPECT_EQ(thrower->GetInventory()->GetCount(flashSlot), 0);
    // The order called out, the throw, the entry and the room called clear, in that order; the
    // server has no player on the team's side to hear them.
    const std::vector<int32_t> lines = {TeamDirectOrderToFragBehavior::kVoiceFlashbang,
                                        AIRoomThrowBehavior::kVoiceThrowing,
                                        ClearRoomBehavior::kVoiceEntering, ClearRoomBehavior::kVoiceClear};
    EXPECT_EQ(mTeam->mLinesSaid, lines);
    int inside = 0;
    for (int32_t i = 1; i < mTeam->GetMemberCount(); ++i) {
        inside += mTeam->GetMember(i)->GetSimHuman()->GetPosition().x > 10.0f ? 1 : 0;
    }
    EXPECT_EQ(inside, 2) << "two soldiers went in";
}

TEST_F(DoorRoomOrdersGameTest, EachDoorOrderPushesItsBehavioursAndAnObjectOfNoDoorOfTheDoorwayIsDropped) {
    ASSERT_NO_FATAL_FAILURE(PrepareTeam());
    Frame();
    const int32_t door = mDoor->GetId();
    const int32_t soldier = mTeam->GetMember(1)->mHumanObjectId;
    const struct {
        const char* name;
        int32_t argument;
        int32_t mode;
        std::vector<int32_t> types;
        int32_t doorId;
    } cases[] = {
        {"clear", door, 0, {kDoorOrdersTypeOpen, kDoorOrdersTypeClear}, door},
        {"open", door, 1, {kDoorOrdersTypeOpen}, door},
        {"open and clear", door, 2, {}, -1},
        {"frag", door, 3, {kDoorOrdersTypeFrag}, door},
        {"flashbang", door, 4, {kDoorOrdersTypeFrag, kDoorOrdersTypeClear}, door},
        {"open a soldier", soldier, 1, {}, -1},
        {"frag beside a soldier", soldier, 3, {kDoorOrdersTypeFrag}, -1},
        {"clear with nothing in front", -1, 0, {kDoorOrdersTypeOpen, kDoorOrdersTypeClear}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mTeam->GetBehaviors()->Clear();
        for (int32_t i = 0; i < mTeam->GetMemberCount(); ++i) {
            mTeam->GetMember(i)->mBehaviors->Clear();
        }
        KvGameMessage* order = KvGameMessage::Create(kMsgID_OrderDoorAction);
        order->AddULong(0);
        order->AddULong(0);
        order->AddULong(0);
        order->AddInt(c.argument);
        order->AddInt(c.mode);
        order->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->Post(order, 0);
        order->RemoveRef();
        std::vector<int32_t> types;
        int32_t doorId = -1;
        for (int32_t i = 0; AIBehavior* b = mTeam->GetBehaviors()->GetTypedAt(i); ++i) {
            if (b->GetType() == kDoorOrdersTypeOpen || b->GetType() == kDoorOrdersTypeFrag ||
                b->GetType() == kDoorOrdersTypeClear) {
                types.push_back(b->GetType());
            }
            if (i == 0) {
                auto* open = dynamic_cast<TeamHandleOpeningDoorBehavior*>(b);
                auto* frag = dynamic_cast<TeamDirectOrderToFragBehavior*>(b);
                doorId = open ? open->mDoorId : (frag ? frag->mDoorId : -1);
            }
        }
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(doorId, c.doorId);
        if (!c.types.empty()) {
            auto* clear = dynamic_cast<ClearRoomBehavior*>(mTeam->GetBehaviors()->GetTypedAt(1));
            if (clear) {
                EXPECT_EQ(clear->mPortalName, KvString("d_0"));
                EXPECT_EQ(clear->mDoorId, c.doorId);
            }
        }
    }
}

} // namespace
