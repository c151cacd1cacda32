/*
 * Drives single updates of the engagement behaviour by hand and checks state, aim, trigger and
 * side-step flags, stream bytes and pooling. The fixture places one armed soldier and one enemy
 * and writes weapon readiness and contacts straight into the soldier, so a test decides what he
 * has and sees. A typical step is Run, which makes the soldier want a direction, then OnAim, which
 * turns him onto it, then Advance, which moves the clock. The behaviour needs one update to choose
 * a fire mode before it aims, so most tests call Run once before they look at aiming values.
 */
#include "ai/behaviors/engage_threat_behavior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/core/ai_object.h"
#include "ai/soldier/ai_perception.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/human/sim_human_state.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/ai/ai_armed_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"

namespace {

// Whether a friend stands in the line of fire, as the test says.
class EngageTestSim final : public OruDefaultSimulationMgr {
public:
    // Installs itself as the global simulation manager and remembers the one before, which the
    // destructor puts back. A test holds it as a local, so the replacement ends with the test
    // body. Copying is deleted because a copy's destructor would restore the global a second time.
    EngageTestSim() : mPrevious(gIOruSimulationMgr) { gIOruSimulationMgr = this; }
    ~EngageTestSim() { gIOruSimulationMgr = mPrevious; }
    EngageTestSim(const EngageTestSim&) = delete;
    EngageTestSim& operator=(const EngageTestSim&) = delete;
    // Gives the same answer for every shooter and point, so a test blocks or clears the line for
    // all soldiers at once.
    bool IsLineOfFireClear(IOruSimController*, const KvVector3&, float) override { return mClear; }
    bool mClear = true;

private:
    IOruSimulationMgr* mPrevious;
};

// Alpha Team's rifleman at (2, 5) facing the enemy at (8, 5), his rifle ready; each step is one
// update of the behaviour alone.
class EngageThreatBehaviorTest : public AIArmedTest {
protected:
    // The soldier's human is asserted after Frame because OnAim and most tests read through it.
    // Ready and Perceive come last, so that the frame cannot alter the weapon state and contacts
    // they write.
    void SetUp() override {
        AITeamTest::SetUp();
        mSoldier = AddArmedMember(KvVector3(2, 5, 0));
        Frame();
        ASSERT_NE(mSoldier->mHuman, nullptr);
        mHuman = mMembers[0].get();
        mEnemy = AddEnemy(KvVector3(8, 5, 0));
        Ready(mSoldier);
        Perceive(mSoldier, true);
    }
    // The difficulty test points this global at a rules manager on its own stack, which is gone by
    // the time TearDown runs, so the pointer must be dropped before the fixture is taken apart.
    void TearDown() override {
        gOruRulesMgr = nullptr;
        AITeamTest::TearDown();
    }
    // Without full automatic fire the soldier keeps to aimed shots, although the enemy is only 6
    // units away.
    static void Ready(AISoldier* soldier) {
        soldier->mWeaponControl->mMode = AIWeaponChoice::kHeavyFirearm;
        soldier->mWeaponControl->mReady = 1;
        soldier->mWeaponControl->mHasFullAuto = 0;
    }
    // Writes the contact list directly: one contact holding the enemy, or a count of zero with the
    // first slot emptied so that no old pointer stays behind.
    void Perceive(AISoldier* soldier, bool seen) {
        soldier->mPerception->mContactCount = seen ? 1 : 0;
        soldier->mPerception->mContacts[0].mObject = seen ? mEnemy : nullptr;
    }
    // Updates the behaviour once for the given soldier, or for the fixture's own when none is
    // given, and returns whether it reported itself finished. The controls are cleared first, so
    // flags read afterwards come from this update alone.
    bool Run(EngageThreatBehavior& engage, AISoldier* soldier = nullptr) {
        soldier = soldier ? soldier : mSoldier;
        soldier->mControls->Reset();
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        engage.UpdateSoldier(soldier, &done, &push);
        return done != 0;
    }
    // The character turns onto the aim at once.
    void OnAim(AISoldier* soldier = nullptr) {
        // Copies the direction the last Run asked for, so it has to come after a Run and takes
        // effect in the next one.
        soldier = soldier ? soldier : mSoldier;
        soldier->mHuman->mState.mLookDirection = soldier->mDesiredDir;
    }
    // Reads the trigger bit left by the latest Run. It says nothing of earlier updates, so a test
    // over many frames must gather the answers itself.
    bool Fired(AISoldier* soldier = nullptr) const {
        soldier = soldier ? soldier : mSoldier;
        return (soldier->mControls->mItemFlags & SimHuman::kActionTrigger) != 0;
    }
    // Starts in the default state with only the target's id set. The test owns the record, which
    // does not come from the pool.
    std::unique_ptr<EngageThreatBehavior> Engage() {
        auto engage = std::make_unique<EngageThreatBehavior>();
        engage->mTargetId = mEnemy->GetId();
        return engage;
    }

