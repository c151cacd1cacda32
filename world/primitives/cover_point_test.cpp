#include "world/primitives/cover_point.h"

#include <gtest/gtest.h>

#include "testsupport/foundation/byte_builder.h"

namespace {

TEST(CoverPointTest, Protects) {
    KvCoverPoint directional;
    directional.mPosition.Set(0, 0, 0);
    // Covers the sector between +y (first edge) and +x (second edge), seen from the point.
    directional.mFirstEdge.Set(0, 1);
    directional.mSecondEdge.Set(1, 0);
    KvCoverPoint round = directional;
    round.mSpread = 0.5f;
    struct Case {
        const KvCoverPoint* point;
        KvVector2 threat;
        bool protects;
    } cases[] = {
        {&directional, {3, 3}, true},   // between the edges
        {&directional, {-3, 3}, false}, // beyond the first edge
        {&directional, {3, -3}, false}, // beyond the second edge
        {&directional, {0, 3}, false},  // on an edge: the cross product is 0
        {&round, {-3, -3}, true},       // round cover protects from every side
        {&round, {3, 3}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.point->Protects(c.threat), c.protects) << c.threat.x << ", " << c.threat.y;
    }
}

TEST(CoverPointTest, StoredFormPutsSpreadAfterTheEdgesAndExcludedBeforeState) {
    KvCoverPoint point;
    point.mPosition.Set(1, 2, 3);
    point.mSpread = 0.25f;
    point.mFirstEdge.Set(0, 1);
    point.mSecondEdge.Set(1, 0);
    point.mState = 2;
    point.mExcluded = 1;
    point.mDirectional = 3;
    KvBinaryWriter out;
    point.Write(out);
    const TsBytes expected =
        TsBytes().F32(1).F32(2).F32(3).F32(0).F32(1).F32(1).F32(0).F32(0.25f).U8(1).U8(2).U8(3);
    ASSERT_EQ(expected.Size(), KvCoverPoint::kStoredSize);
    EXPECT_EQ(TsHex(out.Bytes()), TsHex(expected.Bytes()));

    KvBinaryReader in(out.Data(), out.Size());
    KvCoverPoint back;
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(back.mState, 2);
    EXPECT_EQ(back.mExcluded, 1);
    EXPECT_EQ(back.mDirectional, 3);
    EXPECT_EQ(back.mSpread, 0.25f);
    KvBinaryWriter again;
    back.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

} // namespace
