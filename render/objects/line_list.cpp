#include "render/objects/line_list.h"

#include <algorithm>
#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/dynamic_registry.h"
#include "render/renderer/draw_device.h"

KvDeviceBinding KvLineList::sDeviceBinding("KvLineList");

namespace {

constexpr uint32_t kLineStride = 24;

void PutLineFloat(std::vector<uint8_t>& bytes, size_t at, float value) {
    std::memcpy(&bytes[at], &value, 4);
}

uint32_t LineChannel(float value) {
    return static_cast<uint32_t>(RoundFloatToInt(value)) & 0xFFu;
}

} // namespace

KvLineList::KvLineList() {
    mSegments.reserve(1);
}

KvLineList::~KvLineList() {
    UnregisterDynamic(this);
    ReleaseDeviceResources();
}

int32_t KvLineList::IndexOf(const KvColorVertex* vertex) const {
    for (size_t i = 0; i < mVertices.size(); ++i) {
        if (&mVertices[i] == vertex) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

KvColor* KvLineList::GetColor(uint32_t i) {
    return i < mVertices.size() ? &mVertices[i].mColor : nullptr;
}

void KvLineList::SetColorAll(const KvColor& color) {
    for (KvColorVertex& v : mVertices) {
        v.mColor = color;
    }
}

void KvLineList::SetColor(uint32_t i, const KvColor& color) {
    if (i < mVertices.size()) {
        mVertices[i].mColor = color;
    }
}

float* KvLineList::GetTexCoord(uint32_t i, uint32_t set) {
    return i < mVertices.size() && set < 2 ? mVertices[i].mTexCoords[set] : nullptr;
}

void KvLineList::SetTexCoord(uint32_t i, float u, float v, uint32_t set) {
    if (i < mVertices.size() && set < 2) {
        mVertices[i].mTexCoords[set][0] = u;
        mVertices[i].mTexCoords[set][1] = v;
    }
}

void KvLineList::SetTexCoordFrom(uint32_t i, const float* pair, uint32_t set) {
    if (pair) {
        SetTexCoord(i, pair[0], pair[1], set);
    }
}

KvVector3* KvLineList::GetNormal(uint32_t i) {
    return i < mVertices.size() ? &mVertices[i].mNormal : nullptr;
}

void KvLineList::SetNormal(uint32_t i, const KvVector3& normal) {
    if (i < mVertices.size()) {
        mVertices[i].mNormal = normal;
    }
}

void KvLineList::SetVertexCount(uint32_t n) {
    if (mVertexCount > n) {
        return;
    }
    std::vector<KvColorVertex> grown(n);
    std::copy(mVertices.begin(), mVertices.end(), grown.begin());
    std::vector<KvColorVertex> old = std::move(mVertices);
    mVertices = std::move(grown);
    mVertexCount = n;
    // The ends would point into the array just freed.
    for (Segment& segment : mSegments) {
        for (KvColorVertex*& end : segment.mEnds) {
            if (end && !old.empty() && end >= old.data() && end < old.data() + old.size()) {
                end = &mVertices[static_cast<size_t>(end - old.data())];
            }
        }
    }
}

void KvLineList::SetSegmentCount(uint32_t n) {
    if (mSegments.size() < n) {
        mSegments.resize(n);
    }
    mLineCount = n;
}

void KvLineList::SetSegment(uint32_t segment, uint32_t a, uint32_t b) {
    if (segment >= mSegments.size() || a >= mVertices.size() || b >= mVertices.size()) {
        KvLog("KvLineList::SetSegment: segment ", segment, " (", a, ", ", b, ") is outside the list of ",
              mSegments.size(), " segments and ", mVertices.size(), " vertices");
        return;
    }
    mSegments[segment].mEnds[0] = &mVertices[a];
    mSegments[segment].mEnds[1] = &mVertices[b];
}

void KvLineList::ComputeBoundingSphere() {
    std::vector<KvVector3> positions;
    positions.reserve(mVertices.size());
    for (const KvColorVertex& v : mVertices) {
        positions.push_back(v.mPosition);
    }
    mLocalSphere = KvBoundingSphereOf(positions, 0.0f);
}

void KvLineList::RegisterDynamic(KvLineList* lines) {
    KvDynamicRegistry<KvLineList>::Register(lines);
}

void KvLineList::UnregisterDynamic(KvLineList* lines) {
    KvDynamicRegistry<KvLineList>::Unregister(lines);
}

void KvLineList::ReleaseAllDynamicBuffers() {
    // Releasing does not unregister, so the walk sees every entry.
    for (KvLineList* lines : KvDynamicRegistry<KvLineList>::Items()) {
        lines->ReleaseDeviceResources();
    }
}

const std::vector<KvLineList*>& KvLineList::GetDynamicRegistry() {
    return KvDynamicRegistry<KvLineList>::Items();
}

void KvLineList::BuildVertices() {
    float view[5] = {};
    gIKvFlatDrawHost->GetViewValues(view);
    if (mDeviceVertices.empty() && !mVertices.empty()) {
        mDeviceVertices.assign(mVertices.size() * kLineStride, 0);
        mVertexFormat = 322;
        for (size_t i = 0; i < mVertices.size(); ++i) {
            PutLineFloat(mDeviceVertices, i * kLineStride, view[4]);
        }
    }
    const size_t count = std::min(mVertices.size(), mDeviceVertices.size() / kLineStride);
    for (size_t i = 0; i < count; ++i) {
        const KvColorVertex& v = mVertices[i];
        const size_t at = i * kLineStride;
        PutLineFloat(mDeviceVertices, at + 4, (1.0f - v.mPosition.x) * (view[1] - view[0]) - view[1]);
        PutLineFloat(mDeviceVertices, at + 8, (1.0f - v.mPosition.y) * (view[2] - view[3]) - view[2]);
        std::memcpy(&mDeviceVertices[at + 12], &v.mPackedColor, 4);
        PutLineFloat(mDeviceVertices, at + 16, v.mTexCoords[0][0]);
        PutLineFloat(mDeviceVertices, at + 20, v.mTexCoords[0][1]);
    }
}

void KvLineList::CreateBuffers() {
    BuildVertices();
    IKvDrawDevice* device = sDeviceBinding.Get();
    if (!device || mDeviceVertices.empty()) {
        return;
    }
    if (mVertexBuffer == 0) {
        mSizeTotal += mVertexCount * 64;
        // No buffer outlives a device reset here, static ones neither: every buffer made is released
        // with the dynamic ones before a reset, and made again from the kept copy after it.
        RegisterDynamic(this);
    }
    const auto bytes = static_cast<uint32_t>(mDeviceVertices.size());
    if (mVertexBuffer == 0) {
        mVertexBuffer = mDynamic ? device->CreateDynamicBuffer(false, mDeviceVertices.data(), bytes)
                                 : device->CreateVertexBuffer(mDeviceVertices.data(), bytes);
    } else {
        device->UpdateBuffer(mVertexBuffer, 0, mDeviceVertices.data(), bytes);
    }
}

void KvLineList::RefillBuffers() {
    BuildVertices();
    IKvDrawDevice* device = sDeviceBinding.Get();
    if (device && mVertexBuffer != 0) {
        device->UpdateBuffer(mVertexBuffer, 0, mDeviceVertices.data(),
                             static_cast<uint32_t>(mDeviceVertices.size()));
    }
}

void KvLineList::ReleaseDeviceResources() {
    if (mCategory != kNoCategory) {
        gIKvFlatDrawHost->SubtractCategoryCount(static_cast<int32_t>(mCategory), mSizeTotal);
        mCategory = kNoCategory;
    }
    // The next draw counts the list again.
    mSizeTotal = 0;
    if (IKvDrawDevice* device = sDeviceBinding.Get(); device && mVertexBuffer) {
        device->ReleaseBuffer(mVertexBuffer);
    }
    mVertexBuffer = 0;
    mDeviceVertices.clear();
}

void KvLineList::RefreshMaterialState() {
    KvMaterial* material = GetMaterial();
    if (material) {
        material->PushLayers();
        material->Snapshot();
        material->PopLayers();
    }
    const KvRenderLayer* layer = material ? material->FindLayer(KvRenderLayer::kColor) : nullptr;
    const auto* colorLayer =
        layer && layer->mType == KvRenderLayer::kColor ? static_cast<const KvColorLayer*>(layer) : nullptr;
    for (KvColorVertex& v : mVertices) {
        if (!colorLayer) {
            v.mPackedColor = 0xFFFFFFFFu;
            continue;
        }
        const KvColorValues& values = colorLayer->mValues;
        const float scale = values.mFactor * 255.0f;
        if (values.mValue == 0) {
            v.mPackedColor = 0xFF000000u | LineChannel(values.mColor.r * scale) << 16 |
                             LineChannel(values.mColor.g * scale) << 8 | LineChannel(values.mColor.b * scale);
        } else {
            v.mPackedColor = LineChannel(v.mColor.a * 255.0f) << 24 |
                             LineChannel(values.mColor.r * scale * v.mColor.r) << 16 |
                             LineChannel(values.mColor.g * scale * v.mColor.g) << 8 |
                             LineChannel(values.mColor.b * scale * v.mColor.b);
        }
    }
}

void KvLineList::Draw(KvCamera* camera, uint32_t category) {
    if (mHidden) {
        return;
    }
    if (mVertexBuffer == 0) {
        CreateBuffers();
        mGeometryDirty = 0;
    } else if (mGeometryDirty) {
        RefillBuffers();
        mGeometryDirty = 0;
    }
    if (mVertexBuffer == 0) {
        return;
    }
    if (mCategory == kNoCategory) {
        mCategory = category;
        gIKvFlatDrawHost->AddCategoryCount(static_cast<int32_t>(category), mSizeTotal);
    }
    if (camera && camera->mSorted && mSorted) {
        mTransform = mWorldMatrix;
        camera->QueueSorted(0, this, category);
        return;
    }
    DrawDirect(camera, category);
}

void KvLineList::DrawDirect(KvCamera* /*camera*/, uint32_t category) {
    gIKvFlatDrawHost->DrawLineList(*this, static_cast<int32_t>(category));
}

void KvLineList::MakeEmpty() {
    ReleaseDeviceResources();
    mVertices.clear();
    mVertexCount = 0;
    mSegments.clear();
    mLineCount = 0;
}

bool KvLineList::Read(KvBinaryReader& in) {
    const bool baseOk = KvPrimitiveObject::Read(in);
    MakeEmpty();
    if (!KvReadColorVertices(in, "KvLineList", kMaxStreamCount, mVertices)) {
        return false;
    }
    mVertexCount = static_cast<uint32_t>(mVertices.size());
    uint32_t segmentCount = 0;
    if (!KvReadStreamCount(in, "KvLineList", "segment", kMaxStreamCount, 8, segmentCount)) {
        MakeEmpty();
        return false;
    }
    mSegments.resize(segmentCount);
    mLineCount = segmentCount;
    for (uint32_t s = 0; s < segmentCount; ++s) {
        for (KvColorVertex*& end : mSegments[s].mEnds) {
            if (!KvReadVertexRef(in, "KvLineList", "end", "segment", s, mVertices, end)) {
                MakeEmpty();
                return false;
            }
        }
    }
    return baseOk && in.Ok();
}

bool KvLineList::Write(KvBinaryWriter& out) const {
    KvPrimitiveObject::Write(out);
    out.WriteU32(static_cast<uint32_t>(mVertices.size()));
    for (const KvColorVertex& v : mVertices) {
        v.Write(out);
    }
    out.WriteU32(mLineCount);
    for (uint32_t s = 0; s < mLineCount; ++s) {
        for (const KvColorVertex* end : mSegments[s].mEnds) {
            const int32_t index = IndexOf(end);
            out.WriteU32(index < 0 ? 0u : static_cast<uint32_t>(index));
        }
    }
    return true;
}

void KvLineList::CopyFrom(const KvLineList& source) {
    if (&source == this) {
        return;
    }
    KvPrimitiveObject::CopyFrom(source);
    MakeEmpty();
    mVertices = source.mVertices;
    mVertexCount = source.mVertexCount;
    mLineCount = source.mLineCount;
    mSegments.resize(source.mSegments.size());
    for (size_t s = 0; s < source.mSegments.size(); ++s) {
        for (int k = 0; k < 2; ++k) {
            const int32_t index = source.IndexOf(source.mSegments[s].mEnds[k]);
            mSegments[s].mEnds[k] = index >= 0 ? &mVertices[static_cast<size_t>(index)] : nullptr;
        }
    }
}

std::unique_ptr<KvLineList> KvLineList::Clone() const {
    auto copy = std::make_unique<KvLineList>();
    copy->CopyFrom(*this);
    return copy;
}

void KvLineList::DrawSorted(KvCamera& camera, const KvMatrix44& /*transform*/, uint32_t drawMode) {
    DrawDirect(&camera, drawMode);
}
