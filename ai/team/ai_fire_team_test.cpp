/*
 * Pins down a fire team's saved record, its reload and its per-frame update by setting the team's
 * fields directly and reading them back. The fixture registers humans with a recording object
 * manager and adds soldiers under the same ids, so a test can kill or steer a man by setting a
 * flag on him. Save's output is compared byte for byte, Load is run over those bytes and over
 * records with one bad field, and Update runs on teams put into a chosen state. A reloaded team
 * has no leader pointer until its first Update.
 */
#include "ai/team/ai_fire_team.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/behaviors/team_engagement_behavior.h"
#include "ai/behaviors/team_hold_behavior.h"
#include "ai/core/ai_behavior.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "simulation/oru_sim_controller.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_object_mgr.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

// A bare human whose answers come from public fields, so a test changes what the team sees by
// writing mDead or mSteered between updates.
class FireTeamTestHuman final : public OruSimController {
public:
    explicit FireTeamTestHuman(const KvVector3& at) : mAt(at) {}
    KvVector3 GetPosition() override { return mAt; }
    bool IsHuman() const override { return true; }
    bool IsDead() const override { return mDead; }
    bool IsInSimulation() const override { return true; }
    // Simulated here, under AI control, unless a player steers it.
    bool IsActive() const override { return !mSteered; }

    KvVector3 mAt;
    bool mDead = false;
    bool mSteered = false;
};

class AIFireTeamTest : public ::testing::Test {
protected:
    // Soldiers with humans of ids 200 on, standing a metre apart.
    void AddMembers(AIFireTeam& team, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            // The id follows the size of the fixture's whole list, not of this team, so teams
            // built one after another in a test get different humans: two calls for two members
            // give 200 and 201, then 202 and 203.
            const int32_t id = 200 + static_cast<int32_t>(mHumans.size());
            mHumans.push_back(std::make_unique<FireTeamTestHuman>(KvVector3(static_cast<float>(i), 0, 0)));
            mObjects.Add(id, mHumans.back().get());
            team.AddSoldier(0, team.GetMemberCount(), KvString("soldier"), id);
        }
    }
    static std::vector<uint8_t> Saved(const AIFireTeam& team) {
        KvBinaryWriter out;
        team.Save(out);
        return out.Bytes();
    }

    TsRecordingObjectMgr mObjects;
    // Owns the humans. The object manager is handed raw pointers, which survive the vector's
    // growth because each human has an allocation of his own.
    std::vector<std::unique_ptr<FireTeamTestHuman>> mHumans;
    TsLogCapture mLog;
};

TEST_F(AIFireTeamTest, TheRecordKeepsItsFieldOrderAndTwentyTwoBytesPerThreat) {
    AIFireTeam team;
    team.mParentIndex = 3;
    team.mAlertLevel = 3;
    team.mCalmDownTime = 4.5f;
    ThreatRecord threat;
    threat.mObjectId = 12;
    threat.mPosition = KvVector3(1, 2, 3);
    threat.mTime = 7.25f;
    threat.mSecondHand = 1;
    threat.mSeen = 0;
    team.mThreats.push_back(threat);
    // No member holds this id. The record keeps the bare number, so the same 44 can be written
    // again after a reload without any soldier to match it.
    team.mLeaderId = 44;
    team.mInvestigate = true;
    team.mInvestigatePoint = KvVector3(8, 9, 10);
    team.mInvestigateTime = 11.0f;
    team.mOrderNumber = 5;
    const std::vector<uint8_t> expected = TsBytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00})
                                              .U8(0)
                                              .I32(3)
                                              .I32(1)
                                              .I32(1)
                                              .I32(0)
                                              .I32(1)
                                              .I32(1)
                                              .I32(0)
                                              .I32(3)
                                              .F32(4.5f)
                                              .U8(1)
                                              .U32(1)
                                              // The threat: id, position, time, second hand, seen.
                                              .U32(12)
                                              .F32(1)
                                              .F32(2)
                                              .F32(3)
                                              .F32(7.25f)
                                              .U8(1)
                                              .U8(0)
                                              .F32(0)
                                              .F32(0)
                                              .F32(0)
                                              .F32(0)
                                              .U8(1)
                                              .I32(0)
                                              .I32(0)
                                              .U32(0)
                                              .U8(0)
                                              .I32(4)
                                              .U8(0)
                                              .I32(44)
                                              .U8(1)
                                              .U8(0)
                                              .U8(1)
                                              .F32(8)
                                              .F32(9)
                                              .F32(10)
                                              .F32(11)
                                              .U8(0)
                                              .F32(-30)
                                              .F32(0)
                                              .F32(0)
                                              .U8(1)
                                              .I32(5)
                                              .Bytes();
    EXPECT_EQ(Saved(team), expected);
    // The bytes above add up to 146. Taking off 22 for the one threat and 17 more leaves 107,
    // which kMinRecordSize must equal, so a field added to the record has to change both the list
    // and the constant.
    EXPECT_EQ(expected.size(), AIFireTeam::kMinRecordSize + ThreatRecord::kRecordSize + 17);

    AIFireTeam back;
    KvBinaryReader in(expected.data(), expected.size(), "team.sav");
    back.Load(in);
    ASSERT_TRUE(in.Ok());
    // AtEnd catches a load that stops short. Saving the loaded team again then checks the stored
    // fields together, without a second list to keep in step.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Saved(back), expected);
}

