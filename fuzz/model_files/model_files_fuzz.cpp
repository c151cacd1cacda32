// A model, node-tree, animation or texture file as the game finds it by name among its data
// files, and loads it through the path a name takes: the model cache for models (shared, hung
// below a node, or as a sky box), the sky for node trees, the animation loader onto a small tree
// ("lid", "door" and a plain "body"), and a surface for images, alone or as the six faces of a
// cube. The first byte picks the kind; the rest is the file. A load that fails leaves nothing
// in the cache; one that succeeds gives a model, a tree or images of some size.
#include <memory>
#include <string>

#include "animation/nodes/animated_node.h"
#include "effects/particles/particle_system.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "fuzz/fuzz_layer_renderer.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/path.h"
#include "render/device/texture_device.h"
#include "render/images/image.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/surfaces/surface.h"
#include "scene/files/anm_loader.h"
#include "scene/files/pob_loader.h"
#include "scene/objects/node.h"
#include "scene/world/sky.h"
#include "scene/world/sky_box_node.h"

namespace {

enum FzKind : uint8_t {
    kSharedModel,
    kRobModel,
    kNodeModel,
    kSkyBox,
    kSkyTree,
    kAnimation,
    kTgaImage,
    kBmpImage,
    kKvbImage,
    kCubeImages,
    kKindCount
};

const char* const kFzExtensions[kKindCount] = {"qob", "rob", "qob", "qob", "pob",
                                               "anm", "tga", "bmp", "kvb", "kvb"};

class FzTextureDevice : public IKvTextureDevice {
public:
    bool SupportsTextureFormat(KvDeviceFormat format) const override {
        return format != KvDeviceFormat::None;
    }
    uint32_t GetMaxTextureWidth() const override { return 512; }
    uint32_t GetMaxTextureHeight() const override { return 512; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    const auto kind = static_cast<FzKind>(data[0] % kKindCount);
    const std::string name = std::string("fz.") + kFzExtensions[kind];
    const std::string path = FzWriteScratch("files/" + name, data + 1, size - 1);
    KvFileData files;
    files.RegisterPath(KvFileName(PlatGamePath(path).c_str()));

    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    POBLoader::SetAnimatedNodeMaker(&AnimatedNode::Make);
    POBLoader::SetParticleSystemReader(&ParticleSystem::ReadRecord);
    FzTextureDevice device;
    IKvTextureDevice* previousDevice = gIKvTextureDevice;
    gIKvTextureDevice = &device;
    {
        FzLayerRenderer renderer;
        gKvRenderer = &renderer;
        KvModelCache& cache = *renderer.GetModelCache();
        const KvString file(name.c_str());
        switch (kind) {
        case kSharedModel:
        case kRobModel: {
            KvGeometryObject* model = cache.AcquireModel(file, 1);
            FzCheck(model ? cache.GetModelCount() == 1 : cache.GetModelCount() == 0,
                    "a model that loads is cached once, one that fails not at all");
            FzCheck(!model || cache.AcquireModel(file, 1) == model,
                    "a second request finds the cached model");
            break;
        }
        case kNodeModel: {
            KvNode node;
            const bool loaded = node.LoadModel(file, 1);
            FzCheck(loaded == (node.GetChildCount() == 1), "a node holds the model it loaded, and only that");
            break;
        }
        case kSkyBox: {
            KvSkyBoxNode box;
            box.Load(file);
            break;
        }
        case kSkyTree: {
            KvSky sky;
            if (sky.Load(file, 1, 10, 20, 30, 5.0f, 2.0f)) {
                sky.Update(0.3f);
            }
            break;
        }
        case kAnimation: {
            KvNode root;
            for (const char* part : {"lid", "door"}) {
                auto* node = new AnimatedNode();
                node->mName = part;
                root.AddChild(static_cast<KvTransformObject*>(node));
            }
            auto* body = new KvNode();
            body->mName = "body";
            root.AddChild(static_cast<KvTransformObject*>(body));
            ANMLoader loader;
            loader.Load(KvFileName(name.c_str()), &root);
            FzCheck(root.GetChildCount() == 3, "an animation moves the tree's nodes, it adds none");
            break;
        }
        case kTgaImage:
        case kBmpImage:
        case kKvbImage: {
            KvSurface surface;
            if (surface.LoadImage(KvFileName(name.c_str()), false)) {
                FzCheck(surface.mImages[0].mWidth > 0 && surface.mImages[0].mHeight > 0,
                        "an image that loads has a size");
            }
            break;
        }
        default: {
            KvSurface surface;
            KvFileName faces[6];
            for (KvFileName& face : faces) {
                face = KvFileName(name.c_str());
            }
            if (surface.LoadCubeImages(faces, false)) {
                FzCheck(surface.mImages.size() == 6, "a cube holds six faces");
            }
            break;
        }
        }
        cache.DestroyAllModels();
        gKvRenderer = nullptr;
    }
    gIKvTextureDevice = previousDevice;
    POBLoader::SetAnimatedNodeMaker(nullptr);
    POBLoader::SetParticleSystemReader(nullptr);
    gKvMakeSceneMaterial = nullptr;
    return 0;
}
