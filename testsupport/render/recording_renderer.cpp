/*
 * Replaces the drawing side of the renderer with objects that turn calls into lines of text a test
 * can compare. Create gives the state applier a pointer to the device's own mCalls, so state
 * changes and draws appear in one list in the order they happened. Light calls and released
 * buffers go to separate lists on the device. The recording material state stands apart: it keeps
 * its own list, and Create installs the plain KvMaterialState instead.
 */
#include "testsupport/render/recording_renderer.h"

#include <cstdio>
#include <memory>

#include "render/objects/device_binding.h"
#include "render/renderer/fog_state.h"
#include "render/renderer/material_state.h"
#include "testsupport/render/fake_texture_mgr.h"

namespace {

const char* TypeName(KvPrimitiveType type) {
    switch (type) {
    case KvPrimitiveType::LineList:
        return "line";
    case KvPrimitiveType::PointList:
        return "point";
    // Whatever is neither a line list nor a point list is written as "tri", so the record does not
    // tell those types apart.
    default:
        return "tri";
    }
}

} // namespace

void TsRecordingDrawDevice::SetLight(uint32_t slot, const KvDeviceLight& light) {
    // The check protects the array only; a slot beyond it still leaves its line in mLightCalls.
    if (slot < KvDeviceLight::kSlotCount) {
        mLights[slot] = light;
    }
    mLightCalls.push_back("light " + std::to_string(slot) + " type " + std::to_string(light.mType));
}

void TsRecordingDrawDevice::LightEnable(uint32_t slot, bool on) {
    mLightCalls.push_back("enable " + std::to_string(slot) + (on ? " 1" : " 0"));
}

void TsRecordingDrawDevice::SetAmbient(uint32_t argb) {
    char text[16];
    // Padded to eight digits, so 0xFF reads "000000ff"; with the terminator that takes 9 of the 16
    // bytes.
    std::snprintf(text, sizeof text, "%08x", argb);
    mLightCalls.push_back(std::string("ambient ") + text);
}

void TsRecordingDrawDevice::UseVertexColorMaterial() {
    mLightCalls.push_back("vertex colour material");
}

void TsRecordingDrawDevice::SetTransform(KvTransformKind kind, const KvMatrix44& /*matrix*/) {
    // The matrix is left out, so the line shows which transform was set but not its value.
    mCalls.push_back("transform " + std::to_string(static_cast<uint32_t>(kind)));
}

void TsRecordingDrawDevice::SetViewport(const KvDeviceViewport& viewport) {
    // The line carries no numbers; the values of the latest call are read from mViewport.
    mViewport = viewport;
    mCalls.push_back("viewport");
}

void TsRecordingDrawDevice::BindVertices(uint32_t kind, uint32_t buffer) {
    mCalls.push_back("bind " + std::to_string(kind) + " " + std::to_string(buffer));
}

void TsRecordingDrawDevice::BindIndices(uint32_t buffer) {
    mCalls.push_back("indices " + std::to_string(buffer));
}

void TsRecordingDrawDevice::DrawIndexed(KvPrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t startIndex, uint32_t primitiveCount) {
    mCalls.push_back(std::string("indexed ") + TypeName(type) + " " + std::to_string(minIndex) + " " +
                     std::to_string(vertexCount) + " " + std::to_string(startIndex) + " " +
                     std::to_string(primitiveCount));
}

void TsRecordingDrawDevice::Draw(KvPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    mCalls.push_back(std::string("draw ") + TypeName(type) + " " + std::to_string(startVertex) + " " +
                     std::to_string(primitiveCount));
}

uint32_t TsRecordingDrawDevice::CreateVertexBuffer(const void* /*bytes*/, uint32_t /*size*/) {
    // Vertex, index and dynamic buffers share this counter, so a name identifies a buffer whatever
    // its kind. Creation here leaves no line in mCalls, whereas CreateDynamicBuffer does write
    // one.
    return mNextBuffer++;
}

uint32_t TsRecordingDrawDevice::CreateIndexBuffer(const void* /*bytes*/, uint32_t /*size*/) {
    return mNextBuffer++;
}

void TsRecordingDrawDevice::ReleaseBuffer(uint32_t buffer) {
    // The name is not handed out again, so later lines cannot confuse a new buffer with a released
    // one.
    mReleased.push_back(buffer);
}

uint32_t TsRecordingDrawDevice::CreateDynamicBuffer(bool indices, const void* /*bytes*/, uint32_t size) {
    mCalls.push_back(std::string("dynamic ") + (indices ? "indices " : "vertices ") + std::to_string(size));
    return mNextBuffer++;
}

bool TsRecordingDrawDevice::UpdateBuffer(uint32_t buffer, uint32_t offset, const void* /*bytes*/,
                                         uint32_t size) {
    mCalls.push_back("update " + std::to_string(buffer) + " " + std::to_string(offset) + " " +
                     std::to_string(size));
    // Reports success without checking the name or the range, so callers follow their success
    // path.
    return true;
}

