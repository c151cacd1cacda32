#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/maths/matrix44.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/fog_state.h"
#include "render/renderer/state_applier.h"

// What a texture stage samples.
enum class KvStageTexture : int32_t { None = 0, Flat = 1, Cube = 2 };

// One texture stage's colour and alpha combiners as the fragment shader runs them: an operation
// and its two arguments each. A stage whose colour operation is off ends the chain; a stage that
// would read a texture it does not have leaves the colour as it is.
struct KvGLStageCombiner {
    enum Operation : int32_t {
        kOff,
        kSelectArg1,
        kSelectArg2,
        kModulate,
        kModulate2x,
        kModulate4x,
        kAdd,
        kBlendTextureAlpha,
    };
    enum Argument : int32_t { kTexture, kDiffuse, kCurrent, kFactor };
    // Operation, first and second argument; what a new device holds.
    int32_t mColor[3] = {kOff, kTexture, kCurrent};
    int32_t mAlpha[3] = {kOff, kTexture, kCurrent};
    bool operator==(const KvGLStageCombiner&) const = default;
};

// The drawing side of the OpenGL device: the engine's own small shaders in place of the
// fixed-function stages, one vertex array whose attributes follow the bound vertex kind, and the
// device buffers of the drawables. Made and used with the renderer's context current. The shaders
// are built once for each combination of the states that choose their code (textures, combiners,
// alpha test, fog, lighting, sprites), so a draw runs only the code its state needs.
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
    void SetPointSprites(float worldSize) override;

    // The texture units the cube maps of stages 0 and 1 are bound to.
    static constexpr uint32_t kCubeUnit0 = 2;
    // Shader inputs of the texture stages: which of the stages below `stagesUsed` have a texture,
    // read with texture-coordinate set 0 or 1, or with -1 the camera-space reflection vector. Sent
    // only when they change.
    void SetStages(uint32_t stagesUsed, const KvStageTexture textured[2], const int32_t texCoordSets[2]);

    // The texture stages' combiners and the colour their factor argument reads (ARGB).
    void SetCombiners(const KvGLStageCombiner stages[2]);
    void SetTextureFactor(uint32_t argb);
    // Turns the camera-space reflection vector of a stage reading set -1 into its coordinates.
    void SetReflectionTransform(uint32_t stage, const KvMatrix44& matrix);
    // The alpha test in three parts, as the applier sends them: on or off, the compare function
    // (1 never to 8 always) and the 8-bit reference.
    void SetAlphaTestEnable(bool on);
    void SetAlphaFunction(uint32_t function);
    void SetAlphaReference(uint32_t reference);
    // Fog in parts: mode 0 none, 1 exponential, 2 squared, 3 linear in depth, 4 linear in distance;
    // the colour as ARGB with the alpha ignored.
    void SetFogMode(uint32_t mode);
    void SetFogColor(uint32_t argb);
    void SetFogDensity(float density);
    void SetFogRange(float start, float end);
    // Our shaders measure fog by distance; a device double may say otherwise.
    virtual bool SupportsRangeFog() const { return true; }

    // While a log is set, every state the material state, the applier and the fog send to GL is
    // written to it as one line ("CullMode 2"), so tests can see what the caches let through.
    void SetSentLog(std::vector<std::string>* log) { mSentLog = log; }
    template <class... Parts> void Sent(const Parts&... parts) {
        if (mSentLog) {
            std::ostringstream line;
            ((line << parts), ...);
            mSentLog->push_back(line.str());
        }
    }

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
    // The uniforms in groups that are sent together; each program keeps the version of each it
    // was last sent, so a program bound again gets exactly what changed while another was bound.
    enum UniformGroup : uint32_t {
        kWorldGroup,
        kViewGroup,
        kProjectionGroup,
        kPointSizeGroup,
        kTextureFactorGroup,
        kReflection0Group,
        kReflection1Group,
        kAlphaReferenceGroup,
        kFogColorGroup,
        kFogRangeGroup,
        kAmbientGroup,
        kLightsOnGroup,
        kLight0Group,
        kUniformGroupCount = kLight0Group + KvDeviceLight::kSlotCount,
    };
    struct LightValues {
        int32_t mType = 0;
        float mDiffuse[4] = {};
        float mAmbient[4] = {};
        float mPosition[3] = {};
        float mDirection[3] = {};
        float mRange = 0.0f;
        float mAttenuation[3] = {};
        float mSpot[3] = {};
    };
    struct Program;

    // The state that decides which code the shaders run, packed into one key.
    uint64_t ProgramKey() const;
    Program* BuildProgram(uint64_t key);
    // Binds the program the draw's state needs, built on its first use, with every uniform it
    // has not seen yet; false when that program does not build.
    bool UseProgram();
    void SendUniforms(Program& program);
    void Touch(uint32_t group) { mVersions[group] = ++mClock; }
    void Reselect() { mProgramStale = true; }

    uint32_t MakeBuffer(uint32_t target, const void* bytes, uint32_t size, bool dynamic = false);
    uint32_t BufferSize(uint32_t buffer) const;

    uint32_t mFrameHeight;
    uint32_t mViewportHeight = 0;
    // The program of the starting state; 0 when the shaders do not build.
    uint32_t mProgram = 0;
    uint32_t mVertexArray = 0;
    std::unordered_map<uint64_t, std::unique_ptr<Program>> mPrograms;
    Program* mBound = nullptr;
    bool mProgramStale = true;
    uint64_t mClock = 0;
    uint64_t mVersions[kUniformGroupCount] = {};

    // What selects code.
    int32_t mSentTextured[2] = {-1, -1};
    int32_t mSentSets[2] = {-2, -2};
    KvGLStageCombiner mCombiners[2];
    bool mAlphaTest = false;
    uint32_t mAlphaFunction = 8;
    uint32_t mFogMode = 0;
    bool mLighting = false;
    bool mLightOn[KvDeviceLight::kSlotCount] = {};
    // What the uniforms hold.
    KvMatrix44 mTransforms[3];
    float mPointSize = 0.0f;
    float mTextureFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    KvMatrix44 mReflection[2];
    float mAlphaReference = 0.0f;
    float mFogColor[3] = {};
    float mFogStart = 0.0f;
    float mFogEnd = 1.0f;
    float mFogDensity = 1.0f;
    float mAmbient[4] = {};
    LightValues mLights[KvDeviceLight::kSlotCount];

    std::vector<std::string>* mSentLog = nullptr;
    // Byte size by buffer name, so no draw reads past a buffer.
    std::vector<uint32_t> mBufferSizes;
    uint32_t mVertexBuffer = 0;
    uint32_t mVertexStride = 0;
    uint32_t mIndexBuffer = 0;
    uint32_t mIndexBytes = 2;
};

