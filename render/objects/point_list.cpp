#include "render/objects/point_list.h"

#include <algorithm>
#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/objects/dynamic_registry.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/draw_device.h"

KvDeviceBinding KvPointList::sDeviceBinding("KvPointList");

namespace {

void PutPointVertex(uint8_t* at, const KvVector3& position, uint32_t argb, float u, float v) {
    const float head[3] = {position.x, position.y, position.z};
    std::memcpy(at, head, 12);
    std::memcpy(at + 12, &argb, 4);
    std::memcpy(at + 16, &u, 4);
    std::memcpy(at + 20, &v, 4);
}

KvVector3 PointUnit(const KvVector3& v) {
    return v * FastInvSqrt(v.LengthSquared());
}

} // namespace

void KvPointRecord::Read(KvBinaryReader& in) {
    mVertex.Read(in);
    mSize = in.ReadF32();
    mSpare = in.ReadF32();
    mCosine = in.ReadF32();
    mSine = in.ReadF32();
}

void KvPointRecord::Write(KvBinaryWriter& out) const {
    mVertex.Write(out);
    out.WriteF32(mSize);
    out.WriteF32(mSpare);
    out.WriteF32(mCosine);
    out.WriteF32(mSine);
}

KvPointList::KvPointList() {
    mTypeCode = kTypeCode;
    mKind = 1;
}

KvPointList::~KvPointList() {
    UnregisterDynamic(this);
    ReleaseDeviceResources();
}

void KvPointList::SetPointCount(uint32_t n) {
    mPoints.resize(n);
    mPointCount = n;
    mLiveCount = std::min(mLiveCount, n);
    // The device copy was sized for the old count.
    ReleaseDeviceResources();
}

void KvPointList::SetLiveCount(uint32_t n) {
    mLiveCount = std::min(n, mPointCount);
    mGeometryDirty = 1;
}

KvColor* KvPointList::GetColor(uint32_t i) {
    return i < mPoints.size() ? &mPoints[i].mVertex.mColor : nullptr;
}

void KvPointList::SetColorAll(const KvColor& color) {
    for (KvPointRecord& p : mPoints) {
        p.mVertex.mColor = color;
        p.mVertex.mPackedColor = KvPackColor(color);
    }
    mColorsDirty = 1;
}

void KvPointList::SetColor(uint32_t i, const KvColor& color) {
    if (i < mPoints.size()) {
        mPoints[i].mVertex.mColor = color;
        mPoints[i].mVertex.mPackedColor = KvPackColor(color);
        mColorsDirty = 1;
    }
}

float* KvPointList::GetTexCoord(uint32_t i, uint32_t set) {
    return i < mPoints.size() && set < 2 ? mPoints[i].mVertex.mTexCoords[set] : nullptr;
}

void KvPointList::SetTexCoord(uint32_t i, float u, float v, uint32_t set) {
    if (i < mPoints.size() && set < 2) {
        mPoints[i].mVertex.mTexCoords[set][0] = u;
        mPoints[i].mVertex.mTexCoords[set][1] = v;
        mTexCoordsDirty = 1;
    }
}

void KvPointList::SetTexCoordFrom(uint32_t i, const float* pair, uint32_t set) {
    if (pair) {
        SetTexCoord(i, pair[0], pair[1], set);
    }
}

KvVector3* KvPointList::GetNormal(uint32_t i) {
    return i < mPoints.size() ? &mPoints[i].mVertex.mNormal : nullptr;
}

void KvPointList::SetNormal(uint32_t i, const KvVector3& normal) {
    if (i < mPoints.size()) {
        mPoints[i].mVertex.mNormal = normal;
        mNormalsDirty = 1;
    }
}

uint32_t KvPointList::GetPackedColor(uint32_t i) const {
    return i < mPoints.size() ? mPoints[i].mVertex.mPackedColor : 0;
}

void KvPointList::SetPackedColorAll(uint32_t argb) {
    for (KvPointRecord& p : mPoints) {
        p.mVertex.mPackedColor = argb;
    }
    mColorsDirty = 1;
}

void KvPointList::SetPackedColor(uint32_t i, uint32_t argb) {
    if (i < mPoints.size()) {
        mPoints[i].mVertex.mPackedColor = argb;
        mColorsDirty = 1;
    }
}

