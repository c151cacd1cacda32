#include "scene/world/world_portal.h"

#include <gtest/gtest.h>

#include "render/camera/camera.h"
#include "testsupport/scene/scene_builder.h"

namespace {

// A 2 x 2 doorway in the plane x = 0 between room A (x < 0) and room B (x > 0).
class WorldPortalTest : public ::testing::Test {
protected:
    TsSceneBuilder mBuild;
    KvWorldRoom* mA = mBuild.Room("a", {-2.0f, 0.0f, 0.0f});
    KvWorldRoom* mB = mBuild.Room("b", {2.0f, 0.0f, 0.0f});
    KvWorldPortal* mDoor = mBuild.DoorwayAlongX(mA, mB);
};

TEST_F(WorldPortalTest, ThePlaneOfTheFirstThreeCornersPointsFromRoomAToRoomB) {
    EXPECT_FLOAT_EQ(mDoor->mPlane.a, 1.0f);
    EXPECT_FLOAT_EQ(mDoor->mPlane.b, 0.0f);
    EXPECT_FLOAT_EQ(mDoor->mPlane.c, 0.0f);
    EXPECT_FLOAT_EQ(mDoor->mPlane.d, 0.0f);
    // Every edge plane holds its edge and the normal, and the opening lies on one side of all.
    const KvVector3 middle(0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i) {
        const KvPlane& edge = mDoor->mEdgePlanes[i];
        EXPECT_NEAR(edge.SignedDistance(mDoor->mCorners[i]), 0.0f, 1e-6f) << i;
        EXPECT_NEAR(edge.SignedDistance(mDoor->mCorners[(i + 1) % 4]), 0.0f, 1e-6f) << i;
        EXPECT_NEAR(edge.SignedDistance(mDoor->mCorners[i] + mDoor->mPlane.Normal()), 0.0f, 1e-6f) << i;
        EXPECT_EQ(edge.SignedDistance(middle) > 0.0f, mDoor->mEdgePlanes[0].SignedDistance(middle) > 0.0f);
    }
}

TEST_F(WorldPortalTest, OtherRoomAndFacing) {
    KvWorldRoom stranger;
    EXPECT_EQ(mDoor->GetOtherRoom(mA), mB);
    EXPECT_EQ(mDoor->GetOtherRoom(mB), mA);
    EXPECT_EQ(mDoor->GetOtherRoom(&stranger), mA);

    struct Case {
        float eyeX;
        bool fromA;
        bool facing;
    } cases[] = {{-3.0f, true, true}, {0.0f, true, true},  {3.0f, true, false},
                 {3.0f, false, true}, {0.0f, false, true}, {-3.0f, false, false}};
    for (const Case& c : cases) {
        KvCamera camera;
        camera.mWorldPosition = KvVector3(c.eyeX, 0.0f, 1.0f);
        EXPECT_EQ(mDoor->IsFacing(camera, c.fromA ? mA : mB), c.facing) << c.eyeX << " " << c.fromA;
    }
}

TEST_F(WorldPortalTest, PointsOnThePlaneInsideAndOutsideTheQuad) {
    struct Case {
        KvVector3 point;
        bool inside;
    } cases[] = {
        {{0.0f, 0.0f, 1.0f}, true},
        // On the edge plane y = 1: its zero distance counts as either sign.
        {{0.0f, 1.0f, 1.0f}, true},
        {{0.0f, 1.0f, 0.0f}, true},
        // 0 to the bottom edge's plane first, then inside two planes and outside the last.
        {{0.0f, 2.0f, 0.0f}, false},
        {{0.0f, 0.0f, 2.5f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mDoor->ContainsPoint(c.point), c.inside) << c.point.y << " " << c.point.z;
    }
}

TEST_F(WorldPortalTest, SpheresAgainstTheOpening) {
    struct Case {
        KvVector3 centre;
        float radius;
        bool touches;
        KvVector3 nearest;
    } cases[] = {
        // Straight in front of the middle, exactly the radius away.
        {{0.5f, 0.0f, 1.0f}, 0.5f, true, {0.0f, 0.0f, 1.0f}},
        {{0.5f, 0.0f, 1.0f}, 0.49f, false, {}},
        // In the plane beyond the edge y = 1: the edge exactly at the radius does not touch.
        {{0.0f, 1.5f, 1.0f}, 0.5f, false, {}},
        {{0.0f, 1.5f, 1.0f}, 0.6f, true, {0.0f, 1.0f, 1.0f}},
        // Far outside the enlarged bounding sphere.
        {{0.0f, 10.0f, 1.0f}, 0.5f, false, {}},
    };
    for (const Case& c : cases) {
        KvVector3 nearest;
        float distance = -1.0f;
        EXPECT_EQ(mDoor->SphereTouches(c.centre, c.radius, nearest, distance), c.touches)
            << c.centre.x << " " << c.centre.y << " r " << c.radius;
        if (c.touches) {
            EXPECT_NEAR(nearest.x, c.nearest.x, 1e-6f);
            EXPECT_NEAR(nearest.y, c.nearest.y, 1e-6f);
            EXPECT_NEAR(nearest.z, c.nearest.z, 1e-6f);
        }
    }
}

TEST_F(WorldPortalTest, RaysSweepsAndNearestPoints) {
    KvVector3 point;
    float t = -1.0f;
    EXPECT_TRUE(mDoor->IntersectRay(KvRay({-5.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 0.0f}), point, t));
    EXPECT_FLOAT_EQ(t, 5.0f);
    EXPECT_FLOAT_EQ(point.y, 0.5f);
    EXPECT_FALSE(mDoor->IntersectRay(KvRay({-5.0f, 3.0f, 1.0f}, {1.0f, 0.0f, 0.0f}), point, t)) << "misses";
    EXPECT_FALSE(mDoor->IntersectRay(KvRay({-5.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}), point, t)) << "behind";

    // A sphere of radius 1 moving along x a half unit beyond the edge y = 1 scrapes through it.
    EXPECT_TRUE(mDoor->SweepSphere({-5.0f, 1.5f, 1.0f}, 1.0f, {1.0f, 0.0f, 0.0f}, point, t));
    EXPECT_FLOAT_EQ(t, 5.0f);
    EXPECT_FLOAT_EQ(point.y, 1.0f);
    EXPECT_FALSE(mDoor->SweepSphere({-5.0f, 1.5f, 1.0f}, 0.4f, {1.0f, 0.0f, 0.0f}, point, t));
    EXPECT_FALSE(mDoor->SweepSphere({-5.0f, 0.0f, 1.0f}, 1.0f, {0.0f, 1.0f, 0.0f}, point, t)) << "parallel";

    mDoor->NearestPoint({3.0f, 0.5f, 1.5f}, point);
    EXPECT_FLOAT_EQ(point.x, 0.0f);
    EXPECT_FLOAT_EQ(point.y, 0.5f);
    EXPECT_FLOAT_EQ(point.z, 1.5f);
    mDoor->NearestPoint({3.0f, 5.0f, 5.0f}, point);
    EXPECT_FLOAT_EQ(point.y, 1.0f);
    EXPECT_FLOAT_EQ(point.z, 2.0f);
}

TEST(KvScreenRectTest, IntersectKeepsItselfWhenApartAndExtendIsTheUnion) {
    KvScreenRect a(0.0f, 10.0f, 0.0f, 10.0f);
    KvScreenRect apart(11.0f, 20.0f, 0.0f, 10.0f);
    EXPECT_FALSE(a.Intersect(apart));
    EXPECT_FLOAT_EQ(a.mMaxX, 10.0f);
    KvScreenRect touching(10.0f, 20.0f, 5.0f, 30.0f);
    EXPECT_TRUE(a.Intersect(touching));
    EXPECT_FLOAT_EQ(a.mMinX, 10.0f);
    EXPECT_FLOAT_EQ(a.mMaxX, 10.0f);
    EXPECT_FLOAT_EQ(a.mMinY, 5.0f);
    EXPECT_FLOAT_EQ(a.mMaxY, 10.0f);
    KvScreenRect empty;
    EXPECT_FALSE(empty.Intersect(KvScreenRect(0.0f, 1.0f, 0.0f, 1.0f)));
    empty.Extend(KvScreenRect(0.0f, 1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(empty.mMinX, 0.0f);
    EXPECT_FLOAT_EQ(empty.mMaxY, 3.0f);
}

} // namespace