    AITestAwareness mAwareness;
    AISoldier* mSoldier = nullptr;
    SimHuman* mHuman = nullptr;
    SimHuman* mEnemy = nullptr;
};

// The first update only picks the fire mode and enters kAim; the part and the error are checked
// after the second.
TEST_F(EngageThreatBehaviorTest, AFreeTeamAimsAtTheVisiblePartItPrefersWithNoError) {
    AwarenessRecord* seen = mAwareness.Sighting(mHuman, mEnemy, AwarenessRecord::kSeen, Now(), 1.0f);
    // Each visibility bit is 13 plus the Part value: the head is 0 and gives bit 13, the left arm
    // is 3 and gives 16, the chest is 5 and gives 18.
    const uint32_t head = 1u << 13, chest = 1u << 18, leftArm = 1u << 16;
    const struct {
        const char* name;
        bool directed;
        uint32_t parts;
        int32_t part;
    } cases[] = {
        {"free: the head first", false, head | leftArm, EngageThreatBehavior::kETHead},
        {"directed: the arms first", true, head | leftArm, EngageThreatBehavior::kETLeftArm},
        {"a visible chest wins", false, head | chest, EngageThreatBehavior::kETChest},
        {"none named: the chest", false, 0, EngageThreatBehavior::kETChest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows called directed are those with mAutonomous set. They prefer the arms and carry
        // an aiming error, while a cleared flag gives the head first and no error.
        mTeam->mAutonomous = c.directed;
        // Replaces only the visible-part bits, so the record still counts as a sighting.
        seen->status = (seen->status & ~AwarenessRecord::kVisibleMask) | c.parts;
        auto engage = Engage();
        EXPECT_FALSE(Run(*engage));
        EXPECT_EQ(engage->mState, EngageThreatBehavior::kAim);
        EXPECT_FALSE(Run(*engage));
        EXPECT_EQ(engage->mPart, c.part);
        EXPECT_EQ(engage->mOffsetH == 0.0f && engage->mOffsetV == 0.0f, !c.directed);
        // The head is chosen only in a row without error, so the aim point must fall exactly on
        // the bone.
        if (c.part == EngageThreatBehavior::kETHead) {
            const KvVector3 aim = engage->TargetAimPoint(mSoldier);
            const KvVector3 bone = mEnemy->GetBonePosition(7);
            EXPECT_FLOAT_EQ(aim.x, bone.x);
            EXPECT_FLOAT_EQ(aim.y, bone.y);
            EXPECT_FLOAT_EQ(aim.z, bone.z);
        }
    }
}

// Each early ending gets a fresh record, because the 15 seconds count from the first update of a
// record.
TEST_F(EngageThreatBehaviorTest, TheEngagementEndsAfterFifteenSecondsAndAtOnceForADeadOrGoneTarget) {
    auto engage = Engage();
    EXPECT_FALSE(Run(*engage));
    const float started = engage->mStartTime;
    EXPECT_FLOAT_EQ(started, Now());
    EXPECT_EQ(mTeam->mAlertLevel, 3);
    // 14.9 seconds after the start the engagement still runs; the next 200 ms bring it to 15.1,
    // past the limit of 15.
    Advance(14900);
    OnAim();
    EXPECT_FALSE(Run(*engage)) << "the enemy still lives";
    Advance(200);
    EXPECT_TRUE(Run(*engage));

    auto dead = Engage();
    mEnemy->mState.mFirstHitTime = Now();
    EXPECT_TRUE(Run(*dead));
    // The enemy is made alive again so that the two cases below end for their own reason, an id
    // that finds nothing and an empty inventory.
    mEnemy->mState.mFirstHitTime = SimHuman::kAlive;
    auto gone = Engage();
    gone->mTargetId = 99;
    EXPECT_TRUE(Run(*gone));
    mHuman->GetInventory()->ClearItems();
    auto unarmed = Engage();
    EXPECT_TRUE(Run(*unarmed)) << "no gun in slot 0 or 1";
}

TEST_F(EngageThreatBehaviorTest, AFriendInTheLineMakesOddMembersStepLeftAndEvenOnesRightWithoutFiring) {
    EngageTestSim sim;
    sim.mClear = false;
    AISoldier* second = AddArmedMember(KvVector3(2, 6, 0));
    Frame();
    // Both soldiers are set up after the frame that brings in the second one, so they enter the
    // loop equally armed and both seeing the enemy.
    Ready(mSoldier);
    Ready(second);
    Perceive(second, true);
    Perceive(mSoldier, true);
    ASSERT_NE(second->mHuman, nullptr);
    for (AISoldier* soldier : {mSoldier, second}) {
        SCOPED_TRACE(soldier->mHuman->GetMemberIndex());
        auto engage = Engage();
        bool fired = false;
        // Sixty steps of 50 ms make 3 seconds, longer than the two seconds after which an aiming
        // soldier may fire. He is also turned onto his aim each time, so only the blocked line
        // holds his fire.
        for (int frame = 0; frame < 60; ++frame) {
            Run(*engage, soldier);
            OnAim(soldier);
            fired = fired || Fired(soldier);
            EXPECT_EQ(engage->mState, EngageThreatBehavior::kClearingLine);
            Advance(50);
        }
        EXPECT_FALSE(fired);
        // Run clears the controls, so these flags belong to the last of the sixty updates: he is
        // still stepping aside at the end.
        const uint16_t flags = soldier->mControls->mActionFlags;
        const bool odd = soldier->mHuman->GetMemberIndex() % 2 != 0;
        EXPECT_EQ((flags & SimHuman::kInputSidestepLeft) != 0, odd);
        EXPECT_EQ((flags & SimHuman::kInputSidestepRight) != 0, !odd);
        // A clear line again: the engagement chooses afresh.
        sim.mClear = true;
        Run(*engage, soldier);
        EXPECT_NE(engage->mState, EngageThreatBehavior::kClearingLine);
        // Blocked again for the second soldier, whose turn in the loop starts from the same
        // condition.
        sim.mClear = false;
    }
}

TEST_F(EngageThreatBehaviorTest, AnUnperceivedTargetIsAwaitedAtTheDoorwayTowardTheThreat) {
    TsBuiltScene house(TsIndoorOutdoorDoorScene(), true);
    // The human is moved into the house for this test only. His own level and room are kept and
    // put back at the end, because the house is destroyed before the fixture is.
    KvSimLevel* const boxLevel = mHuman->mLevel;
    KvSimRoom* const boxRoom = mHuman->mRoom;
    mHuman->mLevel = house.Room(0).mLevels[0];
    mHuman->mRoom = &house.Room(0);
    // The team knows of the enemy as a threat while the soldier has no contact, which is the case
    // where he watches a doorway.
    ASSERT_NE(mTeam->AddOrUpdateThreat(static_cast<uint32_t>(mEnemy->GetId()), true), nullptr);
    Perceive(mSoldier, false);
    auto engage = Engage();
    Run(*engage);
    EXPECT_EQ(engage->mState, EngageThreatBehavior::kNotPerceived);
    const KvSimPortal* door = FindThreatPortal(mSoldier);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->mName, "d_front");
    // Kept as a copy because AimAt below overwrites the desired direction. Aiming at the door's
    // centre must then give the same x and y as the behaviour did.
    const KvVector3 aimed = mSoldier->mDesiredDir;
    mSoldier->AimAt(door->mCentre, 0);
    EXPECT_FLOAT_EQ(aimed.x, mSoldier->mDesiredDir.x);
    EXPECT_FLOAT_EQ(aimed.y, mSoldier->mDesiredDir.y);
    Perceive(mSoldier, true);
    Run(*engage);
    EXPECT_EQ(engage->mState, EngageThreatBehavior::kChoose) << "seen again, it chooses afresh";
    mHuman->mLevel = boxLevel;
    mHuman->mRoom = boxRoom;
}

TEST_F(EngageThreatBehaviorTest, FromTwoSecondsOfAimingItFiresAsSoonAsItIsOnTarget) {
    auto engage = Engage();
    Run(*engage);
    ASSERT_EQ(engage->mState, EngageThreatBehavior::kAim);
    // With a delay of 10 seconds the settling time cannot be what releases the shot, so the
    // two-second limit is tested alone.
    engage->mAimDelay = 10.0f;
    // Read after the first update, since the field holds FLT_MAX until a state has been entered.
    const float began = engage->mStateTime;
    while (Now() - began < 1.9f) {
        Run(*engage);
        OnAim();
        EXPECT_FALSE(Fired());
        EXPECT_EQ(engage->mState, EngageThreatBehavior::kAim);
        Advance(50);
    }
    // The loop stops at about 1.9 seconds, so this step lands near 2.05, just past the limit.
    Advance(150);
    // Off the aim the first frame past two seconds: ready, but no shot until on it.
    mHuman->mState.mLookDirection = KvVector3(0, 1, 0);
    Run(*engage);
    EXPECT_EQ(engage->mState, EngageThreatBehavior::kAimedFire);
    Run(*engage);
    EXPECT_FALSE(Fired());
    OnAim();
    Run(*engage);
    EXPECT_TRUE(Fired());
}

TEST_F(EngageThreatBehaviorTest, DifficultyScalesTheAimOfAIFlaggedHumansOnly) {
    OruRulesMgr rules;
    gOruRulesMgr = &rules;
    CombatModelFile& model = mArmedData.mCombatModel;
    model.mRecruitEnemyAimFactor = 2.0f;
    model.mEliteEnemyAimFactor = 0.5f;
    model.mRecruitEnemyDelayFactor = 3.0f;
    model.mVeteranEnemyDelayFactor = 1.0f;
    model.mEliteEnemyDelayFactor = 0.25f;
    // A team without this flag aims with no error, and a factor times zero could not be told from
    // any other.
    mTeam->mAutonomous = true;
    const auto draw = [&](bool flagged, int32_t difficulty, float& error, float& delay) {
        mHuman->GetMotion().mSecondMotionSet = flagged ? 1 : 0;
        rules.SetDifficultyLevel(difficulty);
        // The same seed before each draw repeats the same random numbers, so two draws differ only
        // by the difficulty factors.
        GetGlobalRandom().Seed(7);
        auto engage = Engage();
        Run(*engage);
        ASSERT_EQ(engage->mState, EngageThreatBehavior::kAim);
        error = engage->mOffsetH0;
        delay = engage->mAimDelay;
    };
    const struct {
        bool flagged;
        int32_t difficulty;
        float errorScale;
        float delayScale;
    } cases[] = {
        {true, 0, 2.0f, 3.0f}, {true, 2, 0.5f, 0.25f}, {false, 0, 1.0f, 1.0f}, {false, 2, 1.0f, 1.0f}};
    float baseError = 0.0f;
    float baseDelay = 0.0f;
    // The middle difficulty is the measure for the rest: a flagged human at level 0 must show
    // twice its error and three times its delay, at level 2 half and a quarter. Unflagged humans
    // must match it at either level.
    draw(true, 1, baseError, baseDelay);
    ASSERT_NE(baseError, 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flagged << " at " << c.difficulty);
        float error = 0.0f;
        float delay = 0.0f;
        draw(c.flagged, c.difficulty, error, delay);
        EXPECT_NEAR(error, baseError * c.errorScale, 1e-5f);
        EXPECT_NEAR(delay, baseDelay * c.delayScale, 1e-5f);
    }
}

