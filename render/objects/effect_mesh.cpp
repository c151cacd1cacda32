#include "render/objects/effect_mesh.h"

#include <algorithm>
#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/batches/triangle_batch.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/objects/dynamic_registry.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/draw_device.h"

KvDeviceBinding KvEffectMesh::sDeviceBinding("KvEffectMesh");

namespace {

// A plane and three corner indices.
constexpr uint32_t kStreamTriangleBytes = 16 + 12;

void PutEffectVertex(uint8_t* at, const KvVector3& position, uint32_t argb, float u, float v) {
    const float head[3] = {position.x, position.y, position.z};
    std::memcpy(at, head, 12);
    std::memcpy(at + 12, &argb, 4);
    std::memcpy(at + 16, &u, 4);
    std::memcpy(at + 20, &v, 4);
}

} // namespace

KvEffectMesh::KvEffectMesh() {
    mTypeCode = kTypeCode;
    mKind = 0;
    mTriangles.reserve(1);
}

KvEffectMesh::~KvEffectMesh() {
    if (mBatch) {
        mBatch->RemoveMesh(this);
    }
    UnregisterDynamic(this);
    ReleaseDeviceResources();
}

int32_t KvEffectMesh::IndexOf(const KvColorVertex* vertex) const {
    if (!vertex || mVertices.empty() || vertex < mVertices.data() ||
        vertex >= mVertices.data() + mVertices.size()) {
        return -1;
    }
    return static_cast<int32_t>(vertex - mVertices.data());
}

void KvEffectMesh::RemapCorners(const std::vector<KvColorVertex>& old) {
    for (KvEffectTriangle& triangle : mTriangles) {
        for (KvColorVertex*& corner : triangle.mCorners) {
            if (!corner || old.empty() || corner < old.data() || corner >= old.data() + old.size()) {
                continue;
            }
            const auto at = static_cast<size_t>(corner - old.data());
            corner = at < mVertices.size() ? &mVertices[at] : nullptr;
        }
    }
}

void KvEffectMesh::SetVertexCount(uint32_t n) {
    if (mVertexCount <= n) {
        std::vector<KvColorVertex> grown(n);
        std::copy(mVertices.begin(), mVertices.end(), grown.begin());
        std::vector<KvColorVertex> old = std::move(mVertices);
        mVertices = std::move(grown);
        mVertexCount = n;
        RemapCorners(old);
    }
    for (uint32_t i = 0; i < mVertices.size(); ++i) {
        mVertices[i].mVertexIndex = i;
    }
}

void KvEffectMesh::SetTriangleCount(uint32_t n) {
    if (mTriangles.size() < n) {
        mTriangles.resize(n);
    }
    mTriangleCount = n;
    mLiveCount = std::min(mLiveCount, n);
    // The device copy was sized for the old count.
    ReleaseDeviceResources();
}

void KvEffectMesh::SetTriangle(uint32_t triangle, uint32_t a, uint32_t b, uint32_t c) {
    if (triangle >= mTriangles.size() || a >= mVertices.size() || b >= mVertices.size() ||
        c >= mVertices.size()) {
        KvLog("KvEffectMesh::SetTriangle: triangle ", triangle, " (", a, ", ", b, ", ", c,
              ") is outside the mesh of ", mTriangles.size(), " triangles and ", mVertices.size(),
              " vertices");
        return;
    }
    KvEffectTriangle& t = mTriangles[triangle];
    t.mCorners[0] = &mVertices[a];
    t.mCorners[1] = &mVertices[b];
    t.mCorners[2] = &mVertices[c];
}

void KvEffectMesh::SetLiveCount(uint32_t n) {
    mLiveCount = std::min(n, mTriangleCount);
    mGeometryDirty = 1;
}

KvColor* KvEffectMesh::GetColor(uint32_t i) {
    return i < mVertices.size() ? &mVertices[i].mColor : nullptr;
}

void KvEffectMesh::SetColorAll(const KvColor& color) {
    for (KvColorVertex& v : mVertices) {
        v.mColor = color;
        v.mPackedColor = KvPackColor(color);
    }
    mColorsDirty = 1;
}

