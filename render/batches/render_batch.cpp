/*
 * Packs the vertices and indices of many sub-meshes into two shared buffers and draws each visible
 * run with one indexed call. Adding or removing a member changes the totals and ends in
 * RebuildBuffers, which reallocates when room runs out, lays out the ranges and copies the data.
 * Bytes are written to arrays in memory first, then handed to the device whole. The lighting and
 * sway updates rewrite only marked members, so the marks must be set before them and before
 * drawing. Dynamic batches also stand in a file-wide list, through which their device buffers are
 * dropped and remade around a reset.
 */
#include "render/batches/render_batch.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "render/materials/layered_material.h"
#include "render/objects/drawables.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/renderer.h"

KvDeviceBinding KvRenderBatch::sDeviceBinding("KvRenderBatch");

namespace {

// Advanced before it is used: the first batch gets id 1, then 2, 0, 1 and so on, which spreads the
// throttled sway over the frames.
uint32_t sBatchCounter = 0;
// Holds plain pointers without ownership. A batch enters when it allocates with mDynamic set, and
// its destructor takes it out.
std::vector<KvRenderBatch*> sDynamicBatches;

// Past this many vertices a 16-bit index no longer reaches every vertex.
constexpr uint32_t kMaxShortIndexVertices = 65536;

IKvDrawDevice* RenderBatchDevice() {
    return KvRenderBatch::sDeviceBinding.Get();
}

// Going through a float array fixes the layout at twelve packed bytes, and memcpy asks for no
// alignment of the byte pointer.
void BatchWritePosition(uint8_t* vertex, const KvVector3& p) {
    const float xyz[3] = {p.x, p.y, p.z};
    std::memcpy(vertex, xyz, sizeof xyz);
}

KvVector3 BatchReadPosition(const uint8_t* vertex) {
    float xyz[3];
    std::memcpy(xyz, vertex, sizeof xyz);
    return {xyz[0], xyz[1], xyz[2]};
}

} // namespace

KvRenderBatch::KvRenderBatch() : mBatchId(++sBatchCounter % kSwayPeriod) {}

// Writes into every remaining member, so a mesh that is destroyed before its batch has to leave
// through RemoveMesh first.
KvRenderBatch::~KvRenderBatch() {
    ReleaseBuffers();
    // A dynamic batch left in the list would be a dangling pointer for the next device reset to
    // follow.
    UnregisterDynamicBatch(this);
    // Members may outlive their batch: they must not point back at it.
    for (KvSubMesh* mesh : mMembers) {
        mesh->mBatched = 0;
        mesh->mBatch = nullptr;
    }
}

uint32_t KvRenderBatch::Stride() const {
    return KvVertexStride(mVertexKind);
}

void KvRenderBatch::AddMesh(KvSubMesh* mesh, KvGeometryObject* owner) {
    if (!mesh || mesh->mSceneFlag0 || mesh->mVertexCount == 0) {
        return;
    }
    // These three arrays run in parallel: one index means the same member in each, so they must
    // grow and shrink together.
    mMembers.push_back(mesh);
    mOwners.push_back(owner);
    mMarks.push_back(0);
    mMaterial = mesh->mMaterial;
    mVertexFormat = mesh->mVertexFormat;
    // The first member fixes the kind, and with it the stride, for the whole batch. It stays fixed
    // even after the last member leaves, so callers have to add meshes of that kind only.
    if (mVertexKind == kNoKind) {
        mVertexKind = mesh->mVertexKind;
    }
    mesh->mBatched = 1;
    mesh->mBatch = this;
    mVertexCount += mesh->mVertexCount;
    mIndexCount += 3 * mesh->mTriangleCount;
    ++mMemberCount;
    // Needed even when the allocated room suffices, as after a removal: RebuildBuffers then skips
    // its allocation branch, and only this flag makes FillBuffers write indices.
    mIndicesWritten = 0;
    RebuildBuffers();
}

