#pragma once

#include <cstdint>

#include "render/device/gl_draw_device.h"
#include "render/renderer/material_state.h"

class KvGLDrawDevice;

// The material state on the OpenGL device: a stage is a texture unit, two at most, whose
// addressing and filter are a sampler object of its own. A surface's device texture holds its
// levels up to GL_TEXTURE_MAX_LEVEL, so a mip filter never meets missing levels. Every stage
// modulates the colour by its texture; a stage without a device texture leaves it.
class KvGLDrawQueue : public KvMaterialState {
public:
    static constexpr uint32_t kMaxStages = 2;

    explicit KvGLDrawQueue(KvGLDrawDevice* device);
    ~KvGLDrawQueue() override;

    void SetStageTexture(uint32_t stage, KvSurface* surface) override;
    void CommitStages(uint32_t stagesUsed) override;
    void SetStageTexcoordIndex(uint32_t stage, int32_t index) override;
    // 0 point, 1 linear, without mip maps; 2 to 5 point or linear with point or linear mip maps.
    void SetStageFilter(uint32_t stage, uint32_t value) override;
    // 0 wrapped, 1 wrapped u and clamped v, 2 the other way round, 3 clamped.
    void SetStageAddressMode(uint32_t stage, uint32_t value) override;
    using KvMaterialState::CommitStages;
    // Lighting modes reach the shader's fixed-function lighting.
    void SetDeviceLighting(bool on) override;

    uint32_t GetSampler(uint32_t stage) const { return stage < kMaxStages ? mSamplers[stage] : 0; }

private:
    KvGLDrawDevice* mDevice;
    uint32_t mSamplers[kMaxStages] = {};
    KvStageTexture mTextured[kMaxStages] = {};
    int32_t mTexCoordSets[kMaxStages] = {0, 1};
};