void KvEffectMesh::SetColor(uint32_t i, const KvColor& color) {
    if (i < mVertices.size()) {
        mVertices[i].mColor = color;
        mVertices[i].mPackedColor = KvPackColor(color);
        mColorsDirty = 1;
    }
}

float* KvEffectMesh::GetTexCoord(uint32_t i, uint32_t set) {
    return i < mVertices.size() && set < 2 ? mVertices[i].mTexCoords[set] : nullptr;
}

void KvEffectMesh::SetTexCoord(uint32_t i, float u, float v, uint32_t set) {
    if (i < mVertices.size() && set < 2) {
        mVertices[i].mTexCoords[set][0] = u;
        mVertices[i].mTexCoords[set][1] = v;
        mTexCoordsDirty = 1;
    }
}

void KvEffectMesh::SetTexCoordFrom(uint32_t i, const float* pair, uint32_t set) {
    if (pair) {
        SetTexCoord(i, pair[0], pair[1], set);
    }
}

KvVector3* KvEffectMesh::GetNormal(uint32_t i) {
    return i < mVertices.size() ? &mVertices[i].mNormal : nullptr;
}

void KvEffectMesh::SetNormal(uint32_t i, const KvVector3& normal) {
    if (i < mVertices.size()) {
        mVertices[i].mNormal = normal;
        mNormalsDirty = 1;
    }
}

uint32_t KvEffectMesh::GetPackedColor(uint32_t i) const {
    return i < mVertices.size() ? mVertices[i].mPackedColor : 0;
}

void KvEffectMesh::SetPackedColorAll(uint32_t argb) {
    for (KvColorVertex& v : mVertices) {
        v.mPackedColor = argb;
    }
    mColorsDirty = 1;
}

void KvEffectMesh::SetPackedColor(uint32_t i, uint32_t argb) {
    if (i < mVertices.size()) {
        mVertices[i].mPackedColor = argb;
        mColorsDirty = 1;
    }
}

void KvEffectMesh::SetAlphaAll(float alpha) {
    const uint32_t top = (static_cast<uint32_t>(RoundFloatToInt(alpha * 255.0f)) & 0xFFu) << 24;
    for (KvColorVertex& v : mVertices) {
        v.mColor.a = alpha;
        v.mPackedColor = (v.mPackedColor & 0x00FFFFFFu) | top;
    }
    mColorsDirty = 1;
}

KvBoundingBox& KvEffectMesh::GetBoundingBox(KvBoundingBox& box) const {
    box.Reset();
    for (uint32_t t = 0; t < mTriangleCount && t < mTriangles.size(); ++t) {
        box.ExtendByPoint(mTriangles[t].mPosition);
    }
    return box;
}

void KvEffectMesh::ComputeBoundingSphere() {
    std::vector<KvVector3> positions;
    if (!mVertices.empty()) {
        for (uint32_t t = 0; t < mTriangleCount && t < mTriangles.size(); ++t) {
            positions.push_back(mTriangles[t].mPosition);
        }
    }
    mLocalSphere = KvBoundingSphereOf(positions, 0.0f);
}

void KvEffectMesh::UpdateBounds() {
    ComputeBoundingSphere();
    ComputeWorldBounds();
}

void KvEffectMesh::RegisterDynamic(KvEffectMesh* mesh) {
    KvDynamicRegistry<KvEffectMesh>::Register(mesh);
}

void KvEffectMesh::UnregisterDynamic(KvEffectMesh* mesh) {
    KvDynamicRegistry<KvEffectMesh>::Unregister(mesh);
}

void KvEffectMesh::ReleaseAllDynamicBuffers() {
    // Releasing does not unregister, so the walk sees every entry.
    for (KvEffectMesh* mesh : KvDynamicRegistry<KvEffectMesh>::Items()) {
        mesh->ReleaseDeviceResources();
    }
}

const std::vector<KvEffectMesh*>& KvEffectMesh::GetDynamicRegistry() {
    return KvDynamicRegistry<KvEffectMesh>::Items();
}