TEST_F(AIFireTeamTest, ALoadedTeamFindsItsLeaderAFrameLaterAndItsThreatsLevels) {
    TsBuiltScene yard(TsFlatRoomScene("yard", 0, 0, 10, 10, {}), true);
    AIFireTeam team;
    team.mAutonomous = true;
    AddMembers(team, 2);
    team.mAlertLevel = 3;
    // The leader is set by pointer alone and mLeaderId is left as it was, so the record has to get
    // the leader from the pointer.
    team.mLeader = team.GetMember(1);
    // The first point lies on the yard's level and the second on none, so the load must find one
    // level and leave the other null with a warning, without failing.
    for (const KvVector3& at : {KvVector3(5, 5, 0), KvVector3(50, 50, 0)}) {
        ThreatRecord threat;
        threat.mPosition = at;
        team.mThreats.push_back(threat);
    }
    const std::vector<uint8_t> saved = Saved(team);

    AIFireTeam back;
    KvBinaryReader in(saved.data(), saved.size(), "team.sav");
    back.Load(in);
    ASSERT_TRUE(in.Ok()) << mLog.Text();
    EXPECT_EQ(back.mAlertLevel, 3);
    ASSERT_EQ(back.mThreats.size(), 2u);
    EXPECT_EQ(back.mThreats[0].mLevel, yard.Room(0).mLevels[0]);
    EXPECT_EQ(back.mThreats[1].mLevel, nullptr);
    EXPECT_TRUE(mLog.Contains("warning:  could not find level for location 50 50 0")) << mLog.Text();
    // A loaded soldier must point at the team that loaded him, not at the one that was saved.
    EXPECT_EQ(back.GetMember(1)->mFireTeam, &back);
    EXPECT_EQ(back.mLeader, nullptr);
    // Saved before the first Update, while the leader pointer is still null: the record must name
    // the same leader even then, or a save made right after a load would lose him.
    EXPECT_EQ(Saved(back), saved);
    back.Update();
    EXPECT_EQ(back.mLeader, back.GetMember(1));
    EXPECT_EQ(back.mLivingCount, 2);
}

TEST_F(AIFireTeamTest, AllMembersDownWhileEngagingEndsTheEngagementForGood) {
    for (bool engaging : {true, false}) {
        SCOPED_TRACE(engaging);
        AIFireTeam team;
        AddMembers(team, 2);
        // Humans of the earlier pass stay in the fixture's list, so the last two are this team's.
        for (size_t i = mHumans.size() - 2; i < mHumans.size(); ++i) {
            mHumans[i]->mDead = true;
        }
        if (engaging) {
            team.GetBehaviors()->PushFront(new TeamEngagementBehavior());
        } else {
            team.GetBehaviors()->PushFront(new TeamHoldBehavior());
        }
        team.Update();
        team.Update();
        EXPECT_EQ(team.GetBehaviors()->IsEmpty(), engaging);
        // Clearing this flag is what makes the end last: UpdateThreats returns before it can push
        // another engagement while it is false. A team that was only holding keeps both its
        // behaviour and the flag.
        EXPECT_EQ(team.mEngagementAllowed, !engaging);
        EXPECT_EQ(team.GetMember(1)->mUpdateCount, 2);
        // Nothing after the member count runs for a team that is all down.
        EXPECT_EQ(team.mSlotUpdates, 0);
    }
}

TEST_F(AIFireTeamTest, ATeamWhoseFirstMemberHasNoHumanYetOnlyUpdatesItsMembers) {
    AIFireTeam team;
    // No object is registered as 999, so this soldier has no human, while the one added next has.
    team.AddSoldier(0, 0, KvString("unbound"), 999);
    AddMembers(team, 1);
    team.Update();
    EXPECT_EQ(team.GetMember(0)->mUpdateCount, 1);
    EXPECT_EQ(team.GetMember(1)->mUpdateCount, 1);
    EXPECT_EQ(team.mThreatUpdates, 0);
    EXPECT_EQ(team.mLeader, nullptr);
}