void KvRenderBatch::RemoveMesh(KvSubMesh* mesh) {
    const auto it = std::find(mMembers.begin(), mMembers.end(), mesh);
    if (it == mMembers.end()) {
        return;
    }
    // Taken before the erase, which invalidates the iterator; the owner and the mark are removed
    // from the same slot.
    const auto index = it - mMembers.begin();
    mMembers.erase(it);
    mOwners.erase(mOwners.begin() + index);
    mMarks.erase(mMarks.begin() + index);
    mMaterial = mMembers.empty() ? nullptr : mMembers.front()->mMaterial;
    mesh->mBatched = 0;
    mesh->mBatch = nullptr;
    mVertexCount -= mesh->mVertexCount;
    mIndexCount -= 3 * mesh->mTriangleCount;
    --mMemberCount;
    // Later members move down to close the gap, and the stored indices are absolute vertex
    // numbers, so they have to be written again.
    mIndicesWritten = 0;
    RebuildBuffers();
}

void KvRenderBatch::RebuildBuffers() {
    // Reallocates when either total outgrows its room, and then sizes both to the exact totals.
    // With room for 10 vertices, adding 5 reallocates for 15; removing those 5 keeps the 15.
    if (mAllocatedVertexCount < mVertexCount || mAllocatedIndexCount < mIndexCount) {
        mAllocatedVertexCount = mVertexCount;
        mAllocatedIndexCount = mIndexCount;
        ReleaseBuffers();
        // Exactly 65536 vertices end at number 65535, which two bytes still hold. The width
        // follows the allocated count, so removals alone do not narrow it.
        mIndexBytes = mAllocatedVertexCount > kMaxShortIndexVertices ? 4 : 2;
        const uint32_t stride = Stride();
        mVertexBytes.assign(size_t{mAllocatedVertexCount} * stride, 0);
        // A kind without a layout has stride 0: both arrays stay empty and no device buffer is
        // made.
        mIndexBytesData.assign(stride ? size_t{mAllocatedIndexCount} * mIndexBytes : 0, 0);
        if (mDynamic) {
            RegisterDynamicBatch(this);
        }
        IKvDrawDevice* device = RenderBatchDevice();
        if (device && stride) {
            const auto vertexSize = static_cast<uint32_t>(mVertexBytes.size());
            const auto indexSize = static_cast<uint32_t>(mIndexBytesData.size());
            if (mDynamic) {
                mVertexBuffer = device->CreateDynamicBuffer(false, mVertexBytes.data(), vertexSize);
                mIndexBuffer = device->CreateDynamicBuffer(true, mIndexBytesData.data(), indexSize);
            } else {
                mVertexBuffer = device->CreateVertexBuffer(mVertexBytes.data(), vertexSize);
                mIndexBuffer = device->CreateIndexBuffer(mIndexBytesData.data(), indexSize);
            }
        }
        mIndicesWritten = 0;
    }
    // The ranges come first because the fill places everything by them. It is forced, since a
    // member that shifted must be copied again even if its own data is not dirty.
    BuildRanges();
    FillBuffers(true);
}

// Handles are zeroed even without a device, so a second call releases nothing and Draw sees that
// there is no buffer. The byte arrays keep their contents.
void KvRenderBatch::ReleaseBuffers() {
    IKvDrawDevice* device = RenderBatchDevice();
    for (uint32_t* buffer : {&mVertexBuffer, &mIndexBuffer}) {
        if (*buffer && device) {
            device->ReleaseBuffer(*buffer);
        }
        *buffer = 0;
    }
}

void KvRenderBatch::BuildRanges() {
    const size_t count = mMembers.size();
    for (auto* heights : {&mMinHeights, &mMaxHeights, &mQuarterHeights, &mSwayScales}) {
        heights->resize(count);
    }
    for (auto* range : {&mFirstVertex, &mLastVertex, &mFirstIndex, &mLastIndex}) {
        range->resize(count);
    }
    // Ranges include both ends. After 10 vertices and 4 triangles (vertices 0 to 9, indices 0 to
    // 11), a member of 5 and 2 gets 10 to 14 and 12 to 17. A member without triangles ends one
    // before its start, so the next begins at the same index.
    for (size_t i = 0; i < count; ++i) {
        KvSubMesh* mesh = mMembers[i];
        mesh->mBatchIndex = static_cast<uint32_t>(i);
        mFirstVertex[i] = i == 0 ? 0 : mLastVertex[i - 1] + 1;
        mLastVertex[i] = mFirstVertex[i] + static_cast<int32_t>(mesh->mVertexCount) - 1;
        mFirstIndex[i] = i == 0 ? 0 : mLastIndex[i - 1] + 1;
        mLastIndex[i] = mFirstIndex[i] + 3 * static_cast<int32_t>(mesh->mTriangleCount) - 1;

        float low = FLT_MAX;
        float high = -FLT_MAX;
        auto take = [&](const KvSubMesh& part) {
            for (const KvMeshCorner& corner : part.mCorners) {
                if (corner.mPosition) {
                    low = std::min(low, corner.mPosition->z);
                    high = std::max(high, corner.mPosition->z);
                }
            }
        };
        // With an owner, the heights span all its sub-meshes, so parts batched as separate members
        // share one bending curve.
        if (KvGeometryObject* owner = mOwners[i]) {
            for (const auto& part : owner->mSubMeshes) {
                if (part) {
                    take(*part);
                }
            }
        } else {
            take(*mesh);
        }
        // No corner at all: a flat range, so the sway moves nothing.
        if (low > high) {
            low = high = 0.0f;
        }
        mMinHeights[i] = low;
        mMaxHeights[i] = high;
        mQuarterHeights[i] = low + (high - low) * 0.25f;
        mSwayScales[i] = (high - low) * 0.033333335f;
    }
}

