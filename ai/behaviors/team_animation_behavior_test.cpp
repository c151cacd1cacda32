/*
 * Checks the lookup of a motion by name and the full course of a team animation: no leader, start,
 * hold and release. Motions are ended by hand by setting a soldier's one-shot motion to 0, which
 * the behavior reads as finished.
 */
#include "ai/behaviors/team_animation_behavior.h"

#include <gtest/gtest.h>

#include "ai/behaviors/delay_behavior.h"
#include "framework/motion/motion_names.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

class TeamAnimationTest : public AITeamTest {};

TEST_F(TeamAnimationTest, TheMotionIsFoundByNameAndAnUnknownNameKeepsTheDefault) {
    TeamAnimationBehavior animation;
    EXPECT_STREQ(MotionNameCheck[animation.mMotion], "150_tue_gre_thr_ovr");
    animation.SetMotionByName(KvString("no such motion"));
    EXPECT_EQ(animation.mMotion, TeamAnimationBehavior::kDefaultMotion);
    // Index 40 differs from the default of 378, so the change is visible.
    animation.SetMotionByName(KvString(MotionNameCheck[40]));
    EXPECT_EQ(animation.mMotion, 40);
}

TEST_F(TeamAnimationTest, TheTeamPlaysTheMotionHoldsStillAndGoesOnOnceThePointMansMotionEnds) {
    auto* animation = new TeamAnimationBehavior();
    mTeam->GetBehaviors()->PushFront(animation);
    // The team has no leader yet, so a single update must finish the behavior.
    mTeam->GetBehaviors()->UpdateFireTeam(mTeam);
    EXPECT_TRUE(mTeam->GetBehaviors()->IsEmpty()) << "without a point man it ends before playing";

    AISoldier* pointMan = AddMember(KvVector3(0.0f, 0.0f, 0.0f));
    AddMember(KvVector3(2.0f, 0.0f, 0.0f));
    mTeam->SetLeader(pointMan);
    animation = new TeamAnimationBehavior();
    animation->SetMotionByName(KvString(MotionNameCheck[40]));
    mTeam->GetBehaviors()->PushFront(animation);
    // Both soldiers are free of motions, so this one update both starts the motion and places the
    // holds.
    mTeam->GetBehaviors()->UpdateFireTeam(mTeam);
    ASSERT_EQ(animation->mStarted, 1);
    for (const auto& human : mMembers) {
        EXPECT_EQ(human->GetOneShotMotion(), 40);
    }
    for (int32_t m = 0; m < 2; ++m) {
        const auto* hold = dynamic_cast<const DelayBehavior*>(mTeam->GetMember(m)->GetBehaviors()->GetTop());
        ASSERT_NE(hold, nullptr) << m;
        EXPECT_GT(hold->mDuration, 1.0e9f) << "a hold that does not end by itself";
    }
    // The second soldier's motion ends first: the team still waits for its point man.
    mMembers[1]->SetOneShotMotion(0);
    // Only the leader's motion counts, so the behavior must still be on top here.
    mTeam->GetBehaviors()->UpdateFireTeam(mTeam);
    EXPECT_EQ(mTeam->GetBehaviors()->GetTop(), animation);
    mMembers[0]->SetOneShotMotion(0);
    // The release clears the members' stacks in the same update that removes the behavior from the
    // team's.
    mTeam->GetBehaviors()->UpdateFireTeam(mTeam);
    EXPECT_TRUE(mTeam->GetBehaviors()->IsEmpty());
    EXPECT_TRUE(mTeam->GetMember(0)->GetBehaviors()->IsEmpty());
    EXPECT_TRUE(mTeam->GetMember(1)->GetBehaviors()->IsEmpty());
}

} // namespace
