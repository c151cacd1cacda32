#include "ai/behaviors/suppress_behavior.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/behaviors/frag_location_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "data/files/projectile_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/human/sim_human_state.h"
#include "testsupport/ai/ai_armed_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

constexpr uint16_t kSuppressFrag = 10;

// Whether a friend stands in the line of fire, as the test says.
class SuppressTestSim final : public OruDefaultSimulationMgr {
public:
    // Takes over the global manager for its lifetime and puts the former one back on destruction,
    // so instances must end in the reverse order of their creation.
    SuppressTestSim() : mPrevious(gIOruSimulationMgr) { gIOruSimulationMgr = this; }
    ~SuppressTestSim() { gIOruSimulationMgr = mPrevious; }
    SuppressTestSim(const SuppressTestSim&) = delete;
    SuppressTestSim& operator=(const SuppressTestSim&) = delete;
    bool IsLineOfFireClear(IOruSimController*, const KvVector3&, float clearance) override {
        // Kept so that a test can check which clearance the behavior asks for.
        mClearance = clearance;
        return mClear;
    }
    bool mClear = true;
    float mClearance = 0.0f;

private:
    IOruSimulationMgr* mPrevious;
};

// The armed data with a fragmentation grenade, projectile 10.
class SuppressTestData final : public OruDefaultDataMgr {
public:
    // Gun lookups are forwarded to the manager passed in, which must outlive this object; only
    // projectiles are answered here.
    explicit SuppressTestData(IOruDataMgr* guns) : mGuns(guns), mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
    }
    ~SuppressTestData() { gIOruDataMgr = mPrevious; }
    SuppressTestData(const SuppressTestData&) = delete;
    SuppressTestData& operator=(const SuppressTestData&) = delete;
    GunFile* GetGun(uint16_t id) const override { return mGuns->GetGun(id); }
    ProjectileFile* GetProjectile(uint16_t id) const override {
        return id == kSuppressFrag ? const_cast<ProjectileFile*>(&mFrag) : nullptr;
    }

    ProjectileFile mFrag;

private:
    IOruDataMgr* mGuns;
    IOruDataMgr* mPrevious;
};

// Alpha Team's rifleman stands in the field of TsHallBesideFieldScene at (30, 10).
class SuppressBehaviorTest : public AIArmedTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mSoldier = AddArmedMember(KvVector3(30, 10, 0));
        Frame();
        // The outdoor level matters: ShouldThrowGrenade refuses every throw by a soldier who is
        // indoors.
        ASSERT_NE(mSoldier->mHuman, nullptr);
        ASSERT_TRUE(mSoldier->mLevel && mSoldier->mLevel->mRoom->IsOutdoor());
        mHuman = mMembers[0].get();
        Ready(mSoldier);
    }
    // The soldiers leave their rooms before this scene goes.
    void TearDown() override {
        mMembers.clear();
        AITeamTest::TearDown();
    }
    // Meets the two weapon conditions in UpdateSoldier; otherwise each step would return early in
    // the choosing state.
    static void Ready(AISoldier* soldier) {
        soldier->mWeaponControl->mMode = AIWeaponChoice::kFirearm;
        soldier->mWeaponControl->mReady = 1;
    }
    std::unique_ptr<SuppressBehavior> Suppress(const KvVector3& point = KvVector3(60, 10, 1)) {
        auto suppress = std::make_unique<SuppressBehavior>();
        suppress->mPoint = point;
        // Fixes the target, since any other value lets the choosing state overwrite mPoint from
        // mDirection.
        suppress->mUsePoint = 1;
        return suppress;
    }
    bool Step(SuppressBehavior& suppress, AISoldier* soldier = nullptr) {
        soldier = soldier ? soldier : mSoldier;
        // Inputs are wiped before each update, so the flags read afterwards come from this step
        // alone.
        soldier->mControls->Reset();
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        suppress.UpdateSoldier(soldier, &done, &push);
        return done != 0;
    }
    // Snaps the look direction to the wanted one, so that tests need not wait for the soldier to
    // turn.
    void OnAim(AISoldier* soldier = nullptr) {
        soldier = soldier ? soldier : mSoldier;
        soldier->mHuman->mState.mLookDirection = soldier->mDesiredDir;
    }
    bool Fired() const { return (mSoldier->mControls->mItemFlags & SimHuman::kActionTrigger) != 0; }

    TsBuiltScene mField{TsHallBesideFieldScene(), true};
    AISoldier* mSoldier = nullptr;
    SimHuman* mHuman = nullptr;
};