void KvEffectMesh::BuildVertices() {
    if (mDeviceVertices.size() != size_t{mTriangleCount} * kBytesPerTriangle) {
        mDeviceVertices.assign(size_t{mTriangleCount} * kBytesPerTriangle, 0);
    }
    const uint32_t live = std::min<uint32_t>(mLiveCount, static_cast<uint32_t>(mTriangles.size()));
    for (uint32_t t = 0; t < live; ++t) {
        const KvEffectTriangle& triangle = mTriangles[t];
        uint8_t* out = mDeviceVertices.data() + size_t{t} * kBytesPerTriangle;
        for (int k = 0; k < 3; ++k) {
            const KvColorVertex* corner = triangle.mCorners[k];
            if (!corner) {
                // A corner the owner never set stands on the triangle's position.
                PutEffectVertex(out + 24 * k, triangle.mPosition, 0, 0.0f, 0.0f);
                continue;
            }
            KvVector3 turned;
            Matrix33TimesVector3(turned, triangle.mOrientation, corner->mPosition);
            PutEffectVertex(out + 24 * k, turned + triangle.mPosition, corner->mPackedColor,
                            corner->mTexCoords[0][0], corner->mTexCoords[0][1]);
        }
    }
}

void KvEffectMesh::Upload() {
    IKvDrawDevice* device = sDeviceBinding.Get();
    const uint32_t bytes = std::min<uint32_t>(mLiveCount, mTriangleCount) * kBytesPerTriangle;
    if (device && mVertexBuffer != 0 && bytes > 0) {
        device->UpdateBuffer(mVertexBuffer, 0, mDeviceVertices.data(), bytes);
    }
}

void KvEffectMesh::CreateBuffers() {
    BuildVertices();
    if (mVertexBuffer != 0) {
        Upload();
        return;
    }
    IKvDrawDevice* device = sDeviceBinding.Get();
    if (!device || mDeviceVertices.empty()) {
        return;
    }
    mSizeTotal += mTriangleCount * kBytesPerTriangle;
    // No buffer outlives a device reset here, static ones neither: every buffer made is released
    // with the dynamic ones before a reset, and made again from the kept copy after it.
    RegisterDynamic(this);
    const auto bytes = static_cast<uint32_t>(mDeviceVertices.size());
    mVertexBuffer = mDynamic ? device->CreateDynamicBuffer(false, mDeviceVertices.data(), bytes)
                             : device->CreateVertexBuffer(mDeviceVertices.data(), bytes);
}

void KvEffectMesh::RefillBuffers() {
    BuildVertices();
    Upload();
}

