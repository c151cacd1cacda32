/*
 * Exercises how a fire team keeps its threat list and what it says and does about contacts:
 * sightings, shared news, hits, fire taken and the return to calm. Apart from the look-up test,
 * which edits the list by hand, each test adds members, calls the team directly or runs frames,
 * then reads the team's fields, its behaviour stack or the recorded messages. The first enemy
 * added answers to object id 50 and the next to 51. Recorded messages pile up until cleared, so
 * tests that compare whole lists clear them just before the calls they check.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviors/scatter_behavior.h"
#include "ai/core/ai_behavior.h"
#include "data/files/actor_file.h"
#include "framework/messages/message_ids.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

// Both helpers read parameters by position, so they depend on the order in which the team adds
// them to its messages.
class AIFireTeamThreatsTest : public AITeamTest {
protected:
    // The line numbers of the 431s sent so far, in order.
    std::vector<int32_t> LinesSent() const {
        std::vector<int32_t> lines;
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_VoiceEvent)) {
            // Parameter 0 is the speaker and 1 the line. Chatter shares this message id and
            // appears as its line plus 1000.
            lines.push_back(m->Param(1)->GetInt());
        }
        return lines;
    }
    std::vector<int32_t> EventsSent() const {
        std::vector<int32_t> events;
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_TeamEvent)) {
            // The code comes after the company, platoon and team indices, hence the fourth
            // parameter.
            events.push_back(m->Param(3)->GetInt());
        }
        return events;
    }
};

TEST_F(AIFireTeamThreatsTest, ASightingUpdatesTheOneRecordAndASistersNewsArrivesSecondHandAndUnseen) {
    AddMember(KvVector3(2, 2, 0));
    SimHuman* enemy = AddEnemy(KvVector3(8, 8, 0));
    Advance(1000);
    // A non-null result means a new record was made; updating a known one returns null.
    ASSERT_NE(mTeam->AddOrUpdateThreat(50, false), nullptr);
    Advance(1500);
    // The enemy moves between the two sightings, so a position left over from the first would
    // show.
    ASSERT_TRUE(enemy->TeleportTo(KvVector3(7, 3, 0)));
    EXPECT_EQ(mTeam->AddOrUpdateThreat(50, true), nullptr) << "known already";
    ASSERT_EQ(mTeam->mThreats.size(), 1u);
    // This refers into the vector and is good only until a record is added, so it is not read
    // after the sharing below.
    const ThreatRecord& seen = mTeam->mThreats[0];
    EXPECT_EQ(seen.mPosition, enemy->GetEyePoint());
    EXPECT_FLOAT_EQ(seen.mTime, Now());
    EXPECT_EQ(seen.mSeen, 1);
    EXPECT_EQ(seen.mSecondHand, 0);
    EXPECT_FLOAT_EQ(mTeam->mLastContactTime, Now());

    AddEnemy(KvVector3(9, 9, 0));
    // The sender's copy says seen. The receiver has to store it as second hand and unseen, since
    // it has not seen this enemy itself.
    ThreatRecord news;
    news.mObjectId = 51;
    news.mPosition = KvVector3(9, 9, 1.8f);
    news.mTime = Now() - 0.5f;
    news.mSeen = 1;
    EXPECT_TRUE(mTeam->ShareThreat(news));
    EXPECT_FALSE(mTeam->ShareThreat(news)) << "only the first copy is new";
    ThreatRecord* shared = mTeam->FindThreat(51);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->mSecondHand, 1);
    EXPECT_EQ(shared->mSeen, 0);
    // A sighting of its own updates the shared record in place, so the pointer stays good while
    // the two flags swap.
    mTeam->AddOrUpdateThreat(51, true);
    EXPECT_EQ(shared->mSecondHand, 0);
    EXPECT_EQ(shared->mSeen, 1);

    // News of an enemy that is gone, or a sighting of a dead one, makes no record.
    news.mObjectId = 77;
    EXPECT_FALSE(mTeam->ShareThreat(news));
    // A first-hit time is enough for the enemy to count as dead. The null below means refused, not
    // updated, and the count of 2 shows that the records of 50 and 51 both stay.
    enemy->mState.mFirstHitTime = Now();
    EXPECT_EQ(mTeam->AddOrUpdateThreat(50, true), nullptr);
    EXPECT_EQ(mTeam->mThreats.size(), 2u);
}

TEST_F(AIFireTeamThreatsTest, ARecordWhoseEnemyIsGoneIsDroppedAtTheNextUpdateByItsId) {
    AddMember(KvVector3(2, 2, 0));
    AddEnemy(KvVector3(8, 8, 0));
    AddEnemy(KvVector3(8, 6, 0));
    Advance(100);
    mTeam->AddOrUpdateThreat(50, true);
    mTeam->AddOrUpdateThreat(51, true);
    // The object manager forgets the first enemy, as message 71 makes it.
    mObjects.Add(50, nullptr);
    mTeam->UpdateThreats();
    ASSERT_EQ(mTeam->mThreats.size(), 1u);
    // Record 51 was at index 1 and has closed the gap left by 50.
    EXPECT_EQ(mTeam->mThreats[0].mObjectId, 51u);
    mEnemies[1]->mState.mFlag345 = 1;
    mTeam->UpdateThreats();
    EXPECT_TRUE(mTeam->mThreats.empty()) << "one who surrendered is no threat";
}

// Loads, behaviours and tests edit the list directly; a look-up by id answers as a walk of the
// list from the front would, whatever was done to the list since the last one.
TEST_F(AIFireTeamThreatsTest, ALookUpByIdFollowsEveryEditOfTheList) {
    std::vector<ThreatRecord>& threats = mTeam->mThreats;
    // Turns the returned pointer into an index, or -1 for null. This works only because the
    // look-up points into the list itself and not at a copy.
    const auto place = [&](uint32_t id) {
        const ThreatRecord* found = mTeam->FindThreat(id);
        return found ? static_cast<int>(found - threats.data()) : -1;
    };
    const auto push = [&](uint32_t id) {
        ThreatRecord record;
        record.mObjectId = id;
        threats.push_back(record);
    };
    // Ids 10 to 49 land at indices 0 to 39, so an id's place is the id minus 10 until the first
    // edit.
    for (uint32_t id = 10; id < 50; ++id) {
        push(id);
    }
    EXPECT_EQ(place(10), 0);
    EXPECT_EQ(place(49), 39);
    EXPECT_EQ(place(50), -1);
    // Index 5 holds id 15; once it is gone, id 16 takes its place.
    threats.erase(threats.begin() + 5);
    EXPECT_EQ(place(15), -1);
    EXPECT_EQ(place(16), 5) << "the records after it moved up";
    // Same length, other ids: one changed in place, then the whole list refilled.
    threats[3].mObjectId = 99;
    // Index 3 held id 13 until it was renamed to 99, so 13 must be gone although the length is
    // unchanged.
    EXPECT_EQ(place(13), -1);
    EXPECT_EQ(place(99), 3);
    EXPECT_EQ(place(14), 4);
    const size_t length = threats.size();
    // Clearing keeps the vector's capacity, so the 39 new records reuse the same storage at the
    // same length. Neither size nor address reveals the change; only the ids do.
    threats.clear();
    for (uint32_t id = 0; id < length; ++id) {
        push(1000 + id);
    }
    EXPECT_EQ(place(16), -1);
    EXPECT_EQ(place(1000), 0);
    EXPECT_EQ(place(1038), 38);
    // Two records of one id: the first is the one found.
    push(1020);
    // The copy just pushed sits at index 39, the earlier one at 20.
    EXPECT_EQ(place(1020), 20);
}

TEST_F(AIFireTeamThreatsTest, WithNoThreatLeftTheTeamCalmsDownThreeToFiveSecondsLaterEasingEveryoneOnce) {
    // The calm-down delay is random, so several seeds sample its range. The team is kept from one
    // seed to the next, which is why members are added only once.
    for (uint32_t seed : {90u, 91u, 92u, 93u}) {
        SCOPED_TRACE(seed);
        GetGlobalRandom().Seed(seed);
        if (mMembers.empty()) {
            AddMember(KvVector3(2, 2, 0));
            AddMember(KvVector3(3, 2, 0));
        }
        Frame();
        mTeam->mAlertLevel = 3;
        // Puts back -1 so that the deadline of the previous seed does not carry over.
        mTeam->mCalmDownTime = -1.0f;
        for (const auto& member : mTeam->mMembers) {
            member->mSuppression = 0.9f;
        }
        const float start = Now();
        // Stays at -1 if calm never comes, which then fails the lower bound below.
        float calm = -1.0f;
        float before = 0.0f;
        float drop = 0.0f;
        // Six seconds outlast the longest delay of five, leaving time for a wrongly repeated
        // easing to show.
        while (Now() - start < 6.0f) {
            // Taken just before the frame, so the drop is the change within the single frame that
            // brought calm.
            before = mTeam->GetMember(0)->mSuppression;
            Frame();
            if (calm < 0.0f && mTeam->mAlertLevel == 0) {
                calm = Now() - start;
                drop = before - mTeam->GetMember(0)->mSuppression;
            }
        }
        EXPECT_GE(calm, 3.0f);
        // The extra 0.1 allows for calm being noticed only at the end of a frame.
        EXPECT_LE(calm, 5.1f);
        EXPECT_NEAR(drop, 0.25f, 0.01f) << "eased once, at the moment of calm";
        // One easing takes 0.9 to 0.65, and the bound of 0.5 leaves 0.15 for slower decline. A
        // second easing would give 0.4 at most and fail.
        EXPECT_GT(mTeam->GetMember(1)->mSuppression, 0.9f - 0.25f - 0.15f) << "and never again";
        EXPECT_TRUE(mTeam->mAutoHoldArmed);
    }
}

TEST_F(AIFireTeamThreatsTest, AnInvestigationWithinThreeMetresOfTheNearestMemberIsIgnored) {
    AISoldier* leader = AddMember(KvVector3(2, 2, 0));
    Frame();
    ASSERT_EQ(mTeam->mLeader, leader);
    const struct {
        // The two distances straddle the limit of three. With the leader as the sole member, he is
        // also the nearest.
        float distance;
        bool recorded;
    } cases[] = {{2.9f, false}, {3.1f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        // Cleared for each case, so a request left from another case cannot pass for this one.
        mTeam->mInvestigate = false;
        mTeam->mInvestigatePoint = KvVector3(9999.9f, 9999.9f, 9999.9f);
        const KvVector3 point = leader->GetBodyPoint() + KvVector3(0.0f, c.distance, 0.0f);
        mTeam->RequestInvestigation(point, 50, true);
        KvVector3 pending;
        EXPECT_EQ(mTeam->GetInvestigationPoint(pending), c.recorded);
        if (c.recorded) {
            EXPECT_EQ(pending, point);
            EXPECT_TRUE(mTeam->mInvestigateForced);
            EXPECT_FLOAT_EQ(mTeam->mInvestigateTime, Now());
        }
    }
}

TEST_F(AIFireTeamThreatsTest, AMemberHitWhileAlertedRaisesTheTeamToCombatAndSaysEighteenOnce) {
    AISoldier* member = AddMember(KvVector3(2, 2, 0));
    AddMember(KvVector3(3, 2, 0));
    AddEnemy(KvVector3(8, 8, 0));
    Frame();
    // SayChatter sends nothing while this flag is off.
    mTeam->mChatter = true;
    mMembers[0]->mChatter = 1;
    mTeam->mAlertLevel = 1;
    mMessages.Clear();
    mTeam->OnMemberHit(member, 50);
    EXPECT_EQ(mTeam->mAlertLevel, 3);
    EXPECT_EQ(LinesSent(), std::vector<int32_t>({1018}));
    EXPECT_EQ(mMessages.Find(kMsgID_VoiceEvent)->Param(0)->GetInt(), member->mHumanObjectId);
    ASSERT_NE(mTeam->FindThreat(50), nullptr);
    EXPECT_EQ(mTeam->FindThreat(50)->mSeen, 1);
    mTeam->OnMemberHit(member, 50);
    EXPECT_EQ(LinesSent(), std::vector<int32_t>({1018})) << "a second hit says nothing more";
    EXPECT_FALSE(mTeam->mAutoHoldArmed);
}

TEST_F(AIFireTeamThreatsTest, UnderFireTwiceTheRadioSpeaksOnceAndAScatterIsPushedUnlessOneIsOnTop) {
    AISoldier* member = AddMember(KvVector3(2, 2, 0));
    AddMember(KvVector3(3, 2, 0));
    SimHuman* shooter = AddEnemy(KvVector3(9, 9, 0));
    mTeam->mAutonomous = false;
    Frame();
    mMessages.Clear();
    // Puts the last radio call further back than the 15 second interval, so the first call below
    // may speak.
    mTeam->mLastRadioTime = Now() - 20.0f;
    // Half a metre above the position passed in, so the watch point shows which of the two was
    // used.
    shooter->mReferencePoint = KvVector3(9, 9, 1.5f);
    mTeam->OnUnderFire(member, 50, KvVector3(9, 9, 1));
    auto* scatter = dynamic_cast<ScatterBehavior*>(mTeam->GetBehaviors()->GetTypedAt(0));
    ASSERT_NE(scatter, nullptr);
    EXPECT_EQ(scatter->mWatchPoint, shooter->mReferencePoint);
    EXPECT_GE(scatter->mEndTime, Now() + 2.0f);
    EXPECT_LE(scatter->mEndTime, Now() + 4.0f);
    Advance(5000);
    mTeam->OnUnderFire(member, 50, KvVector3(9, 9, 1));
    // One pop must empty the stack, so the second call cannot have laid another scatter over the
    // first.
    mTeam->GetBehaviors()->Pop();
    EXPECT_TRUE(mTeam->GetBehaviors()->IsEmpty()) << "none pushed on the scatter on top";
    mTeam->OnUnderFire(member, 50, KvVector3(9, 9, 1));
    EXPECT_NE(dynamic_cast<ScatterBehavior*>(mTeam->GetBehaviors()->GetTypedAt(0)), nullptr);
    // Line 32 by the member, whose team the player commands; the rest came within 15 s.
    std::vector<int32_t> radio;
    for (int32_t line : LinesSent()) {
        if (line == 32) {
            radio.push_back(line);
        }
    }
    EXPECT_EQ(radio.size(), 1u);
}

TEST_F(AIFireTeamThreatsTest, AQuietVoiceCallsOutHitsAndFriendlyFireAndNotAnEnemysMiss) {
    AISoldier* leader = AddMember(KvVector3(2, 2, 0));
    AISoldier* member = AddMember(KvVector3(3, 2, 0));
    Frame();
    ActorFile quiet;
    quiet.mVoiceType = 1;
    mMembers[1]->mActorData = &quiet;
    const struct {
        const char* name;
        bool ownSide;
        bool hit;
        std::vector<int32_t> lines;
        std::vector<int32_t> events;
    } cases[] = {
        {"hit by an enemy", false, true, {37}, {14}},
        {"hit by a friend", true, true, {38}, {15}},
        {"missed by a friend", true, false, {39}, {15}},
        {"missed by an enemy", false, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Longer than the 2 seconds that Say keeps between lines spoken for the team, so one case
        // cannot silence the next.
        Advance(3000);
        mMessages.Clear();
        mTeam->OnMemberCasualty(member, c.ownSide, c.hit);
        EXPECT_EQ(LinesSent(), c.lines);
        EXPECT_EQ(EventsSent(), c.events);
        if (!c.lines.empty()) {
            // The casualty is the second member, so finding the leader's id here tells the two
            // apart.
            EXPECT_EQ(mMessages.Find(kMsgID_VoiceEvent)->Param(0)->GetInt(), leader->mHumanObjectId)
                << "the team speaks through its leader";
        }
    }
}

} // namespace
