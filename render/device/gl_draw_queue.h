#pragma once

#include <cstdint>

#include "render/device/gl_draw_device.h"
#include "render/renderer/material_state.h"

class KvGLDrawDevice;
class KvViewState;

// The material state on the OpenGL device: a stage is a texture unit, two at most, whose
// addressing and filter are a sampler object of its own. A surface's device texture holds its
// levels up to GL_TEXTURE_MAX_LEVEL, so a mip filter never meets missing levels. Each draw's
// stages are programmed with one of six combiner set-ups of the fragment shader, chosen by the
// pass and the operation codes of its one or two stages; a set-up and a bound texture that match
// the last draw's are not sent again.
class KvGLDrawQueue : public KvMaterialState {
public:
    static constexpr uint32_t kMaxStages = 2;
    // An operation code no pass has: the cache of a stage nothing was programmed for.
    static constexpr uint32_t kNoOperation = 16;

    // `view` gives the camera matrix that reflection mapping reads; it may be null.
    explicit KvGLDrawQueue(KvGLDrawDevice* device, const KvViewState* view = nullptr);
    ~KvGLDrawQueue() override;

    // The stages as a new device has them, the texture factor opaque white, nothing cached.
    void Initialize();
    // Forgets the cached set-up and bound textures, unbinds them and switches the stages off.
    void ResetDeviceStages() override;
    void BeginPass() override;
    void SetMipLodBias(float bias) override;
    // Records the surface; it is bound when the stages are committed.
    void SetStageTexture(uint32_t stage, KvSurface* surface) override;
    // Programs the combiners for a draw of 0, 1 or 2 stages and binds the stages' textures; other
    // counts do nothing.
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
    // The set-up last programmed: its two flags, its stage count and its stages' operation codes.
    struct SetupKey {
        uint8_t mFirstPass = 0;
        uint8_t mLit = 0;
        uint32_t mStages = 0;
        uint32_t mOperations[kMaxStages] = {kNoOperation, kNoOperation};
        bool operator==(const SetupKey&) const = default;
    };

    // Records the key; false when it was the cached one already.
    bool Key(uint8_t firstPass, uint8_t lit, uint32_t stages, uint32_t operation0, uint32_t operation1);
    uint32_t OperationOf(uint32_t record) const;
    void SendCombiners();
    void BindStage(uint32_t stage, bool always = false);

    KvGLDrawDevice* mDevice;
    const KvViewState* mView;
    uint32_t mSamplers[kMaxStages] = {};
    KvStageTexture mTextured[kMaxStages] = {};
    int32_t mTexCoordSets[kMaxStages] = {0, 1};
    KvSurface* mStageSurface[kMaxStages] = {};
    // What each stage has bound: the surface and the GL texture it had then, since a surface made
    // resident again may come back with another texture.
    KvSurface* mBoundSurface[kMaxStages] = {};
    uint32_t mBoundTexture[kMaxStages] = {};
    SetupKey mSetup;
    KvGLStageCombiner mCombiners[kMaxStages];
};
