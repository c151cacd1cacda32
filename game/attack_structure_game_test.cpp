// A fire team outdoors storming the building its enemy was seen in, on a dedicated server's real
// managers: three rooms in a row, the field west of them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/attack_structure_behavior.h"
#include "ai/behaviors/team_engagement_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "script/oru_script_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/sim_level.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kStormTypeEngagement = 31;

class AttackStructureGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(3, 0, TsRoomsYard::kWest)); }

    // The guard in the field and one Alpha soldier where the test puts him, standing still and
    // out of every team; the others out of the world. Nobody can be hurt.
    void Stage(const KvVector3& guardAt, const KvVector3& enemyAt) {
        LoadMission("hill_patrol.mis");
        // The mission's timer would hand the guards a new plan in the middle of the storm.
        gOruScriptMgr->Reset();
        mGuards = gOruAIMgr->GetFireTeamAI(1, 0, 0);
        ASSERT_NE(mGuards, nullptr) << mLog.Text();
        ASSERT_NE(mGuards->mLeader, nullptr);
        mGuard = mGuards->mLeader->GetSimHuman();
        ASSERT_NE(mGuard, nullptr);
        for (SimHuman* soldier : Soldiers()) {
            soldier->mDamageable = 0;
            AISoldier* ai = gOruAIMgr->GetSoldierAIOfHuman(soldier);
            ASSERT_NE(ai, nullptr);
            if (ai->mFireTeam == mGuards) {
                continue;
            }
            if (!mEnemy && soldier->GetCompanyIndex() == 0) {
                mEnemy = soldier;
            } else {
                KvGameMessage* out = KvGameMessage::Create(kMsgID_TakeOutOfWorld);
                out->AddLong(soldier->GetId());
                PostAndRun(out);
            }
            ai->mFireTeam = nullptr;
            mIdle.push_back(ai);
        }
        ASSERT_NE(mEnemy, nullptr) << mLog.Text();
        ASSERT_TRUE(mGuard->TeleportTo(guardAt));
        mGuard->TurnTo(0.0f);
        ASSERT_TRUE(mEnemy->TeleportTo(enemyAt));
        mEnemy->TurnTo(3.14159265f);
        mGuards->GetBehaviors()->Clear();
    }
    void Frame() {
        KeepIdleStill();
        // He keeps his eyes on the doorways until he has seen the enemy, where his idle glances
        // would not.
        if (mGuards->mThreats.empty()) {
            mGuard->TurnTo(0.0f);
        }
        RunFrame();
    }
    // The storm under the guards' engagement, when that is what they do.
    AttackStructureBehavior* Storm() const {
        const AIBehavior* top = mGuards->GetBehaviors()->GetTypedAt(0);
        if (!top || top->GetType() != kStormTypeEngagement) {
            return nullptr;
        }
        return dynamic_cast<AttackStructureBehavior*>(top->mChildren->GetTypedAt(0));
    }
    static std::string RoomAt(const KvVector3& point) {
        const KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(point) : nullptr;
        return level && level->mRoom ? KvSimNameOf(level->mRoom).Chars() : "(none)";
    }

    AIFireTeam* mGuards = nullptr;
    SimHuman* mGuard = nullptr;
    SimHuman* mEnemy = nullptr;
};

TEST_F(AttackStructureGameTest, TheGuardsStormTheEnemysRoomFirstThenTheNearestRoomsLeftAndThenStop) {
    // Seen from the field through both doorways, which line up, in the middle room.
    ASSERT_NO_FATAL_FAILURE(Stage(KvVector3(-6.0f, 5.0f, 0.0f), KvVector3(15.0f, 5.0f, 0.0f)));
    int frame = 0;
    for (; frame < 200 && !Storm(); ++frame) {
        Frame();
    }
    const AttackStructureBehavior* storm = Storm();
    ASSERT_NE(storm, nullptr) << "the guards never chose to storm the building: " << mLog.Text();
    const ThreatRecord* seen = mGuards->FindThreat(static_cast<uint32_t>(mEnemy->GetId()));
    ASSERT_NE(seen, nullptr);
    ASSERT_NE(seen->mLevel, nullptr);
    EXPECT_EQ(std::string(KvSimNameOf(seen->mLevel->mRoom).Chars()), "room_1");

    std::vector<std::string> moves;
    const TeamLocationBehavior* last = nullptr;
    int32_t rooms = 0;
    int32_t roomsLeft = -1;
    std::vector<uint8_t> cleared;
    // Each move ends when the team gets there.
    for (; frame < 4000 && (storm = Storm()) != nullptr; ++frame) {
        const auto* move = dynamic_cast<const TeamLocationBehavior*>(storm->mChildren->GetTypedAt(0));
        if (move && move != last) {
            moves.push_back(RoomAt(move->mTarget));
        }
        last = move;
        WalkTheMoveOver(mGuards, move);
        if (storm->mStructure) {
            rooms = storm->mStructure->mRooms.GetCount();
        }
        roomsLeft = storm->mRoomsLeft;
        cleared = storm->mCleared;
        Frame();
    }
    EXPECT_EQ(Storm(), nullptr) << "the storm never ended";
    EXPECT_EQ(rooms, 3) << "the building of the room he was seen in";
    // Where he was seen, then the room next to the field, then the far one.
    EXPECT_EQ(moves, (std::vector<std::string>{"room_1", "room_0", "room_2"}));
    EXPECT_EQ(roomsLeft, 0);
    EXPECT_EQ(cleared, (std::vector<uint8_t>{1, 1, 1}));
}

} // namespace
