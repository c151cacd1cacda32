/*
 * Checks the box and sphere builders and the colour normalising against fixed numbers for counts,
 * positions, planes and bounds. Each test builds its own objects, so no state passes between them.
 * Two tests build over existing geometry, one to see it replaced and one to see it kept when the
 * sphere is refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "render/objects/geometry_object.h"

namespace {

float Distance(const KvVector3& p, const KvVector3& q) {
    const KvVector3 d = p - q;
    return std::sqrt(d.LengthSquared());
}

TEST(GeometryBuilders, BoxHasItsCornersTrianglesFacingAndSphere) {
    KvGeometryObject box;
    box.BuildBox(1, 2, 3);
    ASSERT_EQ(box.mPositions.size(), 8u);
    ASSERT_EQ(box.GetSubMeshCount(), 1u);
    const KvSubMesh& mesh = *box.mSubMeshes[0];
    EXPECT_EQ(mesh.GetCornerCount(), 24u);
    EXPECT_EQ(mesh.mTriangleCount, 12u);
    EXPECT_EQ(mesh.mTexCoordSetCount, 1u);
    // This triangle lies on the face at z = -3, so its plane faces along -z, out of the box.
    const KvPlane& first = mesh.mTriangles[0].mPlane;
    EXPECT_NEAR(first.a, 0.0f, 1e-5f);
    EXPECT_NEAR(first.b, 0.0f, 1e-5f);
    EXPECT_NEAR(first.c, -1.0f, 1e-3f);
    // Every corner stands on the position of its vertex index.
    for (uint32_t k = 0; k < mesh.GetCornerCount(); ++k) {
        ASSERT_EQ(mesh.GetPosition(k), &box.mPositions[mesh.GetVertexIndex(k)]) << k;
    }
    // The expected sphere is neither centred on the box nor the tightest one, whose radius would
    // be sqrt(14), about 3.742; the loop below checks that it still encloses the positions.
    const KvSphere& sphere = box.mLocalSphere;
    EXPECT_NEAR(sphere.mCenter.x, -0.732f, 0.01f);
    EXPECT_NEAR(sphere.mCenter.y, -0.886f, 0.01f);
    EXPECT_NEAR(sphere.mCenter.z, -0.412f, 0.01f);
    EXPECT_NEAR(sphere.mRadius, 4.793f, 0.01f);
    for (const KvVector3& p : box.mPositions) {
        EXPECT_LE(Distance(p, sphere.mCenter), sphere.mRadius + 1e-3f);
    }
}

// Four segments give 5 rings of 4 corners, 20 in all, and 16 quads of four triangles, 64 in all.
// Corners 0 to 3 form the bottom ring and 16 to 19 the top one, both shrunk to a point.
TEST(GeometryBuilders, SphereRingsAndCounts) {
    KvGeometryObject ball;
    ASSERT_TRUE(ball.BuildSphere(4, 1.0f));
    ASSERT_EQ(ball.mPositions.size(), 20u);
    const KvSubMesh& mesh = *ball.mSubMeshes[0];
    EXPECT_EQ(mesh.GetCornerCount(), 20u);
    EXPECT_EQ(mesh.mTriangleCount, 64u);
    EXPECT_EQ(mesh.mTexCoordSetCount, 0u);
    for (uint32_t i = 0; i < 4; ++i) {
        const KvVector3& bottom = ball.mPositions[i];
        const KvVector3& top = ball.mPositions[16 + i];
        EXPECT_FLOAT_EQ(bottom.y, -1.0f);
        EXPECT_FLOAT_EQ(top.y, 1.0f);
        EXPECT_NEAR(std::hypot(bottom.x, bottom.z), 0.0f, 1e-6f);
        EXPECT_NEAR(std::hypot(top.x, top.z), 0.0f, 1e-6f);
    }
    // The middle ring lies on the equator at the full radius, its normals pointing outwards.
    for (uint32_t i = 8; i < 12; ++i) {
        EXPECT_NEAR(ball.mPositions[i].y, 0.0f, 1e-6f);
        EXPECT_NEAR(std::hypot(ball.mPositions[i].x, ball.mPositions[i].z), 1.0f, 1e-5f);
        const KvVector3& n = *mesh.GetNormal(i);
        // With radius 1 a position equals its unit normal, so the two compare directly.
        EXPECT_NEAR(Distance(n, ball.mPositions[i]), 0.0f, 2e-3f);
    }
}

TEST(GeometryBuilders, SphereRefusesBadSegmentsAndKeepsTheGeometry) {
    // 256 is the first count above the limit. For 0xFFFFFFFF the n + 1 in the corner count would
    // wrap to 0, so the refusal must come before that product.
    for (uint32_t segments : {0u, 256u, 0xFFFFFFFFu}) {
        KvGeometryObject object;
        object.BuildBox(1, 1, 1);
        // The serial tells the sub-mesh held before from a new one with equal counts.
        const uint32_t serial = object.mSubMeshes[0]->mSerial;
        EXPECT_FALSE(object.BuildSphere(segments, 1.0f)) << segments;
        EXPECT_EQ(object.mPositions.size(), 8u);
        ASSERT_EQ(object.GetSubMeshCount(), 1u);
        EXPECT_EQ(object.mSubMeshes[0]->mSerial, serial);
    }
}

TEST(GeometryBuilders, RebuildingReplacesTheSubMeshesHeldBefore) {
    KvGeometryObject object;
    object.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    object.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    object.BuildBox(1, 1, 1);
    EXPECT_EQ(object.GetSubMeshCount(), 1u);
    ASSERT_TRUE(object.BuildSphere(3, 2.0f));
    EXPECT_EQ(object.GetSubMeshCount(), 1u);
    EXPECT_EQ(object.mSubMeshes[0]->GetCornerCount(), 12u);
}

TEST(GeometryBuilders, NormalizeCornerColors) {
    struct Case {
        KvColor in;
        KvColor out;
    };
    // Rows one, four and five have red, green and blue as the largest channel, so each choice of
    // divisor is taken. Rows two and three do not exceed 1, so they are only clamped: alpha 1.7
    // becomes 1 and -0.5 becomes 0.
    const Case cases[] = {
        {{2.0f, 1.0f, 0.5f, 0.3f}, {1.0f, 0.5f, 0.25f, 1.0f}},
        {{0.5f, -1.0f, 0.2f, 1.7f}, {0.5f, 0.0f, 0.2f, 1.0f}},
        {{0.1f, 0.2f, 0.3f, -0.5f}, {0.1f, 0.2f, 0.3f, 0.0f}},
        {{0.5f, 4.0f, 2.0f, 0.0f}, {0.125f, 1.0f, 0.5f, 1.0f}},
        {{1.0f, 2.0f, 4.0f, 0.2f}, {0.25f, 0.5f, 1.0f, 1.0f}},
    };
    KvGeometryObject object;
    object.BuildBox(1, 1, 1);
    KvSubMesh& mesh = *object.mSubMeshes[0];
    for (uint32_t k = 0; k < std::size(cases); ++k) {
        mesh.SetColor(k, cases[k].in);
    }
    object.NormalizeCornerColors();
    for (uint32_t k = 0; k < std::size(cases); ++k) {
        const KvColor& got = *mesh.GetColor(k);
        EXPECT_FLOAT_EQ(got.r, cases[k].out.r) << k;
        EXPECT_FLOAT_EQ(got.g, cases[k].out.g) << k;
        EXPECT_FLOAT_EQ(got.b, cases[k].out.b) << k;
        EXPECT_FLOAT_EQ(got.a, cases[k].out.a) << k;
        // The packed colour must follow the float one, since BuildCombinedVertexData copies only
        // the packed colour.
        EXPECT_EQ(mesh.GetPackedColor(k), KvPackColor(cases[k].out)) << k;
    }
}

} // namespace