KvBoundingBox& KvPointList::GetBoundingBox(KvBoundingBox& box) const {
    box.Reset();
    for (const KvPointRecord& p : mPoints) {
        box.ExtendByPoint(p.mVertex.mPosition);
    }
    return box;
}

void KvPointList::ComputeBoundingSphere() {
    std::vector<KvVector3> positions;
    positions.reserve(mPoints.size());
    for (const KvPointRecord& p : mPoints) {
        positions.push_back(p.mVertex.mPosition);
    }
    mLocalSphere = KvBoundingSphereOf(positions, mRadiusMargin);
}

void KvPointList::UpdateBounds() {
    ComputeBoundingSphere();
    ComputeWorldBounds();
}

void KvPointList::RegisterDynamic(KvPointList* points) {
    KvDynamicRegistry<KvPointList>::Register(points);
}

void KvPointList::UnregisterDynamic(KvPointList* points) {
    KvDynamicRegistry<KvPointList>::Unregister(points);
}

void KvPointList::ReleaseAllDynamicBuffers() {
    // Releasing does not unregister, so the walk sees every entry.
    for (KvPointList* points : KvDynamicRegistry<KvPointList>::Items()) {
        points->ReleaseDeviceResources();
    }
}

const std::vector<KvPointList*>& KvPointList::GetDynamicRegistry() {
    return KvDynamicRegistry<KvPointList>::Items();
}

void KvPointList::BuildVertices() {
    KvVector3 d;
    KvVector3 u;
    gIKvFlatDrawHost->GetViewDirections(&d, &u);
    const KvVector3 n = PointUnit(KvVector3::Cross(d, u));
    const KvVector3 e = PointUnit(u - n);
    const KvVector3 f = PointUnit(u + n);
    if (mDeviceVertices.size() != size_t{mPointCount} * kBytesPerPoint) {
        mDeviceVertices.assign(size_t{mPointCount} * kBytesPerPoint, 0);
    }
    const uint32_t live = std::min<uint32_t>(mLiveCount, static_cast<uint32_t>(mPoints.size()));
    for (uint32_t i = 0; i < live; ++i) {
        const KvPointRecord& p = mPoints[i];
        const KvVector3& at = p.mVertex.mPosition;
        const float r = 2.0f * p.mSize;
        const float c = p.mCosine;
        const float t = p.mSine;
        const uint32_t argb = GetPackedColor(i);
        uint8_t* out = mDeviceVertices.data() + size_t{i} * kBytesPerPoint;
        PutPointVertex(out, at - u * r, argb, 0.5f + t, 0.5f - c);
        PutPointVertex(out + 24, at + e * r, argb, 0.5f - c - t, 0.5f + c - t);
        PutPointVertex(out + 48, at + f * r, argb, 0.5f + c - t, 0.5f + c + t);
    }
}

void KvPointList::Upload() {
    IKvDrawDevice* device = sDeviceBinding.Get();
    const uint32_t bytes = std::min<uint32_t>(mLiveCount, mPointCount) * kBytesPerPoint;
    if (device && mVertexBuffer != 0 && bytes > 0) {
        device->UpdateBuffer(mVertexBuffer, 0, mDeviceVertices.data(), bytes);
    }
}

void KvPointList::CreateBuffers() {
    BuildVertices();
    if (mVertexBuffer != 0) {
        Upload();
        return;
    }
    IKvDrawDevice* device = sDeviceBinding.Get();
    if (!device || mDeviceVertices.empty()) {
        return;
    }
    mSizeTotal += mPointCount * KvPointRecord::kStreamBytes;
    // No buffer outlives a device reset here, static ones neither: every buffer made is released
    // with the dynamic ones before a reset, and made again from the kept copy after it.
    RegisterDynamic(this);
    const auto bytes = static_cast<uint32_t>(mDeviceVertices.size());
    mVertexBuffer = mDynamic ? device->CreateDynamicBuffer(false, mDeviceVertices.data(), bytes)
                             : device->CreateVertexBuffer(mDeviceVertices.data(), bytes);
}

void KvPointList::RefillBuffers() {
    BuildVertices();
    Upload();
}

void KvPointList::ReleaseDeviceResources() {
    if (mCategory != kNoCategory) {
        gIKvFlatDrawHost->SubtractCategoryCount(static_cast<int32_t>(mCategory), mSizeTotal);
        mCategory = kNoCategory;
    }
    if (IKvDrawDevice* device = sDeviceBinding.Get(); device && mVertexBuffer) {
        device->ReleaseBuffer(mVertexBuffer);
    }
    mVertexBuffer = 0;
    mSizeTotal = 0;
    mDeviceVertices.clear();
}

