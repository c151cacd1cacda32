/*
 * The tests set a projector's mode and size fields, place it so that its world frame and planes
 * follow from them, and then check culling, attenuation, texture coordinates and the radial frame
 * of a triangle. Fields that shape the volume are set before the placing. Tests that ask for
 * texture coordinates in a real projection, or for a triangle's frame, also call PrepareForObject
 * after the placing, because those queries work in the receiving object's space. Expected values
 * are worked out by hand from small sizes and positions on or near the axes.
 */
#include "render/lights/projector_light.h"

#include <gtest/gtest.h>

#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "testsupport/foundation/log_capture.h"

namespace {

class KvProjectorLightTest : public ::testing::Test {
protected:
    // Set before a test body builds its projector, so that a light which asks for a scene material
    // gets an empty layered one.
    void SetUp() override { gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty; }
    void TearDown() override {
        // The defaults and the factory pointer are globals, so what one test left in them would
        // reach the next.
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
    }
    // The default volume: a 1 x 1 rectangle one unit ahead along the light's x axis, eye at the
    // light, far distance 100; the light at `at`, unturned.
    void Place(KvProjectorLight& projector, const KvVector3& at = KvVector3()) {
        // The position has to be in place before the update, which derives the world-space values
        // the queries use.
        projector.mLocalPosition = at;
        projector.UpdateTransform();
    }