TEST_F(AIFireTeamTest, ATeamUnderThePlayersCommandSpeaksHoldsAndFollowsAsItsStateAsks) {
    // One row is a starting state and what a single Update must make of it. A topType of -1 means
    // an empty behaviour stack, and an empty priorities list means they are not checked.
    struct Case {
        const char* name;
        int32_t hits;
        int32_t threats;
        int32_t combatROE;
        int32_t alert;
        bool steered;
        std::vector<int32_t> lines;
        std::vector<int32_t> events;
        int32_t topType;
        std::vector<int32_t> priorities;
    } cases[] = {
        {"16 hits with one threat known", 16, 1, kCombatROEAssault, 0, false, {30}, {11}, -1, {}},
        {"16 hits with three threats known", 16, 3, kCombatROEAssault, 0, false, {31}, {11}, -1, {}},
        {"15 hits say nothing", 15, 1, kCombatROEAssault, 0, false, {}, {}, -1, {}},
        {"alerted at recon the team holds", 0, 0, kCombatROERecon, 1, false, {21}, {7, 0}, 38, {}},
        {"a player in the team is followed", 16, 1, kCombatROEAssault, 0, true, {}, {}, 37, {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIFireTeam team;
        team.mAutonomous = false;
        AddMembers(team, 2);
        // The newest human is member 1 at this point, because the enemies are added further down.
        mHumans.back()->mSteered = c.steered;
        team.mHitCount = c.hits;
        // Enemies that are still there: the team drops the records of any that are gone.
        for (int32_t t = 0; t < c.threats; ++t) {
            // Enemies reuse ids 300 to 302 in every case and are created once. The soldiers' ids
            // reach 212 at most over the five cases, so the two ranges do not meet.
            const int32_t id = 300 + t;
            if (!mObjects.GetObject(id)) {
                mHumans.push_back(
                    std::make_unique<FireTeamTestHuman>(KvVector3(50.0f, static_cast<float>(t), 0)));
                mObjects.Add(id, mHumans.back().get());
            }
            ThreatRecord threat;
            threat.mObjectId = static_cast<uint32_t>(id);
            team.mThreats.push_back(threat);
        }
        team.mCombatROE = c.combatROE;
        team.mAlertLevel = c.alert;
        // The last line is long past.
        team.mLastVoiceTime = -5.0f;
        team.Update();
        // The one-time set-up makes member 0 the leader and puts every member on alert; a
        // player's wingmen then make him their leader.
        EXPECT_TRUE(team.mInitialised);
        const AISoldier* leader = team.GetMember(c.steered ? 1 : 0);
        EXPECT_EQ(team.mLeader, leader);
        EXPECT_EQ(team.mLeaderId, leader->mHumanObjectId);
        // Read from the human's own controller, which is separate from the team's mAlertLevel set
        // above.
        EXPECT_EQ(team.GetMember(1)->GetHuman()->GetOruSimController()->mAlertLevel, 3);
        EXPECT_EQ(team.mSlotAssignments, 1);
        EXPECT_EQ(team.mLinesSaid, c.lines);
        EXPECT_EQ(team.mTeamEvents, c.events);
        const AIBehavior* top = team.GetBehaviors()->GetTypedAt(0);
        EXPECT_EQ(top ? top->GetType() : -1, c.topType);
        if (c.topType == 38) {
            EXPECT_EQ(team.mMovementROE, kMovementROEHold);
        }
        if (!c.priorities.empty()) {
            EXPECT_EQ(team.GetMember(0)->mPassPriority, c.priorities[0]);
            EXPECT_EQ(team.GetMember(1)->mPassPriority, c.priorities[1]);
        }
    }
}

// Save writes the bad value as it stands, so each record is damaged in one respect and Load must
// refuse it by range. The refusal shows in the reader's state, which a caller has to test after
// loading.
TEST_F(AIFireTeamTest, ARecordWithAFieldOutsideItsRangeFailsTheLoad) {
    struct Case {
        const char* name;
        void (*damage)(AIFireTeam&);
    } cases[] = {
        {"a movement ROE of 3", [](AIFireTeam& t) { t.mMovementROE = 3; }},
        {"a negative combat ROE", [](AIFireTeam& t) { t.mCombatROE = -1; }},
        {"a formation ROE of 2", [](AIFireTeam& t) { t.mOrderedFormationROE = 2; }},
        {"an alert level of 9", [](AIFireTeam& t) { t.mAlertLevel = 9; }},
        {"a formation of 5", [](AIFireTeam& t) { t.mFormation = 5; }},
        {"seven members",
         [](AIFireTeam& t) {
             for (int32_t i = 0; i < 7; ++i) {
                 t.AddSoldier(0, i, KvString("s"), i);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIFireTeam team;
        c.damage(team);
        const std::vector<uint8_t> saved = Saved(team);
        AIFireTeam back;
        KvBinaryReader in(saved.data(), saved.size(), "damaged.sav");
        back.Load(in);
        EXPECT_FALSE(in.Ok());
    }
}

} // namespace
