// A POB file through the POB reader on a renderer that hands out layers and plain surfaces, with
// the game's animated nodes and particle systems; each input is also taken as a sky. A tree
// that reads is written with the reader's parts; that writing reads back (into a fresh model
// cache), and from then on every writing is the same bytes. The first writing may differ: what
// a record's version does not read is skipped by its size and not kept. Rotations go through
// quaternions and scales through a column's length, which do not keep every bit of a matrix:
// nodes, lights and mount points are turned back to identity and scale 1 before each writing.
#include <memory>
#include <vector>

#include "animation/nodes/animated_node.h"
#include "effects/particles/particle_system.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_layer_renderer.h"
#include "fuzz/fuzz_support.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "scene/files/pob_loader.h"
#include "scene/files/pob_writer.h"
#include "scene/objects/node.h"
#include "scene/world/sky.h"

namespace {

void PlainRotations(KvTransformObject& object) {
    object.mLocalRotation = KvMatrix33();
    // The scale is read back as a column's length, which need not give the same bits either.
    object.mLocalScale = 1.0f;
    if (auto* geometry = dynamic_cast<KvGeometryObject*>(&object)) {
        for (KvMountPoint& point : geometry->mMountPoints) {
            point.mRotation = KvQuaternion();
        }
    }
    if (auto* node = dynamic_cast<KvNode*>(&object)) {
        for (uint32_t i = 0; i < node->GetChildCount(); ++i) {
            PlainRotations(*node->GetChild(i));
        }
    }
}

std::vector<uint8_t> WriteTree(const POBLoader& loader, KvNode& root) {
    PlainRotations(root);
    for (const KvPOBGeometryEntry& entry : loader.mParts.mGeometries) {
        if (entry.mGeometry) {
            PlainRotations(const_cast<KvGeometryObject&>(*entry.mGeometry));
        }
    }
    KvBinaryWriter out;
    KvPOBWriter::Write(out, loader.mParts, root);
    return out.Take();
}

// The tree read from `bytes` written again; empty when it does not read.
std::vector<uint8_t> ReadAndWrite(const std::vector<uint8_t>& bytes, KvModelCache& cache) {
    cache.DestroyAllModels();
    POBLoader loader;
    KvBinaryReader in(bytes.data(), bytes.size(), "written.pob");
    std::unique_ptr<KvNode> root = loader.Parse(in, KvString("written.pob"), 0);
    if (!root) {
        return {};
    }
    return WriteTree(loader, *root);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    POBLoader::SetAnimatedNodeMaker(&AnimatedNode::Make);
    POBLoader::SetParticleSystemReader(&ParticleSystem::ReadRecord);
    KvPOBWriter::SetParticleSystemWriter(&ParticleSystem::WriteRecord);
    {
        FzLayerRenderer renderer;
        gKvRenderer = &renderer;
        {
            POBLoader loader;
            KvBinaryReader in(data, size, "fuzz.pob");
            std::unique_ptr<KvNode> root = loader.Parse(in, KvString("fuzz.pob"), 0);
            if (root) {
                KvSky sky;
                if (sky.LoadModel(std::move(root), KvString("fuzz.pob"), 1, 10, 20, 30, 5.0f, 2.0f)) {
                    sky.SetSunOcclusion(0.5f, 0);
                    sky.TriggerLightning(0, 0, KvVector3(0.0f, 0.0f, 1.0f));
                    sky.TriggerLightning(1, -1, KvVector3(1.0f, 0.0f, 0.0f));
                    for (int frame = 0; frame < 4; ++frame) {
                        sky.Update(0.3f);
                    }
                    sky.SetBandRadius(7.0f);
                    KvBinaryWriter state;
                    sky.Write(state);
                    KvBinaryReader back(state.Data(), state.Size(), "sky state");
                    FzCheck(sky.Read(back) && back.AtEnd(), "a sky reads its own state back");
                }
            }
        }
        {
            KvModelCache& cache = *renderer.GetModelCache();
            cache.DestroyAllModels();
            POBLoader loader;
            KvBinaryReader in(data, size, "fuzz.pob");
            std::unique_ptr<KvNode> root = loader.Parse(in, KvString("fuzz.pob"), 0);
            // A file whose geometries name one model twice reads the second from the cache: only
            // files of distinct names write what they read.
            if (root) {
                const std::vector<uint8_t> first = WriteTree(loader, *root);
                root.reset();
                const std::vector<uint8_t> second = ReadAndWrite(first, cache);
                FzCheck(!second.empty(), "a written tree reads back");
                FzCheck(ReadAndWrite(second, cache) == second, "a tree writes back to the same bytes");
            }
        }
        renderer.GetModelCache()->DestroyAllModels();
        gKvRenderer = nullptr;
    }
    POBLoader::SetAnimatedNodeMaker(nullptr);
    POBLoader::SetParticleSystemReader(nullptr);
    KvPOBWriter::SetParticleSystemWriter(nullptr);
    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = nullptr;
    return 0;
}
