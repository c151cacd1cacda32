#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "animation/human/human_motion.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

std::vector<uint8_t> Saved(const HumanMotion& motion) {
    KvBinaryWriter out;
    motion.SaveState(out);
    return out.Bytes();
}

TEST(HumanMotionState, AFreshRecordHoldsItsDefaultsInPlace) {
    HumanMotion motion(nullptr);
    TsBytes b;
    b.I32(0).U8(0).U8(0).I32(0).U8(0).U8(0);           // posture .. throw pending
    b.F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).U8(0);   // throw clocks, arms busy
    b.I32(1).U8(0).U8(0).U8(0).I32(0);                 // speed mode walking .. reload frames
    b.F32(0.0f).F32(0.0f).U8(0);                       // reload clocks, body set
    b.F32(0.0f).F32(0.0f).F32(0.0f).U8(0).U8(0).U8(0); // aim, weapon change flags
    b.I32(-1).I32(1).I32(0).I32(0);                    // reserved, first draw motion, frames
    b.F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).U8(0);   // weapon change clocks, binoculars
    b.U8(0).F32(0.0f).F32(0.0f).U8(0).U8(0);           // hand-held item
    b.U8(0).F32(0.0f).F32(0.0f).U8(0).U8(0).U8(0);     // sensor, reserved
    b.U8(0).U8(0).F32(0.0f).U8(0).I32(0).U8(0);        // alternative set .. reserved
    b.I32(-1).U8(0).I32(0).U8(0).U8(0).F32(0.0f);      // no indicator .. use end
    b.U8(0).U8(0).F32(0.0f).U8(0).I32(0).F32(0.0f).F32(0.0f).I32(0);
    ASSERT_EQ(b.Bytes().size(), HumanMotion::kStateRecordBytes);
    EXPECT_EQ(TsHex(Saved(motion)), TsHex(b.Bytes()));
}

// Every streamed field set apart from its default, so a field read into the wrong place shows.
void FillStreamed(HumanMotion& m) {
    m.mPosture = 2;
    m.mPostureTransition = 1;
    m.mThrowRequested = 1;
    m.mThrowKind = 1;
    m.mThrowActive = 1;
    m.mThrowPending = 1;
    m.mThrowTime = 0.5f;
    m.mThrowTimer = 0.75f;
    m.mThrowLength = 1.25f;
    m.mReleaseTime = 0.375f;
    m.mThrowArmsBusy = 1;
    m.mSpeedMode = 3;
    m.mReloadSoundPlayed = 1;
    m.mReloading = 1;
    m.mReloadFrames = 100;
    m.mReloadTimer = 0.25f;
    m.mReloadDuration = 1.6666666f;
    m.mBodyMotionSet = 1;
    m.mAimOffset = -0.5f;
    m.mAimPitchHalf = 0.125f;
    m.mAimPitch = 0.25f;
    m.mSwitchingWeapon = 1;
    m.mHolstering = 1;
    m.mDrawing = 1;
    m.mDrawMotion = 336;
    m.mDrawFrames = 45;
    m.mHolsterFrames = 30;
    m.mDrawTimer = 0.1f;
    m.mHolsterTimer = 0.2f;
    m.mDrawDuration = 0.75f;
    m.mHolsterDuration = 0.5f;
    m.mBinocularsUp = 1;
    m.mHandItemActive = 1;
    m.mHandItemTimer = 0.3f;
    m.mHandItemDuration = 0.9f;
    m.mHandItemPlaying = 1;
    m.mHandItemDone = 1;
    m.mSensorActive = 1;
    m.mSensorTimer = 0.4f;
    m.mSensorDuration = 1.75f;
    m.mItemPlaced = 1;
    m.mSensorRequested = 1;
    m.mSecondMotionSet = 1;
    m.mFirePoseHeld = 1;
    m.mFirePoseTime = 1.2f;
    m.mOneShotActive = 1;
    m.mProgressIndicator = 17;
    m.mHandsFree = 1;
    m.mUsePhase = 2;
    m.mUseRequested = 1;
    m.mUseActive = 1;
    m.mUseEnd = 12.5f;
    m.mUseUnlock = 1;
    m.mUseStartTime = 10.2f;
    m.mPeekActive = 1;
    m.mClimbState = 2;
    m.mClimbDuration = 1.5f;
    m.mClimbTimer = 0.6f;
    m.mUseIndicatorKind = 9;
}

TEST(HumanMotionState, ARoundTripKeepsTheRecordAndLeavesTheRestAlone) {
    HumanMotion first(nullptr);
    FillStreamed(first);
    const std::vector<uint8_t> bytes = Saved(first);
    ASSERT_EQ(bytes.size(), HumanMotion::kStateRecordBytes);
    EXPECT_EQ(bytes[29], 3) << "the speed mode at its place";
    EXPECT_EQ(bytes[166], 9) << "the indicator kind last";

    HumanMotion second(nullptr);
    second.mSecondUseActive = 1;
    second.mDeathMotion = 551;
    second.mTimeSincePeek = 4.0f;
    KvBinaryReader in(bytes.data(), bytes.size());
    second.RestoreState(in);
    EXPECT_TRUE(in.Ok());
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Saved(second), bytes);
    EXPECT_EQ(second.mSecondUseActive, 1);
    EXPECT_EQ(second.mDeathMotion, 551);
    EXPECT_EQ(second.mTimeSincePeek, 4.0f);
}

TEST(HumanMotionState, ADamagedOrShortRecordFailsTheReadAndChangesNothing) {
    HumanMotion source(nullptr);
    FillStreamed(source);
    const std::vector<uint8_t> good = Saved(source);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        size_t offset;
        bool isFloat;
        int32_t value;
        float real;
    };
    const Case cases[] = {
        {"a posture past seated", 0, false, 4, 0.0f},
        {"a negative posture", 0, false, -1, 0.0f},
        {"speed mode 0", 29, false, 0, 0.0f},
        {"speed mode 4", 29, false, 4, 0.0f},
        {"throw kind 2", 6, false, 2, 0.0f},
        {"a draw motion past the table", 68, false, 619, 0.0f},
        {"a negative draw motion", 68, false, -1, 0.0f},
        {"use phase 4", 137, false, 4, 0.0f},
        {"climb state 3", 154, false, 3, 0.0f},
        {"indicator kind 10", 166, false, 10, 0.0f},
        {"a throw time that is no number", 12, true, 0, nan},
        {"an endless aim heading", 49, true, 0, inf},
        {"an endless use start", 149, true, 0, -inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        uint32_t raw = static_cast<uint32_t>(c.value);
        if (c.isFloat) {
            std::memcpy(&raw, &c.real, 4);
        }
        for (size_t i = 0; i < 4; ++i) {
            bad[c.offset + i] = static_cast<uint8_t>(raw >> (8 * i));
        }
        HumanMotion target(nullptr);
        const std::vector<uint8_t> before = Saved(target);
        KvBinaryReader in(bad.data(), bad.size());
        target.RestoreState(in);
        EXPECT_FALSE(in.Ok());
        EXPECT_EQ(Saved(target), before);
    }
    for (const size_t size : {size_t{0}, size_t{1}, good.size() - 1}) {
        SCOPED_TRACE(size);
        HumanMotion target(nullptr);
        const std::vector<uint8_t> before = Saved(target);
        KvBinaryReader in(good.data(), size);
        target.RestoreState(in);
        EXPECT_FALSE(in.Ok());
        EXPECT_EQ(Saved(target), before);
    }
}

} // namespace
