/*
 * Drives the throwing and the charge-placing behaviours one update at a time and checks their
 * states, the fire presses, the elapsed game time, the team's part and the saved bytes. Step calls
 * the behaviour directly instead of through a stack, so the tests play the parts of the
 * simulation: they put the item in hand, turn the soldier onto his aim and move the clock. Within
 * a timed frame hand and aim come first, then the step, then the clock.
 */
#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/place_demo_charge_behavior.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ai/behaviors/location_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/human/sim_human_state.h"
#include "testsupport/ai/ai_armed_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_room.h"

namespace {

// Alpha Team's rifleman at (2, 5) of the box, his team directed; each step is one update of the
// behaviour alone, and the clock moves only when the test moves it.
class FragLocationBehaviorTest : public AIArmedTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mSoldier = AddArmedMember(KvVector3(2, 5, 0));
        Frame();
        // The behaviour leaves its update early while this pointer is null, so no test here could
        // reach a throw without it.
        ASSERT_NE(mSoldier->mHuman, nullptr);
        mHuman = mMembers[0].get();
    }
    std::unique_ptr<FragLocationBehavior> Frag(const KvVector3& target = KvVector3(6, 5, 0)) {
        auto frag = std::make_unique<FragLocationBehavior>();
        frag->mTarget = target;
        return frag;
    }
    bool Step(AIBehavior& behavior) {
        // The controls are emptied first, so Fired afterwards tells of a press in this step and
        // not of an earlier one.
        mSoldier->mControls->Reset();
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        behavior.UpdateSoldier(mSoldier, &done, &push);
        return done != 0;
    }
    bool Fired() const { return (mSoldier->mControls->mItemFlags & SimHuman::kActionTrigger) != 0; }
    // The item comes to hand and the character turns onto the aim at once.
    void InHandAndAimed() {
        mSoldier->mWeaponControl->mReady = 1;
        mHuman->mState.mLookDirection = mSoldier->mDesiredDir;
    }
    // Steps of 50 ms from the aim on; the game seconds from the press of fire to the end, or -1.
    float SecondsFromPressToEnd(FragLocationBehavior& frag) {
        // At most 400 steps of 50 ms are made, 20 s of game time and well over the longest wait;
        // -1 also stands for an end without a press.
        float pressed = -1.0f;
        for (int frame = 0; frame < 400; ++frame) {
            InHandAndAimed();
            const bool done = Step(frag);
            if (Fired() && pressed < 0.0f) {
                pressed = Now();
            }
            if (done) {
                return pressed < 0.0f ? -1.0f : Now() - pressed;
            }
            Advance(50);
        }
        return -1.0f;
    }

    AISoldier* mSoldier = nullptr;
    SimHuman* mHuman = nullptr;
};

TEST_F(FragLocationBehaviorTest, ACrouchingSoldierStandsFirstAndTakesTheGrenadeOnceTheChangeIsOver) {
    // Asked stance and actual posture are separate. The first step sees stance 1 and only asks;
    // the second has the stance right but a posture still changing; the third finds both settled
    // and moves on to the aim.
    mSoldier->mStance = 1;
    mHuman->GetMotion().mPosture = 1;
    auto frag = Frag();
    EXPECT_FALSE(Step(*frag));
    EXPECT_EQ(mSoldier->mStance, 0) << "asked to stand at once";
    EXPECT_EQ(frag->mState, FragLocationBehavior::kStandUp);
    mHuman->GetMotion().mPosture = 0;
    mHuman->GetMotion().mPostureTransition = 1;
    EXPECT_FALSE(Step(*frag));
    EXPECT_EQ(frag->mState, FragLocationBehavior::kStandUp) << "still rising";
    mHuman->GetMotion().mPostureTransition = 0;
    EXPECT_FALSE(Step(*frag));
    EXPECT_EQ(frag->mState, FragLocationBehavior::kAim);
    EXPECT_EQ(mSoldier->mWeaponControl->mMode, AIWeaponChoice::kGrenade);
    EXPECT_GE(frag->mTimer, 0.5f);
    EXPECT_LE(frag->mTimer, 1.0f);
}

