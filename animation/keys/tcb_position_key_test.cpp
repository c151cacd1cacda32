/*
 * Checks the cubic position key on short tracks built in memory and its byte layout through a
 * write and a read. The tracks hold plain pointers into local keys, so the keys must stay in place
 * while a track is used.
 */
#include "animation/keys/tcb_position_key.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

void ExpectNear(const KvVector3& a, const KvVector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(TcbPositionKey, PlainTrackGivesCatmullRomTangentsAndPassesThroughItsKeys) {
    const KvVector3 points[] = {{0, 0, 0}, {1, 2, 0}, {3, 3, 0}, {6, 3, 1}};
    std::vector<TcbPositionKey> keys(4);
    // Filled only after keys has its final size, since growing that vector would move the keys
    // these pointers name.
    std::vector<AnimationKey*> track;
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i].keyTime = static_cast<float>(i) * 2.0f;
        keys[i].position = points[i];
        track.push_back(&keys[i]);
    }
    // Neither -1 is a time in the track, so the checks below show that both ends were written.
    float start = -1;
    float end = -1;
    ASSERT_TRUE(keys[0].GetTimeRange(4, track.data(), start, end));
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(end, 6.0f);
    for (size_t i = 1; i + 1 < keys.size(); ++i) {
        // With all weights 0 the tangent is half the chord between the neighbours: for key 1, half
        // of (3, 3, 0), which is (1.5, 1.5, 0). The two-unit time spacing does not enter.
        ExpectNear(keys[i].tangent, (points[i + 1] - points[i - 1]) * 0.5f);
    }
    // The ends mirror their neighbour, so their tangent is the one chord.
    ExpectNear(keys[0].tangent, points[1] - points[0]);
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        KvVector3 at;
        keys[i].Evaluate(at, 0.0f);
        ExpectNear(at, points[i]);
        // The next key is ignored here; the end point is already contained in the coefficients of
        // keys[i].
        keys[i].Interpolate(at, 1.0f, keys[i + 1]);
        ExpectNear(at, points[i + 1]);
    }
}

TEST(TcbPositionKey, OneKeyTrackOnlyReportsItsTime) {
    TcbPositionKey key;
    key.keyTime = 3.5f;
    key.position = {1, 2, 3};
    AnimationKey* track[] = {&key};
    float start = 0;
    float end = 0;
    ASSERT_TRUE(key.Prepare(1, track, start, end));
    EXPECT_EQ(start, 3.5f);
    EXPECT_EQ(end, 3.5f);
    // One key makes no segment, so Prepare leaves coefficients and tangent as constructed although
    // the position is set.
    EXPECT_EQ(key.coeffD, kVector3Zero);
    EXPECT_EQ(key.tangent, kVector3Zero);
}

TEST(TcbPositionKey, StreamIs28BytesAndReadsBack) {
    TcbPositionKey key;
    key.keyTag = 9;
    key.keyTime = 1.25f;
    key.position = {1, -2, 3};
    key.tension = 0.5f;
    key.continuity = -0.25f;
    key.bias = 1.0f;
    KvBinaryWriter out;
    key.Write(out);
    // Eight four-byte values: tag, time, three of position and the three weights. The kind is not
    // among them.
    const TsBytes expected =
        TsBytes().U32(9).F32(1.25f).F32(1).F32(-2).F32(3).F32(0.5f).F32(-0.25f).F32(1.0f);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    KvBinaryReader in(out.Data(), out.Size());
    TcbPositionKey back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(back.keyKind, AnimationKey::kKindTcbPosition);
    EXPECT_EQ(back.position, key.position);
    EXPECT_EQ(back.continuity, key.continuity);
    EXPECT_EQ(back.bias, key.bias);
}

} // namespace
