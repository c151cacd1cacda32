/*
 * Packs the triangles of its members end to end in one byte array, mirrors that array in a device
 * vertex buffer and draws the marked members from it. AddMesh and RemoveMesh keep mMembers and
 * mMarks in step by index, adjust the vertex total and call RebuildBuffer, which grows the storage
 * if needed, lays out the ranges and copies every member. Draw repeats the layout and the copy
 * first, so the ranges follow the members' current triangle counts.
 */
#include "render/batches/triangle_batch.h"

#include <algorithm>
#include <cstring>

#include "render/materials/layered_material.h"
#include "render/objects/drawables.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/renderer.h"

KvDeviceBinding KvTriangleBatch::sDeviceBinding("KvTriangleBatch");

namespace {

// Effects count in the effects' statistics.
constexpr int32_t kTriangleBatchCategory = 2;

// Each caller tests the result for null: without a device, members and bytes are still kept, but
// nothing is created, updated or drawn.
IKvDrawDevice* TriangleBatchDevice() {
    return KvTriangleBatch::sDeviceBinding.Get();
}

// The kind of the layouts a batch can hold, by vertex format; the no-kind value otherwise.
uint32_t TriangleBatchKind(uint32_t format) {
    switch (format) {
    case 0x142:
        return 0;
    case 0x242:
        return 1;
    case 0x152:
        return 4;
    case 0x252:
        return 5;
    default:
        return KvTriangleBatch::kNoKind;
    }
}

} // namespace

KvTriangleBatch::~KvTriangleBatch() {
    ReleaseBuffer();
    // The batch does not own its members, yet it writes to them here, so each must still be alive
    // when the batch goes.
    for (KvEffectMesh* mesh : mMembers) {
        mesh->mBatched = 0;
        mesh->mBatch = nullptr;
    }
}

uint32_t KvTriangleBatch::Stride() const {
    return KvVertexStride(mVertexKind);
}

void KvTriangleBatch::AddMesh(KvEffectMesh* mesh) {
    if (!mesh || mesh->mVertexCount == 0) {
        return;
    }
    mMembers.push_back(mesh);
    // A new member starts unmarked, so Draw passes it over until its mark is set.
    mMarks.push_back(0);
    mesh->mBatched = 1;
    mesh->mBatch = this;
    mMaterial = mMembers.front()->mMaterial;
    mVertexFormat = mesh->mVertexFormat;
    // The first recognised format settles the kind, and with it the stride used for all members.
    if (mVertexKind == kNoKind) {
        mVertexKind = TriangleBatchKind(mesh->mVertexFormat);
    }
    // Room for what is copied: three vertices per triangle.
    mVertexCount += 3 * mesh->mTriangleCount;
    ++mMemberCount;
    RebuildBuffer();
}

void KvTriangleBatch::RemoveMesh(KvEffectMesh* mesh) {
    const auto it = std::find(mMembers.begin(), mMembers.end(), mesh);
    if (it == mMembers.end()) {
        return;
    }
    // The mark goes first: its index comes from the iterator, which erasing the member would
    // invalidate.
    mMarks.erase(mMarks.begin() + (it - mMembers.begin()));
    mMembers.erase(it);
    mesh->mBatched = 0;
    mesh->mBatch = nullptr;
    mMaterial = mMembers.empty() ? nullptr : mMembers.front()->mMaterial;
    mVertexCount -= 3 * mesh->mTriangleCount;
    --mMemberCount;
    RebuildBuffer();
}

void KvTriangleBatch::RebuildBuffer() {
    // Storage only grows. After a removal the old buffer stays and the remaining members are
    // packed again from its start.
    if (mAllocatedVertexCount < mVertexCount) {
        mAllocatedVertexCount = mVertexCount;
        ReleaseBuffer();
        mVertexBytes.assign(size_t{mAllocatedVertexCount} * Stride(), 0);
        if (IKvDrawDevice* device = TriangleBatchDevice(); device && !mVertexBytes.empty()) {
            mVertexBuffer =
                device->CreateVertexBuffer(mVertexBytes.data(), static_cast<uint32_t>(mVertexBytes.size()));
        }
    }
    BuildRanges();
    FillBuffer(true);
}