TEST_F(EngageThreatBehaviorTest, TheStreamFormIsPinnedAndAPooledRecordComesBackClean) {
    // The values are exact in binary, so the bytes can be compared without tolerance.
    EngageThreatBehavior engage;
    engage.mTargetId = 51;
    engage.mStateTime = 2.5f;
    engage.mState = 3;
    engage.mOffsetH = 0.5f;
    engage.mOffsetV = -0.25f;
    engage.mSpeedH = 1.0f;
    engage.mBurstTime = 0.75f;
    engage.mOffsetH0 = 0.5f;
    engage.mAimDelay = 0.125f;
    engage.mFirstShot = true;
    engage.mStartTime = 1.0f;
    engage.mTimeOnTarget = 3.0f;
    KvBinaryWriter out;
    engage.Write(out);
    TsBytes expected;
    expected.U16(0).U16(0).I32(51).F32(2.5f).I32(3).F32(0.5f).F32(-0.25f).F32(1.0f).F32(0.75f).F32(0.5f);
    expected.F32(0.125f).U8(1).F32(1.0f).F32(3.0f);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    // Four bytes of base data and 45 of fields make 49. The chosen part, its time and the target
    // pointer are not among them.
    EXPECT_EQ(out.Size(), 4 + EngageThreatBehavior::kRecordSize);
    EngageThreatBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "engage");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    KvBinaryWriter again;
    loaded.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());

    // Must come before Create, which takes records from the heap while there is no pool.
    ASSERT_EQ(mAI.Initialize(), 0);
    EngageThreatBehavior* pooled = EngageThreatBehavior::Create(mEnemy->GetId());
    ASSERT_NE(pooled->mPool, nullptr);
    // Two updates and a child leave the record well used before it is released.
    Run(*pooled);
    Run(*pooled);
    pooled->mChildren->PushBack(EngageThreatBehavior::Create(mEnemy->GetId()));
    pooled->Release();
    EngageThreatBehavior* taken = EngageThreatBehavior::Create(-1);
    // Getting the same record back is what gives the checks below their meaning: they look at used
    // memory that was reset, not at a new object.
    EXPECT_EQ(taken, pooled);
    EXPECT_TRUE(taken->mChildren->IsEmpty());
    EXPECT_EQ(taken->mState, 0);
    EXPECT_EQ(taken->mStartTime, -1.0f);
    EXPECT_EQ(taken->mStateTime, FLT_MAX);
    EXPECT_EQ(taken->mBurstTime, 1.0f);
    EXPECT_EQ(taken->mTimeOnTarget, 0.0f);
    EXPECT_EQ(taken->mPart, EngageThreatBehavior::kETChest);
    EXPECT_EQ(taken->mTargetCtrl, nullptr);
    taken->Release();
}

} // namespace
