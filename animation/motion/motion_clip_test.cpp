/*
 * Checks how frames map to key frames, which stores are kept, dropped or refused, and what
 * survives a write and a read. Most clips use step 4 with 31 frames, a length that is no multiple
 * of the step, so that the shortened last span is covered. Damaged streams must leave a clip
 * without key frames and a message in the captured log.
 */
#include "animation/motion/motion_clip.h"

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

TEST(MotionClip, KeyFramesFollowTheKeyStep) {
    MotionClip clip(0, 4, 0);
    clip.AllocateKeys(31, 2);
    ASSERT_EQ(clip.keyCount, 8);
    EXPECT_EQ(clip.keyFrames[7].frame, 28u);
    // The last span runs from 28 to 31, so frame 29 is one third through; frame 6 is halfway from
    // 4 to 8.
    EXPECT_FLOAT_EQ(clip.GetFraction(29.0f), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(clip.GetFraction(6.0f), 0.5f);
    struct Case {
        int32_t frame;
        const MotionKeyRecord* expected;
    };
    const Case cases[] = {{0, &clip.keyFrames[0]},
                          {7, &clip.keyFrames[1]},
                          {30, &clip.keyFrames[7]},
                          {31, nullptr},
                          {-1, nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(clip.GetKeyFrame(c.frame), c.expected) << "frame " << c.frame;
    }
    MotionClip empty(0, 4, 0);
    EXPECT_EQ(empty.GetKeyFrame(0), nullptr);
}

TEST(MotionClip, StoresLandOnKeyFramesOnly) {
    MotionClip clip(0, 4, 0);
    EXPECT_FALSE(clip.SetKeyPosition(0, {1, 1, 1})) << "no key frames yet";
    clip.AllocateKeys(31, 2);
    // Frame 5 lies between keys 4 and 8, so its value must show up in no key; the loop below looks
    // for it in all of them.
    EXPECT_TRUE(clip.SetKeyPosition(5, {9, 9, 9}));
    EXPECT_TRUE(clip.SetKeyPosition(8, {1, 2, 3}));
    EXPECT_FALSE(clip.SetKeyPosition(31, {1, 2, 3}));
    for (int k = 0; k < clip.keyCount; ++k) {
        EXPECT_EQ(clip.keyFrames[static_cast<size_t>(k)].rootPosition,
                  k == 2 ? KvVector3(1, 2, 3) : kVector3Zero);
    }
    const KvQuaternion turn(0, 1, 0, 0);
    // Frame 28 is key 7, and index 1 is the last of its two bones.
    EXPECT_TRUE(clip.SetKeyRotation(28, 1, turn));
    EXPECT_FALSE(clip.SetKeyRotation(28, 2, turn)) << "the key frame refuses a bone it does not hold";
    EXPECT_TRUE(clip.SetKeyRotation(29, 2, turn)) << "between key frames nothing is checked";
    KvQuaternion q;
    clip.keyFrames[7].GetRotation(1, q);
    EXPECT_EQ(q, turn);
}

TEST(MotionClip, RoundTripKeepsTheStreamedFieldsOnly) {
    MotionClip clip(11, 3, 1);
    clip.flags = 0x20;
    // Seven frames at step 3 give keys at 0, 3 and 6.
    clip.AllocateKeys(7, 2);
    clip.name = "run_fwd";
    clip.displacement = {0, 0.5f, 0};
    clip.secondVector = {1, 2, 3};
    clip.SetKeyPosition(3, {4, 5, 6});
    clip.SetKeyRotation(6, 0, {0.5f, 0.5f, 0.5f, 0.5f});
    KvBinaryWriter out;
    clip.Write(out);

    // Tag, step, packing and flags all differ from the written clip, so the checks tell streamed
    // fields from those the reading clip keeps: the step becomes 3, the tag stays 99.
    MotionClip back(99, 1, 0);
    back.flags = 0x4;
    KvBinaryReader in(out.Data(), out.Size());
    ASSERT_TRUE(back.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.length, 7);
    EXPECT_EQ(back.keyCount, 3);
    EXPECT_EQ(back.keyStep, 3);
    EXPECT_TRUE(back.name.EqualsChars("run_fwd"));
    EXPECT_EQ(back.displacement, clip.displacement);
    EXPECT_EQ(back.secondVector, clip.secondVector);
    EXPECT_EQ(back.keyFrames[1].rootPosition, KvVector3(4, 5, 6));
    // Exact equality holds because 0.5 packs to 5000 and expands to 0.5 again.
    EXPECT_EQ(back.keyFrames[2].rotations[0], KvQuaternion(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(back.GetTag(), 99u);
    EXPECT_EQ(back.GetFlags(), 0x4u);
    EXPECT_EQ(back.packedRotations, 0);
    KvBinaryWriter again;
    back.Write(again);
    // The bytes agree although one clip holds packed rotations and the other floats, because both
    // are written as floats.
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST(MotionClip, DamagedHeadersFailBeforeAllocating) {
    TsLogCapture log;
    const TsBytes zeroStep = TsBytes().U32(8).U32(1).U32(0).Zeros(64);
    // 0x08000000 is 134217728 key frames, over kMaxLength and far more than 64 bytes can hold.
    const TsBytes hugeKeys = TsBytes().U32(8).U32(0x08000000).U32(4).Zeros(64);
    // This header passes, with no key frames; the read fails later, on a name that announces 100
    // characters and supplies two.
    const TsBytes shortName = TsBytes().U32(1).U32(0).U32(1).U32(100).Str("ab");
    for (const TsBytes* bytes : {&zeroStep, &hugeKeys, &shortName}) {
        MotionClip clip(0, 1, 0);
        KvBinaryReader in(bytes->Data(), bytes->Size(), "motion.dam");
        EXPECT_FALSE(clip.Read(in));
        EXPECT_TRUE(clip.keyFrames.empty());
        EXPECT_EQ(clip.GetKeyFrame(0), nullptr);
    }
    // The header is checked after its three u32 values are read, hence offset 12.
    EXPECT_TRUE(log.Contains("KvBinaryReader: damaged MotionClip in [motion.dam] at offset 12"));
}

} // namespace