void KvPointList::Draw(KvCamera* camera, uint32_t category) {
    if (mHidden) {
        return;
    }
    if (mVertexBuffer == 0) {
        CreateBuffers();
    } else if (mGeometryDirty) {
        RefillBuffers();
    }
    mGeometryDirty = 0;
    if (mVertexBuffer == 0) {
        return;
    }
    if (mCategory == kNoCategory) {
        mCategory = category;
        gIKvFlatDrawHost->AddCategoryCount(static_cast<int32_t>(category), mSizeTotal);
    }
    if (camera && mCulling) {
        const bool outside = camera->CullSphereRetiring(mWorldSphere, mRetiredClipPlanes);
        camera->RestoreClipPlanes(mRetiredClipPlanes);
        if (outside) {
            return;
        }
    }
    if (camera && camera->mSorted && mSorted) {
        // The points are in world space: the queue sorts them by their sphere's centre.
        mTransform = KvMatrix44();
        mTransform.m[12] = mWorldSphere.mCenter.x;
        mTransform.m[13] = mWorldSphere.mCenter.y;
        mTransform.m[14] = mWorldSphere.mCenter.z;
        camera->QueueSorted(0, this, category);
        return;
    }
    DrawDirect(camera, category);
}

void KvPointList::DrawDirect(KvCamera* /*camera*/, uint32_t category) {
    // The points carry no material: they draw in the state the walk has pushed to here, not in
    // the layers the last mesh drawn applied.
    gKvRenderStateDefaults.ApplyChanged(gKvRenderStateDefaults.mCurrent);
    gIKvFlatDrawHost->DrawPointList(*this, static_cast<int32_t>(category));
}

void KvPointList::DrawSorted(KvCamera& camera, const KvMatrix44& /*transform*/, uint32_t drawMode) {
    DrawDirect(&camera, drawMode);
}

void KvPointList::MakeEmpty() {
    ReleaseDeviceResources();
    mPoints.clear();
    mPointCount = 0;
    mLiveCount = 0;
}

bool KvPointList::Read(KvBinaryReader& in) {
    const bool baseOk = KvPrimitiveObject::Read(in);
    MakeEmpty();
    uint32_t count = 0;
    if (!KvReadStreamCount(in, "KvPointList", "point", kMaxStreamCount, KvPointRecord::kStreamBytes, count)) {
        return false;
    }
    mPoints.resize(count);
    for (KvPointRecord& p : mPoints) {
        p.Read(in);
    }
    mPointCount = count;
    const size_t liveAt = in.Position();
    const uint32_t live = in.ReadU32();
    mRadiusMargin = in.ReadF32();
    if (!in.Ok()) {
        KvLog("KvPointList::Read: ", in.Source(), ": the list ends early at offset ", in.Position());
        MakeEmpty();
        return false;
    }
    if (live > count) {
        KvLog("KvPointList::Read: ", in.Source(), ": live count ", live, " at offset ", liveAt,
              " is more than the ", count, " points; cut to them");
    }
    mLiveCount = std::min(live, count);
    mGeometryDirty = 1;
    return baseOk;
}

bool KvPointList::Write(KvBinaryWriter& out) const {
    KvPrimitiveObject::Write(out);
    out.WriteU32(static_cast<uint32_t>(mPoints.size()));
    for (const KvPointRecord& p : mPoints) {
        p.Write(out);
    }
    out.WriteU32(mLiveCount);
    out.WriteF32(mRadiusMargin);
    return true;
}

void KvPointList::CopyFrom(const KvPointList& source) {
    if (&source == this) {
        return;
    }
    KvPrimitiveObject::CopyFrom(source);
    MakeEmpty();
    mPoints = source.mPoints;
    mPointCount = static_cast<uint32_t>(mPoints.size());
    mLiveCount = std::min(source.mLiveCount, mPointCount);
    mRadiusMargin = source.mRadiusMargin;
}

std::unique_ptr<KvPointList> KvPointList::Clone() const {
    auto copy = std::make_unique<KvPointList>();
    copy->CopyFrom(*this);
    return copy;
}
