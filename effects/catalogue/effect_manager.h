#pragma once

#include <cstdint>

// The effect catalogue: which asset each effect kind shows. Only the kinds the game makes so far
// are listed; any other kind has none.
class EffectManager {
public:
    // The node effects made with IOruEffectsMgr::CreateNodeEffect: the model of their particles.
    static constexpr int32_t kParticleEffectKind = 19;
    // The trail a vehicle's tyre or track leaves on the ground.
    static constexpr int32_t kTrailEffectKind = 20;
    // The flash and smoke at the muzzle of a vehicle's main gun.
    static constexpr int32_t kMainGunMuzzleKind = 52;
    // The marker the debug switch shows at a point.
    static constexpr int32_t kDebugMarkerKind = 57;
    // The linked effects made with IOruEffectsMgr::CreateLinkedEffect: the texture of their light.
    static constexpr int32_t kProjectileLightKind = 0;

    // Null for a kind the catalogue does not have.
    static const char* GetNodeEffectModel(int32_t kind) {
        // Kind i shows the model numbered i + 1.
        switch (kind) {
        case kParticleEffectKind:
            return "particle_effect20.pob";
        case kTrailEffectKind:
            return "particle_effect21.pob";
        case kMainGunMuzzleKind:
            return "particle_effect53.pob";
        case kDebugMarkerKind:
            return "particle_effect58.pob";
        default:
            return nullptr;
        }
    }
    static const char* GetLinkedEffectTexture(int32_t kind) {
        return kind == kProjectileLightKind ? "projectile_light_effect1.kvb" : nullptr;
    }
};
