// The light halos: glows around lights.
#include "effects/catalogue/effect_classes.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"

namespace {

// Registers one light halo class for each texture file, the file's place in the list being the
// class index. Each index gets its own copy of three functions: one reads the texture's frame
// list, timing and blend factors into the class's animation record, one starts a pooled halo from
// that record, and one ties a loaded halo back to it. The records are static, so all managers
// share them, and a class has to be loaded before its halos begin, since they copy the values.
struct LightHaloClasses {
    static constexpr const char* kFiles[] = {
        "lighthalo_effect1.kvb",
        "lighthalo_effect2.kvb",
        "white.kvb",
    };
    static inline EffectClassAnimation sAnimations[std::size(kFiles)];

    // Unlike the other families, a frame list alone makes a flip-book, and a single frame never
    // changes, so it has no duration.
    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        EffectClassAnimation& animation = sAnimations[I];
        // Cleared first, so a load that finds no texture leaves no frames or timing from an
        // earlier one.
        animation = {};
        animation.mSurfaceBase = surfaceBase;
        animation.mModelBase = modelBase;
        KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
        KvSurface* surface = textures ? textures->AcquireSurface(KvFileName(kFiles[I]), 2, 1) : nullptr;
        if (!surface) {
            if (textures) {
                KvLog("LightHaloClasses: no texture [", kFiles[I], "]; its halos show nothing");
            }
            return;
        }
        const KvTextureProperties& properties = surface->mImages.front().mProperties;
        animation.mBlendSource = properties.mSrcBlend;
        animation.mBlendDestination = properties.mDestBlend;
        if (!properties.mFrameNames.empty()) {
            // The texture gives seconds for the whole book, not for a frame: 1.0 with four frames
            // makes 1000 ms for all four.
            animation.mDuration = properties.mFrameTime * 1000.0f;
            animation.mFrameCount = static_cast<int32_t>(properties.mFrameNames.size());
            for (const KvString& frame : properties.mFrameNames) {
                manager.AddSharedSurface(frame);
            }
        } else {
            animation.mFrameCount = 1;
            manager.AddSharedSurface(KvString(kFiles[I]));
        }
        // `properties` refers into this surface, so nothing may read it after the release.
        textures->ReleaseSurface(surface);
    }

    template <size_t I> static EffectInstance* Create(EffectManager& manager, const LightHaloArgs& args) {
        LightHaloInstance* instance = manager.GetPool<LightHaloInstance>().Create();
        instance->Begin(manager, args, sAnimations[I]);
        return instance;
    }

    template <size_t I> static void Restore(EffectManager& manager, EffectInstance& instance) {
        static_cast<LightHaloInstance&>(instance).Restore(manager, sAnimations[I]);
    }
};

// The fold registers in index order and stops at the first class that fails.
template <size_t... I> bool RegisterAllHalos(EffectManager& manager, std::index_sequence<I...>) {
    return (manager.RegisterClass(manager.GetLightHalos(), &LightHaloClasses::Load<I>,
                                  &LightHaloClasses::Create<I>, &LightHaloClasses::Restore<I>) &&
            ...);
}

} // namespace

bool RegisterLightHaloClasses(EffectManager& manager) {
    return RegisterAllHalos(manager, std::make_index_sequence<std::size(LightHaloClasses::kFiles)>());
}
