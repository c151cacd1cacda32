// The projectile lights: lights that travel from a start to an end point. Classes 3 and 4 are
// driven by their makers (class 3 is the effects manager's shadow projector).
#include "effects/catalogue/effect_classes.h"
#include "render/lights/projector_light.h"

namespace {

struct ProjectileLightClasses {
    static constexpr const char* kFiles[] = {
        "projectile_light_effect1.kvb", "projectile_light_effect2.kvb", "white.kvb", "vehicleshadow.kvb",
        "ProjectileLightEffect5.kvb",
    };
    static inline EffectClassAnimation sAnimations[std::size(kFiles)];

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        EffectClassAnimation& animation = sAnimations[I];
        LoadEffectClassAnimation(manager, kFiles[I], surfaceBase, modelBase, animation);
        if constexpr (I == 4) {
            // The maker's own target: one frame, added onto what is below it.
            animation.mDuration = 1000.0f;
            animation.mFrameCount = 1;
            animation.mBlendSource = 0;
            animation.mBlendDestination = 4;
        }
    }

    template <size_t I>
    static EffectInstance* Create(EffectManager& manager, const ProjectileLightArgs& args) {
        constexpr bool owned = I >= 3;
        ProjectileLightInstance* instance = manager.GetPool<ProjectileLightInstance>().Create();
        instance->Begin(manager, args);
        if constexpr (owned) {
            // Its maker's alone: never saved, and off the live list, so the catalogue neither
            // steps nor releases it.
            instance->SetEnabled(0);
            manager.GetPool<ProjectileLightInstance>().Unlist(instance);
            instance->mLooping = 1;
            instance->mStartTime = 0.0f;
        }
        KvProjectorLight& light = *instance->mLight;
        light.mMode = owned ? KvProjectorLight::kParallel : KvProjectorLight::kRadial;
        light.mLimitDistance = 1;
        light.mCullBackFaces = I == 0 || I == 2 ? 0 : 1;
        instance->mIncludeAdjacentRooms = 1;
        const EffectClassAnimation& animation = sAnimations[I];
        instance->mFramePeriod = animation.mDuration;
        instance->mFrameCount = static_cast<uint32_t>(animation.mFrameCount);
        instance->mBlendSource = animation.mBlendSource;
        instance->mBlendDest = animation.mBlendDestination;
        instance->SetFrames(manager, animation);
        instance->SetTravelFromDistance();
        if constexpr (I == 1) {
            // A muzzle's flash: the same short glow however far its points lie apart.
            instance->mTravelPeriod = 110.0f;
        }
        return instance;
    }

    template <size_t I> static void Restore(EffectManager& manager, EffectInstance& instance) {
        static_cast<ProjectileLightInstance&>(instance).Restore(manager, sAnimations[I]);
    }
};

template <size_t... I> bool RegisterAllProjectileLights(EffectManager& manager, std::index_sequence<I...>) {
    return (manager.RegisterClass(manager.GetProjectileLights(), &ProjectileLightClasses::Load<I>,
                                  &ProjectileLightClasses::Create<I>, &ProjectileLightClasses::Restore<I>) &&
            ...);
}

} // namespace

bool RegisterProjectileLightClasses(EffectManager& manager) {
    return RegisterAllProjectileLights(manager,
                                       std::make_index_sequence<std::size(ProjectileLightClasses::kFiles)>());
}
