/*
 * Checks the ratings, the cached leader, both line-of-fire tests and the awards against data that
 * the fixture lets each test set. The table-driven tests make soldiers with new ids for each case
 * and compare the results with numbers worked out beforehand. The award tests read the recorded
 * messages, since the award pass returns nothing, and so cover kind, level, order and recipients
 * together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/messages/recipient_groups.h"
#include "testsupport/simulation/rated_human_fixture.h"

namespace {

class RatingsTest : public TsRatingTest {};

// In the wounded case 8 - 2 gives 6, while the whole-number rating leaves the wound out and stays
// 8. A mate of leadership 6 adds 2, so weapon 4 rates 6 and stealth 1 rates 3. In the last case
// the soldier is his own leader, and 2000000000 is cut to 8 before the share is taken.
TEST_F(RatingsTest, RatingsAddTheLeaderDifficultyAndWoundsWithinZeroToEight) {
    struct Case {
        const char* what;
        int32_t weapon;
        int32_t stealth;
        int32_t ownLeadership;
        int32_t mateLeadership;
        bool wounded;
        bool enemy;
        int32_t difficulty;
        int32_t recruitFriendly;
        bool arcade;
        float weaponRating;
        float stealthRating;
        int32_t integerRating;
        float leaderBonus;
    };
    const Case cases[] = {
        {"no member leads above 0: no bonus", 5, 3, 0, 0, false, false, 1, 0, false, 5.0f, 3.0f, 5, 0.0f},
        {"wounded weapon 8 on recruit, adjustment 0", 8, 8, 0, 0, true, false, 0, 0, false, 6.0f, 6.0f, 8,
         0.0f},
        {"arcade mode rates every soldier 8", 1, 1, 0, 0, false, false, 1, 0, true, 1.0f, 1.0f, 8, 0.0f},
        {"a mate of leadership 6 adds 2", 4, 1, 0, 6, false, false, 1, 0, false, 6.0f, 3.0f, 6, 2.0f},
        {"the friendly recruit adjustment", 4, 4, 0, 0, false, false, 0, 2, false, 6.0f, 6.0f, 6, 0.0f},
        {"the enemy recruit adjustment", 4, 4, 0, 0, false, true, 0, 2, false, 2.0f, 2.0f, 2, 0.0f},
        {"file values far out of range", 100000, -100000, 2000000000, 0, false, false, 1, 0, false, 8.0f,
         0.0f, 8, 8.0f * OruSimulationMgr::kLeaderShare},
    };
    // The ids must be new for each case, because the leader cache is keyed by controller id and a
    // reused one could bring back an earlier leader.
    int32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mRatingData.mCombat.mRecruitFriendlySkillAdjustment = c.recruitFriendly;
        // The enemy value is the friendly one negated, so picking the wrong side shows: 4 + 2
        // gives 6 for a friend, 4 - 2 gives 2 for an enemy.
        mRatingData.mCombat.mRecruitEnemySkillAdjustment = -c.recruitFriendly;
        mRules.SetDifficultyLevel(c.difficulty);
        mControlState.mInfo.mArcadeMode = c.arcade;
        // Each case its own platoon.
        TsRatedHuman* soldier = Rated(id, 0, id);
        TsRatedHuman* mate = Rated(id + 1, 0, id, 1);
        ASSERT_TRUE(soldier && mate);
        soldier->mActor.mWeapon = c.weapon;
        soldier->mActor.mStealth = c.stealth;
        soldier->mActor.mLeadership = c.ownLeadership;
        soldier->mWounded = c.wounded;
        soldier->mEnemy = c.enemy;
        mate->mActor.mLeadership = c.mateLeadership;
        EXPECT_FLOAT_EQ(mSim->GetLeaderBonus(*soldier), c.leaderBonus);
        EXPECT_FLOAT_EQ(mSim->GetWeaponRating(soldier), c.weaponRating);
        EXPECT_FLOAT_EQ(mSim->GetStealthRating(soldier), c.stealthRating);
        EXPECT_EQ(mSim->GetWeaponRatingInt(soldier), c.integerRating);
        id += 2;
    }
    mControlState.mInfo.mArcadeMode = false;
    EXPECT_EQ(mSim->GetWeaponRatingInt(nullptr), 0);
    EXPECT_FLOAT_EQ(mSim->GetWeaponRating(nullptr), 0.0f);
}

TEST_F(RatingsTest, TheLeaderIsKeptUntilDestroyedThenSoughtAgain) {
    TsRatedHuman* soldier = Rated(10);
    TsRatedHuman* first = Rated(11);
    TsRatedHuman* second = Rated(12, 0, 0, 1);
    ASSERT_TRUE(soldier && first && second);
    soldier->mActor.mLeadership = 0;
    first->mActor.mLeadership = 6;
    second->mActor.mLeadership = 3;
    // This first call puts soldier 11 into the cache, and the checks below depend on that.
    EXPECT_FLOAT_EQ(mSim->GetLeaderBonus(*soldier), 2.0f);
    // A wound lowers the kept leader's bonus; a better one later in the platoon does not take over.
    first->mWounded = true;
    second->mActor.mLeadership = 8;
    // The bonus is now that of leadership 6 - 2 = 4. Soldier 12 has 8, but no search takes place
    // while 11 lives.
    EXPECT_FLOAT_EQ(mSim->GetLeaderBonus(*soldier), 4.0f * OruSimulationMgr::kLeaderShare);
    // Death drops the cache entry, and the new search finds soldier 12.
    first->mDead = true;
    EXPECT_FLOAT_EQ(mSim->GetLeaderBonus(*soldier), 8.0f * OruSimulationMgr::kLeaderShare);
}

// The friend at (1, 1, 0) tells the two methods apart: he is 1 m off the line, more than the
// radius 0.5, but his squared distance 2 is below 4, so only the angle test reports him. At (5,
// 0.2, 0) he is inside the radius and about 0.04 rad off, so both do.
TEST_F(RatingsTest, LineOfFireGuardsOnlyLivingFriendsBetweenShooterAndTarget) {
    struct Case {
        const char* what;
        KvVector3 friendAt;
        int32_t company;
        bool dead;
        bool clear;
        bool clearByAngle;
    };
    // The shooter looks from the origin at (10, 0, 0); radius 0.5, 0.1 rad, minimum 2 m.
    const Case cases[] = {
        {"friend in the line", {5.0f, 0.2f, 0.0f}, 0, false, false, false},
        {"friend beside the line", {5.0f, 3.0f, 0.0f}, 0, false, true, true},
        {"friend behind the target", {12.0f, 0.0f, 0.0f}, 0, false, true, true},
        {"friend behind the shooter", {-3.0f, 0.0f, 0.0f}, 0, false, true, true},
        {"friend ahead nearer than the minimum, off the line", {1.0f, 1.0f, 0.0f}, 0, false, true, false},
        {"enemy in the line", {5.0f, 0.0f, 0.0f}, 1, false, true, true},
        {"dead friend in the line", {5.0f, 0.0f, 0.0f}, 0, true, true, true},
    };
    int32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A friend left from an earlier case could block the line in this one.
        mSim->ResetMission(false);
        TsRatedHuman* shooter = Rated(id);
        TsRatedHuman* other = Rated(id + 1, c.company);
        ASSERT_TRUE(shooter && other);
        other->mEye = c.friendAt;
        other->mDead = c.dead;
        const KvVector3 target(10.0f, 0.0f, 0.0f);
        EXPECT_EQ(mSim->IsLineOfFireClear(shooter, target, 0.5f), c.clear);
        EXPECT_EQ(mSim->IsLineOfFireClearByAngle(shooter, target, 0.1f, 4.0f), c.clearByAngle);
        id += 2;
    }
}

class AwardsTest : public TsRatingTest {
protected:
    struct Award {
        int32_t id;
        int32_t kind;
        int32_t level;
        bool operator==(const Award& o) const { return id == o.id && kind == o.kind && level == o.level; }
    };
    // Gives the awards in the order they were posted and checks on the way that each went to group
    // 1 with mode 1.
    std::vector<Award> Awards() const {
        std::vector<Award> out;
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_AddTriple)) {
            out.push_back({m->Param(0)->GetLong(), m->Param(1)->GetInt(), m->Param(2)->GetInt()});
            EXPECT_EQ(m->recipients, KvGroupMask(1, 1));
        }
        return out;
    }
    // The soldier keeps a pointer to the caller's record, so the record must live until the awards
    // have been made.
    TsRatedHuman* Veteran(int32_t id, PersistentActor& record, uint16_t kills, uint16_t shots,
                          uint16_t hits) {
        TsRatedHuman* soldier = Rated(id);
        soldier->mRecord = &record;
        ShooterRecord shooting;
        shooting.mGunfire.mKills = kills;
        shooting.mGunfire.mShots = shots;
        shooting.mGunfire.mHits = hits;
        mRatingData.mShooting[id] = shooting;
        return soldier;
    }
};

// Kills are the record's plus the mission's: 40 + 5 = 45 passes 40 and earns level 2 over a held
// 1, but nothing over a held 2. Accurate missions include the current one, so 2 becomes 3 and
// earns level 1. At difficulty 1, 7 hits of 10 are enough, and 8 + 1 = 9 missions earn level 3.
TEST_F(AwardsTest, KillAndServiceAwardsGoByDifficultyThresholdsAboveTheLevelHeld) {
    struct Case {
        const char* what;
        int32_t difficulty;
        int32_t recordKills;
        uint16_t kills;
        int32_t killLevel;
        uint16_t shots;
        uint16_t hits;
        int32_t accurateMissions;
        int32_t serviceLevel;
        std::vector<std::pair<int32_t, int32_t>> awards;
    };
    const Case cases[] = {
        {"recruit, 45 kills over level 1", 0, 40, 5, 1, 0, 0, 0, 0, {{0, 2}}},
        {"recruit, 45 kills at level 2", 0, 40, 5, 2, 0, 0, 0, 0, {}},
        {"recruit, 49 % whatever the missions", 0, 0, 0, 0, 100, 49, 20, 0, {}},
        {"recruit, 50 % on the third mission", 0, 0, 0, 0, 100, 50, 2, 0, {{1, 1}}},
        {"veteran, 120 kills and 70 % on the ninth", 1, 100, 20, 0, 10, 7, 8, 1, {{0, 3}, {1, 3}}},
        {"elite, 59 kills", 2, 0, 59, 0, 0, 0, 0, 0, {}},
        {"no difficulty the awards know", 5, 500, 0, 0, 10, 10, 50, 0, {}},
    };
    int32_t id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous soldier points at a record that went out of scope with its case, so he must
        // be gone before awards are made again.
        mSim->ResetMission(false);
        mMessages.Clear();
        mRules.SetDifficultyLevel(c.difficulty);
        PersistentActor record;
        record.mKills = c.recordKills;
        record.mDecorations[0] = c.killLevel;
        record.mDecorations[1] = c.serviceLevel;
        record.mAccurateMissions = c.accurateMissions;
        Veteran(id, record, c.kills, c.shots, c.hits);
        mSim->AwardMissionResults();
        std::vector<Award> expected;
        for (const auto& [kind, level] : c.awards) {
            expected.push_back({id, kind, level});
        }
        EXPECT_EQ(Awards(), expected);
        ++id;
    }
}

// Soldier 40 earns the kill award for 20 kills and then the three campaign awards; a single
// accurate mission is below the 3 that service needs. Soldier 41 was given no record and gets
// nothing. Soldier 42 is dead and misses only the full award.
TEST_F(AwardsTest, TheCampaignsEndPostsEverySoldiersAwardsAsOneSequence) {
    mRules.SetDifficultyLevel(0);
    mRatingData.mInCampaign = true;
    mRatingData.mCampaign.mMissions.Add(CampaignMission());
    mRatingData.mCampaign.mMissions.Add(CampaignMission());
    // With two missions, index 1 is the last one, as the campaign's end requires.
    mRatingData.mState.mMissionIndex = 1;
    mRatingData.mState.mOptionFlags[0] = 1;
    mRatingData.mState.mOptionFlags[2] = 1;
    KvGameMessage* result = KvGameMessage::Create(kMsgID_MissionResult);
    result->AddInt(0);
    result->AddInt(1);
    result->AddStr("won");
    Post(result);
    ASSERT_EQ(mRules.GetMissionResultValue(), 1);

    PersistentActor first;
    // One earlier mission plus this one makes 2 of 2, enough for the full award.
    first.mMissions = 1;
    PersistentActor second;
    TsRatedHuman* a = Veteran(40, first, 20, 10, 5);
    Rated(41);
    TsRatedHuman* b = Veteran(42, second, 0, 0, 0);
    ASSERT_TRUE(a && b);
    b->mDead = true;
    mMessages.Clear();
    mSim->AwardMissionResults();
    EXPECT_EQ(Awards(),
              (std::vector<Award>{{40, 0, 1}, {40, 3, 1}, {40, 2, 2}, {40, 4, 1}, {42, 3, 1}, {42, 2, 2}}));
}

// The statistics screen asks for the awards once it has gathered the shooting; the state change
// itself hands out none, so a mission's end shown once never awards twice.
TEST_F(AwardsTest, TheMissionsEndStateHandsOutNoAwardsOfItsOwn) {
    mRules.SetDifficultyLevel(0);
    PersistentActor record;
    Veteran(50, record, 25, 0, 0);
    for (uint32_t main : {6u, 7u, 3u}) {
        KvGameMessage* changed = KvGameMessage::Create(kMsgID_GameStateChanged);
        changed->AddULong(main << 24);
        changed->AddULong(0);
        Post(changed);
    }
    EXPECT_TRUE(Awards().empty());
    // The same 25 kills earn level 1 once asked for, so the empty list above was not for want of
    // merit.
    mSim->AwardMissionResults();
    EXPECT_EQ(Awards(), (std::vector<Award>{{50, 0, 1}}));
}

} // namespace
