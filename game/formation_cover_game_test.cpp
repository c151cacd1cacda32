// A fire team on a dedicated server's real managers walks in formation behind its point man
// through a row of rooms, then covers the last doorway, the point man manning the gun there.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/behaviors/team_cover_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/weapons/sim_gun.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/synthetic_map.h"

namespace {

// A row of rooms of 10 x 10 from x 0, joined by 1 m doorways at y 5 on x 10, 20, 30 and on. A
// machine gun stands in the third room before its far doorway, facing it.
class FormationCoverGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override {
        StartServer(TsSyntheticRoomsMap(24));
        ASSERT_NO_FATAL_FAILURE(PlaceMissionGun("27.00;5.00;0.50;"));
    }
    SimGun* FindGun() const {
        for (int32_t id = 0; id <= 256; ++id) {
            if (auto* gun = dynamic_cast<SimGun*>(gKvGameObjectMgr->GetObject(id))) {
                return gun;
            }
        }
        return nullptr;
    }
    static std::string Where(const AISoldier* soldier) {
        const KvVector3 p = soldier->GetHuman() ? soldier->GetHuman()->GetPosition() : KvVector3();
        std::string types;
        for (int32_t i = 0; const AIBehavior* b = soldier->GetBehaviors()->GetTypedAt(i); ++i) {
            types += " " + std::to_string(b->GetType());
        }
        return "at " + std::to_string(p.x) + ", " + std::to_string(p.y) + ", stack" + types;
    }
};

TEST_F(FormationCoverGameTest, TheTeamFollowsItsPointManThroughThreeRoomsAndCoversTheLastDoorwayFromTheGun) {
    LoadMission();
    AIFireTeam* team = gOruAIMgr->GetFireTeamAI(0, 0, 0);
    ASSERT_NE(team, nullptr) << mLog.Text();
    ASSERT_GE(team->GetMemberCount(), 2);
    AISoldier* point = team->GetMember(0);
    std::vector<AISoldier*> followers;
    for (int32_t i = 1; i < team->GetMemberCount(); ++i) {
        followers.push_back(team->GetMember(i));
    }
    // The soldiers of the other teams wait far down the row, out of sight, and hold still.
    float x = 105.0f;
    for (SimHuman* soldier : Soldiers()) {
        AISoldier* ai = gOruAIMgr->GetSoldierAIOfHuman(soldier);
        if (ai && ai->mFireTeam != team) {
            ASSERT_TRUE(soldier->TeleportTo(KvVector3(x, 1.5f, 0.0f)));
            ai->mSuspended = 1;
            x += 10.0f;
        }
    }
    ASSERT_TRUE(point->GetSimHuman()->TeleportTo(KvVector3(5.0f, 5.0f, 0.0f)));
    for (size_t i = 0; i < followers.size(); ++i) {
        ASSERT_TRUE(followers[i]->GetSimHuman()->TeleportTo(
            KvVector3(3.0f, 3.0f + 2.0f * static_cast<float>(i), 0.0f)));
    }
    KeepTheTeamsOutOfFights();
    RunFrame();
    // What they saw of the enemy before he was sent away is forgotten: the walk is the test's.
    team->mThreats.clear();
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        team->GetMember(i)->GetSimHuman()->mAlertLevel = 0;
    }
    team->GetBehaviors()->Clear();
    point->GetBehaviors()->Clear();
    LocationBehavior* walk = LocationBehavior::Create();
    ASSERT_TRUE(walk->SetLocation(KvVector3(26.0f, 5.0f, 0.0f))) << mLog.Text();
    point->GetBehaviors()->PushFront(walk);
    for (AISoldier* follower : followers) {
        follower->GetBehaviors()->Clear();
        MoveInFormationBehavior* follow = MoveInFormationBehavior::Create();
        follow->SetLeader(point);
        follow->mFollowTrail = true;
        follower->GetBehaviors()->PushFront(follow);
    }

    int frame = 0;
    for (; frame < 3000 && !point->GetBehaviors()->IsEmpty(); ++frame) {
        RunFrame();
        for (AISoldier* follower : followers) {
            ASSERT_EQ(follower->GetTopBehaviorType(), 3) << "frame " << frame << ", " << Where(follower);
        }
    }
    ASSERT_TRUE(point->GetBehaviors()->IsEmpty()) << Where(point);
    EXPECT_GT(point->GetHuman()->GetPosition().x, 24.0f) << Where(point);
    // The followers close up behind him.
    for (int settle = 0; settle < 200; ++settle) {
        RunFrame();
    }
    for (AISoldier* follower : followers) {
        const KvVector3 p = follower->GetHuman()->GetPosition();
        EXPECT_GT(p.x, 20.0f) << "in the third room, " << Where(follower);
        EXPECT_LT(p.x, 30.0f) << Where(follower);
        const auto* follow =
            dynamic_cast<const MoveInFormationBehavior*>(follower->GetBehaviors()->GetTypedAt(0));
        ASSERT_NE(follow, nullptr) << Where(follower);
        EXPECT_TRUE(follow->mInFormation) << Where(follower);
    }

    // Then the team covers the doorway ahead; the gun stands beside where the point man stopped.
    SimGun* gun = FindGun();
    ASSERT_NE(gun, nullptr) << mLog.Text();
    auto* cover = new TeamCoverBehavior();
    cover->mCentre = point->GetHuman()->GetPosition();
    cover->mFacing = KvVector3(1.0f, 0.0f, 0.0f);
    team->GetBehaviors()->PushFront(cover);
    // The point man, first of the team, is handed the gun and, standing behind it, reaches for it
    // and gets on it, though this server loaded the gun without a model.
    SimHuman* gunner = point->GetSimHuman();
    bool reaching = false;
    for (frame = 0; frame < 100 && !reaching; ++frame) {
        RunFrame();
        reaching = (gunner->mState.mItemFlags & SimHuman::kActionPerform) != 0;
    }
    EXPECT_TRUE(reaching) << Where(point);
    for (frame = 0; frame < 100 && !gunner->IsManningGun(); ++frame) {
        RunFrame();
    }
    ASSERT_TRUE(gunner->IsManningGun()) << Where(point) << "\n" << mLog.Text();
    EXPECT_EQ(gun->GetManner(), gunner);
    EXPECT_EQ(gun->mMannerId, gunner->GetId());
    for (AISoldier* follower : followers) {
        EXPECT_FALSE(follower->GetSimHuman()->IsManningGun()) << Where(follower);
    }
    // He stays on it while the others watch the doorway.
    for (frame = 0; frame < 100; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(gun->GetManner(), gunner) << Where(point);
    const auto* manning = dynamic_cast<const CoverAreaBehavior*>(point->GetBehaviors()->GetTypedAt(0));
    ASSERT_NE(manning, nullptr) << Where(point);
    EXPECT_EQ(manning->mGunId, gun->GetId());
    for (AISoldier* follower : followers) {
        const auto* watch = dynamic_cast<const CoverAreaBehavior*>(follower->GetBehaviors()->GetTypedAt(0));
        ASSERT_NE(watch, nullptr) << Where(follower);
        EXPECT_EQ(watch->mGunId, -1) << "one gun, one soldier";
    }
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* soldier = team->GetMember(i);
        const auto* watch = dynamic_cast<const CoverAreaBehavior*>(soldier->GetBehaviors()->GetTypedAt(0));
        ASSERT_NE(watch, nullptr) << i << ", " << Where(soldier);
        EXPECT_GT(watch->mPoint.x, 40.0f) << "20 m out along the gun";
        EXPECT_GT(watch->mCoverDir.x, 0.9f) << "toward the doorway";
    }
}

} // namespace
