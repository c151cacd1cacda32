/*
 * Tests what an idle soldier does: its short fidgets, the special poses its idle mode selects, and
 * the chatter lines it speaks. All tests but the table test build one human with a soldier AI,
 * step the game frame by frame and read what the AI left on the human or in the message list.
 * NextSpecialIdleMotion and ChatterLine are also called directly, so their choices can be checked
 * without waiting for game time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/messages/message_ids.h"
#include "framework/motion/motion_names.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

class AISoldierIdleTest : public AITeamTest {
protected:
    // The idle mode travels in mCode, and the id 10 ties the AI to its human, so it must match in
    // both calls. Fidgets reads mMembers[0], so one call per test is expected.
    AISoldier* Soldier(int32_t posture, uint32_t idleMode = 0) {
        HumanCreation creation;
        creation.mPosition = KvVector3(2, 2, 0);
        creation.mPosture = posture;
        creation.mCode = idleMode;
        mMembers.push_back(Make(10, 0, creation));
        SimHuman* human = mMembers.back().get();
        human->mCompanyIndex = 0;
        human->mPlatoonIndex = 0;
        human->mTeamIndex = 0;
        human->mMemberIndex = 0;
        return mAI.AddSoldierAI(0, 0, 0, 0, KvString("idler"), 10);
    }
    // The one-shot motions the character was given over `seconds`, by name.
    std::vector<std::string> Fidgets(float seconds) {
        std::vector<std::string> played;
        const float until = Now() + seconds;
        while (Now() < until) {
            Frame();
            SimHuman& human = *mMembers[0];
            if (human.mOneShotMotion > 0 && human.mOneShotMotion < kMotionNameCount) {
                played.emplace_back(MotionNameCheck[human.mOneShotMotion]);
                // The motion runs out at once, as a short fidget does.
                human.mOneShotMotion = 0;
            }
        }
        return played;
    }
};

TEST_F(AISoldierIdleTest, AStandingSoldierOfATeamRunningByItselfNeverFidgetsButACrouchedOneDoes) {
    AISoldier* soldier = Soldier(0);
    Frame();
    ASSERT_EQ(mMembers[0]->mState.mMotionStyle, 0u);
    EXPECT_TRUE(Fidgets(60.0f).empty());
    EXPECT_LT(soldier->mIdleTime, 20.0f) << "the idle time restarts each time the delay runs out";
}

TEST_F(AISoldierIdleTest, ACrouchedSoldierFidgetsWithTheFourCrouchedIdles) {
    Soldier(1);
    const std::vector<std::string> played = Fidgets(120.0f);
    // Without this minimum an empty list would pass the loop below unchecked.
    ASSERT_GE(played.size(), 4u);
    for (const std::string& name : played) {
        EXPECT_TRUE(name == "305_tcm_idle4" || name == "305_tcm_idle5" || name == "305_tcm_idle6" ||
                    name == "305_tcm_idle7")
            << name;
    }
}

TEST_F(AISoldierIdleTest, ModeFifteenLoopsItsInterrogationPoseForEver) {
    AISoldier* soldier = Soldier(0, 15);
    Frame();
    EXPECT_EQ(soldier->mSpecialIdle, 1);
    for (int frame = 0; frame < 100; ++frame) {
        Frame();
        ASSERT_STREQ(MotionNameCheck[mMembers[0]->mLoopMotion], "2163_eua_intg_b");
        // A looping motion that is cleared comes back.
        if (frame == 50) {
            // Cleared after the check of round 50, so the Frame() of round 51 has to put the pose
            // back before the name is compared again.
            mMembers[0]->mLoopMotion = 0;
        }
    }
    int32_t motion = 0;
    EXPECT_TRUE(AISoldier::NextSpecialIdleMotion(15, motion, 474));
    EXPECT_EQ(motion, 474);
    // The seed makes the 400 draws repeatable. Each starts from 397, so at three chances in four
    // about 300 stay; 40 either way is more than four standard deviations (about 8.7).
    GetGlobalRandom().Seed(116);
    int32_t stays = 0;
    for (int i = 0; i < 400; ++i) {
        AISoldier::NextSpecialIdleMotion(17, motion, 397);
        stays += motion == 397 ? 1 : 0;
    }
    EXPECT_NEAR(stays, 300, 40) << "mode 17 stays on its third pose three times out of four";
}

TEST_F(AISoldierIdleTest, ChatterLinesFollowTheDrawAndTheMotionPlaying) {
    const struct {
        int32_t motion;
        int32_t r;
        int32_t line;
        float least;
        float most;
    } cases[] = {
        {473, 1, 16, 6.0f, 10.0f},   {473, 9, 16, 6.0f, 10.0f},   {473, 10, 17, 6.0f, 10.0f},
        {474, 100, 17, 6.0f, 10.0f}, {430, 60, 12, 10.0f, 18.0f}, {430, 4, 25, 10.0f, 18.0f},
        {396, 10, 28, 14.0f, 20.0f}, {80, 41, 24, 12.0f, 22.0f},  {300, 50, -1, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        float wait = 0.0f;
        EXPECT_EQ(AISoldier::ChatterLine(c.motion, c.r, wait), c.line) << c.motion << " " << c.r;
        EXPECT_GE(wait, c.least);
        EXPECT_LE(wait, c.most);
    }
}

TEST_F(AISoldierIdleTest, AChatteringPoseSpeaksEverySixToTenSecondsUntilTheTeamIsAlerted) {
    Soldier(0, 16);
    mTeam->mChatter = true;
    mMembers[0]->mChatter = 1;
    std::vector<float> times;
    const float start = Now();
    while (Now() - start < 60.0f) {
        Frame();
        const size_t said = mMessages.Count(kMsgID_VoiceEvent);
        if (said > times.size()) {
            times.push_back(Now());
            // The message carries the line number plus 1000: 16 and 17 of the table test appear as
            // 1016 and 1017.
            const int32_t line = mMessages.WithId(kMsgID_VoiceEvent).back()->Param(1)->GetInt();
            EXPECT_TRUE(line == 1016 || line == 1017) << line;
        }
    }
    ASSERT_GE(times.size(), 6u);
    for (size_t i = 1; i < times.size(); ++i) {
        // Times are noted after a whole frame, so a gap can differ slightly from the drawn wait;
        // 0.06 s allows for that.
        EXPECT_GE(times[i] - times[i - 1], 6.0f - 0.06f);
        EXPECT_LE(times[i] - times[i - 1], 10.0f + 0.06f);
    }
    mTeam->mAlertLevel = 1;
    // Lines spoken before the alert must go, or the zero count below would fail.
    mMessages.Clear();
    const float idle = mTeam->GetMember(0)->mIdleTime;
    // Short of the 3 s the team takes to calm down again.
    for (int frame = 0; frame < 50; ++frame) {
        Frame();
    }
    EXPECT_EQ(mMessages.Count(kMsgID_VoiceEvent), 0u) << "nothing new while alerted";
    EXPECT_FLOAT_EQ(mTeam->GetMember(0)->mIdleTime, idle);
}

} // namespace
