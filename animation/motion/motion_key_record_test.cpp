/*
 * Checks the packing of rotations into ten-thousandths, the refusal of bad bone indices and the
 * stream layout of a record. The packed numbers are compared directly, since a drift of one
 * ten-thousandth could hide behind a float tolerance.
 */
#include "animation/motion/motion_key_record.h"

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

TEST(MotionKeyRecord, CompressedRotationsKeepTenThousandthsTruncated) {
    MotionKeyRecord record;
    record.Init(2, true);
    ASSERT_TRUE(record.SetRotation(0, {0.70710678f, 0, 0, 0.70710678f}));
    ASSERT_TRUE(record.SetRotation(1, {-0.00005f, 0.99999f, -0.5f, 9.0f}));
    // Truncation, not rounding: 0.99999 scales to 9999.9 and gives 9999, and -0.00005 scales to
    // -0.5 and gives 0. The 9.0 would be 90000 and stops at 32767.
    EXPECT_EQ(record.compactRotations, (std::vector<int16_t>{7071, 0, 0, 7071, 0, 9999, -5000, 32767}));
    KvQuaternion q;
    ASSERT_TRUE(record.GetRotation(0, q));
    EXPECT_EQ(q, KvQuaternion(0.7071f, 0, 0, 0.7071f));
}

TEST(MotionKeyRecord, PackedRecordSavedAndLoadedAgainKeepsItsNumbers) {
    MotionKeyRecord record;
    record.Init(1, true);
    record.SetRotation(0, {0.70710678f, -0.70710678f, 0.1234f, -0.9999f});
    const std::vector<int16_t> packed = record.compactRotations;
    // The record is read back into itself and stays compressed, so each pass expands and packs the
    // numbers once more; a loss of one per save would show in the first pass and grow.
    for (int pass = 0; pass < 3; ++pass) {
        KvBinaryWriter out;
        record.Write(out);
        KvBinaryReader in(out.Data(), out.Size());
        ASSERT_TRUE(record.Read(in));
        EXPECT_EQ(record.compactRotations, packed) << "pass " << pass;
    }
}

TEST(MotionKeyRecord, BoneIndexOutsideTheCountIsRefused) {
    for (bool compressed : {false, true}) {
        MotionKeyRecord record;
        record.Init(3, compressed);
        // No bone holds this value, so finding it unchanged after the refused call proves that out
        // was not written.
        KvQuaternion q(1, 2, 3, 4);
        EXPECT_FALSE(record.SetRotation(3, {0.5f, 0.5f, 0.5f, 0.5f}));
        EXPECT_FALSE(record.SetRotation(-1, {0.5f, 0.5f, 0.5f, 0.5f}));
        EXPECT_FALSE(record.GetRotation(3, q));
        EXPECT_EQ(q, KvQuaternion(1, 2, 3, 4));
        // Also shows that the refused stores did not spill into a neighbouring bone.
        for (int32_t bone = 0; bone < 3; ++bone) {
            ASSERT_TRUE(record.GetRotation(bone, q));
            EXPECT_EQ(q, KvQuaternion()) << "untouched bones stay the identity";
        }
    }
}

TEST(MotionKeyRecord, StreamHoldsFloatsAndACompressedRecordReadsBackExpanded) {
    MotionKeyRecord packed;
    packed.Init(1, true);
    packed.frame = 12;
    packed.rootPosition = {1, 2, 3};
    packed.SetRotation(0, {0.70710678f, 0, 0, 0.70710678f});
    KvBinaryWriter out;
    packed.Write(out);
    // The rotation appears as 0.7071f, not the 0.70710678f that was set: the digits were lost on
    // packing, and the expanded value is what gets written.
    const TsBytes expected =
        TsBytes().U32(12).U32(1).F32(1).F32(2).F32(3).F32(0.7071f).F32(0).F32(0).F32(0.7071f);
    EXPECT_EQ(out.Bytes(), expected.Bytes());

    KvBinaryReader in(out.Data(), out.Size());
    // A default record is not compressed, so the same bytes land in the float array.
    MotionKeyRecord plain;
    ASSERT_TRUE(plain.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(plain.frame, 12u);
    EXPECT_EQ(plain.rootPosition, KvVector3(1, 2, 3));
    ASSERT_EQ(plain.rotations.size(), 1u);
    EXPECT_EQ(plain.rotations[0], KvQuaternion(0.7071f, 0, 0, 0.7071f));
}

TEST(MotionKeyRecord, BoneCountOverTheBytesLeftFailsBeforeAllocating) {
    TsLogCapture log;
    // 0x10000000 bones at 16 bytes each need 2^32 bytes, a product that would wrap to 0 in 32
    // bits; only 32 bytes follow the root position.
    const TsBytes bytes = TsBytes().U32(0).U32(0x10000000).F32(0).F32(0).F32(0).Zeros(32);
    KvBinaryReader in(bytes.Data(), bytes.Size(), "motion.dam");
    MotionKeyRecord record;
    EXPECT_FALSE(record.Read(in));
    EXPECT_EQ(record.boneCount, 0);
    EXPECT_TRUE(record.rotations.empty());
    // Offset 20 is the frame, the count and the 12 bytes of root position, all read before the
    // count is checked.
    EXPECT_TRUE(
        log.Contains("KvBinaryReader: damaged MotionKeyRecord bone count in [motion.dam] at offset 20"));
}

} // namespace
