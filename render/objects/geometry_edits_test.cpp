/*
 * Checks merging, uniform colouring and colour layers on small parts that share one object. The
 * fixture supplies the positions, the helper hangs a part with a chosen material on three of them,
 * and the results are read from the object's sub-meshes. A reference returned by the helper is
 * valid only while the object keeps that sub-mesh.
 */
#include <gtest/gtest.h>

#include <memory>

#include "render/layers/render_layer.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"

namespace {

// A sub-mesh of three corners on positions `first` to `first` + 2 with one triangle.
KvSubMesh& AddEditPart(KvGeometryObject& object, uint32_t first, KvLayeredMaterial* material) {
    object.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    KvSubMesh& mesh = *object.mSubMeshes.back();
    mesh.mMaterial = material;
    mesh.SetCornerCount(3);
    for (uint32_t k = 0; k < 3; ++k) {
        mesh.SetVertexIndex(k, first + k);
    }
    object.PointCorners(mesh);
    mesh.AddTriangle(0, 2, 1);
    return mesh;
}

// Holds positions for four parts. The points (k, k * k, 1) lie on a parabola, where no three are
// in line, so the triangles have an area.
struct KvEditFixture {
    KvEditFixture() {
        for (int k = 0; k < 12; ++k) {
            object.mPositions.push_back({static_cast<float>(k), static_cast<float>(k * k), 1.0f});
        }
    }
    KvGeometryObject object;
};

TEST(GeometryEdits, SubMeshesSharingATexturePassCLayerMergeIntoOne) {
    KvEditFixture fixture;
    KvSurface* const kNoSurface = nullptr;
    KvTextureStageValues shared;
    shared.mSurface = kNoSurface;
    shared.mValue0 = 7;
    KvTextureCLayer* layer = new KvTextureCLayer(shared);
    KvLayeredMaterial a, b, c, other;
    a.AddLayer(layer);
    b.AddLayer(layer);
    c.AddLayer(layer);
    // This layer has the same values but is another object; MergeSubMeshes compares layer
    // addresses, so its part stays apart.
    other.AddLayer(new KvTextureCLayer(shared));
    AddEditPart(fixture.object, 0, &a);
    AddEditPart(fixture.object, 3, &other);
    AddEditPart(fixture.object, 6, &b);
    KvSubMesh& last = AddEditPart(fixture.object, 9, &c);
    // A fourth corner, used by no triangle, makes the counts unequal: 3 + 3 + 4 = 10 after the
    // merge.
    last.SetCornerCount(4);
    // Counted from 0, part 2 and then part 3 join part 0, while part 1 stays. The reference held
    // in last is dangling from here on.
    fixture.object.MergeSubMeshes();
    ASSERT_EQ(fixture.object.GetSubMeshCount(), 2u);
    const KvSubMesh& merged = *fixture.object.mSubMeshes[0];
    EXPECT_EQ(merged.mMaterial, &a);
    EXPECT_EQ(merged.GetCornerCount(), 10u);
    ASSERT_EQ(merged.mTriangleCount, 3u);
    // The third triangle is the last sub-mesh's, on its positions 9, 11, 10.
    const KvMeshTriangle& third = merged.mTriangles[2];
    // Six corners come before the last part's, so its corners 0, 2, 1 become 6, 8, 7. They must be
    // the merged sub-mesh's own, as the old ones are gone.
    EXPECT_EQ(third.mCorners[0], &merged.mCorners[6]);
    EXPECT_EQ(third.mCorners[0]->mPosition, &fixture.object.mPositions[9]);
    EXPECT_EQ(third.mCorners[1]->mPosition, &fixture.object.mPositions[11]);
    EXPECT_EQ(third.mCorners[2]->mPosition, &fixture.object.mPositions[10]);
    for (uint32_t k = 0; k < merged.GetCornerCount(); ++k) {
        EXPECT_EQ(merged.GetCornerIndex(k), k);
    }
    EXPECT_EQ(fixture.object.mSubMeshes[1]->mMaterial, &other);
}

TEST(GeometryEdits, SetCornerColorsGivesWhereATextureColours) {
    KvEditFixture fixture;
    KvLayeredMaterial passA, plain, passC;
    passA.AddLayer(new KvTextureALayer(KvTexturePassValues{}));
    passC.AddLayer(new KvTextureCLayer(KvTextureStageValues{}));
    AddEditPart(fixture.object, 0, &passA);
    AddEditPart(fixture.object, 3, &plain);
    KvSubMesh& boundByC = AddEditPart(fixture.object, 6, &passC);
    // SetCornerColors does not count a kTextureC layer as a texture; this flag alone makes the
    // part white.
    boundByC.mLoaderFlags[2] = 1;
    const KvColor red{1.0f, 0.0f, 0.0f, 0.5f};
    struct Row {
        uint32_t subMesh;
        KvColor expected;
    } rows[] = {{0, {1, 1, 1, 1}}, {1, red}, {2, {1, 1, 1, 1}}};
    for (bool force : {false, true}) {
        fixture.object.SetCornerColors(red, force);
        for (const Row& row : rows) {
            const KvSubMesh& mesh = *fixture.object.mSubMeshes[row.subMesh];
            for (uint32_t k = 0; k < 3; ++k) {
                EXPECT_EQ(mesh.GetPackedColor(k), KvPackColor(row.expected)) << row.subMesh << " " << force;
            }
        }
    }
}

TEST(GeometryEdits, ColorLayerOfTheSubMeshElseOfTheObject) {
    KvEditFixture fixture;
    KvColorValues own;
    own.mValue = 0;
    own.mColor = {0.0f, 1.0f, 0.0f, 1.0f};
    KvLayeredMaterial withLayer, without;
    withLayer.AddLayer(new KvColorLayer(own));
    KvColorValues objects;
    objects.mValue = 0;
    objects.mColor = {0.0f, 0.0f, 1.0f, 1.0f};
    KvLayeredMaterial* objectMaterial = new KvLayeredMaterial();
    objectMaterial->AddLayer(new KvColorLayer(objects));
    fixture.object.ReplaceMaterial(objectMaterial);
    AddEditPart(fixture.object, 0, &withLayer);
    // This material has no kColor layer, so the part falls back to the object's.
    AddEditPart(fixture.object, 3, &without);
    fixture.object.ApplyColorLayer();
    KvSubMesh& expectedOwn = *fixture.object.mSubMeshes[0];
    KvSubMesh& expectedObjects = *fixture.object.mSubMeshes[1];
    // One-corner sub-meshes coloured directly give the expected values, so the test covers which
    // layer is chosen, not the colour arithmetic.
    KvSubMesh reference0;
    reference0.SetCornerCount(1);
    reference0.ApplyColorLayer(0, own.mColor, own.mFactor);
    KvSubMesh reference1;
    reference1.SetCornerCount(1);
    reference1.ApplyColorLayer(0, objects.mColor, objects.mFactor);
    EXPECT_EQ(expectedOwn.GetPackedColor(2), reference0.GetPackedColor(0));
    EXPECT_EQ(expectedObjects.GetPackedColor(2), reference1.GetPackedColor(0));
    // Were the two colours equal, a wrong choice of layer would go unnoticed.
    EXPECT_NE(reference0.GetPackedColor(0), reference1.GetPackedColor(0));
}

} // namespace
