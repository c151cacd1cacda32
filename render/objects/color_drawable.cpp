/*
 * Carries a vertex-based drawable from its geometry to the device. Draw has ReadyToDraw make or
 * refresh the buffer, counts the drawable's size in its category, culls it, and then draws it at
 * once or leaves it to the camera's queue, which comes back through DrawSorted. Releasing the
 * buffer undoes the count, so the next draw starts over. The static helpers keep corner pointers
 * valid when a vertex array is replaced.
 */
#include "render/objects/color_drawable.h"

#include <algorithm>

#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/renderer/draw_device.h"

bool KvColorDrawable::ReadyToDraw() {
    if (mVertexBuffer == 0) {
        CreateBuffers();
    } else if (mGeometryDirty) {
        RefillBuffers();
    }
    mGeometryDirty = 0;
    return mVertexBuffer != 0;
}

void KvColorDrawable::Draw(KvCamera* camera, uint32_t category) {
    if (mHidden || !ReadyToDraw()) {
        return;
    }
    // The count waits for ReadyToDraw because making the buffers can add to mSizeTotal. mCategory
    // remembers where it went, so the release subtracts from the same category.
    if (mCategory == kNoCategory) {
        mCategory = category;
        gIKvFlatDrawHost->AddCategoryCount(static_cast<int32_t>(category), mSizeTotal);
    }
    if (mSpace == Space::kWorld && camera && mCulling) {
        // The planes are restored before the result is acted on, so a culled drawable undoes its
        // retirements too.
        const bool outside = camera->CullSphereRetiring(mWorldSphere, mRetiredClipPlanes);
        camera->RestoreClipPlanes(mRetiredClipPlanes);
        if (outside) {
            return;
        }
    }
    if (camera && camera->mSorted && mSorted) {
        // World vertices are already in place, so this matrix only gives the queue the sphere's
        // centre to sort by; DrawSorted ignores the matrix it receives.
        if (mSpace == Space::kWorld) {
            mTransform = KvMatrix44();
            mTransform.m[12] = mWorldSphere.mCenter.x;
            mTransform.m[13] = mWorldSphere.mCenter.y;
            mTransform.m[14] = mWorldSphere.mCenter.z;
        } else {
            mTransform = mWorldMatrix;
        }
        camera->QueueSorted(0, this, category);
        return;
    }
    DrawUnsorted(camera, category);
}

void KvColorDrawable::DrawSorted(KvCamera& camera, const KvMatrix44& /*transform*/, uint32_t drawMode) {
    DrawUnsorted(&camera, drawMode);
}

void KvColorDrawable::ReleaseVertexBuffer() {
    // The next draw counts the drawable again, with the buffers it makes then.
    if (mCategory != kNoCategory) {
        gIKvFlatDrawHost->SubtractCategoryCount(static_cast<int32_t>(mCategory), mSizeTotal);
        mCategory = kNoCategory;
    }
    mSizeTotal = 0;
    if (IKvDrawDevice* device = Device(); device && mVertexBuffer) {
        device->ReleaseBuffer(mVertexBuffer);
    }
    mVertexBuffer = 0;
}

void KvColorDrawable::ReleaseDeviceResources() {
    ReleaseVertexBuffer();
    mDeviceVertices.clear();
}

void KvColorDrawable::MakeVertexBuffer(IKvDrawDevice& device) {
    const auto bytes = static_cast<uint32_t>(mDeviceVertices.size());
    mVertexBuffer = mDynamic ? device.CreateDynamicBuffer(false, mDeviceVertices.data(), bytes)
                             : device.CreateVertexBuffer(mDeviceVertices.data(), bytes);
}

void KvColorDrawable::UploadVertices(uint32_t bytes) {
    IKvDrawDevice* device = Device();
    if (device && mVertexBuffer != 0 && bytes > 0) {
        device->UpdateBuffer(mVertexBuffer, 0, mDeviceVertices.data(), bytes);
    }
}

// In an array of 4, a pointer to the third vertex gives 2, and one just past the last gives -1.
int32_t KvColorDrawable::IndexIn(const std::vector<KvColorVertex>& vertices, const KvColorVertex* vertex) {
    if (!vertex || vertices.empty() || vertex < vertices.data() ||
        vertex >= vertices.data() + vertices.size()) {
        return -1;
    }
    return static_cast<int32_t>(vertex - vertices.data());
}

// `old` must still own the storage the corner points into. Index 5 becomes null if `now` holds 4
// vertices; a corner outside `old` stays as it is.
void KvColorDrawable::Follow(KvColorVertex*& corner, const std::vector<KvColorVertex>& old,
                             std::vector<KvColorVertex>& now) {
    const int32_t at = IndexIn(old, corner);
    if (at >= 0) {
        corner = static_cast<size_t>(at) < now.size() ? &now[static_cast<size_t>(at)] : nullptr;
    }
}

// `n` must be at least the present size, or the copy runs past the new array. Moving the vector
// keeps its storage address, so corners stay valid while the caller holds the returned array.
std::vector<KvColorVertex> KvColorDrawable::Grow(std::vector<KvColorVertex>& vertices, uint32_t n) {
    std::vector<KvColorVertex> grown(n);
    std::copy(vertices.begin(), vertices.end(), grown.begin());
    std::vector<KvColorVertex> old = std::move(vertices);
    vertices = std::move(grown);
    return old;
}

void KvColorDrawable::WriteVertices(KvBinaryWriter& out, const std::vector<KvColorVertex>& vertices) {
    out.WriteU32(static_cast<uint32_t>(vertices.size()));
    for (const KvColorVertex& v : vertices) {
        v.Write(out);
    }
}