TEST_F(FragLocationBehaviorTest, ALauncherEndsATenthAfterFiringAndAHandGrenadeSixSecondsAfterThePress) {
    const struct {
        const char* name;
        int32_t gunType;
        float seconds;
    } cases[] = {
        {"launcher", 4, 0.1f},
        {"hand grenade", 1, 6.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mArmedData.mGuns[1].mWeaponMotionType = c.gunType;
        // Set a minute back, so that the check at the end of the loop can tell this throw's note
        // from an older one.
        mTeam->mLastGrenadeTime = Now() - 60.0f;
        auto frag = Frag();
        Step(*frag);
        ASSERT_EQ(frag->mState, FragLocationBehavior::kAim);
        EXPECT_EQ(frag->mUseLauncher, c.gunType == 4 ? 1 : 0);
        const float seconds = SecondsFromPressToEnd(*frag);
        // Each timer can overrun by one 50 ms step. The hand grenade has two, 1.0 and 5.0 s, so up
        // to 0.1 s extra is expected and 0.11 allows for it.
        EXPECT_NEAR(seconds, c.seconds, 0.11f);
        EXPECT_FLOAT_EQ(mTeam->mLastGrenadeTime, Now() - seconds) << "the team notes the throw";
    }
}

// The same soldier in the house of the door scene, the open yard beyond its east wall.
class FragLocationHouseTest : public FragLocationBehaviorTest {
protected:
    // The soldiers leave their rooms before this scene goes.
    void TearDown() override {
        mMembers.clear();
        FragLocationBehaviorTest::TearDown();
    }

    // A member of the derived fixture is destroyed before those of its base, so soldiers still
    // held there would outlive the scene; TearDown clears them first.
    TsBuiltScene mHouse{TsIndoorOutdoorDoorScene(), true};
};

TEST_F(FragLocationHouseTest, ATargetOffEveryLevelABlockedLaneOrARefusalEndItWithoutAThrow) {
    // The first target fails on the first step, before the weapon mode changes, so the firearm is
    // still set. The other two reach the aim and end there in grenade mode. The row with the
    // friend comes last because he stays in the room until he is removed after the loop.
    const struct {
        const char* name;
        KvVector3 target;
        bool friendBeside;
        bool reachesAim;
    } cases[] = {
        {"off every level", KvVector3(50, 50, 0), false, false},
        {"the house wall in the way", KvVector3(10, 5.5f, 0), false, true},
        {"a friend in the same room", KvVector3(4, 5, 0), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.friendBeside) {
            AddMember(KvVector3(3, 3, 0));
            Frame();
        }
        mTeam->mLastGrenadeTime = Now() - 60.0f;
        auto frag = Frag(c.target);
        bool done = Step(*frag);
        EXPECT_EQ(done, !c.reachesAim);
        bool fired = false;
        // 40 steps of 50 ms make 2 s, longer than the hand grenade's aiming delay of at most 1.0
        // s, so a throw that was allowed would show.
        for (int frame = 0; frame < 40 && !done; ++frame) {
            InHandAndAimed();
            done = Step(*frag);
            fired = fired || Fired();
            Advance(50);
        }
        EXPECT_TRUE(done);
        EXPECT_FALSE(fired);
        EXPECT_EQ(mSoldier->mWeaponControl->mMode,
                  c.reachesAim ? AIWeaponChoice::kGrenade : AIWeaponChoice::kFirearm)
            << "the grenade stays in hand";
        mSoldier->mWeaponControl->mMode = AIWeaponChoice::kFirearm;
    }
    // Alone in the house, the same throw goes.
    mMembers.pop_back();
    // The friend leaves both the fixture's list and the team's, or the team would still list a
    // member who is gone.
    mTeam->mMembers.pop_back();
    mTeam->mLastGrenadeTime = Now() - 60.0f;
    auto frag = Frag(KvVector3(4, 5, 0));
    Step(*frag);
    // More than 5 s means a press and the full wait after it; -1 would mean no throw.
    EXPECT_GT(SecondsFromPressToEnd(*frag), 5.0f);
}

TEST_F(FragLocationBehaviorTest, TheStreamFormsArePinned) {
    FragLocationBehavior frag;
    frag.mState = 3;
    frag.mTarget = KvVector3(6, 5, 0.5f);
    frag.mTimer = 0.75f;
    frag.mUseLauncher = 1;
    KvBinaryWriter out;
    frag.Write(out);
    TsBytes expected;
    // Two 16-bit zeros for the base, then 4 + 12 + 4 + 1 bytes of fields, 25 in all.
    expected.U16(0).U16(0).I32(3).F32(6).F32(5).F32(0.5f).F32(0.75f).U8(1);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    EXPECT_EQ(out.Size(), 4 + FragLocationBehavior::kRecordSize);
    FragLocationBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "frag");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    KvBinaryWriter again;
    loaded.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());

    PlaceDemoChargeBehavior charge;
    charge.mState = 2;
    charge.mTarget = KvVector3(4, 3, 0);
    KvBinaryWriter chargeOut;
    charge.Write(chargeOut);
    TsBytes chargeExpected;
    // The charge writes no timer or flag: 4 bytes of base, 4 of state and 12 of target, 20 in all.
    chargeExpected.U16(0).U16(0).I32(2).F32(4).F32(3).F32(0);
    EXPECT_EQ(chargeOut.Bytes(), chargeExpected.Bytes());
    EXPECT_EQ(chargeOut.Size(), 4 + PlaceDemoChargeBehavior::kRecordSize);
    PlaceDemoChargeBehavior chargeLoaded;
    KvBinaryReader chargeIn(chargeOut.Data(), chargeOut.Size(), "charge");
    chargeLoaded.Read(chargeIn);
    ASSERT_TRUE(chargeIn.Ok());
    EXPECT_EQ(chargeLoaded.mState, 2);
    EXPECT_FLOAT_EQ(chargeLoaded.mTarget.y, 3.0f);
}