// The clock is moved on ten seconds first, which puts an end time of 9 in the past and one of 12
// in the future.
TEST_F(SuppressBehaviorTest, OnlyAnEndTimeAboveZeroThatHasPassedEndsTheFire) {
    Advance(10000);
    const struct {
        const char* name;
        float endTime;
        bool done;
    } cases[] = {
        {"minus one: no limit", -1.0f, false},
        {"zero: no limit", 0.0f, false},
        {"still to come", 12.0f, false},
        {"passed", 9.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto suppress = Suppress();
        suppress->mEndTime = c.endTime;
        bool done = false;
        // The clock stands still in this loop, so the cases that must not end are held at one
        // moment for twenty updates.
        for (int frame = 0; frame < 20 && !done; ++frame) {
            done = Step(*suppress);
            OnAim();
        }
        EXPECT_EQ(done, c.done);
    }
}

// Blocks the line in the middle of a sweep, watches the sidestep, then clears it again. Two
// soldiers are used because the side depends on whether the member index is odd.
TEST_F(SuppressBehaviorTest, AFriendInTheLineMakesEvenMembersStepRightAndOddOnesLeftThenASweepStarts) {
    SuppressTestSim sim;
    AISoldier* second = AddArmedMember(KvVector3(30, 12, 0));
    Frame();
    Ready(mSoldier);
    Ready(second);
    for (AISoldier* soldier : {mSoldier, second}) {
        const bool odd = soldier->mHuman->GetMemberIndex() % 2 != 0;
        SCOPED_TRACE(odd ? "odd" : "even");
        auto suppress = Suppress();
        sim.mClear = true;
        Step(*suppress, soldier);
        ASSERT_EQ(suppress->mState, SuppressBehavior::kSweep);
        sim.mClear = false;
        // This step only changes the state. The sidestep is pressed from the following step on,
        // hence the loop below.
        Step(*suppress, soldier);
        EXPECT_EQ(suppress->mState, SuppressBehavior::kClearingLine);
        EXPECT_FLOAT_EQ(sim.mClearance, 2.5f);
        bool fired = false;
        for (int frame = 0; frame < 10; ++frame) {
            OnAim(soldier);
            Step(*suppress, soldier);
            fired = fired || (soldier->mControls->mItemFlags & SimHuman::kActionTrigger) != 0;
            Advance(50);
        }
        EXPECT_FALSE(fired);
        // Step resets the controls each time, so these flags belong to the last pass of the loop.
        const uint16_t flags = soldier->mControls->mActionFlags;
        EXPECT_EQ((flags & SimHuman::kInputSidestepLeft) != 0, odd);
        EXPECT_EQ((flags & SimHuman::kInputSidestepRight) != 0, !odd);
        sim.mClear = true;
        // Recovery takes two steps: the first sees the clear line and returns to choosing, the
        // second draws a new sweep and stamps its start.
        Step(*suppress, soldier);
        EXPECT_EQ(suppress->mState, SuppressBehavior::kChoose);
        Step(*suppress, soldier);
        EXPECT_EQ(suppress->mState, SuppressBehavior::kSweep);
        EXPECT_FLOAT_EQ(suppress->mSweepStart, Now()) << "a fresh sweep";
    }
}

// Covers the range limits on both sides, then the hand-over to the grenade behavior. Twelve metres
// separates the two cases: 144 is above the launcher's squared minimum of 100 but below the hand
// throw's 225.
TEST_F(SuppressBehaviorTest, AGrenadeNeedsFifteenMetresByHandAndTenByLauncherAndGoesOnTopOfTheSoldier) {
    SuppressTestData data(&mArmedData);
    // Motion type 4 on gun 2 is what makes HasLoadedType4Weapon true once that gun is in the kit.
    mArmedData.mGuns[2].mWeaponMotionType = 4;
    Inventory& kit = *mHuman->GetInventory();
    const struct {
        const char* name;
        bool launcher;
        float metres;
        bool possible;
    } cases[] = {
        {"by hand at 12 m", false, 12.0f, false}, {"by hand at 20 m", false, 20.0f, true},
        {"by hand at 45 m", false, 45.0f, false}, {"launcher at 9 m", true, 9.0f, false},
        {"launcher at 12 m", true, 12.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit.ClearItems();
        kit.AddFirearmById(0, 1, 3);
        kit.AddThrownItemById(2, kSuppressFrag, 2);
        if (c.launcher) {
            kit.AddFirearmById(1, 2, 2);
        }
        ASSERT_EQ(mSoldier->HasLoadedType4Weapon(), c.launcher);
        const KvVector3 point = mSoldier->mPosition + KvVector3(c.metres, 0, 0);
        SuppressBehavior suppress;
        int yes = 0;
        // Forty draws at one in four all miss with a chance of about 0.75 to the 40th, or one in a
        // hundred thousand, so a possible throw almost surely shows up.
        for (int draw = 0; draw < 40; ++draw) {
            // Renewed before every draw, so the time since the last grenade is the same for each
            // of them.
            mTeam->mLastGrenadeTime = Now() - 60.0f;
            yes += suppress.ShouldThrowGrenade(mSoldier, point) ? 1 : 0;
        }
        if (c.possible) {
            EXPECT_GT(yes, 0);
            EXPECT_LT(yes, 40) << "one draw in four";
        } else {
            EXPECT_EQ(yes, 0);
        }
    }

    // Chosen, the grenade goes on top of the soldier's own stack and he leads the team.
    auto suppress = Suppress(mSoldier->mPosition + KvVector3(20, 0, 0));
    // Emptied first, so that entry 0 can only be what the behavior pushes.
    mSoldier->GetBehaviors()->Clear();
    for (int frame = 0; frame < 40 && suppress->mState != SuppressBehavior::kGrenade; ++frame) {
        mTeam->mLastGrenadeTime = Now() - 60.0f;
        // A failed draw starts a sweep. Forcing the state back gives every pass a fresh draw
        // instead of waiting for that sweep to end.
        suppress->mState = SuppressBehavior::kChoose;
        Step(*suppress);
    }
    ASSERT_EQ(suppress->mState, SuppressBehavior::kGrenade);
    const auto* frag = dynamic_cast<const FragLocationBehavior*>(mSoldier->GetBehaviors()->GetTypedAt(0));
    ASSERT_NE(frag, nullptr);
    EXPECT_FLOAT_EQ(frag->mTarget.x, suppress->mPoint.x);
    EXPECT_EQ(mTeam->mLeader, mSoldier);
    Step(*suppress);
    EXPECT_EQ(suppress->mState, SuppressBehavior::kChoose) << "back from the grenade";
}

// Follows one sweep from its start to its end in steps of 50 ms, noting separately whether the
// trigger was pressed before and after the settling time of 0.25 seconds.
TEST_F(SuppressBehaviorTest, TheSweepHoldsFireWhileTheAimSettlesAndEndsAfterItsTime) {
    auto suppress = Suppress();
    Step(*suppress);
    ASSERT_EQ(suppress->mState, SuppressBehavior::kSweep);
    const float started = suppress->mSweepStart;
    const float sweep = suppress->mSweepTime;
    // These are the bounds of the draw in StartSweep; a man on a mounted gun would get twice as
    // long.
    EXPECT_GE(sweep, 0.5f);
    EXPECT_LE(sweep, 1.25f);
    bool firedSettling = false;
    bool firedAfter = false;
    float endedAt = -1.0f;
    // Sixty frames make three seconds, twice the longest possible settle and sweep of 1.5 seconds.
    for (int frame = 0; frame < 60 && endedAt < 0.0f; ++frame) {
        Advance(50);
        OnAim();
        Step(*suppress);
        const float elapsed = Now() - started;
        (elapsed < 0.25f ? firedSettling : firedAfter) |= Fired();
        if (suppress->mState == SuppressBehavior::kChoose) {
            endedAt = elapsed;
        }
    }
    EXPECT_FALSE(firedSettling);
    EXPECT_TRUE(firedAfter);
    EXPECT_GE(endedAt, 0.25f + sweep);
    // The end is noticed on the first frame at or past the limit, so it may come one 50 ms frame
    // late; the rest is room for rounding.
    EXPECT_LT(endedAt, 0.25f + sweep + 0.06f);
}

// Compares the output with bytes laid out by hand, because a round trip alone would miss the same
// reordering made in both Read and Write.
TEST_F(SuppressBehaviorTest, TheStreamFormIsPinnedAndAnUnknownStateChoosesAgain) {
    SuppressBehavior suppress;
    suppress.mSweepStart = 2.5f;
    suppress.mState = 1;
    suppress.mUsePoint = 1;
    suppress.mOffsetH = 0.5f;
    suppress.mOffsetV = -0.25f;
    suppress.mSpeedH = -1.0f;
    suppress.mSpeedV = 0.75f;
    suppress.mSweepTime = 0.8f;
    suppress.mOffsetH0 = 0.5f;
    suppress.mEndTime = 9.0f;
    suppress.mDirection = KvVector3(1, 0, 0);
    suppress.mPoint = KvVector3(60, 10, 1);
    KvBinaryWriter out;
    suppress.Write(out);
    TsBytes expected;
    // The two leading U16 values are the base's four bytes; the sweep start follows them.
    expected.U16(0).U16(0).F32(2.5f).I32(1).I32(1).F32(0.5f).F32(-0.25f).F32(-1.0f).F32(0.75f).F32(0.8f);
    expected.F32(0.5f).F32(9.0f).F32(1).F32(0).F32(0).F32(60).F32(10).F32(1);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    EXPECT_EQ(out.Size(), 4 + SuppressBehavior::kRecordSize);
    SuppressBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "suppress");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    KvBinaryWriter again;
    // Writing the loaded copy out again compares all the stored fields at once.
    loaded.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());

    std::vector<uint8_t> damaged = expected.Bytes();
    // Bytes 0 to 3 are the base and 4 to 7 the sweep start, so byte 8 is the low byte of the
    // state. It becomes 7, above the highest state of 3.
    damaged[8] = 7;
    SuppressBehavior odd;
    KvBinaryReader oddIn(damaged.data(), damaged.size(), "suppress");
    odd.Read(oddIn);
    EXPECT_EQ(odd.mState, SuppressBehavior::kChoose);
}

} // namespace