void KvRenderBatch::FillBuffers(bool force) {
    const uint32_t stride = Stride();
    if (stride == 0 || mVertexBytes.empty()) {
        return;
    }
    const bool writeIndices = !mIndicesWritten;
    for (size_t i = 0; i < mMembers.size(); ++i) {
        KvSubMesh& mesh = *mMembers[i];
        if (!force && !mesh.mDirty) {
            continue;
        }
        CopyMember(i);
        if (!writeIndices) {
            continue;
        }
        // An index outside its member would draw another member's vertices, or read past the
        // buffer: it goes to the member's first vertex.
        const auto first = static_cast<uint32_t>(mFirstVertex[i]);
        const size_t wanted = size_t{mesh.mTriangleCount} * 3;
        for (size_t n = 0; n < wanted; ++n) {
            const size_t slot = size_t(mFirstIndex[i]) + n;
            if ((slot + 1) * mIndexBytes > mIndexBytesData.size()) {
                break;
            }
            // Missing indices are replaced by the base vertex, which ends up as the member's first
            // vertex.
            uint32_t local = n < mesh.mIndices.size() ? mesh.mIndices[n] : mesh.mBaseVertex;
            // Unsigned, so an index below the base wraps to a huge value and fails the range test
            // too. With base 100 and first vertex 10, index 102 becomes 12 and index 99 becomes
            // 10.
            local -= mesh.mBaseVertex;
            const uint32_t index = local < mesh.mVertexCount ? first + local : first;
            if (mIndexBytes == 4) {
                std::memcpy(mIndexBytesData.data() + slot * 4, &index, 4);
            } else {
                const auto shortIndex = static_cast<uint16_t>(index);
                std::memcpy(mIndexBytesData.data() + slot * 2, &shortIndex, 2);
            }
        }
    }
    UploadVertices();
    if (writeIndices) {
        if (IKvDrawDevice* device = RenderBatchDevice(); device && mIndexBuffer) {
            device->UpdateBuffer(mIndexBuffer, 0, mIndexBytesData.data(),
                                 static_cast<uint32_t>(mIndexBytesData.size()));
        }
        mIndicesWritten = 1;
    }
}

// Both callers turn away a zero stride beforehand; the division by the stride below relies on it.
size_t KvRenderBatch::CopyMember(size_t i) {
    const uint32_t stride = Stride();
    KvSubMesh& mesh = *mMembers[i];
    mesh.BuildVertexBuffer();
    mesh.mDirty = 0;
    const size_t offset = size_t(mFirstVertex[i]) * stride;
    // An offset past the end leaves no room instead of wrapping around.
    const size_t room = mVertexBytes.size() - std::min(offset, mVertexBytes.size());
    const size_t bytes = std::min({size_t{mesh.mVertexCount} * stride, mesh.mVertexData.size(), room});
    if (bytes) {
        std::memcpy(mVertexBytes.data() + offset, mesh.mVertexData.data(), bytes);
    }
    if (!mWorldTransform || i >= mMatrices.size()) {
        return bytes;
    }
    const KvMatrix44& matrix = mMatrices[i];
    // Normals turn with the rotation rows only: the translation is taken back off.
    const KvVector3 origin(matrix.m[12], matrix.m[13], matrix.m[14]);
    const bool normals =
        mVertexKind == kKvVertexKind_NormalColorTex1 || mVertexKind == kKvVertexKind_NormalColorTex2;
    for (size_t k = 0; k < bytes / stride; ++k) {
        uint8_t* vertex = mVertexBytes.data() + offset + k * stride;
        KvVector3 moved;
        TransformPointByMatrix44(moved, BatchReadPosition(vertex), matrix);
        BatchWritePosition(vertex, moved);
        if (normals) {
            // Transformed as a point, the normal picks up the translation: after a quarter turn
            // about z and a move of 10 along x, (1, 0, 0) becomes (10, 1, 0), and the subtraction
            // leaves (0, 1, 0).
            TransformPointByMatrix44(moved, BatchReadPosition(vertex + 12), matrix);
            BatchWritePosition(vertex + 12, KvVector3::Subtract(moved, origin));
        }
    }
    return bytes;
}

