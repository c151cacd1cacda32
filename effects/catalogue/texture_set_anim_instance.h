#pragma once

#include <cstdint>

#include "effects/catalogue/texture_anim_instance.h"

// Instance type 1: driven by the first texture of the sub-mesh's texture-list layer.
class TextureSetAnimInstance : public SubMeshTextureAnim {
public:
    static constexpr uint32_t kType = 1;

    TextureSetAnimInstance() : SubMeshTextureAnim(true) { mType = kType; }
    void ReturnToPool() override;

    TextureSetAnimInstance* mNextFree = nullptr;
};
