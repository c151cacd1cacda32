// The particle chunk of a model file: the first byte is the chunk's version (0 to 5), the rest
// the chunk. What reads keeps its capacities within their caps and its drawable sized for them;
// it is written at its version, and that writing reads back and writes the same bytes (the first
// writing may differ from the input: the two ignored words go out as zeros, a texture flag
// without a name as none, and entries a list passed over are not kept; rotations go through
// quaternions and scales through a column's length, which keep not every bit, so the emitter and
// its models are turned back to identity and scale 1 first). Then it runs twenty
// frames: the live counts never pass their capacities and the drawable shows exactly the live
// particles or trail points. The same chunk is also loaded as a particle record of a POB file,
// which loads with or without its emitter.
#include <memory>
#include <vector>

#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_layer_renderer.h"
#include "fuzz/fuzz_support.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/point_list.h"
#include "scene/files/pob_loader.h"
#include "scene/files/pob_writer.h"
#include "scene/objects/node.h"

namespace {

const uint8_t* sChunk = nullptr;
size_t sChunkSize = 0;

bool WriteFuzzChunk(KvBinaryWriter& out, const KvTransformObject&, uint32_t) {
    out.WriteBytes(sChunk, sChunkSize);
    return true;
}

void PlainRotations(KvTransformObject& object) {
    object.mLocalRotation = KvMatrix33();
    object.mLocalScale = 1.0f;
    if (auto* node = dynamic_cast<KvNode*>(&object)) {
        for (uint32_t i = 0; i < node->GetChildCount(); ++i) {
            PlainRotations(*node->GetChild(i));
        }
    }
}

std::vector<uint8_t> WriteChunk(ParticleSystem& system, uint32_t version) {
    PlainRotations(system);
    for (ParticleSpawnRecord& entry : system.mModelEntries) {
        if (entry.mModel) {
            PlainRotations(*entry.mModel);
        }
    }
    KvBinaryWriter out;
    system.WriteToModelFile(out, version);
    return out.Take();
}

void CheckShown(const ParticleSystem& system) {
    FzCheck(system.mLiveCount <= system.mCapacity, "the live count stays within the capacity");
    FzCheck(system.mTrailCount <= system.mTrailCapacity, "the trail count stays within the trail");
    if (const KvPointList* points = system.GetPointList()) {
        const uint32_t shown = system.IsTrailMode() ? system.mTrailCount : system.mLiveCount;
        FzCheck(points->GetLiveCount() == shown, "the point list shows the live ones");
        FzCheck(points->mPoints.size() >= shown, "the point list holds them");
    } else if (const KvEffectMesh* mesh = system.GetEffectMesh()) {
        FzCheck(mesh->GetLiveCount() == system.mLiveCount, "the mesh shows the live ones");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    FzQuietLog();
    InitFastSqrtTables();
    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    const uint32_t version = data[0] % 6;
    {
        FzLayerRenderer renderer;
        gKvRenderer = &renderer;
        {
            KvBinaryReader in(data + 1, size - 1, "fuzz.chunk");
            ParticleSystem system;
            if (system.LoadFromModelFile(in, 1, version)) {
                FzCheck(system.mCapacity <= ParticleSystem::kMaxStoredCapacity,
                        "the capacity keeps to its cap");
                FzCheck(system.mTrailCapacity <= ParticleSystem::kMaxTrailCapacity,
                        "the trail keeps to its cap");
                CheckShown(system);
                const std::vector<uint8_t> first = WriteChunk(system, version);
                KvBinaryReader back(first.data(), first.size(), "written.chunk");
                ParticleSystem again;
                FzCheck(again.LoadFromModelFile(back, 1, version) && back.AtEnd(),
                        "a written chunk reads back");
                FzCheck(WriteChunk(again, version) == first, "a chunk writes back to the same bytes");
                system.mController.minimum = 0.0f;
                system.mController.maximum = 10.0f;
                system.mWindowEnd = 10.0f;
                system.UpdateWorld();
                for (int frame = 0; frame <= 20; ++frame) {
                    system.mController.Apply(static_cast<float>(frame) / 15.0f);
                    CheckShown(system);
                }
            } else {
                FzCheck(system.mCapacity == 0 && system.GetForces().empty(),
                        "a chunk that fails leaves no emitter");
            }
        }
        renderer.GetModelCache()->DestroyAllModels();
        {
            POBLoader::SetParticleSystemReader(&ParticleSystem::ReadRecord);
            KvPOBWriter::SetParticleSystemWriter(&WriteFuzzChunk);
            sChunk = data + 1;
            sChunkSize = size - 1;
            KvPOBParts parts;
            parts.mShaders.mShaderListVersion = 2;
            parts.mNodeListVersion = version;
            parts.mExtraId = 11;
            KvNode root;
            root.mName = "emitter";
            root.AddChild(std::make_unique<ParticleSystem>());
            KvBinaryWriter file;
            KvPOBWriter::Write(file, parts, root);
            POBLoader loader;
            KvBinaryReader in(file.Data(), file.Size(), "fuzz.pob");
            std::unique_ptr<KvNode> read = loader.Parse(in, KvString("fuzz.pob"), 0);
            FzCheck(read != nullptr, "the model loads with or without its emitter");
            read.reset();
            POBLoader::SetParticleSystemReader(nullptr);
            KvPOBWriter::SetParticleSystemWriter(nullptr);
        }
        renderer.GetModelCache()->DestroyAllModels();
        gKvRenderer = nullptr;
    }
    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = nullptr;
    return 0;
}
