/*
 * Checks the values a controller gives for each kind, its restarts, its two stream forms and its
 * copying. The evaluation cases come from a table, while the stream and copy cases share one
 * sample controller whose expected bytes are written out by hand. Comparing with those bytes as
 * well as reading them back catches a field order that is wrong in the same way in both the writer
 * and the reader.
 */
#include "animation/controllers/float_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// Clears the pending restart, so that a case starts from the offset it was given unless it asks
// for a restart itself.
FloatController Ranged(uint32_t kind, float minimum, float maximum, float rate, float offset) {
    FloatController c;
    c.kind = kind;
    c.minimum = minimum;
    c.maximum = maximum;
    c.rate = rate;
    c.offset = offset;
    c.restartPending = 0;
    return c;
}

struct EvaluateCase {
    const char* what;
    FloatController controller;
    std::vector<float> times;
    std::vector<float> expected;
};

// Wrap at 9 in 2 to 6: 9 modulo 4 is 1, plus 2 gives 3. Ping-pong at 5 in 0 to 4: 5 is 1 past the
// top and folds back to 3. The restart at 10 sets the offset to 0.5 - 20 = -19.5, so time 11 gives
// 2.5. The default range has its minimum above its maximum; the upper bound is tested first, so
// the result is FLT_MIN.
TEST(FloatController, EvaluatesEveryKindClampedToTheRange) {
    FloatController restarting = Ranged(0, 0.5f, 100.0f, 2.0f, 0.0f);
    restarting.restartMode = 1;
    restarting.restartPending = 1;
    const EvaluateCase cases[] = {
        {"linear", Ranged(0, 0, 100, 2, 1), {3, 60}, {7, 100}},
        {"linear below the range", Ranged(0, 0, 100, 2, 1), {-5}, {0}},
        {"wrap", Ranged(1, 2, 6, 1, 0), {9}, {3}},
        {"ping-pong", Ranged(3, 0, 4, 1, 0), {5, 9, 2}, {3, 1, 2}},
        {"restart mode 1 starts at the minimum", restarting, {10, 11}, {0.5f, 2.5f}},
        {"kind 2 passes the time through", Ranged(2, 0, 10, 3, 4), {2, 12}, {2, 10}},
        {"zero-width wrap", Ranged(1, 5, 5, 1, 0), {9}, {5}},
        {"zero-width ping-pong", Ranged(3, 5, 5, 1, 0), {9}, {5}},
        {"default controller", FloatController(), {1}, {1.1754944e-38f}},
    };
    for (const EvaluateCase& c : cases) {
        // Evaluate changes the controller, so each case works on a copy. One copy serves all the
        // times of a case, which lets the second restart time use the offset set by the first.
        FloatController controller = c.controller;
        for (size_t i = 0; i < c.times.size(); ++i) {
            EXPECT_FLOAT_EQ(controller.Evaluate(c.times[i]), c.expected[i]) << c.what << " at " << c.times[i];
        }
    }
}

TEST(FloatController, RestartRewindsToTheMinimumWithoutAnotherRestart) {
    FloatController c = Ranged(0, 3, 50, 1, 0);
    c.restartMode = 1;
    c.Restart();
    EXPECT_EQ(c.restartPending, 0);
    // The offset is 3, so time 4 gives 7. Had the restart still been pending, mode 1 would have
    // moved the offset and given 3.
    EXPECT_FLOAT_EQ(c.Evaluate(4), 7);
}

// Every field differs from its default, so one that is skipped by a read or a copy shows up in the
// comparison.
FloatController Sample() {
    FloatController c;
    c.userFlagA = 0xA1;
    c.userFlagB = 0xB2;
    c.restartMode = 1;
    c.kind = 3;
    c.userValue = 0.25f;
    c.minimum = -2.0f;
    c.maximum = 8.5f;
    c.rate = 1.5f;
    c.offset = 0.75f;
    c.restartPending = 0;
    c.userFlagC = 0xC3;
    c.userFlagD = 0xD4;
    return c;
}

TsBytes SampleTail() {
    return TsBytes().U32(1).U32(3).F32(0.25f).F32(-2.0f).F32(8.5f).F32(1.5f).F32(0.75f).U8(0).U8(0xC3).U8(
        0xD4);
}

// Leaves out the two leading flags, because the compact form and CopyFrom do not carry them; tests
// check those separately.
void ExpectSameTail(const FloatController& a, const FloatController& b) {
    EXPECT_EQ(a.restartMode, b.restartMode);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.userValue, b.userValue);
    EXPECT_EQ(a.minimum, b.minimum);
    EXPECT_EQ(a.maximum, b.maximum);
    EXPECT_EQ(a.rate, b.rate);
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.restartPending, b.restartPending);
    EXPECT_EQ(a.userFlagC, b.userFlagC);
    EXPECT_EQ(a.userFlagD, b.userFlagD);
}

TEST(FloatController, FullFormIs33BytesAndReadsBack) {
    KvBinaryWriter out;
    ASSERT_TRUE(Sample().Write(out));
    const TsBytes expected = TsBytes().U8(0xA1).U8(0xB2).Append(SampleTail());
    ASSERT_EQ(out.Size(), FloatController::kFullSize);
    EXPECT_EQ(out.Bytes(), expected.Bytes());

    KvBinaryReader in(out.Data(), out.Size());
    FloatController back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.userFlagA, 0xA1);
    EXPECT_EQ(back.userFlagB, 0xB2);
    ExpectSameTail(back, Sample());
}

TEST(FloatController, CompactFormIs31BytesWithoutTheLeadingFlags) {
    KvBinaryWriter out;
    ASSERT_TRUE(Sample().WriteCompact(out));
    ASSERT_EQ(out.Size(), FloatController::kCompactSize);
    EXPECT_EQ(out.Bytes(), SampleTail().Bytes());

    KvBinaryReader in(out.Data(), out.Size());
    FloatController back;
    ASSERT_TRUE(back.ReadCompact(in));
    EXPECT_TRUE(in.AtEnd());
    // The compact read does not touch the leading flags, so they keep the defaults of a new
    // controller.
    EXPECT_EQ(back.userFlagA, 0);
    EXPECT_EQ(back.userFlagB, 0);
    ExpectSameTail(back, Sample());
}

TEST(FloatController, ShortStreamFailsTheRead) {
    const TsBytes bytes = SampleTail();
    // One byte short, so the read fails only at its last field, userFlagD.
    KvBinaryReader in(bytes.Data(), bytes.Size() - 1);
    FloatController back;
    EXPECT_FALSE(back.ReadCompact(in));
}

TEST(FloatController, CopyLeavesTheOwnersLeadingFlags) {
    FloatController c;
    c.CopyFrom(Sample());
    EXPECT_EQ(c.userFlagA, 0);
    EXPECT_EQ(c.userFlagB, 0);
    ExpectSameTail(c, Sample());
}

} // namespace