// The render states on GL: blending, the alpha test as a discard in the shader, fill, culling and
// depth. Clockwise faces are the front ones. Each cached state is sent only when its code changes;
// the caches start from values no code has, so the first call of each reaches GL. A code outside
// its table sends nothing but is still kept, so the next valid one is sent.
class KvGLStateApplier : public KvRenderStateApplier {
public:
    explicit KvGLStateApplier(KvGLDrawDevice* device);

    // Every cache back to its starting value.
    bool Initialize();
    // Blend and alpha test reach GL on every call.
    void ApplyBlend(const uint32_t& enable, const uint32_t& source, const uint32_t& destination) override;
    void ApplyAlphaTest(const uint32_t& enable, const uint32_t& function, const uint32_t& reference) override;
    void ApplyFillMode(const uint32_t& mode) override;
    void ApplyCullMode(const uint32_t& mode) override;
    void ApplyDepth(const uint32_t& enable, const uint32_t& function, const uint32_t& write,
                    const uint32_t& bias) override;
    // Kept for lighting, which the shader does not do yet.
    void ApplyMaterial(const KvMaterialColors& material) override;

private:
    static constexpr uint32_t kUnset = 0xFFFFFFFFu;

    KvGLDrawDevice* mDevice;
    uint32_t mSourceFactor = kUnset;
    uint32_t mDestinationFactor = kUnset;
    uint32_t mAlphaReference = 0;
    uint32_t mFill = kUnset;
    uint32_t mCull = kUnset;
    uint32_t mDepthTest = kUnset;
    uint32_t mDepthFunction = kUnset;
    uint32_t mDepthWrite = kUnset;
    uint32_t mDepthBias = kUnset;
};

// Fog in the shader: by view depth, or by distance for modes 4 and 5. The colour components are
// 0 to 255.
class KvGLFogState : public KvFogState {
public:
    explicit KvGLFogState(KvGLDrawDevice* device) : mDevice(device) {}

    void Set(uint32_t mode, float red, float green, float blue, float start, float end,
             float density) override;
    void SetMode(uint32_t mode) override;
    void SetRed(float red) override;
    void SetGreen(float green) override;
    void SetBlue(float blue) override;
    void SetDensity(float density) override;
    bool SupportsRangeFog() const override { return mDevice && mDevice->SupportsRangeFog(); }

private:
    void SendColor();
    void SendMode();

    KvGLDrawDevice* mDevice;
};
