/*
 * Checks the aim model through its public calls and its stored record, with time and chance both
 * under control. The fixture puts a clock driven by fake time and a fixed random seed in the
 * globals the model reads, and Run plays frames of 10 ms. The tests cover recovery, the choice of
 * target, shot scatter, the saved bytes, damaged input and sway. Expected numbers follow from the
 * constants in the model, so changing one of those means working them out again here.
 */
#include "objects/human/human_aim_model.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

// The clock and the random generator are globals shared with other tests, so their earlier clock
// pointer and seed are kept and put back.
class HumanAimModelTest : public ::testing::Test {
public:
    void SetUp() override {
        mPrevious = gKvClock;
        gKvClock = &mClock;
        mClock.Reset();
        mSeed = GetGlobalRandom().GetSeed();
        GetGlobalRandom().Seed(1234);
        // The aim table is all zeros after this, so the target spread is 0 until a test fills in
        // entries.
        mModel.Initialize();
    }
    void TearDown() override {
        GetGlobalRandom().Seed(mSeed);
        gKvClock = mPrevious;
    }
    // Frames of 10 ms for the given time.
    void Run(uint32_t ms, const HumanAimInputs& inputs) {
        // A time that is not a multiple of 10 is rounded up to the next whole frame.
        for (uint32_t t = 0; t < ms; t += 10) {
            mTime.AdvanceMs(10);
            mClock.Update();
            mModel.Update(inputs);
        }
    }

    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    KvClock* mPrevious = nullptr;
    uint32_t mSeed = 0;
    HumanAimModel mModel;
};

// The time constant is wound factor * weapon factor * ((8 - skill) / 8 + 1) seconds, which is what
// the ms column holds: 3 * 1 * 1 gives 3000 for the head wound.
TEST_F(HumanAimModelTest, SpreadRecoversWithATimeConstantSetBySkillAndWounds) {
    struct Case {
        const char* what;
        float skill;
        uint32_t woundBits;
        uint32_t ms;
    };
    // e^-1 of the spread is left after one time constant.
    const Case cases[] = {
        {"skill 8", 8.0f, 0, 1000},
        {"skill 0", 0.0f, 0, 2000},
        {"skill 8, head wound", 8.0f, (1u << 28) | (1u << 7), 3000},
        {"skill 8, leg wound", 8.0f, (1u << 28) | (1u << 15), 1750},
        {"skill 8, spine wound", 8.0f, (1u << 28) | (1u << 2), 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mModel.Initialize();
        HumanAimInputs inputs;
        inputs.mSkill = c.skill;
        inputs.mWoundBits = c.woundBits;
        // One frame has to run before the spread is added: Update decays with the rate stored by
        // the frame before, and Initialize does not reset that rate, so the previous case's would
        // be used.
        Run(10, inputs);
        mModel.AddSpread(1000.0f);
        Run(c.ms, inputs);
        // 1000 / e is 367.9. Steps of 10 ms come out a little lower, about 366 for the first case,
        // hence the tolerance.
        EXPECT_NEAR(mModel.GetRecord().mCurrentSpread, 1000.0f * std::exp(-1.0f), 8.0f);
    }
}

TEST_F(HumanAimModelTest, AddSpreadIgnoresNegativesAndStopsAtTheMaximum) {
    mModel.AddSpread(100.0f);
    mModel.AddSpread(-50.0f);
    // NaN must be ignored like a negative amount; added, it would spoil the spread for good.
    mModel.AddSpread(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(mModel.GetRecord().mCurrentSpread, 100.0f);
    mModel.AddSpread(5000.0f);
    EXPECT_EQ(mModel.GetRecord().mCurrentSpread, 1500.0f);
    EXPECT_EQ(mModel.GetSpreadFraction(), 1.0f);
}

TEST_F(HumanAimModelTest, TargetFollowsMovementPostureAndTurnSteps) {
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            // The value tells where it came from: 42 is row 3, column 2.
            mModel.SetAimTableEntry(row, column, static_cast<float>(10 * (row + 1) + column));
        }
    }
    struct Case {
        uint16_t actions;
        int32_t posture;
        float want;
    };
    // 0x11 reads row 0 in posture 0 but row 1 in posture 2, which gives 22 and not 12.
    const Case cases[] = {
        {0, 0, 40}, {0, 2, 42}, {0x11, 0, 10}, {0x11, 2, 22}, {0x01, 1, 21}, {0x24, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions * 10 + c.posture);
        HumanAimInputs inputs;
        inputs.mActionFlags = c.actions;
        inputs.mPosture = c.posture;
        Run(10, inputs);
        // Exact equality holds because the soldier does not turn, so no step multiplies the entry.
        EXPECT_EQ(mModel.GetRecord().mTargetSpread, c.want);
    }
    // A turn-rate average of exactly a step's threshold is not that step.
    mModel.SetTurnRateStep(0, 1.0f, 3.0f);
    mModel.SetTurnRateStep(1, 5.0f, 2.0f);
    HumanAimInputs turning;
    // Negative on purpose: the model must average the size of the turn rate, here 1.0.
    turning.mTurnRate = -1.0f;
    // Long enough for all five samples to be replaced, so that the zeros from the cases above no
    // longer pull the average down.
    Run(500, turning);
    EXPECT_EQ(mModel.GetRecord().mLastStep, 1);
    // Standing in posture 0 reads 40, and step 1 doubles it.
    EXPECT_EQ(mModel.GetRecord().mTargetSpread, 80.0f);
}

