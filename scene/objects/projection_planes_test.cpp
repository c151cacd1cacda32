/*
 * Checks which triangles KvProjectionPlanes keeps for a projector and what its three outputs hold.
 * Each test aims a KvProjectorLight, makes source geometry whose corner colours encode their
 * origin, points a KvProjectionPlanes at the projector and runs a build; a colour read back then
 * tells which source corner it came from. The projector has to be aimed before the build that
 * reads it. The pools behind the builds are shared by all instances, so block counts are held
 * against a lower bound or an earlier reading, not an exact figure.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "render/layers/render_layer.h"
#include "render/layers/render_state_defaults.h"
#include "render/lights/projector_light.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/surfaces/surface.h"
#include "scene/objects/projection_planes.h"
#include "testsupport/foundation/log_capture.h"

namespace {

using ProjectedCorners = std::array<KvVector3, 3>;

// Geometry built in the test: each triangle of its own three positions and corners, with the
// given plane normal, in one sub-mesh whose texture pass C carries `surface`. Corner k of
// triangle t has the packed colour 0xFF000000 + 3t + k.
class TsProjectedGeometry {
public:
    // Takes the plane normal from the caller instead of computing it from the corners, so a case
    // can choose the facing freely, whatever the winding. Triangles share nothing: triangle 2 owns
    // positions and corners 6, 7 and 8. A null surface leaves the material without a layer, which
    // is how the case with no pass C texture is made.
    TsProjectedGeometry(const std::vector<ProjectedCorners>& triangles, const KvVector3& normal,
                        KvSurface* surface) {
        auto mesh = std::make_unique<KvSubMesh>();
        mesh->mTexCoordSetCount = 1;
        mesh->SetCornerCount(static_cast<uint32_t>(triangles.size() * 3));
        for (uint32_t t = 0; t < triangles.size(); ++t) {
            for (uint32_t k = 0; k < 3; ++k) {
                // One running number serves as position, corner and colour index, so corner 1 of
                // triangle 2 is 7 throughout and its colour is 0xFF000007.
                const uint32_t at = 3 * t + k;
                mObject.mPositions.push_back(triangles[t][k]);
                mesh->SetVertexIndex(at, at);
                mesh->SetCornerIndex(at, at);
                mesh->SetPackedColor(at, 0xFF000000u + at);
            }
            mesh->AddTriangle(3 * t, 3 * t + 1, 3 * t + 2);
            mesh->mTriangles[t].mPlane = KvPlane(normal.x, normal.y, normal.z, 0.0f);
        }
        KvTextureStageValues values;
        values.mSurface = surface;
        if (surface && mesh->GetMaterial()) {
            mesh->GetMaterial()->AddLayer(new KvTextureCLayer(values));
        }
        mObject.mSubMeshes.push_back(std::move(mesh));
        // Has to wait until every position is in: corners hold addresses inside mPositions, and a
        // push_back that reallocates the array would leave earlier addresses dangling.
        for (const auto& m : mObject.mSubMeshes) {
            mObject.PointCorners(*m);
        }
        mObject.UpdateBounds();
        mObject.UpdateTransform();
    }

    KvGeometryObject mObject;
};

// Holds a surface with one image whose property flags stay at their defaults. A test that needs a
// flagged texture makes its own surface instead of altering this one.
class KvProjectionPlanesTest : public ::testing::Test {
protected:
    // The material factory must be in place before a test makes geometry: the constructor above
    // adds the texture layer only if the new sub-mesh has a material, and would otherwise silently
    // leave the texture out.
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mSurface.mImages.resize(1);
    }
    // Both globals outlive the fixture, so anything left in them would carry over into the next
    // test.
    void TearDown() override {
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
    }
    // At the origin looking down +x: in mode 1 the box of y and z within 0.5 from x = 0.01 to 100.
    static void Aim(KvProjectorLight& projector, uint32_t mode, uint32_t facing, uint32_t square,
                    const KvMatrix33& rotation = KvMatrix33()) {
        // The two switches act separately: facing drops triangles turned away, square drops those
        // outside the volume or, in mode 2, off the texture square.
        projector.mMode = mode;
        projector.mCullBackFaces = facing;
        projector.mLimitDistance = square;
        projector.mLocalRotation = rotation;
        // Comes after the rotation is assigned, so that the transform a build works from includes
        // it.
        projector.UpdateTransform();
    }
    static std::vector<uint8_t> BuiltCorners(const KvGeometryObject* built) {
        std::vector<uint8_t> corners;
        if (built) {
            for (const KvMeshCorner& c : built->mSubMeshes[0]->mCorners) {
                corners.push_back(static_cast<uint8_t>(c.mPackedColor & 0xFF));
            }
        }
        return corners;
    }

    KvSurface mSurface;
};

// Points straight against a view down +x, so N.L is -1, well below both thresholds used here.
const KvVector3 kProjectedFacingBack{-1.0f, 0.0f, 0.0f};

// One corner inside keeps the whole triangle, while three corners beyond the same plane reject it:
// y of 0.6, 0.6 and 3.0 all exceed the top at 0.5, even though z runs from -30 to 30. In radial
// mode u decides instead: width 20 turns y = 11 into 0.5 - 11 / 20 = -0.05 and y = 12 into -0.1,
// so all three fall below 0 and the triangle goes; y = -5 gives 0.75 and saves it.
TEST_F(KvProjectionPlanesTest, TrianglesPassOrFailWholeByTheSwitches) {
    // Both are unit length to about four digits, so against the direction +x their x is N.L
    // itself, and the two values fall on either side of the -0.05 threshold.
    const KvVector3 nl004 = KvVector3(-0.04f, 0.9992f, 0.0f);
    const KvVector3 nl006 = KvVector3(-0.06f, 0.9982f, 0.0f);
    struct Case {
        const char* mName;
        uint32_t mMode;
        uint32_t mFacing;
        uint32_t mSquare;
        ProjectedCorners mCorners;
        KvVector3 mNormal;
        bool mKept;
        float mWidth = 1.0f;
        uint8_t mOwnThreshold = 0;
        float mThreshold = -0.05f;
    };
    // With the facing switch alone a normal at -0.04 passes. With both switches N.L has to be
    // below the threshold, so the same normal fails against -0.05 and passes once the projector
    // brings its own -0.03.
    const Case cases[] = {
        {"one corner inside, two outside: whole", 1, 0, 1,
         ProjectedCorners{KvVector3(5.0f, 0.0f, 0.0f), KvVector3(5.0f, 3.0f, 0.0f),
                          KvVector3(5.0f, 0.0f, 3.0f)},
         kProjectedFacingBack, true},
        {"all three beyond the top, the triangle wide across", 1, 0, 1,
         ProjectedCorners{KvVector3(5.0f, 0.6f, -30.0f), KvVector3(5.0f, 0.6f, 30.0f),
                          KvVector3(5.0f, 3.0f, 0.0f)},
         kProjectedFacingBack, false},
        {"all three beyond the far plane", 1, 0, 1,
         ProjectedCorners{KvVector3(101.0f, 0.0f, 0.0f), KvVector3(102.0f, 0.1f, 0.0f),
                          KvVector3(101.0f, 0.0f, 0.1f)},
         kProjectedFacingBack, false},
        {"outside but no volume switch: kept", 1, 0, 0,
         ProjectedCorners{KvVector3(5.0f, 0.6f, -3.0f), KvVector3(5.0f, 0.6f, 3.0f),
                          KvVector3(5.0f, 3.0f, 0.0f)},
         kProjectedFacingBack, true},
        {"facing switch alone: facing away dropped", 1, 1, 0,
         ProjectedCorners{KvVector3(5.0f, 0.0f, 0.0f), KvVector3(5.0f, 0.1f, 0.0f),
                          KvVector3(5.0f, 0.0f, 0.1f)},
         KvVector3(1.0f, 0.0f, 0.0f), false},
        {"facing switch alone: facing it kept", 1, 1, 0,
         ProjectedCorners{KvVector3(5.0f, 0.0f, 0.0f), KvVector3(5.0f, 0.1f, 0.0f),
                          KvVector3(5.0f, 0.0f, 0.1f)},
         nl004, true},
        {"both switches: N.L -0.04 is not below -0.05", 1, 1, 1,
         ProjectedCorners{KvVector3(5.0f, 0.0f, 0.0f), KvVector3(5.0f, 0.1f, 0.0f),
                          KvVector3(5.0f, 0.0f, 0.1f)},
         nl004, false},
        {"both switches: N.L -0.06 is", 1, 1, 1,
         ProjectedCorners{KvVector3(5.0f, 0.0f, 0.0f), KvVector3(5.0f, 0.1f, 0.0f),
                          KvVector3(5.0f, 0.0f, 0.1f)},
         nl006, true},
        {"both switches, own threshold -0.03", 1, 1, 1,
         ProjectedCorners{KvVector3(5.0f, 0.0f, 0.0f), KvVector3(5.0f, 0.1f, 0.0f),
                          KvVector3(5.0f, 0.0f, 0.1f)},
         nl004, true, 1.0f, 1, -0.03f},
        // Radial mode: u = 0.5 - y / width at the wall x = 5, so u < 0 past y = 10.
        {"radial, square switch: every u below 0 dropped", 2, 0, 1,
         ProjectedCorners{KvVector3(5.0f, 11.0f, 0.0f), KvVector3(5.0f, 12.0f, 0.0f),
                          KvVector3(5.0f, 11.0f, 1.0f)},
         kProjectedFacingBack, false, 20.0f},
        {"radial, square switch: u on both sides of 0 kept", 2, 0, 1,
         ProjectedCorners{KvVector3(5.0f, -5.0f, 0.0f), KvVector3(5.0f, 12.0f, 0.0f),
                          KvVector3(5.0f, 11.0f, 1.0f)},
         kProjectedFacingBack, true, 20.0f},
        {"radial without the switch keeps what is off the square", 2, 0, 0,
         ProjectedCorners{KvVector3(5.0f, 11.0f, 0.0f), KvVector3(5.0f, 12.0f, 0.0f),
                          KvVector3(5.0f, 11.0f, 1.0f)},
         kProjectedFacingBack, true, 20.0f},
    };
    for (const Case& c : cases) {
        KvProjectorLight projector;
        // One figure serves both sides. The radial cases need 20: with width 1, a corner at y = 1
        // on the wall x = 5 would already have u = 0.5 - 1 = -0.5.
        projector.mWidth = c.mWidth;
        projector.mHeight = c.mWidth;
        projector.mOwnFacingThreshold = c.mOwnThreshold;
        projector.mFacingThreshold = c.mThreshold;
        Aim(projector, c.mMode, c.mFacing, c.mSquare);
        TsProjectedGeometry geometry({c.mCorners}, c.mNormal, &mSurface);
        KvProjectionPlanes planes;
        planes.mProjector = &projector;
        const std::unique_ptr<KvGeometryObject> built = planes.BuildGeometryObject(geometry.mObject, 0);
        EXPECT_EQ(built != nullptr, c.mKept) << c.mName;
        // A dropped triangle yields null, so the rest applies to kept cases only. A wrong verdict
        // has been reported just above without ending the loop, so the remaining cases still run.
        if (built) {
            ASSERT_EQ(built->GetSubMeshCount(), 1u) << c.mName;
            const KvSubMesh& mesh = *built->mSubMeshes[0];
            ASSERT_EQ(mesh.mTriangleCount, 1u) << c.mName;
            ASSERT_EQ(built->mPositions.size(), 3u) << c.mName;
            for (uint32_t k = 0; k < 3; ++k) {
                // The corners must point into the new object's own positions; pointing into the
                // source's would tie the result to the lifetime of the source.
                EXPECT_EQ(mesh.mTriangles[0].mCorners[k]->mPosition, &built->mPositions[k]) << c.mName;
                EXPECT_FLOAT_EQ(built->mPositions[k].y, c.mCorners[k].y) << c.mName;
                EXPECT_EQ(mesh.mTriangles[0].mCorners[k]->mPackedColor, 0xFF000000u + k) << c.mName;
            }
            // Every source normal in the table has z = 0, so a c of 1 cannot have been copied from
            // the source triangle.
            EXPECT_FLOAT_EQ(mesh.mTriangles[0].mPlane.c, 1.0f)
                << c.mName << ": the plane of a fresh triangle";
        }
    }
}

// TexCoordAt supplies the expected values, so this follows the coordinates from the projector into
// set 0 of the built corners; it does not check the projection formula beyond the centre point.
TEST_F(KvProjectionPlanesTest, ProjectedCoordinatesReplaceSetZero) {
    KvProjectorLight projector;
    Aim(projector, 1, 0, 1);
    // The centre of the rectangle and the middle of its +z edge.
    TsProjectedGeometry geometry({ProjectedCorners{KvVector3(5.0f, 0.0f, 0.0f), KvVector3(5.0f, 0.0f, 0.5f),
                                                   KvVector3(5.0f, 0.25f, 0.0f)}},
                                 kProjectedFacingBack, &mSurface);
    KvProjectionPlanes planes;
    planes.mProjector = &projector;
    const std::unique_ptr<KvGeometryObject> built = planes.BuildGeometryObject(geometry.mObject, 0);
    ASSERT_NE(built, nullptr);
    const KvSubMesh& mesh = *built->mSubMeshes[0];
    const KvVector2 expected[3] = {projector.TexCoordAt(KvVector3(5.0f, 0.0f, 0.0f)),
                                   projector.TexCoordAt(KvVector3(5.0f, 0.0f, 0.5f)),
                                   projector.TexCoordAt(KvVector3(5.0f, 0.25f, 0.0f))};
    // Pins the centre of the rectangle to the middle of the texture, so the loop below cannot pass
    // merely because both sides are zero.
    EXPECT_FLOAT_EQ(expected[0].x, 0.5f);
    EXPECT_FLOAT_EQ(expected[0].y, 0.5f);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(mesh.mCorners[k].mTexCoords[0][0], expected[k].x) << k;
        EXPECT_FLOAT_EQ(mesh.mCorners[k].mTexCoords[0][1], expected[k].y) << k;
        EXPECT_EQ(mesh.mCorners[k].mCornerIndex, k);
        EXPECT_EQ(mesh.mCorners[k].mVertexIndex, k);
    }
}

// AddSubMesh takes no pass flag and accepts only the texture with neither property flag set, which
// is why the plain texture is still added in the row where pass flag 1 makes the build return
// null. A missing pass C texture or the decal mark rules a sub-mesh out for both calls.
TEST_F(KvProjectionPlanesTest, SubMeshesAreChosenByDecalMarkPassCTextureAndItsFlags) {
    KvSurface blended;
    blended.mImages.resize(1);
    blended.mImages[0].mProperties.mAlphaBlend = 1;
    KvSurface tested;
    tested.mImages.resize(1);
    tested.mImages[0].mProperties.mAlphaTest = 1;
    const ProjectedCorners inside{KvVector3(5.0f, 0.0f, 0.0f), KvVector3(5.0f, 0.1f, 0.0f),
                                  KvVector3(5.0f, 0.0f, 0.1f)};
    struct Case {
        const char* mName;
        KvSurface* mSurface;
        uint8_t mDecalMark;
        uint8_t mPassFlag;
        bool mBuilt;
        bool mAdded;
    };
    const Case cases[] = {
        {"plain texture", &mSurface, 0, 0, true, true},
        {"plain texture, pass flag 1", &mSurface, 0, 1, false, true},
        {"first flag", &blended, 0, 0, false, false},
        {"first flag, pass flag 1", &blended, 0, 1, true, false},
        {"second flag", &tested, 0, 0, false, false},
        {"no pass C texture", nullptr, 0, 0, false, false},
        {"a decal's own sub-mesh", &mSurface, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        KvProjectorLight projector;
        Aim(projector, 1, 0, 1);
        // Made afresh for each case because AddSubMesh grows the object it is given. The count of
        // 2 below relies on starting from one sub-mesh, and on the build before it leaving the
        // source's list alone.
        TsProjectedGeometry geometry({inside}, kProjectedFacingBack, c.mSurface);
        geometry.mObject.mSubMeshes[0]->mFlag3 = c.mDecalMark;
        KvProjectionPlanes planes;
        planes.mProjector = &projector;
        EXPECT_EQ(planes.BuildGeometryObject(geometry.mObject, c.mPassFlag) != nullptr, c.mBuilt) << c.mName;
        KvSubMesh* added = planes.AddSubMesh(geometry.mObject);
        EXPECT_EQ(added != nullptr, c.mAdded) << c.mName;
        if (added) {
            ASSERT_EQ(geometry.mObject.GetSubMeshCount(), 2u) << c.mName;
            EXPECT_EQ(geometry.mObject.mSubMeshes[1].get(), added) << c.mName;
            // The new sub-mesh stands on the source's own positions.
            EXPECT_EQ(added->mCorners[1].mPosition, &geometry.mObject.mPositions[1]) << c.mName;
            EXPECT_EQ(added->mCorners[1].mVertexIndex, 1u) << c.mName;
        }
    }
}

TEST_F(KvProjectionPlanesTest, AppendVerticesWritesCornersZeroTwoOneAfterTheCallersOwn) {
    KvProjectorLight projector;
    Aim(projector, 1, 0, 1);
    TsProjectedGeometry geometry({ProjectedCorners{KvVector3(5.0f, 0.0f, 0.0f), KvVector3(5.0f, 0.1f, 0.0f),
                                                   KvVector3(5.0f, 0.0f, 0.1f)},
                                  ProjectedCorners{KvVector3(5.0f, 3.0f, 3.0f), KvVector3(5.0f, 3.1f, 3.0f),
                                                   KvVector3(5.0f, 3.0f, 3.1f)},
                                  ProjectedCorners{KvVector3(6.0f, 0.0f, 0.0f), KvVector3(6.0f, 0.1f, 0.0f),
                                                   KvVector3(6.0f, 0.0f, 0.1f)}},
                                 kProjectedFacingBack, &mSurface);
    KvProjectionPlanes planes;
    planes.mProjector = &projector;
    // Two vertices of filler stand for what the caller already holds, so the new ones must start
    // at byte 48 and be numbered from 2.
    std::vector<uint8_t> vertices(2 * 24, 0xAB);
    std::vector<uint16_t> indices = {7, 7};
    uint32_t vertexCount = 2;
    uint32_t indexCount = 2;
    planes.AppendVertices(geometry.mObject, vertices, vertexCount, indices, indexCount);
    EXPECT_EQ(vertexCount, 8u);
    EXPECT_EQ(indexCount, 8u);
    EXPECT_EQ(vertices.size(), 8u * 24u);
    // Two kept triangles add six vertices and six indices. The indices simply count up from the
    // old vertex total, because the corner order 0, 2, 1 is already in the vertices.
    EXPECT_EQ(indices, (std::vector<uint16_t>{7, 7, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(vertices[0], 0xAB) << "the caller's own vertices stay";
    // Triangle 0 then triangle 2 (the second is outside), each corner 0, 2, 1.
    const uint32_t expectedCorners[6] = {0, 2, 1, 6, 8, 7};
    // Within a vertex the position takes bytes 0 to 11, the colour starts at 12, u at 16 and v at
    // 20. The values are copied out with memcpy because the array holds plain bytes, not floats.
    for (uint32_t v = 0; v < 6; ++v) {
        uint32_t color = 0;
        std::memcpy(&color, &vertices[(2 + v) * 24 + 12], 4);
        EXPECT_EQ(color, 0xFF000000u + expectedCorners[v]) << "vertex " << v;
        float x = 0.0f;
        std::memcpy(&x, &vertices[(2 + v) * 24], 4);
        EXPECT_FLOAT_EQ(x, v < 3 ? 5.0f : 6.0f);
    }
    float u = 0.0f;
    float v = 0.0f;
    std::memcpy(&u, &vertices[2 * 24 + 16], 4);
    std::memcpy(&v, &vertices[2 * 24 + 20], 4);
    EXPECT_FLOAT_EQ(u, 0.5f) << "the projected coordinates";
    EXPECT_FLOAT_EQ(v, 0.5f);

    // Nothing kept leaves the caller's arrays as they are.
    Aim(projector, 1, 0, 1, KvMatrix33(-1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f));
    // The half turn about y makes the projector look down -x, which puts the triangles at x = 5
    // and 6 behind it. The same KvProjectionPlanes is used again, so the build must pick up the
    // new aim through the pointer it holds.
    planes.AppendVertices(geometry.mObject, vertices, vertexCount, indices, indexCount);
    EXPECT_EQ(vertexCount, 8u);
    EXPECT_EQ(indices.size(), 8u);
}

TEST_F(KvProjectionPlanesTest, ASecondBuildReusesThePoolsAndTheFirstBuildKeepsItsCopies) {
    KvProjectorLight projector;
    Aim(projector, 1, 0, 1);
    std::vector<ProjectedCorners> many;
    for (int i = 0; i < 100; ++i) {
        // x runs from 2 to 51.5, short of the far plane at 100, so all 100 triangles are kept.
        const float x = 2.0f + 0.5f * static_cast<float>(i);
        many.push_back(
            ProjectedCorners{KvVector3(x, 0.0f, 0.0f), KvVector3(x, 0.1f, 0.0f), KvVector3(x, 0.0f, 0.1f)});
    }
    TsProjectedGeometry big(many, kProjectedFacingBack, &mSurface);
    KvProjectionPlanes planes;
    planes.mProjector = &projector;
    const std::unique_ptr<KvGeometryObject> first = planes.BuildGeometryObject(big.mObject, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->mSubMeshes[0]->mTriangleCount, 100u);
    // In blocks of 64, 100 triangles need 2 and 300 corners need 5. Positions add more, and so may
    // earlier builds, hence a lower bound.
    const uint32_t blocks = KvProjectionPlanes::GetPoolBlockCount();
    EXPECT_GE(blocks, 2u + 5u) << "100 triangles and 300 corners in blocks of 64";

    TsProjectedGeometry small({ProjectedCorners{KvVector3(5.0f, 0.4f, 0.4f), KvVector3(5.0f, 0.45f, 0.4f),
                                                KvVector3(5.0f, 0.4f, 0.45f)}},
                              kProjectedFacingBack, &mSurface);
    // A separate instance, so an unchanged block count shows that the pools are shared and not
    // merely kept by one object.
    KvProjectionPlanes other;
    other.mProjector = &projector;
    const std::unique_ptr<KvGeometryObject> second = other.BuildGeometryObject(small.mObject, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(KvProjectionPlanes::GetPoolBlockCount(), blocks) << "no new blocks";
    // The first object's corners are its own: the second build did not write over them.
    EXPECT_FLOAT_EQ(first->mPositions[0].x, 2.0f);
    EXPECT_EQ(first->mSubMeshes[0]->mCorners[0].mPackedColor, 0xFF000000u);
    EXPECT_FLOAT_EQ(first->mSubMeshes[0]->mCorners[0].mTexCoords[0][0], 0.5f);
    // The second triangle starts off the axis, at y and z of 0.4, so its first u differs from 0.5.
    // Had the first object still pointed into the pools, its own u would have changed along with
    // it.
    EXPECT_NE(second->mSubMeshes[0]->mCorners[0].mTexCoords[0][0], 0.5f);
}

// One KvProjectionPlanes serves two projectors in turn, so planes kept from the first would show:
// the box ahead would reject the triangle at x = -5 and accept the one at x = 5, the reverse of
// what is expected.
TEST_F(KvProjectionPlanesTest, EachProjectorIsTestedAgainstItsOwnPlanes) {
    KvProjectionPlanes planes;
    // A parallel projector down +x builds first; then a perspective one down -x.
    KvProjectorLight ahead;
    Aim(ahead, 1, 0, 1);
    TsProjectedGeometry front({ProjectedCorners{KvVector3(5.0f, 0.0f, 0.0f), KvVector3(5.0f, 0.1f, 0.0f),
                                                KvVector3(5.0f, 0.0f, 0.1f)}},
                              kProjectedFacingBack, &mSurface);
    planes.mProjector = &ahead;
    ASSERT_NE(planes.BuildGeometryObject(front.mObject, 0), nullptr);

    KvProjectorLight behind;
    Aim(behind, 0, 0, 1, KvMatrix33(-1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f));
    TsProjectedGeometry back({ProjectedCorners{KvVector3(-5.0f, 0.0f, 0.0f), KvVector3(-5.0f, 0.1f, 0.0f),
                                               KvVector3(-5.0f, 0.0f, 0.1f)}},
                             KvVector3(1.0f, 0.0f, 0.0f), &mSurface);
    // Swapping the pointer is all a caller does; the next build derives the volume planes again
    // from the new projector.
    planes.mProjector = &behind;
    EXPECT_NE(planes.BuildGeometryObject(back.mObject, 0), nullptr) << "inside the perspective volume";
    // Its near plane faces -x: the triangle ahead of the first projector is behind this one.
    EXPECT_EQ(planes.BuildGeometryObject(front.mObject, 0), nullptr);
    // Reads the planes the last build left behind. Index 4 is the near plane, and its negative a
    // shows that it follows the projector looking down -x.
    EXPECT_LT(planes.GetVolumePlane(4).a, 0.0f);
}

} // namespace
