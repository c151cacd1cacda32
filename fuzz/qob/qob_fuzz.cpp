// A model file of the chunked form, read by the QOB reader on a renderer that hands out layers and
// plain surfaces. A file that reads is written with its shader list and sub-mesh headers; that
// writing reads back and writes the same bytes again. Mount-point rotations go through a
// quaternion, which does not keep every bit of a matrix: they are set to identity on both sides
// before the second writing is compared.
#include <memory>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_layer_renderer.h"
#include "fuzz/fuzz_support.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/qob_loader.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/files/qob_writer.h"

namespace {

std::vector<uint8_t> WriteModel(const KvQOBParts& parts, const KvGeometryObject& geometry) {
    KvBinaryWriter out;
    KvQOBWriter::Write(out, parts, geometry);
    return out.Take();
}

void PlainMountRotations(KvGeometryObject& geometry) {
    for (KvMountPoint& point : geometry.mMountPoints) {
        point.mRotation = KvQuaternion();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    {
        FzLayerRenderer renderer;
        gKvRenderer = &renderer;
        {
            KvQOBLoader loader;
            KvGeometryObject geometry;
            KvBinaryReader in(data, size, "fuzz.qob");
            if (loader.ParseModel(in, &geometry, 0)) {
                for (const auto& mesh : geometry.mSubMeshes) {
                    mesh->BuildVertexBuffer();
                }
                const std::vector<uint8_t> first = WriteModel(loader, geometry);
                KvQOBLoader again;
                KvGeometryObject back;
                KvBinaryReader reread(first.data(), first.size(), "written.qob");
                FzCheck(again.ParseModel(reread, &back, 0) && reread.AtEnd(),
                        "a written model reads back whole");
                PlainMountRotations(geometry);
                PlainMountRotations(back);
                FzCheck(WriteModel(again, back) == WriteModel(loader, geometry),
                        "a model writes back to the same bytes");
            }
        }
        gKvRenderer = nullptr;
    }
    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = nullptr;
    return 0;
}
