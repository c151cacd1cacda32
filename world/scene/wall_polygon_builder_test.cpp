/*
 * Runs small hand-made wall meshes through the builder and checks the merged outlines, the strips
 * cut from them and the resulting walls. BuildWalls takes a mesh list through the whole sequence
 * and keeps the geometry, the builder and the walls together, so a test can look at any stage. The
 * cases cover what may merge, how steps and windows split a wall, and which shapes give nothing.
 */
#include "world/scene/wall_polygon_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "testsupport/world/synthetic_map.h"

namespace {

struct WallBuild {
    std::unique_ptr<KvMapRoomGeometry> mGeometry;
    KvWallPolygonBuilder mBuilder;
    KvArray<KvWallSegment> mWalls{4};
};

// Every face of every mesh goes to the builder in mesh and face order, as the floor pass hands
// them over.
std::unique_ptr<WallBuild> BuildWalls(const std::vector<TsMapMesh>& meshes) {
    // The builder needs this order: faces first, then strips, then walls, because the later stages
    // read only what the earlier ones left.
    auto build = std::make_unique<WallBuild>();
    build->mGeometry = TsSynthGeometry("walls", meshes);
    for (const KvCollisionMesh& mesh : build->mGeometry->mMeshes) {
        for (const KvCollisionFace& face : mesh.mFaces) {
            build->mBuilder.AddFace(&face);
        }
    }
    build->mBuilder.BuildStrips();
    build->mBuilder.EmitWalls(build->mWalls);
    return build;
}

TsMapMesh WallMesh(const char* name = "walls", uint32_t flags = 0) {
    TsMapMesh mesh;
    mesh.mName = name;
    mesh.mFlags = flags;
    return mesh;
}

bool WallTestNear2(const KvVector2& a, const KvVector2& b) {
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f;
}

// The wall's ends are the two points in either order.
bool WallEndsAre(const KvWallSegment& wall, const KvVector2& p, const KvVector2& q) {
    const KvVector2& a = wall.mFootprint.mA;
    const KvVector2& b = wall.mFootprint.mB;
    return (WallTestNear2(a, p) && WallTestNear2(b, q)) || (WallTestNear2(a, q) && WallTestNear2(b, p));
}

TEST(WallPolygonBuilderTest, RectangularWallMergesIntoOneOutlineAndOneWall) {
    struct Case {
        const char* mWhat;
        KvVector2 mA;
        KvVector2 mB;
        KvVector2 mFacing;
    };
    // The diagonal runs along (0.6, 0.8), and a quarter turn to the left gives its facing, (-0.8,
    // 0.6).
    const Case cases[] = {
        {"along y, facing -x", {4, 0}, {4, 4}, {-1, 0}},
        {"along x, facing +y", {0, 2}, {6, 2}, {0, 1}},
        {"diagonal", {0, 0}, {3, 4}, {-0.8f, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        TsMapMesh mesh = WallMesh("walls", 0x20);
        TsAddWall(mesh, c.mA, c.mB, 0.5f, 3.0f, c.mFacing);
        auto build = BuildWalls({mesh});
        ASSERT_EQ(build->mBuilder.GetPolygons().size(), 1u);
        // A rectangle's four sides remain once the edges inside it have merged away.
        EXPECT_EQ(build->mBuilder.GetPolygons()[0]->mEdges.GetCount(), 4);
        ASSERT_EQ(build->mWalls.GetCount(), 1);
        const KvWallSegment& wall = build->mWalls[0];
        EXPECT_TRUE(WallEndsAre(wall, c.mA, c.mB));
        EXPECT_NEAR(wall.Bottom(), 0.5f, 1e-4f);
        EXPECT_NEAR(wall.Top(), 3.0f, 1e-4f);
        EXPECT_EQ(wall.mFlags, 0x20);
        // The wall's front is the side its faces look to.
        EXPECT_NEAR(wall.mNormal.x, c.mFacing.x, 1e-3f);
        EXPECT_NEAR(wall.mNormal.y, c.mFacing.y, 1e-3f);
    }
}

TEST(WallPolygonBuilderTest, TrianglesThatDoNotShareAnEdgeInOnePlaneStaySeparate) {
    struct Case {
        const char* mWhat;
        std::vector<TsMapMesh> mMeshes;
    };
    // The first mesh's triangles meet only at (4, 2, 2). The bent pair shares a whole edge but
    // leans past the 0.05 rad limit. The last pair shares an edge and a plane, so only its flags,
    // 0 against 0x20, keep it apart.
    const KvVector3 front(-1, 0, 0);
    TsMapMesh corner = WallMesh();
    TsAddFacingTriangle(corner, {4, 0, 0}, {4, 2, 0}, {4, 2, 2}, front);
    TsAddFacingTriangle(corner, {4, 2, 2}, {4, 4, 2}, {4, 4, 4}, front);
    TsMapMesh bent = WallMesh();
    TsAddFacingTriangle(bent, {4, 0, 0}, {4, 2, 0}, {4, 2, 2}, front);
    // Turned 0.06 rad about the shared edge's line.
    TsAddFacingTriangle(bent, {4, 0, 0}, {4, 2, 2}, {4.0f - 2.0f * std::sin(0.06f), 0, 2}, front);
    TsMapMesh first = WallMesh("first", 0);
    TsMapMesh second = WallMesh("second", 0x20);
    TsAddFacingTriangle(first, {4, 0, 0}, {4, 2, 0}, {4, 2, 2}, front);
    TsAddFacingTriangle(second, {4, 0, 0}, {4, 2, 2}, {4, 0, 2}, front);
    const Case cases[] = {
        {"touching at a corner only", {corner}},
        {"planes 0.06 rad apart", {bent}},
        {"meshes with other flags", {first, second}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        auto build = BuildWalls(c.mMeshes);
        EXPECT_EQ(build->mBuilder.GetPolygons().size(), 2u);
    }
}

TEST(WallPolygonBuilderTest, CoplanarNeedsCloseDistanceAndAngle) {
    struct Case {
        float mAngle;
        float mDistance;
        bool mCoplanar;
    };
    // The values sit just on either side of the limits, 0.05 rad and 0.01 in distance, with the
    // other measure at zero so that one test decides.
    const Case cases[] = {{0.0f, 0.0f, true},
                          {0.049f, 0.0f, true},
                          {0.051f, 0.0f, false},
                          {0.0f, 0.0099f, true},
                          {0.0f, 0.0101f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mAngle << " rad, " << c.mDistance);
        // Without a face the constructor leaves the default plane, which the test then replaces.
        KvWallPolygon a(nullptr);
        KvWallPolygon b(nullptr);
        a.mPlane = KvPlane(1, 0, 0, -4.0f);
        b.mPlane = KvPlane(std::cos(c.mAngle), std::sin(c.mAngle), 0, -4.0f - c.mDistance);
        EXPECT_EQ(a.IsCoplanar(b), c.mCoplanar);
    }
}

TEST(WallPolygonBuilderTest, OutlineWithAStepGivesAStripPerIntervalWithItsOwnBottom) {
    // Along the wall: bottom at z 0 for u in [0, 4], at z 1 for u in [4, 6]; top at z 3.
    TsMapMesh mesh = WallMesh();
    const KvVector3 front(0, 1, 0);
    auto p = [](float u, float z) { return KvVector3(u, 0, z); };
    TsAddFacingTriangle(mesh, p(0, 0), p(4, 0), p(4, 1), front);
    // The step's corner (4, 1) is a corner of this triangle as well, which gives the upper part a
    // complete edge, (4, 1) to (4, 3), to share with the part beyond the step.
    TsAddFacingTriangle(mesh, p(0, 0), p(4, 1), p(4, 3), front);
    TsAddFacingTriangle(mesh, p(0, 0), p(4, 3), p(0, 3), front);
    TsAddFacingTriangle(mesh, p(4, 1), p(6, 1), p(6, 3), front);
    TsAddFacingTriangle(mesh, p(4, 1), p(6, 3), p(4, 3), front);
    auto build = BuildWalls({mesh});
    ASSERT_EQ(build->mBuilder.GetPolygons().size(), 1u);
    // The corners lie at u 0, 4 and 6, which makes two intervals. The upright edge of the step
    // spans neither of them.
    ASSERT_EQ(build->mWalls.GetCount(), 2);
    std::vector<const KvWallSegment*> walls = {&build->mWalls[0], &build->mWalls[1]};
    // Strips come in the order of the wall's own frame. Turning the facing from +y to x maps u to
    // -y here, so the part from 4 to 6 comes first unless sorted.
    std::sort(walls.begin(), walls.end(), [](const KvWallSegment* a, const KvWallSegment* b) {
        return a->mFootprint.mMin.x < b->mFootprint.mMin.x;
    });
    EXPECT_TRUE(WallEndsAre(*walls[0], {0, 0}, {4, 0}));
    EXPECT_NEAR(walls[0]->Bottom(), 0.0f, 1e-4f);
    EXPECT_TRUE(WallEndsAre(*walls[1], {4, 0}, {6, 0}));
    EXPECT_NEAR(walls[1]->Bottom(), 1.0f, 1e-4f);
    EXPECT_NEAR(walls[1]->Top(), 3.0f, 1e-4f);
}

TEST(WallPolygonBuilderTest, WindowGivesTwoStripsAcrossItsWidth) {
    TsMapMesh mesh = WallMesh();
    TsAddWallWithWindow(mesh, {4, 0}, {4, 4}, 0.0f, 3.0f, {-1, 0}, 1.0f, 2.0f, 1.0f, 2.0f);
    auto build = BuildWalls({mesh});
    // The corners at y 0, 1, 2 and 4 make three intervals. The outer two give one full-height
    // strip, the middle one gives a strip below the window and one above: 1 + 2 + 1 = 4.
    ASSERT_EQ(build->mWalls.GetCount(), 4);
    std::vector<std::pair<float, float>> acrossWindow;
    for (const KvWallSegment& wall : build->mWalls) {
        if (WallEndsAre(wall, {4, 1}, {4, 2})) {
            acrossWindow.emplace_back(wall.Bottom(), wall.Top());
        } else {
            EXPECT_NEAR(wall.Bottom(), 0.0f, 1e-4f);
            EXPECT_NEAR(wall.Top(), 3.0f, 1e-4f);
        }
    }
    // Pairs sort by their first value, the bottom, so the piece below the window comes first.
    std::sort(acrossWindow.begin(), acrossWindow.end());
    ASSERT_EQ(acrossWindow.size(), 2u);
    EXPECT_NEAR(acrossWindow[0].first, 0.0f, 1e-4f);
    EXPECT_NEAR(acrossWindow[0].second, 1.0f, 1e-4f);
    EXPECT_NEAR(acrossWindow[1].first, 2.0f, 1e-4f);
    EXPECT_NEAR(acrossWindow[1].second, 3.0f, 1e-4f);
}

TEST(WallPolygonBuilderTest, IntervalCrossedByAnOddNumberOfEdgesGivesNoStrip) {
    // The short edge from u 0 to 0.005 is too short to span, so the first interval is crossed
    // by one edge only.
    TsMapMesh mesh = WallMesh();
    TsAddFacingTriangle(mesh, {0, 0, 0}, {0.005f, 0, 1}, {4, 0, 0}, {0, 1, 0});
    auto build = BuildWalls({mesh});
    // From 0.005 to 4 the bottom and the sloping edge make a pair. They meet at u 4, where two
    // strip corners coincide, and the strip is still kept.
    ASSERT_EQ(build->mWalls.GetCount(), 1);
    EXPECT_TRUE(WallEndsAre(build->mWalls[0], {0.005f, 0}, {4, 0}));
}

TEST(WallPolygonBuilderTest, FaceWithoutNormalIsIgnored) {
    TsMapMesh mesh = WallMesh();
    // The three points lie on one line, so the triangle has no area to take a normal from.
    mesh.mVertices = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}};
    mesh.mFaces = {{0, 1, 2}};
    auto build = BuildWalls({mesh});
    EXPECT_TRUE(build->mBuilder.GetPolygons().empty());
    EXPECT_EQ(build->mWalls.GetCount(), 0);
}

} // namespace
