// The lights: textures projected as light. Class 3, the spotlight, also lights its room.
#include <cmath>

#include "effects/catalogue/effect_classes.h"
#include "render/lights/projector_light.h"
#include "scene/world/world_room.h"

namespace {

struct LightClasses {
    static constexpr const char* kFiles[] = {
        "white.kvb", "white.kvb", "white.kvb", "spotlight.kvb", "white.kvb", "white.kvb", "white.kvb",
    };
    static constexpr size_t kSpot = 3;
    static constexpr size_t kReachesNeighbours = 1;
    static inline EffectClassAnimation sAnimations[std::size(kFiles)];

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        LoadEffectClassAnimation(manager, kFiles[I], surfaceBase, modelBase, sAnimations[I]);
    }

    template <size_t I> static EffectInstance* Create(EffectManager& manager, const LightArgs& args) {
        LightInstance* instance = manager.GetPool<LightInstance>().Create();
        instance->Begin(manager, args);
        KvProjectorLight& light = *instance->mLight;
        light.mMode = KvProjectorLight::kParallel;
        light.mLimitDistance = 1;
        light.mCullBackFaces = I == kSpot ? 1 : 0;
        instance->mIncludeAdjacentRooms = I == kReachesNeighbours ? 1 : 0;
        instance->mLooping = 1;
        const EffectClassAnimation& animation = sAnimations[I];
        instance->mPeriod = animation.mDuration;
        instance->mFrameCount = static_cast<uint32_t>(animation.mFrameCount);
        instance->mBlendSource = animation.mBlendSource;
        instance->mBlendDest = animation.mBlendDestination;
        instance->SetFrames(manager, animation);
        if constexpr (I == kSpot) {
            // Besides the pool it paints, it lights what stands in its room as a spot: when the
            // room bakes its lights and when the light manager lights what is drawn there.
            light.mKind = KvLight::kSpot;
            light.mDiffuse = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
            light.mAmbient = KvColor(0.0f, 0.0f, 0.0f, 1.0f);
            light.mRange = args.mFarDistance;
            // Half a right angle: its squared sine and cosine are both a half.
            const float a = std::atan2(1.0f, 1.0f);
            light.mConeSinSq = std::sin(a) * std::sin(a);
            light.mConeCosSq = std::cos(a) * std::cos(a);
            light.mConeAngle = a * 180.0f / 3.1415927f;
            light.mLocalSphere = KvSphere(KvVector3(), args.mFarDistance);
            if (instance->mRoom) {
                instance->mRoom->AddRendererLight(&light);
                // What stands in the room takes its light at the room's next relight.
                instance->mRoom->mRelight = 1;
            }
        }
        return instance;
    }

    template <size_t I> static void Restore(EffectManager& manager, EffectInstance& instance) {
        static_cast<LightInstance&>(instance).Restore(manager, sAnimations[I], I == kSpot);
    }
};

template <size_t... I> bool RegisterAllLights(EffectManager& manager, std::index_sequence<I...>) {
    return (manager.RegisterClass(manager.GetLights(), &LightClasses::Load<I>, &LightClasses::Create<I>,
                                  &LightClasses::Restore<I>) &&
            ...);
}

} // namespace

bool RegisterLightClasses(EffectManager& manager) {
    return RegisterAllLights(manager, std::make_index_sequence<std::size(LightClasses::kFiles)>());
}