void KvRenderBatch::UpdateVertexLighting() {
    if (!mEnabled || Stride() == 0 || mVertexBytes.empty()) {
        return;
    }
    bool any = false;
    for (size_t i = 0; i < mMembers.size(); ++i) {
        if (i < mMarks.size() && mMarks[i]) {
            CopyMember(i);
            any = true;
        }
    }
    if (any) {
        UploadVertices();
    }
}

void KvRenderBatch::UploadVertices() {
    if (IKvDrawDevice* device = RenderBatchDevice(); device && mVertexBuffer) {
        device->UpdateBuffer(mVertexBuffer, 0, mVertexBytes.data(),
                             static_cast<uint32_t>(mVertexBytes.size()));
    }
}

// Two passes over the marks: the first fills small hidden gaps, the second turns each run into one
// call. The filled marks stay set afterwards, so later readers see those members as visible until
// the marks are cleared.
void KvRenderBatch::Draw(int32_t category) {
    KvRenderer* renderer = gKvRenderer;
    IKvDrawDevice* device = RenderBatchDevice();
    if (!mEnabled || !renderer || !device || Stride() == 0 || !mVertexBuffer || !mIndexBuffer ||
        mMembers.empty()) {
        return;
    }
    const uint32_t last = std::min(mLastMember, static_cast<uint32_t>(mMembers.size()) - 1);
    device->BindVertices(mVertexKind, mVertexBuffer);
    if (mIndexBytes == 4) {
        device->BindWideIndices(mIndexBuffer);
    } else {
        device->BindIndices(mIndexBuffer);
    }
    const KvSubMesh& lead = *mMembers.front();
    if (lead.mMaterial) {
        lead.mMaterial->ApplyLayers();
    }
    const KvColor noColor;
    renderer->PrepareDrawState(lead.mDrawValues[1], &noColor, lead.mLightingMode, category);

    // Ends are inclusive, hence the plus one: two members of 4 vertices and 2 triangles span 8
    // vertices and (11 - 0 + 1) / 3 = 4 primitives.
    auto vertexSpan = [&](uint32_t a, uint32_t b) { return int64_t{mLastVertex[b]} - mFirstVertex[a] + 1; };
    auto primitiveSpan = [&](uint32_t a, uint32_t b) {
        return (int64_t{mLastIndex[b]} - mFirstIndex[a] + 1) / 3;
    };
    if (mMergeMaxVertices > 0 && mMergeMaxPrimitives > 0) {
        for (uint32_t a = mFirstMember; a <= last; ++a) {
            if (mMarks[a]) {
                continue;
            }
            uint32_t b = a;
            while (b + 1 <= last && !mMarks[b + 1]) {
                ++b;
            }
            // The gap is measured as a whole and must meet both limits, or none of it is filled.
            if (vertexSpan(a, b) <= mMergeMaxVertices && primitiveSpan(a, b) <= mMergeMaxPrimitives) {
                std::fill(mMarks.begin() + a, mMarks.begin() + b + 1, uint8_t{1});
            }
            a = b;
        }
    }
    for (uint32_t a = mFirstMember; a <= last; ++a) {
        if (!mMarks[a]) {
            continue;
        }
        uint32_t b = a;
        while (b + 1 <= last && mMarks[b + 1]) {
            ++b;
        }
        const int64_t vertices = vertexSpan(a, b);
        const int64_t primitives = primitiveSpan(a, b);
        if (primitives > 0) {
            device->DrawIndexed(KvPrimitiveType::TriangleList, static_cast<uint32_t>(mFirstVertex[a]),
                                static_cast<uint32_t>(vertices), static_cast<uint32_t>(mFirstIndex[a]),
                                static_cast<uint32_t>(primitives));
            renderer->Count(KvRenderer::kTrianglesDrawn, category, static_cast<uint32_t>(primitives));
            renderer->Count(KvRenderer::kVerticesDrawn, category, static_cast<uint32_t>(vertices));
            // Counts one per call, unlike the two totals above.
            renderer->Count(KvRenderer::kPrimitivesDrawn, category, 1);
        }
        a = b;
    }
}

