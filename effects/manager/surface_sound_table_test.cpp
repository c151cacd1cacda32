/*
 * Tests the surface sound table through direct lookups by id and through LookUpSurfaceSound, which
 * can take the id from a texture. The fixture creates the shared table before each test and
 * destroys it afterwards, so used marks do not carry over from one test to the next. Some tests
 * destroy and recreate it midway to see an absent or unmarked table. Geometry for the texture
 * cases is built by hand from two sub-meshes.
 */
#include "effects/manager/surface_sound_table.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "render/layers/render_layer.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/surfaces/surface.h"

namespace {

class SurfaceSoundTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        SurfaceSoundTable::Create();
    }
    void TearDown() override {
        SurfaceSoundTable::Destroy();
        gKvMakeSceneMaterial = nullptr;
    }
    static SurfaceSoundTable& Table() { return *SurfaceSoundTable::Get(); }
    // A geometry whose second sub-mesh is textured through pass C with a texture of the surface
    // id; the first has no such layer.
    std::unique_ptr<KvGeometryObject> TexturedGeometry(int32_t surfaceId) {
        // The layer keeps a bare pointer to the fixture's surface, so the geometry must not be
        // used after the fixture is gone. A second call would also change the id seen through an
        // earlier geometry.
        mSurface.mImages.resize(1);
        mSurface.mImages[0].mProperties.mSurfaceSound = surfaceId;
        auto geometry = std::make_unique<KvGeometryObject>();
        geometry->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
        geometry->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
        auto* layer = new KvTextureCLayer();
        layer->mValues.mSurface = &mSurface;
        geometry->mSubMeshes[1]->GetMaterial()->AddLayer(layer);
        return geometry;
    }

    KvSurface mSurface;
};

// Samples both ends of the table, the rows with a face code and the one with flag B set. The
// expected index is always the id plus one, as ids start at -1: id 8 is record 9.
TEST_F(SurfaceSoundTableTest, EachSurfaceIdFindsItsRowAndIdsOutsideTheTableFindNothing) {
    const struct {
        int32_t id;
        uint32_t index;
        const char* footstep;
        const char* shell;
        float factorA, factorB;
        bool flagA, flagB;
        uint32_t faceCode;
    } rows[] = {
        {-1, 0, "f_rgrass.wav", "", 0.75f, 0.95f, false, false, 0},
        {1, 2, "f_mconcrete.wav", "w_cshells.wav", 0.6f, 0.99f, true, false, 0},
        {3, 4, "f_mlmetal.wav", "w_hmshells.wav", 0.4f, 0.95f, true, false, 0},
        {8, 9, "f_mpuddle.wav", "", 0.85f, 0.25f, false, false, 16},
        {9, 10, "f_mpuddle.wav", "", 0.9f, 0.25f, false, false, 23},
        {16, 17, "", "", 0.9f, 0.25f, false, true, 0},
        {22, 23, "f_mlmetal.wav", "", 0.9f, 0.1f, false, false, 8},
        {25, 26, "f_mlmetal.wav", "w_wshells.wav", 0.65f, 0.95f, false, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const KvMaterialRecord* record = Table().Find(row.id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mMaterialId, row.index);
        EXPECT_EQ(std::string(record->mFootstepSound.Chars()), row.footstep);
        EXPECT_EQ(std::string(record->mShellSound.Chars()), row.shell);
        EXPECT_TRUE(record->mSpareSoundA.IsEmpty() && record->mSpareSoundB.IsEmpty());
        EXPECT_FLOAT_EQ(record->mFactorA, row.factorA);
        EXPECT_FLOAT_EQ(record->mFactorB, row.factorB);
        EXPECT_EQ(record->mFlagA, row.flagA);
        EXPECT_EQ(record->mFlagB, row.flagB);
        EXPECT_EQ(record->mFaceCode, row.faceCode);
        EXPECT_TRUE(record->mUsed);
    }
    EXPECT_FALSE(Table().Find(0)->mFootstepSound.IsEmpty());
    // 26 and -2 are the nearest ids outside the range. INT32_MIN would overflow if 1 were added or
    // subtracted carelessly, so the range check has to come before the index is worked out.
    for (int32_t outside : {26, -2, 1000, INT32_MIN}) {
        EXPECT_EQ(Table().Find(outside), nullptr) << outside;
    }
    // A miss marks nothing.
    SurfaceSoundTable::Destroy();
    // The finds above left marks in the old table, so a fresh one is needed to show that the two
    // misses set none.
    SurfaceSoundTable::Create();
    Table().Find(26);
    Table().Find(-2);
    for (size_t k = 0; k < SurfaceSoundTable::kRecordCount; ++k) {
        // GetRecord reads without marking. Find would set the very mark tested here.
        EXPECT_FALSE(Table().GetRecord(k).mUsed) << k;
    }
}

TEST_F(SurfaceSoundTableTest, ASecondCreateKeepsTheTableAndItsMarks) {
    KvMaterialRecord* record = Table().Find(4);
    SurfaceSoundTable::Create();
    // The same address shows that the second Create did not rebuild the table. The record is gone
    // after the Destroy below, so the pointer must not be followed from there on.
    EXPECT_EQ(Table().Find(4), record);
    SurfaceSoundTable::Destroy();
    // Deliberately wrong starting values: a pointer that is only compared and never followed, and
    // a code of 7. They show that a failed lookup clears both outputs and does not just leave them
    // alone.
    const KvMaterialRecord* found = reinterpret_cast<const KvMaterialRecord*>(1);
    uint32_t code = 7;
    EXPECT_FALSE(LookUpSurfaceSound(nullptr, 4, 0, found, code)) << "no table, no record";
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(code, 0u);
}

TEST_F(SurfaceSoundTableTest, AnUnstatedIdIsReadFromTheTextureOfTheSubMeshsPassCLayer) {
    const std::unique_ptr<KvGeometryObject> geometry = TexturedGeometry(9);
    // In the first case id -1 on sub-mesh 1 reads 9 from the texture, which gives record 10 and
    // face code 23. Id 22 on sub-mesh 0 still succeeds although that sub-mesh has no pass C layer,
    // since a stated id skips the texture.
    const struct {
        int32_t id;
        int32_t subMesh;
        bool found;
        uint32_t index;
        uint32_t faceCode;
    } cases[] = {
        {-1, 1, true, 10, 23},                       // the texture's id 9
        {-1, 0, false, 0, 0},                        // no pass C layer
        {-1, 2, false, 0, 0},                        // no such sub-mesh
        {-1, -1, false, 0, 0}, {22, 0, true, 23, 8}, // a stated id needs no texture
        {26, 1, false, 0, 0},                        // outside the table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " on " << c.subMesh);
        // Both outputs start dirty in every case, so the expected null and 0 must come from the
        // call itself.
        const KvMaterialRecord* record = reinterpret_cast<const KvMaterialRecord*>(1);
        uint32_t faceCode = 99;
        EXPECT_EQ(LookUpSurfaceSound(geometry.get(), c.id, c.subMesh, record, faceCode), c.found);
        EXPECT_EQ(faceCode, c.faceCode);
        if (c.found) {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->mMaterialId, c.index);
        } else {
            EXPECT_EQ(record, nullptr);
        }
    }
    const KvMaterialRecord* record = nullptr;
    uint32_t faceCode = 0;
    EXPECT_FALSE(LookUpSurfaceSound(nullptr, -1, 0, record, faceCode)) << "no geometry";
}

} // namespace
