#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/renderer/draw_device.h"
#include "render/renderer/material_state.h"
#include "render/renderer/renderer.h"
#include "render/renderer/state_applier.h"

// A draw device that records its calls as text lines ("bind 4 7", "indexed tri 0 3 0 1") and
// hands out buffer names from 1 up.
class TsRecordingDrawDevice : public IKvDrawDevice {
public:
    void SetTransform(KvTransformKind kind, const KvMatrix44& matrix) override;
    void SetViewport(const KvDeviceViewport& viewport) override;
    void BindVertices(uint32_t kind, uint32_t buffer) override;
    void BindIndices(uint32_t buffer) override;
    void DrawIndexed(KvPrimitiveType type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                     uint32_t primitiveCount) override;
    void Draw(KvPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    uint32_t CreateVertexBuffer(const void* bytes, uint32_t size) override;
    uint32_t CreateIndexBuffer(const void* bytes, uint32_t size) override;
    void ReleaseBuffer(uint32_t buffer) override;
    uint32_t CreateDynamicBuffer(bool indices, const void* bytes, uint32_t size) override;
    bool UpdateBuffer(uint32_t buffer, uint32_t offset, const void* bytes, uint32_t size) override;
    void BindWideIndices(uint32_t buffer) override;
    // Apart from the draws, in mLightCalls: "light 2 type 1", "enable 2 1", "ambient ff999999",
    // "vertex colour material"; the last record of each slot in mLights.
    void SetLight(uint32_t slot, const KvDeviceLight& light) override;
    void LightEnable(uint32_t slot, bool on) override;
    void SetAmbient(uint32_t argb) override;
    void UseVertexColorMaterial() override;

    std::vector<std::string> mLightCalls;
    KvDeviceLight mLights[KvDeviceLight::kSlotCount];
    std::vector<std::string> mCalls;
    // Released buffers are kept apart: most tests read the calls of one draw.
    std::vector<uint32_t> mReleased;
    KvDeviceViewport mViewport;
    uint32_t mNextBuffer = 1;
};

// A state applier that records its calls in the same way ("fill 2", "blend 1 5 6").
class TsRecordingStateApplier : public KvRenderStateApplier {
public:
    explicit TsRecordingStateApplier(std::vector<std::string>* calls) : mCalls(calls) {}
    void ApplyBlend(const uint32_t& enable, const uint32_t& source, const uint32_t& destination) override;
    void ApplyAlphaTest(const uint32_t& enable, const uint32_t& function, const uint32_t& reference) override;
    void ApplyFillMode(const uint32_t& mode) override;
    void ApplyCullMode(const uint32_t& mode) override;
    void ApplyDepth(const uint32_t& enable, const uint32_t& function, const uint32_t& write,
                    const uint32_t& bias) override;
    void ApplyMaterial(const KvMaterialColors& material) override;

private:
    std::vector<std::string>* mCalls;
};

// A material state on a device of `maxTextures` simultaneous textures that records its stage
// calls ("lighting 1", "texture 0", "address 1 2", "filter 0 5", "texcoord 0 -1", "commit 2").
class TsRecordingMaterialState : public KvMaterialState {
public:
    explicit TsRecordingMaterialState(uint32_t maxTextures = 2);

    void SetDeviceLighting(bool on) override;
    void SetStageTexture(uint32_t stage, KvSurface* surface) override;
    void CommitStages(uint32_t stagesUsed) override;
    void SetStageTexcoordIndex(uint32_t stage, int32_t index) override;
    void SetStageFilter(uint32_t stage, uint32_t value) override;
    void SetStageAddressMode(uint32_t stage, uint32_t value) override;
    using KvMaterialState::CommitStages;

    std::vector<std::string> mCalls;
};

// A renderer on the recording device and applier with the base material state and fog, as the device's Create
// leaves it: it draws nothing for real.
class TsRecordingRenderer : public KvRenderer {
public:
    TsRecordingRenderer();
    ~TsRecordingRenderer() override;

    bool Create(PlatWindow* window, uint32_t deviceFlags) override;
    void Destroy() override;
    uint32_t GetWidth() const override { return 640; }
    uint32_t GetHeight() const override { return 480; }
    bool Clear(uint32_t /*ignored*/) override { return true; }
    // Puts a recording texture manager behind the renderer and returns it.
    class TsFakeTextureMgr* UseFakeTextures();

    TsRecordingDrawDevice mDevice;
};
