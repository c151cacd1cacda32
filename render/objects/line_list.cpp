/*
 * Keeps line drawings in screen space as vertices and segments, where a segment's ends are raw
 * pointers into the vertex array; whatever moves or replaces that array must point the ends anew.
 * Colours travel in two steps: RefreshMaterialState packs them through the material's colour
 * layer, then BuildVertices puts them with the mapped positions into a byte copy that
 * CreateBuffers and RefillBuffers upload. A build without a refresh before it therefore carries
 * the old colours.
 */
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

// The parentheses make the return type a reference to the array; without them it would be the
// array type itself, which a function cannot return. The auto parameter serves const and mutable
// segments alike.
constexpr auto kEndsOf = [](auto& segment) -> decltype(auto) { return (segment.mEnds); };

// Byte 0 holds view[4], 4 and 8 the mapped x and y, 12 the packed colour, 16 and 20 the texture
// coordinates.
constexpr uint32_t kLineStride = 24;

void PutLineFloat(std::vector<uint8_t>& bytes, size_t at, float value) {
    std::memcpy(&bytes[at], &value, 4);
}

uint32_t LineChannel(float value) {
    // The low byte is kept and nothing is clamped: 255 stays 255, but 256 becomes 0.
    return static_cast<uint32_t>(RoundFloatToInt(value)) & 0xFFu;
}

const KvColorLayer* LineColorLayer(const KvMaterial* material) {
    const KvRenderLayer* layer = material ? material->FindLayer(KvRenderLayer::kColor) : nullptr;
    // The type is checked again because the static_cast itself checks nothing.
    return layer && layer->mType == KvRenderLayer::kColor ? static_cast<const KvColorLayer*>(layer) : nullptr;
}

// Without a colour layer a line is white; a layer of value 0 paints it the layer's colour, any other
// value tints the vertex colour by it.
uint32_t LinePackedColor(const KvColorLayer* layer, const KvColor& color) {
    if (!layer) {
        return 0xFFFFFFFFu;
    }
    const KvColorValues& values = layer->mValues;
    const float scale = values.mFactor * 255.0f;
    // With factor 1 and layer colour (1, 0.2, 0), value 0 gives 0xFFFF3300 whatever the vertex
    // colour is. Another value with vertex colour (0.2, 1, 1) and alpha 0.4 gives 0x66333300, the
    // alpha then coming from the vertex.
    if (values.mValue == 0) {
        return 0xFF000000u | LineChannel(values.mColor.r * scale) << 16 |
               LineChannel(values.mColor.g * scale) << 8 | LineChannel(values.mColor.b * scale);
    }
    return LineChannel(color.a * 255.0f) << 24 | LineChannel(values.mColor.r * scale * color.r) << 16 |
           LineChannel(values.mColor.g * scale * color.g) << 8 |
           LineChannel(values.mColor.b * scale * color.b);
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
    // The old array stays alive until the function ends, since Follow needs it beside the new one
    // to move each end.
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
    // The array only grows while the line count follows n: going from 10 to 4 keeps 10 segments
    // and counts 4. New segments have null ends until SetSegment fills them.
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
    // view[4] is written once, when the copy is made; later calls rewrite only bytes 4 to 23 of
    // each vertex.
    if (mDeviceVertices.empty() && !mVertices.empty()) {
        mDeviceVertices.assign(mVertices.size() * kLineStride, 0);
        mVertexFormat = 322;
        for (size_t i = 0; i < mVertices.size(); ++i) {
            PutLineFloat(mDeviceVertices, i * kLineStride, view[4]);
        }
    }
    // The copy keeps its size while it exists, so the smaller count stops the loop from writing
    // past it after the vertex array has grown.
    const size_t count = std::min(mVertices.size(), mDeviceVertices.size() / kLineStride);
    for (size_t i = 0; i < count; ++i) {
        const KvColorVertex& v = mVertices[i];
        const size_t at = i * kLineStride;
        // Both axes are mapped linearly and change sign: x = 0 lands on -view[0] and x = 1 on
        // -view[1]. With view[0] = -2 and view[1] = 2, x = 0.25 gives 0.75 * 4 - 2 = 1.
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

// Never makes a buffer: before CreateBuffers has made one, only the byte copy is brought up to
// date.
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
        // The snapshot has to be taken between push and pop, while the material's layers are in
        // force.
        material->PushLayers();
        material->Snapshot();
        material->PopLayers();
    }
    const KvColorLayer* layer = LineColorLayer(material);
    for (KvColorVertex& v : mVertices) {
        v.mPackedColor = LinePackedColor(layer, v.mColor);
    }
}

uint32_t KvLineList::PackColor(const KvColor& color) const {
    return LinePackedColor(LineColorLayer(GetMaterial()), color);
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
    // A failed base does not stop the read; the list is still read and the failure is returned at
    // the end.
    const bool baseOk = KvPrimitiveObject::Read(in);
    MakeEmpty();
    if (!ReadVerticesAndRefs(in, "KvLineList", "end", "segment", 8, kMaxStreamCount, mVertices, mSegments,
                             kEndsOf)) {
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
    // The line count is passed along with the array because the array can hold more segments than
    // are counted.
    WriteVertexRefs(out, mVertices, mSegments, mLineCount, kEndsOf);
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
    // Copied pointers would still lead into the source's vertices, so the segments are only sized
    // here and CopyVertexRefs sets their ends in this list's array.
    mSegments.resize(source.mSegments.size());
    CopyVertexRefs(source.mVertices, source.mSegments, mVertices, mSegments, kEndsOf);
}

std::unique_ptr<KvLineList> KvLineList::Clone() const {
    auto copy = std::make_unique<KvLineList>();
    copy->CopyFrom(*this);
    return copy;
}
