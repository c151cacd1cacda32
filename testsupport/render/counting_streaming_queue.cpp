/*
 * Plays the device side of a streaming queue with numbers in place of textures and memory. A
 * surface passes through LoadStaging before AllocateDeviceTexture, which charges the budget;
 * ReleaseDeviceTexture refunds the same size. Staging and device textures take their numbers from
 * one counter, so a number tells them apart.
 */
#include "testsupport/render/counting_streaming_queue.h"

#include "render/surfaces/surface.h"

TsCountingStreamingQueue::TsCountingStreamingQueue(uint32_t budget) {
    mTotalMemory = budget;
    mFreeMemory = budget;
}

TsCountingStreamingQueue::~TsCountingStreamingQueue() = default;

bool TsCountingStreamingQueue::GetMemory(uint32_t* total, uint32_t* free) const {
    *total = mTotalMemory;
    *free = mFreeMemory;
    return true;
}

bool TsCountingStreamingQueue::LoadStaging(KvSurface* surface) {
    // Zero means no texture, so a surface that already holds a staging texture is refused and
    // keeps its number.
    if (!surface || surface->mStagingTexture || mFailStaging) {
        return false;
    }
    ++mStagingLoads;
    surface->mStagingTexture = mNextTexture++;
    return true;
}

bool TsCountingStreamingQueue::AllocateDeviceTexture(KvSurface* surface) {
    // Needs a staging texture, no device texture yet and enough free memory; a size equal to the
    // free memory still fits.
    if (!surface->mStagingTexture || surface->mDeviceTexture || mFreeMemory < surface->mMemorySize) {
        return false;
    }
    ++mAllocations;
    surface->mDeviceTexture = mNextTexture++;
    ChargeMemory(surface->mMemorySize, surface->mPerformanceType);
    return true;
}

bool TsCountingStreamingQueue::UploadToDevice(KvSurface* /*surface*/) {
    // Counted before the result is chosen, so an upload told to fail still shows in the count.
    ++mUploads;
    return !mFailUpload;
}

bool TsCountingStreamingQueue::ReleaseStaging(KvSurface* surface) {
    surface->mStagingTexture = 0;
    return true;
}

bool TsCountingStreamingQueue::ReleaseDeviceTexture(KvSurface* surface) {
    // A surface outside the queue counts as success without a refund or an entry in mReleased.
    if (!surface->mQueued) {
        return true;
    }
    Unlink(surface);
    surface->mDeviceTexture = 0;
    RefundMemory(surface->mMemorySize, surface->mPerformanceType);
    mReleased.push_back(surface);
    return true;
}

KvSurface* TsCountingStreamingQueue::FindReusable(KvSurface* surface) {
    // Starts at the least recent end of the category, so the first match in that order wins; sizes
    // are not compared.
    for (KvSurface* other = GetLeastRecent(surface->mCategory); other; other = other->mPrevious) {
        if (other->EffectiveFormat() == surface->EffectiveFormat() && other->mCubeMap == surface->mCubeMap) {
            return other;
        }
    }
    return nullptr;
}