void KvTriangleBatch::ReleaseBuffer() {
    if (IKvDrawDevice* device = TriangleBatchDevice(); device && mVertexBuffer) {
        device->ReleaseBuffer(mVertexBuffer);
    }
    mVertexBuffer = 0;
}

// Ranges are inclusive and back to back: members of 2, 0 and 3 triangles get 0 to 5, 6 to 5 and 6
// to 14, so an empty member ends one below its start.
void KvTriangleBatch::BuildRanges() {
    mFirstVertex.resize(mMembers.size());
    mLastVertex.resize(mMembers.size());
    for (size_t i = 0; i < mMembers.size(); ++i) {
        mMembers[i]->mBatchIndex = static_cast<uint32_t>(i);
        mFirstVertex[i] = i == 0 ? 0 : mLastVertex[i - 1] + 1;
        mLastVertex[i] = mFirstVertex[i] + 3 * static_cast<int32_t>(mMembers[i]->mTriangleCount) - 1;
    }
}

void KvTriangleBatch::FillBuffer(bool force) {
    const uint32_t stride = Stride();
    if (stride == 0 || mVertexBytes.empty()) {
        return;
    }
    for (size_t i = 0; i < mMembers.size(); ++i) {
        KvEffectMesh& mesh = *mMembers[i];
        if (!force && !(i < mMarks.size() && mMarks[i])) {
            continue;
        }
        mesh.BuildVertices();
        mesh.mGeometryDirty = 0;
        const std::vector<uint8_t>& built = mesh.GetDeviceVertices();
        const size_t offset = size_t(mFirstVertex[i]) * stride;
        // Clamping the offset keeps the unsigned subtraction from wrapping: a member that starts
        // past the end gets no room and is not copied.
        const size_t room = mVertexBytes.size() - std::min(offset, mVertexBytes.size());
        const size_t bytes = std::min({size_t{mesh.mTriangleCount} * 3 * stride, built.size(), room});
        if (bytes) {
            std::memcpy(mVertexBytes.data() + offset, built.data(), bytes);
        }
    }
    if (IKvDrawDevice* device = TriangleBatchDevice(); device && mVertexBuffer) {
        device->UpdateBuffer(mVertexBuffer, 0, mVertexBytes.data(),
                             static_cast<uint32_t>(mVertexBytes.size()));
    }
}

void KvTriangleBatch::Draw() {
    KvRenderer* renderer = gKvRenderer;
    IKvDrawDevice* device = TriangleBatchDevice();
    if (!mEnabled || !renderer || !device || Stride() == 0 || !mVertexBuffer || mMembers.empty()) {
        return;
    }
    BuildRanges();
    FillBuffer(true);
    device->BindVertices(mVertexKind, mVertexBuffer);
    const KvEffectMesh& lead = *mMembers.front();
    if (lead.mMaterial) {
        lead.mMaterial->ApplyLayers();
    }
    const KvColor noColor;
    renderer->PrepareDrawState(lead.mDrawValues[1], &noColor, lead.mLightingMode, kTriangleBatchCategory);
    const uint32_t last = std::min(mLastMember, static_cast<uint32_t>(mMembers.size()) - 1);
    for (uint32_t a = mFirstMember; a <= last; ++a) {
        if (!mMarks[a]) {
            continue;
        }
        uint32_t b = a;
        while (b + 1 <= last && mMarks[b + 1]) {
            ++b;
        }
        // With ranges 0 to 5 and 6 to 14 both marked, a is 0 and b is 1: 14 - 0 + 1 = 15 vertices,
        // drawn as 5 triangles in one call.
        const int64_t vertices = int64_t{mLastVertex[b]} - mFirstVertex[a] + 1;
        const int64_t primitives = vertices / 3;
        if (primitives > 0) {
            device->Draw(KvPrimitiveType::TriangleList, static_cast<uint32_t>(mFirstVertex[a]),
                         static_cast<uint32_t>(primitives));
            renderer->Count(KvRenderer::kTrianglesDrawn, kTriangleBatchCategory,
                            static_cast<uint32_t>(primitives));
            renderer->Count(KvRenderer::kVerticesDrawn, kTriangleBatchCategory,
                            static_cast<uint32_t>(vertices));
            renderer->Count(KvRenderer::kPrimitivesDrawn, kTriangleBatchCategory, 1);
        }
        // Member b + 1 is unmarked or past the last, so the search resumes behind the run.
        a = b;
    }
}
