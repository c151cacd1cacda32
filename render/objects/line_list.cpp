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

KvLineList::KvLineList() : KvColorDrawableOf(Space::kScreen) {
    mSegments.reserve(1);
}

KvLineList::~KvLineList() {
    UnregisterDynamic(this);
    ReleaseDeviceResources();
}

void KvLineList::SetVertexCount(uint32_t n) {
    if (mVertexCount > n) {
        return;
    }
    const std::vector<KvColorVertex> old = Grow(mVertices, n);
    mVertexCount = n;
    // The ends would point into the array just freed.
    for (Segment& segment : mSegments) {
        for (KvColorVertex*& end : segment.mEnds) {
            Follow(end, old, mVertices);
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
    if (mVertexBuffer == 0) {
        MakeVertexBuffer(*device);
    } else {
        device->UpdateBuffer(mVertexBuffer, 0, mDeviceVertices.data(),
                             static_cast<uint32_t>(mDeviceVertices.size()));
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
    const auto endsOf = [](Segment& item) -> decltype(auto) { return (item.mEnds); };
    if (!ReadVerticesAndRefs(in, "KvLineList", "end", "segment", 8, kMaxStreamCount, mVertices, mSegments,
                             endsOf)) {
        MakeEmpty();
        return false;
    }
    mVertexCount = static_cast<uint32_t>(mVertices.size());
    mLineCount = static_cast<uint32_t>(mSegments.size());
    return baseOk && in.Ok();
}

bool KvLineList::Write(KvBinaryWriter& out) const {
    KvPrimitiveObject::Write(out);
    WriteVertices(out, mVertices);
    out.WriteU32(mLineCount);
    for (uint32_t s = 0; s < mLineCount; ++s) {
        for (const KvColorVertex* end : mSegments[s].mEnds) {
            const int32_t index = IndexIn(mVertices, end);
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
            const int32_t index = IndexIn(source.mVertices, source.mSegments[s].mEnds[k]);
            mSegments[s].mEnds[k] = index >= 0 ? &mVertices[static_cast<size_t>(index)] : nullptr;
        }
    }
}

std::unique_ptr<KvLineList> KvLineList::Clone() const {
    auto copy = std::make_unique<KvLineList>();
    copy->CopyFrom(*this);
    return copy;
}
