/*
 * Checks when a fire team's voice lines and team events are posted and which parameters they
 * carry. The tests call Say, SayChatter and PostTeamEvent on a team of two, then read the posted
 * messages back from the recorder, counting them by message id or checking them parameter by
 * parameter. Game time moves through Advance, and a death is staged by setting mFirstHitTime.
 * Since the recorder keeps adding up, a test clears it before a count that must start from zero.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/memory/class_ids.h"
#include "framework/messages/message_ids.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

// What the view follows, standing where the test puts it.
class VoiceTestObserved final : public OruSimController {
public:
    KvVector3 GetSightPoint() override { return mAt; }
    KvVector3 mAt;
};

class AIFireTeamVoiceTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mLeader = AddMember(KvVector3(2, 2, 0));
        mSecond = AddMember(KvVector3(3, 2, 0));
        // A frame has to run before the asserts, which look at the leader and the living count of
        // the team. They are fatal because later expectations rest on a living leader and a second
        // member.
        Frame();
        ASSERT_EQ(mTeam->mLeader, mLeader);
        ASSERT_EQ(mTeam->mLivingCount, 2);
        // Drops whatever the setup itself posted, so that the counts in the tests hold just their
        // own messages.
        mMessages.Clear();
    }
    size_t Sent(uint16_t id) const { return mMessages.Count(id); }

    AISoldier* mLeader = nullptr;
    AISoldier* mSecond = nullptr;
    HumanTestSimView mView;
};

TEST_F(AIFireTeamVoiceTest, TheTeamSpeaksAtMostEveryTwoSecondsWhileAGivenSpeakerIsNeverHeldBack) {
    const struct {
        const char* name;
        uint64_t apart;
        int32_t speaker;
        bool second;
    } cases[] = {
        {"the team 1.9 s apart", 1900, -1, false},
        {"the team 2.1 s apart", 2100, -1, true},
        {"a member 0.1 s apart", 100, 11, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Five seconds of silence outlast the two-second hold, so the line that ended the previous
        // case cannot block the first line of this one.
        Advance(5000);
        mMessages.Clear();
        EXPECT_TRUE(mTeam->Say(7, -1, 0.5f));
        Advance(c.apart);
        // The first line came from the team (-1). At 1900 ms a second team line is refused and the
        // count stays at 1; at 2100 ms it passes. Naming speaker 11 passes after just 100 ms.
        EXPECT_EQ(mTeam->Say(8, c.speaker, 0.5f), c.second);
        EXPECT_EQ(Sent(kMsgID_VoiceEvent), c.second ? 2u : 1u);
    }
}

TEST_F(AIFireTeamVoiceTest, ALoneSoldierSaysNothingButANonCombatantTeamStillDoes) {
    // The hit time marks the second soldier as dead, and the frame after it brings the company's
    // count down to 1, which the assert confirms before the silence is tested.
    mMembers[1]->mState.mFirstHitTime = Now();
    Frame();
    ASSERT_EQ(mAI.GetCompanyAI(0)->CountLivingSoldiers(), 1);
    // Three seconds rule out the two-second hold as the reason for the refusals below, which
    // leaves the lone soldier rule.
    Advance(3000);
    mMessages.Clear();
    EXPECT_FALSE(mTeam->Say(7, -1, 0.0f));
    // Naming the survivor, id 10, does not get round the rule either, although a named speaker is
    // exempt from the hold between lines.
    EXPECT_FALSE(mTeam->Say(7, 10, 0.0f));
    EXPECT_EQ(Sent(kMsgID_VoiceEvent), 0u);
    // With this set on the survivor the same call succeeds, though the company still has one
    // living soldier.
    mMembers[0]->mChatter = 1;
    Advance(3000);
    EXPECT_TRUE(mTeam->Say(7, -1, 0.0f));
    EXPECT_EQ(Sent(kMsgID_VoiceEvent), 1u);
}

TEST_F(AIFireTeamVoiceTest, ChatterIsHeardWithinThirtyMetresOfWhatTheViewFollows) {
    VoiceTestObserved observed;
    mView.mFollowed = &observed;
    mTeam->mChatter = true;
    // The distance is measured from the sight point of the second member, who is speaker 11 in the
    // calls below.
    const KvVector3 mouth = mMembers[1]->GetSightPoint();
    const struct {
        float distance;
        bool sent;
    } cases[] = {{31.0f, false}, {29.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        mMessages.Clear();
        // The followed object moves along one axis, so its distance from the speaker is exactly
        // the case's number: 31 is out of reach, 29 is heard.
        observed.mAt = mouth + KvVector3(c.distance, 0.0f, 0.0f);
        mTeam->SayChatter(19, 11, 0.25f);
        ASSERT_EQ(Sent(kMsgID_VoiceEvent), c.sent ? 1u : 0u);
    }
    // A team that does not chatter, or a dead speaker, says nothing.
    mMessages.Clear();
    // The followed object still stands at 29 m from the last case, so the silence that follows
    // cannot come from the range.
    mTeam->mChatter = false;
    mTeam->SayChatter(19, 11, 0.25f);
    mTeam->mChatter = true;
    // No frame runs between this and the call, so the death must silence the speaker without a
    // team update in between.
    mMembers[1]->mState.mFirstHitTime = Now();
    mTeam->SayChatter(19, 11, 0.25f);
    EXPECT_EQ(Sent(kMsgID_VoiceEvent), 0u);
}

TEST_F(AIFireTeamVoiceTest, LinesAndTeamEventsKeepTheirParameterTables) {
    // A negative value shows that the sign survives the trip into the integer parameter.
    mMembers[0]->mVoiceByte = -3;
    mTeam->mChatter = true;
    Advance(3000);
    ASSERT_TRUE(mTeam->Say(35, -1, 1.5f));
    mTeam->SayChatter(21, -1, 0.75f);
    mTeam->PostTeamEvent(13);
    const std::vector<const TsRecordedMessage*> lines = mMessages.WithId(kMsgID_VoiceEvent);
    // Fatal, because the table below indexes both entries.
    ASSERT_EQ(lines.size(), 2u);
    const struct {
        const char* name;
        const TsRecordedMessage* message;
        int32_t speaker;
        int32_t line;
        float delay;
        int32_t fourth;
    } cases[] = {
        {"a team line: the leader speaks to member 0", lines[0], 10, 35, 1.5f, 10},
        {"a chatter line carries the voice byte", lines[1], 10, 1021, 0.75f, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.message->ParamCount(), 5);
        // Parameter 2, the delay, is the one float and is checked apart from the four integers.
        for (int32_t i : {0, 1, 3, 4}) {
            EXPECT_EQ(c.message->ParamClassId(i), kClassId_KvInt) << i;
        }
        EXPECT_EQ(c.message->ParamClassId(2), kClassId_KvFloat);
        EXPECT_EQ(c.message->Param(0)->GetInt(), c.speaker);
        EXPECT_EQ(c.message->Param(1)->GetInt(), c.line);
        EXPECT_FLOAT_EQ(c.message->Param(2)->GetFloat(), c.delay);
        EXPECT_EQ(c.message->Param(3)->GetInt(), c.fourth);
        // The last parameter is held to the range 0 to 100 and not to one value.
        EXPECT_GE(c.message->Param(4)->GetInt(), 0);
        EXPECT_LE(c.message->Param(4)->GetInt(), 100);
    }
    EXPECT_EQ(lines[1]->recipients, KvGroupMask(1, 1));
    const TsRecordedMessage* event = mMessages.Find(kMsgID_TeamEvent);
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->ParamCount(), 4);
    // The event number passed to PostTeamEvent, 13, comes last, after three zeros.
    const int32_t expected[] = {0, 0, 0, 13};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(event->ParamClassId(i), kClassId_KvInt) << i;
        EXPECT_EQ(event->Param(i)->GetInt(), expected[i]) << i;
    }
    EXPECT_EQ(event->recipients, KvGroupMask(1, 0));
}

TEST_F(AIFireTeamVoiceTest, ATeamWhoseFirstMemberHasNoHumanPostsNoEvent) {
    // Registers null under the first member's object id, so looking up that soldier's human finds
    // nothing.
    mObjects.Add(10, nullptr);
    mTeam->PostTeamEvent(6);
    EXPECT_EQ(Sent(kMsgID_TeamEvent), 0u);
}

} // namespace
