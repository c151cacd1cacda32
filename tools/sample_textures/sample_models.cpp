#include "tools/sample_textures/sample_models.h"

#include <utility>

#include "foundation/streams/binary_writer.h"
#include "render/objects/geometry_object.h"
#include "scene/files/qob_writer.h"
#include "scene/files/rob_writer.h"

// One material and one texture over the model's one sub-mesh.
KvQOBParts SampleTexturedParts(const char* texture) {
    KvQOBParts parts;
    parts.mShaderListVersion = 2;
    parts.mModelVersion = 7;
    KvMaterialColors colors;
    colors.mDiffuse = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
    colors.mAmbient = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
    colors.mSpecular = KvColor(0.0f, 0.0f, 0.0f, 1.0f);
    colors.mPower = 1.0f;
    parts.mMaterials = {colors};
    KvShaderRecord record;
    record.mTextureName = texture;
    record.mRecordVersion = 2;
    record.mStageValue1 = 0;
    record.mStageValue2 = 0;
    parts.mShaderRecords = {record};
    KvQOBSubMeshHeader header;
    header.mMaterial = 0;
    header.mTextures = {0};
    parts.mSubMeshHeaders = {header};
    return parts;
}

KvQOBParts SampleSurfaceParts(const std::vector<const char*>& textures) {
    KvQOBParts parts = SampleTexturedParts(textures.empty() ? "" : textures[0]);
    parts.mShaderRecords.clear();
    parts.mSubMeshHeaders.clear();
    const KvShaderRecord first = SampleTexturedParts("").mShaderRecords[0];
    for (size_t i = 0; i < textures.size(); ++i) {
        KvShaderRecord record = first;
        record.mTextureName = textures[i];
        parts.mShaderRecords.push_back(record);
        KvQOBSubMeshHeader header;
        header.mMaterial = 0;
        header.mTextures = {static_cast<int32_t>(i)};
        parts.mSubMeshHeaders.push_back(header);
    }
    return parts;
}

namespace {

std::vector<uint8_t> Model(const KvQOBParts& parts, const KvGeometryObject& geometry) {
    KvBinaryWriter out;
    KvQOBWriter::Write(out, parts, geometry);
    return out.Take();
}

} // namespace

void SampleTurnInside(KvGeometryObject& geometry) {
    for (const auto& mesh : geometry.mSubMeshes) {
        for (KvMeshTriangle& triangle : mesh->mTriangles) {
            std::swap(triangle.mCorners[1], triangle.mCorners[2]);
        }
        for (uint32_t k = 0; k < mesh->GetCornerCount(); ++k) {
            mesh->mCorners[k].mNormal = KvVector3::Scale(-1.0f, mesh->mCorners[k].mNormal);
        }
        KvSubMesh::RecomputeTrianglePlanes(*mesh);
    }
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleModelFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    KvGeometryObject box;
    box.BuildBox(0.5f, 0.5f, 0.5f);
    box.mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    files.emplace_back("box.qob", Model(SampleTexturedParts("crate.kvb"), box));

    KvGeometryObject mounted;
    mounted.BuildBox(0.25f, 0.5f, 1.0f);
    mounted.mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    // A turn of half a circle about y is exact in a matrix.
    mounted.mMountPoints.push_back({KvString("hand"), KvVector3(0.0f, -0.5f, 0.0f), KvQuaternion(), nullptr});
    mounted.mMountPoints.push_back(
        {KvString("muzzle"), KvVector3(0.0f, 0.0f, 1.0f), KvQuaternion(0.0f, 1.0f, 0.0f, 0.0f), nullptr});
    files.emplace_back("mounts.qob", Model(SampleTexturedParts("panel.bmp"), mounted));

    KvGeometryObject sky;
    sky.BuildBox(50.0f, 50.0f, 50.0f);
    SampleTurnInside(sky);
    sky.mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    files.emplace_back("sky.qob", Model(SampleTexturedParts("sky.bmp"), sky));

    // The billboards' quad: flat across x, the axis a billboard turns to the camera, seen from
    // either side, white where the frames give the colour.
    KvGeometryObject quad;
    quad.BuildBox(0.0f, 0.5f, 0.5f);
    quad.mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    // No texture of its own: it shows the frame its billboard binds.
    KvQOBParts untextured = SampleTexturedParts("white.kvb");
    untextured.mShaderRecords.clear();
    untextured.mSubMeshHeaders[0].mTextures.clear();
    files.emplace_back("sphere_billboard.qob", Model(untextured, quad));
    // The lamp halos' quad: the same, its colour the halo's own.
    files.emplace_back("halo_billboard.qob", Model(untextured, quad));

    // The muzzle flash: a bright burst 30 cm long out along the barrel's x axis, its corners
    // white so the flash takes the glow's colour whatever lights the weapon.
    KvGeometryObject flash;
    flash.BuildBox(0.15f, 0.06f, 0.06f);
    for (KvVector3& p : flash.mPositions) {
        p.x += 0.15f;
    }
    flash.mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    files.emplace_back("muzzle_flash.qob", Model(SampleTexturedParts("glow.kvb"), flash));

    // A spent casing: a brass stub 2 cm long, its colour its own.
    KvGeometryObject brass;
    brass.BuildBox(0.01f, 0.004f, 0.004f);
    brass.mSubMeshes[0]->SetColorAll(KvColor(0.85f, 0.65f, 0.2f, 1.0f));
    files.emplace_back("iw_brass.qob", Model(untextured, brass));

    // A chunk an explosion throws: a lump of brick 20 by 14 by 10 cm.
    KvGeometryObject lump;
    lump.BuildBox(0.1f, 0.07f, 0.05f);
    lump.mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    files.emplace_back("debris_chunk.qob", Model(SampleTexturedParts("bricks.kvb"), lump));

    // The launcher's 40 mm round in flight: 10 cm long along its flight, olive drab.
    KvGeometryObject round;
    round.BuildBox(0.05f, 0.02f, 0.02f);
    round.mSubMeshes[0]->SetColorAll(KvColor(0.45f, 0.45f, 0.3f, 1.0f));
    files.emplace_back("grenade_he40.qob", Model(untextured, round));

    // A hand grenade, 6 by 6 by 9 cm, the same drab.
    KvGeometryObject frag;
    frag.BuildBox(0.03f, 0.03f, 0.045f);
    frag.mSubMeshes[0]->SetColorAll(KvColor(0.45f, 0.45f, 0.3f, 1.0f));
    files.emplace_back("grenade_frag.qob", Model(untextured, frag));

    // The crate as the simulation's models come: a ROB model chunk, here with no extension.
    KvROBChunkParts chunk;
    chunk.mChunkVersion = 1;
    chunk.mChunkTag = "crate";
    chunk.mBodyVersion = 7;
    KvBinaryWriter rob;
    KvROBWriter::Write(rob, SampleTexturedParts("crate.kvb"), chunk, box);
    files.emplace_back("crate.rob", rob.Take());

    // A box whose every side shows the flip-book sign's frames in turn.
    KvGeometryObject sign;
    sign.BuildBox(0.5f, 0.5f, 0.5f);
    sign.mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    files.emplace_back("flipbook_sign.qob", Model(SampleTexturedParts("flipbook_sign.kvb"), sign));
    return files;
}
