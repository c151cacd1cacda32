// A light as streams and model files store it, chosen by the first byte: 0 a light's binary form,
// 1 a projector's, 2 a light's model-file record, 3 a projector's. The model records name models
// that a fixed cache answers (two crates and nothing else). A binary form that reads writes back
// to bytes that read again and write the same; a model record adds no more lights to the
// sub-meshes than it names, and a light that read lights a small object without crashing.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "render/layers/render_state_defaults.h"
#include "render/lights/light.h"
#include "render/lights/projector_light.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"

namespace {

class FzFixedModelCache : public KvModelCache {
public:
    FzFixedModelCache() {
        for (auto& model : mModels) {
            model = std::make_unique<KvGeometryObject>();
            model->mPositions.assign(1, KvVector3(1.0f, 0.0f, 0.0f));
            for (int i = 0; i < 2; ++i) {
                model->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
                KvSubMesh& mesh = *model->mSubMeshes.back();
                mesh.SetCornerCount(1);
                mesh.SetVertexIndex(0, 0);
                mesh.SetNormal(0, KvVector3(-1.0f, 0.0f, 0.0f));
                model->PointCorners(mesh);
            }
        }
    }
    KvGeometryObject* AcquireModel(const KvString& fileName, uint32_t /*performanceType*/) override {
        if (fileName == "crate.qob") {
            return mModels[0].get();
        }
        return fileName == "box.qob" ? mModels[1].get() : nullptr;
    }
    size_t LightCount() const {
        size_t count = 0;
        for (const auto& model : mModels) {
            for (const auto& mesh : model->mSubMeshes) {
                count += mesh->mLights.size();
            }
        }
        return count;
    }

    std::unique_ptr<KvGeometryObject> mModels[2];
};

std::unique_ptr<KvLight> MakeLight(bool projector) {
    if (projector) {
        return std::make_unique<KvProjectorLight>();
    }
    return std::make_unique<KvLight>();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    if (size == 0) {
        return 0;
    }
    const uint8_t form = data[0] & 3;
    const bool projector = (form & 1) != 0;
    KvBinaryReader in(data + 1, size - 1, "fuzz.light");
    std::unique_ptr<KvLight> light = MakeLight(projector);
    if (form < 2) {
        if (light->Read(in)) {
            KvBinaryWriter out;
            light->Write(out);
            KvBinaryReader back(out.Data(), out.Size(), "written.light");
            std::unique_ptr<KvLight> again = MakeLight(projector);
            FzCheck(again->Read(back) && back.AtEnd(), "a written light reads back whole");
            KvBinaryWriter outAgain;
            again->Write(outAgain);
            FzCheck(outAgain.Bytes() == out.Bytes(), "a light writes back to the same bytes");
        }
    } else {
        FzFixedModelCache cache;
        const size_t left = in.Remaining();
        const bool ok = projector ? static_cast<KvProjectorLight&>(*light).ReadModelLightFrom(in, &cache)
                                  : light->ReadModelLightFrom(in, &cache);
        // Every reference takes eight bytes at least.
        FzCheck(cache.LightCount() <= left / KvLight::kModelReferenceMinBytes,
                "no more lights than references");
        if (ok) {
            light->UpdateTransform();
            light->AttenuationAt(KvVector3(1.0f, 2.0f, 3.0f));
            light->LightObjectVertices(*cache.mModels[0], true);
            light->LightObjectVertices(*cache.mModels[0], false);
        }
        // The cache's models go first: nothing may point at the light after it.
        for (const auto& model : cache.mModels) {
            for (const auto& mesh : model->mSubMeshes) {
                mesh->mLights.clear();
            }
        }
    }
    gKvRenderStateDefaults.Reset();
    return 0;
}
