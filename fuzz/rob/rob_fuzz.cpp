// A ROB model file through the ROB reader, on a renderer that hands out layers and plain
// surfaces, with and without an extension reader (chosen by the last byte). A file that reads
// without one is written again with its extension bytes; that writing reads back whole, and from
// then on every writing is the same bytes. The first writing may be shorter: bytes of a model
// body that its version does not read are skipped by the body's size and not kept. Mount-point
// rotations go through a quaternion, which does not keep every bit of a matrix: they are set to
// identity before each writing.
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_layer_renderer.h"
#include "fuzz/fuzz_support.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/rob_loader.h"
#include "render/objects/geometry_object.h"
#include "scene/files/rob_writer.h"

namespace {

std::vector<uint8_t> WriteRob(const ROBLoader& loader, const KvGeometryObject& geometry) {
    KvBinaryWriter out;
    KvROBWriter::Write(out, loader, loader.mChunk, geometry);
    return out.Take();
}

void PlainMountRotations(KvGeometryObject& geometry) {
    for (KvMountPoint& point : geometry.mMountPoints) {
        point.mRotation = KvQuaternion();
    }
}

// Takes what it likes of its view, which must be all it can see.
uint32_t GreedyExtension(KvBinaryReader& in, const KvString&, uint32_t, KvGeometryObject*) {
    in.Skip(in.Remaining());
    in.ReadU8();
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    const bool withReader = size > 0 && (data[size - 1] & 1) != 0;
    ROBLoader::SetExtensionReader(withReader ? &GreedyExtension : nullptr);
    {
        FzLayerRenderer renderer;
        gKvRenderer = &renderer;
        {
            ROBLoader loader;
            KvGeometryObject geometry;
            KvBinaryReader in(data, size, "fuzz.rob");
            if (loader.ParseModel(in, &geometry, 0) && !withReader) {
                PlainMountRotations(geometry);
                std::vector<uint8_t> written = WriteRob(loader, geometry);
                std::vector<uint8_t> previous;
                for (int round = 0; round < 2; ++round) {
                    ROBLoader again;
                    KvGeometryObject back;
                    KvBinaryReader reread(written.data(), written.size(), "written.rob");
                    FzCheck(again.ParseModel(reread, &back, 0) && reread.AtEnd(),
                            "a written model reads back whole");
                    PlainMountRotations(back);
                    previous = written;
                    written = WriteRob(again, back);
                }
                FzCheck(written == previous, "a model writes back to the same bytes");
            }
        }
        gKvRenderer = nullptr;
    }
    ROBLoader::SetExtensionReader(nullptr);
    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = nullptr;
    return 0;
}