// Positions are worked out from the corners each time, not from the bytes already in the buffer,
// so the bend does not build up over frames. The matrix applies here even with mWorldTransform
// off.
void KvRenderBatch::UpdateSway(const KvFoliageWind* wind, bool throttle, uint32_t frameCounter) {
    if (!mEnabled) {
        return;
    }
    // A throttled batch with id 1 works on frames 1, 4, 7. A pending refresh passes on whatever
    // frame it comes.
    if (!mSwayRefreshNeeded && throttle && frameCounter % kSwayPeriod != mBatchId) {
        return;
    }
    mSwayRefreshNeeded = 0;
    if (mVertexKind != 0 || mVertexBytes.empty()) {
        return;
    }
    const uint32_t stride = Stride();
    for (size_t i = 0; i < mMembers.size(); ++i) {
        if (!mMarks[i]) {
            continue;
        }
        const KvSubMesh& mesh = *mMembers[i];
        const KvMatrix44 identity;
        const KvMatrix44& matrix = i < mMatrices.size() ? mMatrices[i] : identity;
        const KvGeometryObject* owner = mOwners[i];
        const uint32_t group = owner ? owner->mWindGroup : 0;
        const KvFoliageWind calm;
        // A null table or a group beyond it gives zero strength: the vertices are still placed by
        // the matrix, but do not bend.
        const KvFoliageWind& gust = wind && group < kKvFoliageWindGroups ? wind[group] : calm;
        const float quarter = mQuarterHeights[i];
        const float above = mMaxHeights[i] - quarter;
        const float scale = mSwayScales[i] * gust.mStrength;
        // The smaller count keeps the writes inside this member's range.
        const size_t corners = std::min<size_t>(mesh.mCorners.size(), mesh.mVertexCount);
        uint8_t* vertex = mVertexBytes.data() + size_t(mFirstVertex[i]) * stride;
        for (size_t k = 0; k < corners; ++k, vertex += stride) {
            const KvVector3* p = mesh.mCorners[k].mPosition;
            if (!p) {
                continue;
            }
            KvVector3 moved;
            TransformPointByMatrix44(moved, *p, matrix);
            if (p->z > quarter) {
                // The bend grows with the square of the height: between quarter 2 and top 8,
                // height 5 gives t = 0.5 and a quarter of the full push.
                const float t = (p->z - quarter) / above;
                const float w = t * t * scale;
                moved.x += w * gust.mDirection.x;
                moved.y += w * gust.mDirection.y;
                moved.z += w * gust.mDirection.z;
            }
            BatchWritePosition(vertex, moved);
        }
    }
    UploadVertices();
}

void RegisterDynamicBatch(KvRenderBatch* batch) {
    // RebuildBuffers registers at each reallocation, so a batch comes here repeatedly and must be
    // listed once.
    if (std::find(sDynamicBatches.begin(), sDynamicBatches.end(), batch) == sDynamicBatches.end()) {
        sDynamicBatches.push_back(batch);
    }
}

void UnregisterDynamicBatch(KvRenderBatch* batch) {
    const auto it = std::find(sDynamicBatches.begin(), sDynamicBatches.end(), batch);
    if (it != sDynamicBatches.end()) {
        sDynamicBatches.erase(it);
    }
}

void ReleaseDynamicBatchBuffers() {
    for (KvRenderBatch* batch : sDynamicBatches) {
        batch->ReleaseBuffers();
        // Forces the allocation branch in the next RebuildBuffers for a batch with vertices;
        // otherwise its handles would stay 0.
        batch->mAllocatedVertexCount = 0;
    }
}

void RestoreDynamicBatchBuffers() {
    for (KvRenderBatch* batch : sDynamicBatches) {
        // Registers the batch again while this loop walks the list; the duplicate check keeps the
        // vector from growing under the iterator.
        batch->RebuildBuffers();
    }
}