    TsLogCapture mLog;
};

// The rectangle's half width is 0.5 at depth 1, so the side plane runs along z = 0.5x. The offset
// (1, 0, 0.6) lies about 0.09 beyond it, less than the diameter of 0.2, and is kept; (1, 0, 1.5)
// lies about 0.89 beyond it and is culled. The other two culled spheres are 100 units past the far
// distance and one unit behind the eye.
TEST_F(KvProjectorLightTest, TheDefaultVolumeKeepsNearSpheresAndCullsFarOnes) {
    KvProjectorLight projector;
    Place(projector, KvVector3(5.0f, -2.0f, 1.0f));
    const struct {
        KvVector3 mOffset;
        float mRadius;
        bool mOutside;
    } cases[] = {
        {{0.5f, 0.0f, 0.0f}, 0.1f, false},
        {{200.0f, 0.0f, 0.0f}, 0.1f, true},
        // Beyond a side plane by less than the diameter still counts as inside.
        {{1.0f, 0.0f, 0.6f}, 0.1f, false},
        {{1.0f, 0.0f, 1.5f}, 0.1f, true},
        {{-1.0f, 0.0f, 0.0f}, 0.1f, true},
    };
    for (const auto& c : cases) {
        // Offsets are added to the light's own position, so planes left in the light's space
        // instead of the world's would fail here.
        EXPECT_EQ(projector.IsSphereOutside(KvVector3(5.0f, -2.0f, 1.0f) + c.mOffset, c.mRadius), c.mOutside)
            << c.mOffset;
    }
}

// Width 2 runs along z and height 1 along y, so the limits are 1 and 0.5 at any depth. At depth 50
// a perspective volume of the same size would hold all three points, which shows that the parallel
// sides do not spread.
TEST_F(KvProjectorLightTest, ParallelPlanesPointIntoTheVolume) {
    KvProjectorLight projector;
    projector.mMode = KvProjectorLight::kParallel;
    projector.mWidth = 2.0f;
    Place(projector);
    EXPECT_FALSE(projector.IsSphereOutside(KvVector3(50.0f, 0.4f, 0.9f), 0.01f));
    EXPECT_TRUE(projector.IsSphereOutside(KvVector3(50.0f, 0.4f, 1.5f), 0.01f)) << "beyond the width";
    EXPECT_TRUE(projector.IsSphereOutside(KvVector3(50.0f, 0.7f, 0.0f), 0.01f)) << "beyond the height";
}

TEST_F(KvProjectorLightTest, RadialModeKeepsTheShellBetweenItsRadii) {
    KvProjectorLight projector;
    projector.mMode = KvProjectorLight::kRadial;
    projector.mWidth = 5.0f;
    projector.mHeight = 10.0f;
    Place(projector);
    EXPECT_FALSE(projector.IsSphereOutside(KvVector3(0.0f, 8.0f, 0.0f), 1.0f));
    // Even the nearest point of this sphere, 11 units from the light, is past the outer radius of
    // 10.
    EXPECT_TRUE(projector.IsSphereOutside(KvVector3(0.0f, 0.0f, 12.0f), 1.0f));
    EXPECT_FALSE(projector.IsSphereOutside(KvVector3(3.0f, 0.0f, 0.0f), 1.0f)) << "inside the inner radius";
}

TEST_F(KvProjectorLightTest, OtherModesHaveNoPlanesNoAttenuationAndCullNothing) {
    KvProjectorLight projector;
    // The mode is a plain uint32_t, so it can hold 5, which is no enumerator; each query then has
    // to take its fallback.
    projector.mMode = 5;
    Place(projector);
    for (const KvPlane& plane : projector.mPlanes) {
        EXPECT_EQ(plane.c, 1.0f);
        EXPECT_EQ(plane.d, 0.0f);
    }
    // The default perspective volume would cull this sphere, which lies 500 units behind the
    // light.
    EXPECT_FALSE(projector.IsSphereOutside(KvVector3(-500.0f, 0.0f, 0.0f), 0.1f));
    EXPECT_EQ(projector.AttenuationAt(KvVector3(3.0f, 0.0f, 0.0f)), 0.0f);
    EXPECT_EQ(projector.TexCoordAt(KvVector3(1.0f, 0.0f, 0.0f)), KvVector2(0.0f, 0.0f));
}

// The full value is scale 2 times intensity 3, so 6. Modes 0 and 2 divide it by the distance: 6 /
// 4 = 1.5 and 6 / 16 = 0.375. Both points lie beside the light, outside the perspective volume, so
// attenuation depends on distance and not on whether the volume holds the point.
TEST_F(KvProjectorLightTest, AttenuationFallsWithDistanceExceptInParallelMode) {
    const struct {
        uint32_t mMode;
        float mNear;
        float mFar;
    } cases[] = {{0, 1.5f, 0.375f}, {1, 6.0f, 6.0f}, {2, 1.5f, 0.375f}};
    for (const auto& c : cases) {
        KvProjectorLight projector;
        projector.mMode = c.mMode;
        projector.mDiffuseScale = 2.0f;
        projector.mIntensity = 3.0f;
        Place(projector);
        EXPECT_NEAR(projector.AttenuationAt(KvVector3(0.0f, 4.0f, 0.0f)), c.mNear, 1e-5f) << c.mMode;
        EXPECT_NEAR(projector.AttenuationAt(KvVector3(0.0f, 0.0f, 16.0f)), c.mFar, 1e-5f) << c.mMode;
    }
}

TEST_F(KvProjectorLightTest, PerspectiveTextureCoordinatesSpanTheRectangle) {
    KvProjectorLight projector;
    Place(projector, KvVector3(2.0f, 3.0f, 4.0f));
    // The receiving object stands at the light, unturned, unscaled.
    KvMatrix33 identity;
    identity.SetIdentity();
    // With the object at the light's position, the eye is the origin of object space, so scaling a
    // point by a factor moves it along its own ray from the eye.
    projector.PrepareForObject(KvVector3(2.0f, 3.0f, 4.0f), identity, 1.0f);
    const KvVector3 right = projector.mObjectRight;
    const KvVector3 centre = projector.mObjectOrigin;
    const KvVector2 middle = projector.TexCoordAt(centre);
    EXPECT_FLOAT_EQ(middle.x, 0.5f);
    EXPECT_FLOAT_EQ(middle.y, 0.5f);
    const KvVector2 edge = projector.TexCoordAt(centre + 0.5f * right);
    EXPECT_FLOAT_EQ(edge.x, 1.0f);
    EXPECT_FLOAT_EQ(edge.y, 0.5f);
    // Twice as far along the same ray lands on the same texel.
    const KvVector2 far = projector.TexCoordAt(2.0f * (centre + 0.25f * right + 0.25f * projector.mObjectUp));
    // A quarter of the width to the right gives u = 0.5 + 0.25. A quarter of the height up gives v
    // = 0.5 - 0.25, as v grows downwards.
    EXPECT_FLOAT_EQ(far.x, 0.75f);
    EXPECT_FLOAT_EQ(far.y, 0.25f);
}

TEST_F(KvProjectorLightTest, ParallelTextureCoordinatesIgnoreDepth) {
    KvProjectorLight projector;
    projector.mMode = KvProjectorLight::kParallel;
    projector.mWidth = 2.0f;
    projector.mHeight = 4.0f;
    Place(projector);
    KvMatrix33 identity;
    identity.SetIdentity();
    // An object scaled by 2: its space halves the rectangle.
    projector.PrepareForObject(KvVector3(), identity, 2.0f);
    for (float depth : {1.0f, 7.0f}) {
        // In object space the 2 x 4 rectangle is 1 x 2. So z = 0.25 gives u = 0.5 + 0.25 / 1 =
        // 0.75, and y = 0.5 gives v = 0.5 - 0.5 / 2 = 0.25, at either depth.
        const KvVector2 uv = projector.TexCoordAt(KvVector3(depth, 0.5f, 0.25f));
        EXPECT_FLOAT_EQ(uv.x, 0.75f) << depth;
        EXPECT_FLOAT_EQ(uv.y, 0.25f) << depth;
    }
}

TEST_F(KvProjectorLightTest, ARadialTriangleThroughTheEyeUsesItsNegatedNormal) {
    KvProjectorLight projector;
    projector.mMode = KvProjectorLight::kRadial;
    Place(projector);
    KvMatrix33 identity;
    identity.SetIdentity();
    projector.PrepareForObject(KvVector3(), identity, 1.0f);
    const KvVector3 normal(0.0f, 0.0f, 1.0f);
    // The plane z = 0 holds the eye, so there is no direction from the eye to its nearest point
    // and the axis has to come from the normal. Both skip switches are 0 by default, hence the
    // false result.
    EXPECT_FALSE(projector.PrepareTriangle(normal, KvVector3(-1.0f, -1.0f, 0.0f),
                                           KvVector3(1.0f, -1.0f, 0.0f), KvVector3(0.0f, 1.0f, 0.0f)));
    EXPECT_NEAR(projector.mRadialAxis.z, -1.0f, 1e-6f);
    EXPECT_EQ(projector.mRadialAxis.x, 0.0f);
    // A plane two units off: the axis runs from the eye to its nearest point.
    EXPECT_FALSE(projector.PrepareTriangle(normal, KvVector3(-1.0f, -1.0f, 2.0f),
                                           KvVector3(1.0f, -1.0f, 2.0f), KvVector3(0.0f, 1.0f, 2.0f)));
    EXPECT_EQ(projector.mRadialPoint, KvVector3(0.0f, 0.0f, 2.0f));
    EXPECT_NEAR(projector.mRadialAxis.z, 1.0f, 1e-6f);
    // The nearest point of the plane is the centre of the projected texture.
    const KvVector2 uv = projector.TexCoordAt(KvVector3(0.0f, 0.0f, 2.0f));
    EXPECT_FLOAT_EQ(uv.x, 0.5f);
    EXPECT_FLOAT_EQ(uv.y, 0.5f);
}

// The eye is at the origin, so a triangle at z = 2 with normal +z faces away from it and one with
// normal -z faces it. The default width of 1 puts the distance limit at 0.5: a triangle at 2 is
// skipped, one at 0.4 is kept.
TEST_F(KvProjectorLightTest, RadialTrianglesFacingAwayOrTooFarAreSkippedWhenAsked) {
    const struct {
        uint32_t mCull;
        uint32_t mLimit;
        float mZ;
        float mNormalZ;
        bool mSkipped;
    } cases[] = {
        {1, 0, 2.0f, 1.0f, true},  {1, 0, 2.0f, -1.0f, false}, {0, 0, 2.0f, 1.0f, false},
        {0, 1, 2.0f, -1.0f, true}, {0, 1, 0.4f, -1.0f, false},
    };
    for (const auto& c : cases) {
        KvProjectorLight projector;
        projector.mMode = KvProjectorLight::kRadial;
        projector.mCullBackFaces = c.mCull;
        projector.mLimitDistance = c.mLimit;
        Place(projector);
        KvMatrix33 identity;
        identity.SetIdentity();
        projector.PrepareForObject(KvVector3(), identity, 1.0f);
        EXPECT_EQ(projector.PrepareTriangle(KvVector3(0.0f, 0.0f, c.mNormalZ), KvVector3(-1.0f, -1.0f, c.mZ),
                                            KvVector3(1.0f, -1.0f, c.mZ), KvVector3(0.0f, 1.0f, c.mZ)),
                  c.mSkipped)
            << c.mCull << c.mLimit << c.mZ << c.mNormalZ;
    }
}

TEST_F(KvProjectorLightTest, ADegenerateRadialTriangleTakesItsFirstCorner) {
    KvProjectorLight projector;
    projector.mMode = KvProjectorLight::kRadial;
    Place(projector);
    KvMatrix33 identity;
    identity.SetIdentity();
    projector.PrepareForObject(KvVector3(), identity, 1.0f);
    // The plane through this corner with normal +z also holds the eye, yet the expected point is
    // the corner itself and the axis runs from the eye towards it, along x.
    const KvVector3 corner(3.0f, 0.0f, 0.0f);
    EXPECT_FALSE(projector.PrepareTriangle(KvVector3(0.0f, 0.0f, 1.0f), corner, corner, corner));
    EXPECT_EQ(projector.mRadialPoint, corner);
    EXPECT_NEAR(projector.mRadialAxis.x, 1.0f, 1e-6f);
}

} // namespace
