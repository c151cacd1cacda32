#pragma once

#include <cstdint>
#include <memory>

#include "render/images/color.h"
#include "render/renderer/texture_pass.h"

class KvPrimitiveDrawer;
class KvStreamingQueue;
class KvSurface;
struct KvMaterialColors;

// The renderer's texture-stage planner: the texture settings of the current render state, the
// pass list that KvRenderer::PrepareDrawState fills from them before each draw, and the stage
// set-up of the draw: which texture passes share a device pass on the two stages, and the
// stage values, each sent only when it changed. The device derives from it for the stage calls;
// this base makes none, so a draw through it is untextured. The surfaces a draw binds are made
// resident through its streaming queue, when it has one.
class KvMaterialState {
public:
    static constexpr uint32_t kStageCount = 4;

    // Pass blocks: a slot counts as set when it is enabled and not suppressed.
    struct PassSlot {
        uint8_t mSuppressed = 0;
        uint8_t mEnabled = 0;
        KvSurface* mSurface = nullptr;
        uint32_t mKind = 0;
        uint32_t mValue1 = 0;
        uint32_t mValue2 = 0;
        uint32_t mValue3 = KvTexturePass::kNoValue3;
        bool IsSet() const { return mEnabled && !mSuppressed; }
    };
    struct TextureListSlot {
        uint8_t mSuppressed = 0;
        uint8_t mEnabled = 0;
        KvSurface* const* mSurfaces = nullptr;
        const uint32_t* mKinds = nullptr;
        const uint32_t* mValue1 = nullptr;
        const uint32_t* mValue2 = nullptr;
        const uint32_t* mValue3 = nullptr;
        uint32_t mCount = 0;
        bool IsSet() const { return mEnabled && !mSuppressed && mSurfaces; }
    };
    enum PassCount : uint32_t { kPassCountA, kPassCountB, kPassCountD, kPassCountC, kPassCountCount = 6 };

    KvMaterialState();
    virtual ~KvMaterialState();
    KvMaterialState(const KvMaterialState&) = delete;
    KvMaterialState& operator=(const KvMaterialState&) = delete;

    // The operation kinds of the passes, no pass enabled, the stage caches as a new device has
    // them.
    void ResetStages();

    // Modes 0 and 1 switch device lighting off, 3 on, 2 leaves it; the colour modulation follows.
    // Then plans the device passes of the pass list.
    void ApplyLightingMode(uint32_t mode);
    // Gives each record its stage in its device pass (0 starts one, 1 joins the one before) and
    // sets the drawer's pass counter to the number of device passes. Capabilities other than
    // one or two simultaneous textures plan nothing.
    void PlanPasses();
    // Binds the textures of the current device pass, from its first record.
    void BindPassTextures();
    void SetStagesUsed() { mStagesUsed = mPasses.mBoundStages; }
    // Each used stage's value is sent only when it differs from the one the stage holds.
    void ApplyTexcoordIndices();
    void ApplyAddressModes();
    void ApplyFilters();
    void CommitStages() { CommitStages(mStagesUsed); }
    // Moves to the device pass after the current one and sets it up as the draw preparation set
    // up the first, with its blend over the passes before it. False after the last pass.
    bool NextPass();

    // Makes a surface resident; null, or one already queued, succeeds at once.
    bool QueueSurface(KvSurface* surface);
    // Takes a surface out of the queue with its textures; null is ignored.
    bool RemoveSurface(KvSurface* surface);
    bool RemoveAllSurfaces();
    // Before a device reset: every device texture released, the stages as a new device has them.
    bool ReleaseDeviceTextures();
    virtual bool GetTextureMemory(uint32_t* total, uint32_t* free) const;
    void SetStreamingQueue(std::unique_ptr<KvStreamingQueue> queue);
    KvStreamingQueue* GetStreamingQueue() const { return mStreamingQueue.get(); }

    // The device's side; nothing in this base.
    virtual void ResetDeviceStages() {}
    // The frame-buffer blend that lays the device pass starting at the pass list's first record
    // over what the passes before it drew.
    virtual void BeginPass() {}
    virtual void SetMipLodBias(float bias) { mMipLodBias = bias; }
    virtual void SetDeviceLighting(bool on) { (void)on; }
    virtual void SetStageTexture(uint32_t stage, KvSurface* surface) {
        (void)stage;
        (void)surface;
    }
    virtual void CommitStages(uint32_t stagesUsed) { (void)stagesUsed; }
    virtual void SetStageTexcoordIndex(uint32_t stage, int32_t index) {
        (void)stage;
        (void)index;
    }
    virtual void SetStageFilter(uint32_t stage, uint32_t value) {
        (void)stage;
        (void)value;
    }
    virtual void SetStageAddressMode(uint32_t stage, uint32_t value) {
        (void)stage;
        (void)value;
    }

    uint32_t mAddressModeCache[kStageCount];
    uint32_t mFilterCache[kStageCount];
    int32_t mTexCoordCache[kStageCount];
    uint32_t mLayerColorValue = 0;
    KvColor mLayerColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mLayerColorFactor = 1.0f;
    PassSlot mPassC;
    // Pass C's texture when neither pass C nor pass D is set.
    KvSurface* mDefaultTexture = nullptr;
    PassSlot mPassA;
    PassSlot mPassB;
    TextureListSlot mTextureList;
    PassSlot mPassD;
    uint32_t mPassCounts[kPassCountCount] = {};
    // Whether the first pass adds the diffuse colour to its texture; nothing in the renderer sets it.
    uint8_t mAddsDiffuse = 0;
    uint8_t mColorModulation = 0;
    // The lighting switch as last set on the device.
    uint8_t mLighting = 0;
    // The lighting material last applied.
    const KvMaterialColors* mLightingMaterial = nullptr;
    float mMipLodBias = -1.0f;
    uint32_t mMaxBlendStages = 0;
    uint32_t mMaxSimultaneousTextures = 0;
    uint32_t mStagesUsed = 0;
    KvPrimitiveDrawer* mDrawer = nullptr;
    KvTexturePassList mPasses;

private:
    std::unique_ptr<KvStreamingQueue> mStreamingQueue;
};