void TsRecordingDrawDevice::BindWideIndices(uint32_t buffer) {
    mCalls.push_back("indices32 " + std::to_string(buffer));
}

namespace {

// Puts one space before each value: "blend" with 1, 5 and 6 gives "blend 1 5 6".
std::string Words(const char* name, std::initializer_list<uint32_t> values) {
    std::string text = name;
    for (uint32_t value : values) {
        text += " " + std::to_string(value);
    }
    return text;
}

} // namespace

void TsRecordingStateApplier::ApplyBlend(const uint32_t& enable, const uint32_t& source,
                                         const uint32_t& destination) {
    // The list is borrowed, so its owner must outlive the applier; under TsRecordingRenderer that
    // owner is mDevice.
    mCalls->push_back(Words("blend", {enable, source, destination}));
}

void TsRecordingStateApplier::ApplyAlphaTest(const uint32_t& enable, const uint32_t& function,
                                             const uint32_t& reference) {
    mCalls->push_back(Words("alpha", {enable, function, reference}));
}

void TsRecordingStateApplier::ApplyFillMode(const uint32_t& mode) {
    mCalls->push_back(Words("fill", {mode}));
}

void TsRecordingStateApplier::ApplyCullMode(const uint32_t& mode) {
    mCalls->push_back(Words("cull", {mode}));
}

void TsRecordingStateApplier::ApplyDepth(const uint32_t& enable, const uint32_t& function,
                                         const uint32_t& write, const uint32_t& bias) {
    mCalls->push_back(Words("depth", {enable, function, write, bias}));
}

void TsRecordingStateApplier::ApplyMaterial(const KvMaterialColors& /*material*/) {
    mCalls->push_back("material");
}

TsRecordingMaterialState::TsRecordingMaterialState(uint32_t maxTextures) {
    // Both limits take the same number, so a test sets the size of the pretended device with one
    // argument.
    mMaxBlendStages = maxTextures;
    mMaxSimultaneousTextures = maxTextures;
}

void TsRecordingMaterialState::SetDeviceLighting(bool on) {
    mCalls.push_back(Words("lighting", {on ? 1u : 0u}));
}

void TsRecordingMaterialState::SetStageTexture(uint32_t stage, KvSurface* /*surface*/) {
    // The surface is not recorded, so setting a texture and clearing it with null read the same.
    mCalls.push_back(Words("texture", {stage}));
}

void TsRecordingMaterialState::CommitStages(uint32_t stagesUsed) {
    mCalls.push_back(Words("commit", {stagesUsed}));
}

void TsRecordingMaterialState::SetStageTexcoordIndex(uint32_t stage, int32_t index) {
    // The index is signed and is therefore added outside Words, which would turn -1 into
    // 4294967295.
    mCalls.push_back(Words("texcoord", {stage}) + " " + std::to_string(index));
}

void TsRecordingMaterialState::SetStageFilter(uint32_t stage, uint32_t value) {
    mCalls.push_back(Words("filter", {stage, value}));
}

void TsRecordingMaterialState::SetStageAddressMode(uint32_t stage, uint32_t value) {
    mCalls.push_back(Words("address", {stage, value}));
}

TsRecordingRenderer::TsRecordingRenderer() = default;

TsRecordingRenderer::~TsRecordingRenderer() {
    // Has to happen here, while mDevice still exists: the applier and the buffer bindings hold
    // pointers into it, and members are already gone when the base destructor runs.
    Destroy();
}

bool TsRecordingRenderer::Create(PlatWindow* /*window*/, uint32_t /*deviceFlags*/) {
    SetDeviceParts(&mDevice, std::make_unique<TsRecordingStateApplier>(&mDevice.mCalls),
                   std::make_unique<KvMaterialState>(), std::make_unique<KvFogState>());
    // As the real device does, every class that makes its own buffers makes them here.
    KvDeviceBinding::BindAll(&mDevice);
    return true;
}

TsFakeTextureMgr* TsRecordingRenderer::UseFakeTextures() {
    auto textures = std::make_unique<TsFakeTextureMgr>();
    // Taken before the move, which leaves `textures` empty. The renderer owns the manager, so the
    // returned pointer is only borrowed.
    TsFakeTextureMgr* made = textures.get();
    SetTextureMgr(std::move(textures));
    return made;
}

void TsRecordingRenderer::Destroy() {
    // Clears the bindings only if one of them still points at this device. Destroying an older
    // renderer thus leaves alone the bindings a newer one has made. One match is enough, since
    // BindAll addresses the whole set.
    for (KvDeviceBinding* binding : KvDeviceBinding::All()) {
        if (binding->Get() == &mDevice) {
            KvDeviceBinding::BindAll(nullptr);
            break;
        }
    }
    ReleaseDeviceParts();
}
