#pragma once

#include <cstdint>
#include <vector>

#include "render/renderer/draw_device.h"
#include "render/renderer/fog_state.h"
#include "render/renderer/state_applier.h"

// What a texture stage samples.
enum class KvStageTexture : int32_t { None = 0, Flat = 1, Cube = 2 };

// The drawing side of the OpenGL device: the engine's own small shader program in place of the
// fixed-function stages, one vertex array whose attributes follow the bound vertex kind, and the
// device buffers of the drawables. Made and used with the renderer's context current.
class KvGLDrawDevice : public IKvDrawDevice {
public:
    // `frameHeight` turns viewports counted from the top into GL's, counted from the bottom.
    explicit KvGLDrawDevice(uint32_t frameHeight);
    ~KvGLDrawDevice() override;
    KvGLDrawDevice(const KvGLDrawDevice&) = delete;
    KvGLDrawDevice& operator=(const KvGLDrawDevice&) = delete;

    // False when the shaders did not build; the device then draws nothing.
    bool IsReady() const { return mProgram != 0; }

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

    // The texture units the cube maps of stages 0 and 1 are bound to.
    static constexpr uint32_t kCubeUnit0 = 2;
    // Shader inputs of the texture stages: the stages below `stagesUsed` that have a texture
    // modulate the colour by it, read with texture-coordinate set 0 or 1, or with -1 the camera-space
    // reflection vector.
    void SetStages(uint32_t stagesUsed, const KvStageTexture textured[2], const int32_t texCoordSets[2]);
    // Shader inputs of the state applier and the fog. A function of 0 turns the alpha test off.
    void SetAlphaTest(uint32_t function, float reference);
    void SetFog(uint32_t mode, const float color[3], float start, float end, float density);

    // The fixed-function lighting: the shader lights each vertex by the switched-on slots while
    // lighting is on, the vertex colour always its material.
    void SetLight(uint32_t slot, const KvDeviceLight& light) override;
    void LightEnable(uint32_t slot, bool on) override;
    void SetAmbient(uint32_t argb) override;
    void SetLighting(bool on);

private:
    enum LightUniform : uint32_t {
        kLightOn,
        kLightType,
        kLightDiffuse,
        kLightAmbient,
        kLightPosition,
        kLightDirection,
        kLightRange,
        kLightAttenuation,
        kLightSpot,
        kLightUniformCount,
    };
    void FindLightLocations();

    uint32_t MakeBuffer(uint32_t target, const void* bytes, uint32_t size, bool dynamic = false);
    uint32_t BufferSize(uint32_t buffer) const;

    uint32_t mFrameHeight;
    uint32_t mProgram = 0;
    uint32_t mVertexArray = 0;
    int32_t mTransformLocations[3] = {-1, -1, -1};
    int32_t mTexturedLocation = -1;
    int32_t mTexCoordSetLocation = -1;
    int32_t mAlphaFunctionLocation = -1;
    int32_t mAlphaReferenceLocation = -1;
    int32_t mFogModeLocation = -1;
    int32_t mFogColorLocation = -1;
    int32_t mFogRangeLocation = -1;
    // Byte size by buffer name, so no draw reads past a buffer.
    std::vector<uint32_t> mBufferSizes;
    uint32_t mVertexBuffer = 0;
    uint32_t mVertexStride = 0;
    uint32_t mIndexBuffer = 0;
    uint32_t mIndexBytes = 2;
    int32_t mLightingLocation = -1;
    int32_t mAmbientLocation = -1;
    int32_t mLightLocations[kLightUniformCount][KvDeviceLight::kSlotCount] = {};
};

// The render states on GL: blending, the alpha test as a discard in the shader, fill, culling and
// depth. Clockwise faces are the front ones.
class KvGLStateApplier : public KvRenderStateApplier {
public:
    explicit KvGLStateApplier(KvGLDrawDevice* device);

    void ApplyBlend(const uint32_t& enable, const uint32_t& source, const uint32_t& destination) override;
    void ApplyAlphaTest(const uint32_t& enable, const uint32_t& function, const uint32_t& reference) override;
    void ApplyFillMode(const uint32_t& mode) override;
    void ApplyCullMode(const uint32_t& mode) override;
    void ApplyDepth(const uint32_t& enable, const uint32_t& function, const uint32_t& write,
                    const uint32_t& bias) override;
    // Kept for lighting, which the shader does not do yet.
    void ApplyMaterial(const KvMaterialColors& material) override;

private:
    KvGLDrawDevice* mDevice;
};

// Fog in the shader: by view depth, or by distance for mode 4.
class KvGLFogState : public KvFogState {
public:
    explicit KvGLFogState(KvGLDrawDevice* device) : mDevice(device) {}

    void Set(uint32_t mode, float red, float green, float blue, float start, float end,
             float density) override;
    bool SupportsRangeFog() const override { return true; }

private:
    KvGLDrawDevice* mDevice;
};
