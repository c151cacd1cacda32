/*
 * Checks the spline weight key: the tangents and cubic coefficients it gets from neighbouring
 * values, the split of one weight between two slots, and the byte layout of its stream.
 * ComputeSpline fills a whole run of keys through pointers to them, and Evaluate and Curve then
 * read the coefficients it left in each key. Tests that need just one pair of keys skip that step
 * and set the coefficient by hand or leave it at zero.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/particles/spline_weight_key.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

KvSplineWeightKey Key(float time, uint32_t slot, float value) {
    KvSplineWeightKey key;
    key.SetWeightCount(2);
    key.mTime = time;
    key.mWeightIndex = slot;
    key.mValue = value;
    return key;
}

// The pointers aim into the caller's vector, so it must not grow while ComputeSpline runs. The
// call goes through the first key but fills them all; the result is the first key's tangent, which
// the one-key test reads.
float Spline(std::vector<KvSplineWeightKey>& keys, float& first, float& last) {
    std::vector<KvWeightKey*> pointers;
    for (KvSplineWeightKey& key : keys) {
        pointers.push_back(&key);
    }
    keys.front().ComputeSpline(pointers, first, last);
    return keys.front().mTangent;
}

TEST(KvSplineWeightKeyTest, EvenValuesGiveUnitTangentsAndAStraightSplit) {
    // Times 0, 3 and 7 are unevenly spaced while the values rise by 1 each, so unit tangents show
    // that the spacing in time has no say. The first segment's cubic is then 0, 0, 1, 0, the
    // straight line w = s.
    std::vector<KvSplineWeightKey> keys = {Key(0.0f, 0, 0.0f), Key(3.0f, 1, 1.0f), Key(7.0f, 0, 2.0f)};
    float first = -1.0f;
    float last = -1.0f;
    Spline(keys, first, last);
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(last, 7.0f);
    for (const KvSplineWeightKey& key : keys) {
        EXPECT_FLOAT_EQ(key.mTangent, 1.0f) << "key at " << key.mTime;
    }
    EXPECT_FLOAT_EQ(keys[0].mA, 0.0f);
    EXPECT_FLOAT_EQ(keys[0].mB, 0.0f);
    EXPECT_FLOAT_EQ(keys[0].mC, 1.0f);
    EXPECT_FLOAT_EQ(keys[1].mD, 1.0f);

    struct Case {
        float s;
        float w0, w1;
    };
    const Case cases[] = {{0.25f, 0.75f, 0.25f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        std::vector<float> weights = {9.0f, 9.0f, 9.0f};
        keys[0].Evaluate(c.s, keys[1], weights);
        EXPECT_FLOAT_EQ(weights[0], c.w0) << "s " << c.s;
        EXPECT_FLOAT_EQ(weights[1], c.w1) << "s " << c.s;
        EXPECT_EQ(weights[2], 9.0f) << "only the weight count is cleared";
    }
}

TEST(KvSplineWeightKeyTest, TensionContinuityAndBiasShapeTheTangents) {
    // Values 0, 1, 3: the middle key's neighbours differ by 2 and 1 either side.
    struct Case {
        float tension, continuity, bias;
        float middle;
    };
    // The middle tangent is a weighted sum of the step in, 1, and the step out, 2. With all three
    // settings at 0 each has half, giving 1.5. Tension 1 scales the sum to 0, bias 1 keeps only
    // the step in, bias -1 only the step out, and continuity 0.5 makes the shares 0.75 and 0.25,
    // giving 1.25.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 1.5f},
        {1.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 1.0f},
        {0.0f, 0.0f, -1.0f, 2.0f},
        {0.0f, 0.5f, 0.0f, 0.25f * 2.0f + 0.75f * 1.0f},
    };
    for (const Case& c : cases) {
        std::vector<KvSplineWeightKey> keys = {Key(0.0f, 0, 0.0f), Key(1.0f, 1, 1.0f), Key(2.0f, 0, 3.0f)};
        keys[1].mTension = c.tension;
        keys[1].mContinuity = c.continuity;
        keys[1].mBias = c.bias;
        float first = 0.0f;
        float last = 0.0f;
        Spline(keys, first, last);
        EXPECT_FLOAT_EQ(keys[1].mTangent, c.middle) << c.tension << " " << c.continuity << " " << c.bias;
        // The segment meets both its keys' values whatever the tangents.
        EXPECT_FLOAT_EQ(keys[0].Curve(1.0f), 1.0f);
        EXPECT_FLOAT_EQ(keys[1].Curve(0.0f), 1.0f);
        EXPECT_FLOAT_EQ(keys[1].Curve(1.0f), 3.0f);
    }
}

TEST(KvSplineWeightKeyTest, OneKeyGivesOnlyItsTimesAndEqualValuesKeepTheWeightOnTheFirstSlot) {
    std::vector<KvSplineWeightKey> one = {Key(4.0f, 0, 2.0f)};
    float first = 0.0f;
    float last = 0.0f;
    EXPECT_EQ(Spline(one, first, last), 0.0f);
    EXPECT_EQ(first, 4.0f);
    EXPECT_EQ(last, 4.0f);

    const KvSplineWeightKey from = Key(0.0f, 0, 1.0f);
    std::vector<float> weights = {9.0f, 9.0f};
    from.Evaluate(0.5f, Key(1.0f, 1, 1.0f), weights);
    EXPECT_EQ(weights, (std::vector<float>{1.0f, 0.0f}));
    // One slot on both keys: the next key's write wins.
    KvSplineWeightKey straight = Key(0.0f, 0, 0.0f);
    straight.mC = 1.0f;
    // The curve is w = s, so slot 0 first gets 0.75 and is then overwritten with 0.25.
    straight.Evaluate(0.25f, Key(1.0f, 0, 1.0f), weights);
    EXPECT_EQ(weights[0], 0.25f);
    // Slots past the array are not written, and a plain key as the next leaves the weight here.
    straight.Evaluate(0.5f, Key(1.0f, 7, 1.0f), weights);
    EXPECT_EQ(weights.size(), 2u);
    straight.Evaluate(0.5f, KvWeightKey(), weights);
    EXPECT_EQ(weights, (std::vector<float>{1.0f, 0.0f}));
}

TEST(KvSplineWeightKeyTest, TheStreamIsFortyEightBytesAndRoundTrips) {
    KvSplineWeightKey key = Key(2.5f, 3, 1.5f);
    key.mTension = 0.25f;
    key.mContinuity = -0.5f;
    key.mBias = 0.75f;
    key.mA = 1.0f;
    key.mB = 2.0f;
    key.mC = 3.0f;
    key.mD = 4.0f;
    key.mTangent = 5.0f;
    KvBinaryWriter out;
    key.Write(out);
    TsBytes expected;
    // Each field has a different bit pattern, so two fields swapped in Write would show here.
    expected.U32(2).F32(2.5f).U32(3).F32(1.5f).F32(0.25f).F32(-0.5f).F32(0.75f);
    expected.F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f).F32(5.0f);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    EXPECT_EQ(out.Bytes().size(), KvSplineWeightKey::kStreamBytes);

    KvSplineWeightKey read;
    KvBinaryReader in(out.Bytes().data(), out.Bytes().size(), "key.test");
    read.Read(in);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(in.Remaining(), 0u);
    KvBinaryWriter again;
    // Writing the key that was read back compares all twelve fields at once.
    read.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());

    KvSplineWeightKey cut;
    // One byte short, the last field, the tangent, can't be read whole.
    KvBinaryReader short_in(out.Bytes().data(), out.Bytes().size() - 1, "key.test");
    cut.Read(short_in);
    EXPECT_TRUE(short_in.Failed());
}

} // namespace