TEST_F(FragLocationBehaviorTest, TheChargeIsPlacedOnArrivalAndOnlyAFreeTeamCallsItOutAndReportsIt) {
    // A lone soldier has nobody to call out to.
    AddMember(KvVector3(3, 3, 0));
    Frame();
    for (bool directed : {true, false}) {
        SCOPED_TRACE(directed ? "directed" : "free");
        // The directed pass has mAutonomous set, and there neither the call nor the report is
        // expected.
        mTeam->mAutonomous = directed;
        mTeam->mLinesSaid.clear();
        mTeam->mTeamEvents.clear();
        // The team counts as having just spoken, which holds the free pass in kReport until the
        // clock has moved on by 2.1 s.
        mTeam->mLastVoiceTime = Now();
        PlaceDemoChargeBehavior charge;
        charge.mTarget = KvVector3(6, 5, 0);
        Step(charge);
        EXPECT_EQ(charge.mState, PlaceDemoChargeBehavior::kWalk);
        ASSERT_NE(dynamic_cast<LocationBehavior*>(charge.mChildren->GetTypedAt(0)), nullptr);
        EXPECT_FALSE(Step(charge));
        EXPECT_EQ(charge.mState, PlaceDemoChargeBehavior::kWalk) << "walking";
        // Emptying the children stands for arrival, since the walk is a child behaviour and the
        // charge goes on once it is gone.
        charge.mChildren->Clear();
        mSoldier->mWeaponControl->mReady = 0;
        Step(charge);
        EXPECT_EQ(charge.mState, PlaceDemoChargeBehavior::kReady);
        EXPECT_EQ(mSoldier->mWeaponControl->mMode, AIWeaponChoice::kCharge);
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_FALSE(Step(charge));
            EXPECT_FALSE(Fired());
        }
        EXPECT_EQ(charge.mState, PlaceDemoChargeBehavior::kReady) << "until the charge is in hand";
        mSoldier->mWeaponControl->mReady = 1;
        Step(charge);
        EXPECT_TRUE(Fired());
        EXPECT_EQ(charge.mState, PlaceDemoChargeBehavior::kReport);
        Step(charge);
        if (!directed) {
            EXPECT_EQ(charge.mState, PlaceDemoChargeBehavior::kReport) << "the team spoke a moment ago";
            Advance(2100);
            Step(charge);
        }
        EXPECT_EQ(charge.mState, PlaceDemoChargeBehavior::kDone);
        EXPECT_TRUE(Step(charge));
        const bool said = std::count(mTeam->mLinesSaid.begin(), mTeam->mLinesSaid.end(), 25) > 0;
        EXPECT_EQ(said, !directed);
        EXPECT_EQ(mTeam->mTeamEvents, directed ? std::vector<int32_t>{} : std::vector<int32_t>{20});
    }
}

} // namespace