TEST_F(HumanAimModelTest, ShotsStartFromTheLastOffsetAndStayInsideTheSpread) {
    KvVector3 straight;
    // Spread and sway are both still zero, so the shot takes the branch without random numbers and
    // goes exactly forward.
    mModel.GetAimDirection(straight);
    EXPECT_EQ(straight.x, 1.0f);
    EXPECT_EQ(straight.y, 0.0f);
    EXPECT_EQ(straight.z, 0.0f);

    mModel.AddSpread(600.0f);
    std::vector<float> first;
    for (int32_t i = 0; i < 20; ++i) {
        KvVector3 d;
        mModel.GetAimDirection(d);
        // The radius comes back through sine, cosine and a square root, so a little rounding is
        // allowed.
        EXPECT_LE(mModel.GetRecord().mOffsetRadius, 600.0f * 1.0001f);
        EXPECT_NEAR(d.LengthSquared(), 1.0f, 1e-3f);
        first.push_back(d.y);
    }
    // The same seed gives the same shots.
    GetGlobalRandom().Seed(1234);
    // Seeding alone is not enough: the offset of the twentieth shot would carry over into the
    // second series.
    mModel.Initialize();
    mModel.AddSpread(600.0f);
    for (int32_t i = 0; i < 20; ++i) {
        KvVector3 d;
        mModel.GetAimDirection(d);
        EXPECT_EQ(d.y, first[static_cast<size_t>(i)]) << i;
    }
}

TEST_F(HumanAimModelTest, RecordIs188BytesWithZeroPaddingAndOwnerWord) {
    mModel.SetAimTableEntry(1, 0, 5.0f);
    mModel.SetTurnRateStep(4, 2.0f, 1.5f);
    mModel.SetWeaponFactor(1.25f);
    mModel.AddSpread(3.0f);
    // One frame fills the recovery rate, the sway and the first sample, so that these fields do
    // not all hold their starting values.
    Run(10, HumanAimInputs{});
    const HumanAimModel::Record& r = mModel.GetRecord();
    TsBytes want;
    want.U32(0).F32(r.mTargetSpread).F32(r.mCurrentSpread).F32(750.0f);
    for (int32_t i = 0; i < 12; ++i) {
        // The table is written row by row with three columns, so row 1, column 0 is the fourth
        // value.
        want.F32(i == 3 ? 5.0f : 0.0f);
    }
    for (float sample : r.mSamples) {
        want.F32(sample);
    }
    // The index moves on before a sample is stored, so the first one lands in slot 1.
    want.I32(1);
    for (int32_t i = 0; i < 5; ++i) {
        want.F32(i == 4 ? 2.0f : 0.0f).F32(i == 4 ? 1.5f : 0.0f);
    }
    // Settled is 1 because a spread of 3 is below 1.01 times the 5 set for row 1, column 0.
    want.F32(0).F32(0).I32(0).U8(1).Zeros(3);
    want.F32(r.mRecoveryRate).F32(1.25f).F32(r.mSwaySine).F32(r.mSwayCosine).U8(r.mSwayMirrored).Zeros(3);
    want.F32(r.mSmoothedSine)
        .F32(r.mSmoothedCosine)
        .F32(r.mSwayX)
        .F32(r.mSwayY)
        .F32(r.mOffsetRadius)
        .F32(r.mOffsetAngle);
    ASSERT_EQ(want.Size(), HumanAimModel::kRecordSize);
    KvBinaryWriter out;
    mModel.Write(out);
    EXPECT_EQ(out.Bytes(), want.Bytes());

    HumanAimModel back;
    KvBinaryReader in(out.Bytes().data(), out.Bytes().size());
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    // Writing the loaded model again shows that Read takes the fields in Write's order and leaves
    // values within range untouched.
    KvBinaryWriter again;
    back.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());

    // A short record fails and changes nothing.
    HumanAimModel fresh;
    // With one byte missing just the last field fails, after the others have been read; none of
    // them may reach the model.
    KvBinaryReader shortIn(out.Bytes().data(), out.Bytes().size() - 1);
    fresh.Read(shortIn);
    EXPECT_FALSE(shortIn.Ok());
    EXPECT_EQ(fresh.GetRecord().mWeaponFactor, 1.0f);
    EXPECT_EQ(fresh.GetRecord().mCurrentSpread, 0.0f);
}