void KvEffectMesh::ReleaseDeviceResources() {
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

void KvEffectMesh::Draw(KvCamera* camera, uint32_t category) {
    if (mHidden) {
        return;
    }
    const bool batched = mBatched && mBatch;
    if (!batched) {
        if (mVertexBuffer == 0) {
            CreateBuffers();
        } else if (mGeometryDirty) {
            RefillBuffers();
        }
        mGeometryDirty = 0;
        if (mVertexBuffer == 0) {
            return;
        }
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
        // The triangles are in world space: the queue sorts the mesh by its sphere's centre.
        mTransform = KvMatrix44();
        mTransform.m[12] = mWorldSphere.mCenter.x;
        mTransform.m[13] = mWorldSphere.mCenter.y;
        mTransform.m[14] = mWorldSphere.mCenter.z;
        camera->QueueSorted(0, this, category);
        return;
    }
    if (batched) {
        mBatch->Mark(mBatchIndex);
        return;
    }
    DrawDirect(camera, category);
}

void KvEffectMesh::DrawDirect(KvCamera* /*camera*/, uint32_t category) {
    // As a point list: no material of its own, so not the layers of the mesh drawn before it.
    gKvRenderStateDefaults.ApplyChanged(gKvRenderStateDefaults.mCurrent);
    gIKvFlatDrawHost->DrawEffectMesh(*this, static_cast<int32_t>(category));
}

void KvEffectMesh::DrawSorted(KvCamera& camera, const KvMatrix44& /*transform*/, uint32_t drawMode) {
    if (mBatched && mBatch) {
        // Its batch draws it with the others.
        mBatch->Mark(mBatchIndex);
        return;
    }
    DrawDirect(&camera, drawMode);
}

void KvEffectMesh::MakeEmpty() {
    ReleaseDeviceResources();
    mVertices.clear();
    mVertexCount = 0;
    mTriangles.clear();
    mTriangleCount = 0;
    mLiveCount = 0;
}

bool KvEffectMesh::Read(KvBinaryReader& in) {
    const bool baseOk = KvPrimitiveObject::Read(in);
    MakeEmpty();
    if (!KvReadColorVertices(in, "KvEffectMesh", kMaxStreamCount, mVertices)) {
        return false;
    }
    // Corners are found again through the index field, so it must be the vertex's place.
    for (uint32_t i = 0; i < mVertices.size(); ++i) {
        if (mVertices[i].mVertexIndex != i) {
            KvLog("KvEffectMesh::Read: ", in.Source(), ": vertex ", i, " says it is vertex ",
                  mVertices[i].mVertexIndex);
            MakeEmpty();
            return false;
        }
    }
    mVertexCount = static_cast<uint32_t>(mVertices.size());
    const size_t liveAt = in.Position();
    const uint32_t live = in.ReadU32();
    uint32_t triangleCount = 0;
    if (!KvReadStreamCount(in, "KvEffectMesh", "triangle", kMaxStreamCount, kStreamTriangleBytes,
                           triangleCount)) {
        MakeEmpty();
        return false;
    }
    mTriangles.resize(triangleCount);
    mTriangleCount = triangleCount;
    for (uint32_t t = 0; t < triangleCount; ++t) {
        ReadFloat4(in, mTriangles[t].mPlane);
        for (KvColorVertex*& corner : mTriangles[t].mCorners) {
            if (!KvReadVertexRef(in, "KvEffectMesh", "corner", "triangle", t, mVertices, corner)) {
                MakeEmpty();
                return false;
            }
        }
    }
    if (!in.Ok()) {
        KvLog("KvEffectMesh::Read: ", in.Source(), ": the mesh ends early at offset ", in.Position());
        MakeEmpty();
        return false;
    }
    if (live > triangleCount) {
        KvLog("KvEffectMesh::Read: ", in.Source(), ": live count ", live, " at offset ", liveAt,
              " is more than the ", triangleCount, " triangles; cut to them");
    }
    mLiveCount = std::min(live, triangleCount);
    mGeometryDirty = 1;
    return baseOk;
}

bool KvEffectMesh::Write(KvBinaryWriter& out) const {
    KvPrimitiveObject::Write(out);
    out.WriteU32(static_cast<uint32_t>(mVertices.size()));
    for (const KvColorVertex& v : mVertices) {
        v.Write(out);
    }
    out.WriteU32(mLiveCount);
    out.WriteU32(mTriangleCount);
    for (uint32_t t = 0; t < mTriangleCount; ++t) {
        const KvEffectTriangle& triangle = mTriangles[t];
        WriteFloat4(out, triangle.mPlane);
        for (const KvColorVertex* corner : triangle.mCorners) {
            // A corner outside the array is written as vertex 0, so the stream reads back.
            const int32_t at = IndexOf(corner);
            out.WriteU32(at < 0 ? 0u : corner->mVertexIndex);
        }
    }
    return true;
}

void KvEffectMesh::CopyFrom(const KvEffectMesh& source) {
    if (&source == this) {
        return;
    }
    KvPrimitiveObject::CopyFrom(source);
    ReleaseDeviceResources();
    mVertices = source.mVertices;
    mVertexCount = source.mVertexCount;
    mLiveCount = source.mLiveCount;
    if (mTriangles.size() < source.mTriangleCount) {
        mTriangles.resize(source.mTriangleCount);
    }
    mTriangleCount = source.mTriangleCount;
    for (uint32_t t = 0; t < source.mTriangleCount && t < source.mTriangles.size(); ++t) {
        const KvEffectTriangle& from = source.mTriangles[t];
        KvEffectTriangle& to = mTriangles[t];
        to.mPlane = from.mPlane;
        for (int k = 0; k < 3; ++k) {
            const KvColorVertex* corner = from.mCorners[k];
            const bool known = source.IndexOf(corner) >= 0 && corner->mVertexIndex < mVertices.size();
            to.mCorners[k] = known ? &mVertices[corner->mVertexIndex] : nullptr;
        }
    }
    mLiveCount = std::min(mLiveCount, mTriangleCount);
}

std::unique_ptr<KvEffectMesh> KvEffectMesh::Clone() const {
    auto copy = std::make_unique<KvEffectMesh>();
    copy->CopyFrom(*this);
    return copy;
}
