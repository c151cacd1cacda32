/*
 * Holds the one table of surface sounds and answers lookups in it. Constant rows are copied into
 * heap records when the table is created, and a lookup turns a surface id into a record by its
 * offset from -1. When the caller states no id, it is first read from the texture on the
 * geometry's sub-mesh. Create has to run before lookups can succeed, and records handed out die
 * with the table in Destroy.
 */
#include "effects/manager/surface_sound_table.h"

#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/surfaces/surface.h"

namespace {

std::unique_ptr<SurfaceSoundTable> gSurfaceSoundTable;

// One constant row, copied field by field into a record by the constructor. A row's position
// decides its id, so inserting or reordering rows shifts the ids of those after it.
struct SurfaceSoundRow {
    const char* mFootstep;
    const char* mShell;
    float mFactorA;
    float mFactorB;
    bool mFlagA;
    bool mFlagB;
    uint32_t mFaceCode;
};

// By surface id from -1.
constexpr SurfaceSoundRow kSurfaceSoundRows[SurfaceSoundTable::kRecordCount] = {
    {"f_rgrass.wav", "", 0.75f, 0.95f, false, false, 0},
    {"f_mcarpet.wav", "", 0.8f, 0.1f, false, false, 0},
    {"f_mconcrete.wav", "w_cshells.wav", 0.6f, 0.99f, true, false, 0},
    {"f_mlwood.wav", "w_wshells.wav", 0.6f, 0.8f, false, false, 0},
    {"f_mlmetal.wav", "w_hmshells.wav", 0.4f, 0.95f, true, false, 0},
    {"f_masphalt.wav", "w_cshells.wav", 0.5f, 0.99f, true, false, 0},
    {"f_mpuddle.wav", "", 0.95f, 0.99f, false, false, 0},
    {"f_mgrass.wav", "", 0.8f, 0.99f, false, false, 0},
    {"f_mlbrush.wav", "", 0.9f, 0.25f, false, false, 0},
    {"f_mpuddle.wav", "", 0.85f, 0.25f, false, false, 16},
    {"f_mpuddle.wav", "", 0.9f, 0.25f, false, false, 23},
    {"f_mlwood.wav", "", 0.6f, 0.7f, false, false, 0},
    {"f_mlmetal.wav", "", 0.6f, 0.75f, false, false, 0},
    {"f_mlmetal.wav", "", 0.6f, 0.99f, true, false, 0},
    {"f_mlmetal.wav", "", 0.4f, 0.95f, true, false, 0},
    {"f_mlmetal.wav", "", 0.4f, 0.95f, true, false, 0},
    {"f_mlmetal.wav", "", 0.4f, 0.0f, false, false, 0},
    {"", "", 0.9f, 0.25f, false, true, 0},
    {"f_mlmetal.wav", "", 0.4f, 0.75f, false, false, 0},
    {"f_mlmetal.wav", "", 0.4f, 0.85f, true, false, 0},
    {"f_mlmetal.wav", "w_cshells.wav", 0.2f, 0.25f, true, false, 0},
    {"f_mpuddle.wav", "", 0.95f, 0.25f, false, false, 0},
    {"f_mlmetal.wav", "", 0.4f, 0.65f, false, false, 0},
    {"f_mlmetal.wav", "", 0.9f, 0.1f, false, false, 8},
    {"f_mlmetal.wav", "w_cshells.wav", 0.9f, 0.99f, false, false, 0},
    {"f_mlmetal.wav", "w_wshells.wav", 0.5f, 0.99f, false, false, 0},
    {"f_mlmetal.wav", "w_wshells.wav", 0.65f, 0.95f, false, false, 0},
};

// The surface id the texture of the sub-mesh's texture-pass-C layer carries.
bool SurfaceIdOfSubMesh(const KvGeometryObject* geometry, int32_t subMeshIndex, int32_t& surfaceId) {
    // The negative test comes before the cast to unsigned, which would turn -1 into a huge index.
    if (!geometry || subMeshIndex < 0 || static_cast<uint32_t>(subMeshIndex) >= geometry->GetSubMeshCount()) {
        return false;
    }
    const KvSubMesh* mesh = geometry->mSubMeshes[static_cast<size_t>(subMeshIndex)].get();
    const KvMaterial* material = mesh ? mesh->GetMaterial() : nullptr;
    // Each link may be missing: the mesh, its material, the layer or its surface. A null is passed
    // down to the single test below, and the cast also gives null for a layer of another type.
    const auto* layer =
        material ? dynamic_cast<const KvTextureCLayer*>(material->FindLayer(KvRenderLayer::kTextureC))
                 : nullptr;
    const KvSurface* surface = layer ? layer->mValues.mSurface : nullptr;
    if (!surface || surface->mImages.empty()) {
        return false;
    }
    // The first image speaks for the whole surface. The output is written only here, so a failed
    // lookup leaves the caller's id as it was.
    surfaceId = surface->mImages.front().mProperties.mSurfaceSound;
    return true;
}

} // namespace

SurfaceSoundTable::SurfaceSoundTable() {
    for (size_t k = 0; k < kRecordCount; ++k) {
        const SurfaceSoundRow& row = kSurfaceSoundRows[k];
        auto record = std::make_unique<KvMaterialRecord>();
        // This is the row's index and not the surface id: id 9 has material id 10.
        record->mMaterialId = static_cast<uint32_t>(k);
        record->mFootstepSound = KvString(row.mFootstep);
        record->mShellSound = KvString(row.mShell);
        record->mFactorA = row.mFactorA;
        record->mFactorB = row.mFactorB;
        record->mFlagA = row.mFlagA;
        record->mFlagB = row.mFlagB;
        record->mFaceCode = row.mFaceCode;
        mRecords[k] = std::move(record);
    }
}

void SurfaceSoundTable::Create() {
    if (!gSurfaceSoundTable) {
        // The constructor is private, so std::make_unique could not call it.
        gSurfaceSoundTable.reset(new SurfaceSoundTable());
    }
}

void SurfaceSoundTable::Destroy() {
    gSurfaceSoundTable.reset();
}

SurfaceSoundTable* SurfaceSoundTable::Get() {
    return gSurfaceSoundTable.get();
}

KvMaterialRecord* SurfaceSoundTable::Find(int32_t surfaceId) {
    if (surfaceId < kFirstId || surfaceId > kLastId) {
        return nullptr;
    }
    // After the range check the index lies between 0 and 26: id -1 gives 0 and id 25 gives 26.
    KvMaterialRecord* record = mRecords[static_cast<size_t>(surfaceId - kFirstId)].get();
    record->mUsed = true;
    return record;
}

bool LookUpSurfaceSound(KvGeometryObject* geometry, int32_t surfaceId, int32_t subMeshIndex,
                        const KvMaterialRecord*& record, uint32_t& faceCode) {
    record = nullptr;
    faceCode = 0;
    SurfaceSoundTable* table = SurfaceSoundTable::Get();
    if (!table) {
        return false;
    }
    // Here -1 means "not stated", so it is replaced by the texture's id and never looked up
    // directly. Record 0 is reached only when the texture itself carries -1.
    if (surfaceId == -1 && !SurfaceIdOfSubMesh(geometry, subMeshIndex, surfaceId)) {
        return false;
    }
    const KvMaterialRecord* found = table->Find(surfaceId);
    if (!found) {
        return false;
    }
    record = found;
    faceCode = found->mFaceCode;
    return true;
}