TEST_F(HumanAimModelTest, ADamagedRecordIsBroughtIntoRange) {
    TsBytes bytes;
    // The owner word is skipped whatever it holds. NaN becomes 0, 1e9 is cut to 1500 and -5 is
    // raised to 0.
    bytes.U32(0xDEADBEEF).F32(NAN).F32(1e9f).F32(-5.0f);
    for (int32_t i = 0; i < 12; ++i) {
        bytes.F32(INFINITY);
    }
    for (int32_t i = 0; i < 5; ++i) {
        bytes.F32(-1.0f);
    }
    bytes.I32(-7);
    for (int32_t i = 0; i < 10; ++i) {
        bytes.F32(NAN);
    }
    // The last step of 99 is cut to 4, flags of 7 and 3 become 1, and the weapon factor of 0 is
    // raised to 0.01.
    bytes.F32(0).F32(0).I32(99).U8(7).Zeros(3).F32(INFINITY).F32(0.0f).F32(9).F32(-9).U8(3).Zeros(3);
    bytes.F32(0).F32(0).F32(-1e9f).F32(1e9f).F32(1e9f).F32(NAN);
    ASSERT_EQ(bytes.Size(), HumanAimModel::kRecordSize);
    KvBinaryReader in(bytes.Data(), bytes.Size());
    mModel.Read(in);
    ASSERT_TRUE(in.Ok());
    const HumanAimModel::Record& r = mModel.GetRecord();
    EXPECT_EQ(r.mTargetSpread, 0.0f);
    EXPECT_EQ(r.mCurrentSpread, 1500.0f);
    EXPECT_EQ(r.mOffsetDecayRate, 0.0f);
    EXPECT_EQ(r.mAimTable[2][1], 1500.0f);
    EXPECT_EQ(r.mSampleIndex, 0);
    EXPECT_EQ(r.mLastStep, 4);
    EXPECT_EQ(r.mSettled, 1);
    EXPECT_EQ(r.mWeaponFactor, 0.01f);
    EXPECT_EQ(r.mSwayX, -1500.0f);
    EXPECT_EQ(r.mOffsetRadius, 1500.0f);
    // Still a working model.
    HumanAimInputs inputs;
    inputs.mSkill = 8.0f;
    // The first frame still decays with the loaded recovery rate, infinity cut to 1e6, which takes
    // far more than the whole spread away. The lower bounds in Update have to bring spread and
    // radius back from below zero.
    Run(100, inputs);
    KvVector3 d;
    mModel.GetAimDirection(d);
    EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
}

TEST_F(HumanAimModelTest, SwayFlipsAtTheMiddleOfEachCycle) {
    // Sway is scaled by the spread, so a standing spread of 300 is needed for it to show.
    mModel.SetAimTableEntry(3, 0, 300.0f);
    HumanAimInputs inputs;
    // 1.2 s into the 3 s cycle is phase 0.4, before the middle; the further 600 ms reach 0.6, past
    // it.
    Run(1200, inputs);
    EXPECT_EQ(mModel.GetRecord().mSwayMirrored, 0);
    Run(600, inputs);
    EXPECT_EQ(mModel.GetRecord().mSwayMirrored, 1);
    // One minus a cosine is never negative, so in the mirrored half the vertical sway cannot be
    // above zero.
    EXPECT_LE(mModel.GetRecord().mSwayY, 0.0f);
}

} // namespace
