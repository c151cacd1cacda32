/*
 * Keeps textures resident under a memory budget by moving surfaces through doubly linked lists,
 * one per texture category. Touch drives the work: it tries free memory first, then the texture of
 * a like surface, then Evict, and puts the surface at the front, so the tail holds the least
 * recently used one. The device steps are virtual, with ChargeMemory and RefundMemory for booking
 * what they take and return. Link and Unlink find the list through mCategory, so that field must
 * not change while a surface is listed.
 */
#include "render/renderer/streaming_queue.h"

#include "render/renderer/renderer.h"
#include "render/surfaces/surface.h"

// Only the links are cleared: the derived part is already gone here, so its device steps can no
// longer be called.
KvStreamingQueue::~KvStreamingQueue() {
    for (List& list : mLists) {
        for (KvSurface* surface = list.mFirst; surface;) {
            KvSurface* next = surface->mNext;
            surface->mNext = nullptr;
            surface->mPrevious = nullptr;
            surface->mQueued = 0;
            surface = next;
        }
        list = List();
    }
}

bool KvStreamingQueue::Touch(KvSurface* surface) {
    if (!surface) {
        return false;
    }
    if (!surface->mDeviceTexture) {
        surface->mCategory = surface->GetTextureCategory();
        // A surface without a size class has no list to be resident in.
        if (surface->mCategory >= kKvTextureCategoryCount) {
            return false;
        }
        if (!surface->mStagingTexture && !LoadStaging(surface)) {
            return false;
        }
        if (!AllocateDeviceTexture(surface)) {
            if (KvSurface* other = FindReusable(surface)) {
                // The memory changes hands without a refund or a charge. Clearing the other
                // surface's handle sends its next Touch down the full path again.
                Unlink(other);
                surface->mDeviceTexture = other->mDeviceTexture;
                other->mDeviceTexture = 0;
            } else {
                // The last eviction may free enough even when it ran out of surfaces.
                for (;;) {
                    // Evict unlists at least one surface as long as one is listed, so each round
                    // shortens the lists and the loop ends.
                    const bool evicted = Evict(surface);
                    if (AllocateDeviceTexture(surface)) {
                        break;
                    }
                    if (!evicted) {
                        return false;
                    }
                }
            }
        }
        // A texture taken from another surface holds none of this one's texels yet.
        surface->mWrittenWidth = 0;
        surface->mWrittenHeight = 0;
        if (!UploadToDevice(surface)) {
            // Listed for a moment so its texture and memory go back the usual way.
            Link(surface);
            ReleaseDeviceTexture(surface);
            return false;
        }
        surface->mNeedsUpload = 0;
    } else if (surface->mNeedsUpload) {
        UploadToDevice(surface);
        surface->mNeedsUpload = 0;
    }
    surface->mWrittenWidth = 0;
    surface->mWrittenHeight = 0;
    if (surface->mQueued) {
        Unlink(surface);
    }
    Link(surface);
    return true;
}

bool KvStreamingQueue::Remove(KvSurface* surface) {
    ReleaseStaging(surface);
    ReleaseDeviceTexture(surface);
    return true;
}

void KvStreamingQueue::RemoveAll() {
    for (List& list : mLists) {
        while (list.mFirst) {
            KvSurface* first = list.mFirst;
            Remove(first);
            // A device step that leaves it listed must not hold the loop.
            if (list.mFirst == first) {
                Unlink(first);
            }
        }
    }
}

void KvStreamingQueue::ReleaseAllDeviceTextures() {
    for (List& list : mLists) {
        while (list.mFirst) {
            KvSurface* first = list.mFirst;
            ReleaseDeviceTexture(first);
            if (list.mFirst == first) {
                Unlink(first);
            }
        }
    }
}

bool KvStreamingQueue::Evict(KvSurface* surface) {
    // The product is taken in 64 bits because a 65536 x 65536 surface would overflow 32. A 32 x 32
    // surface asks for 2048 bytes, whatever its mMemorySize.
    const uint64_t wanted = uint64_t{surface->mWidth} * surface->mHeight * 2;
    auto drain = [this, wanted](uint32_t category) {
        List& list = mLists[category];
        while (list.mLast) {
            KvSurface* last = list.mLast;
            ReleaseDeviceTexture(last);
            if (list.mLast == last) {
                Unlink(last);
            }
            // Checked only after a release, so a call gives up one surface even when enough was
            // free before.
            if (mFreeMemory >= wanted) {
                return true;
            }
        }
        return false;
    };
    for (uint32_t category = surface->mCategory; category < kKvTextureCategoryCount; ++category) {
        if (drain(category)) {
            return true;
        }
    }
    // The first pass has emptied the surface's own category and those above it, so this one in
    // effect works through the smaller categories.
    for (uint32_t category = 0; category < kKvTextureCategoryCount; ++category) {
        if (drain(category)) {
            return true;
        }
    }
    return false;
}

// The subtraction is unsigned: bytes must be at most mFreeMemory, or the budget wraps to a huge
// value.
void KvStreamingQueue::ChargeMemory(uint32_t bytes, uint32_t performanceType) {
    mFreeMemory -= bytes;
    if (gKvRenderer) {
        gKvRenderer->AddTextureMemory(static_cast<int32_t>(performanceType), bytes);
    }
}

void KvStreamingQueue::RefundMemory(uint32_t bytes, uint32_t performanceType) {
    mFreeMemory += bytes;
    if (gKvRenderer) {
        gKvRenderer->SubtractTextureMemory(static_cast<int32_t>(performanceType), bytes);
    }
}

// The surface must not be listed already, since its old links are overwritten here.
void KvStreamingQueue::Link(KvSurface* surface) {
    if (surface->mCategory >= kKvTextureCategoryCount) {
        return;
    }
    List& list = mLists[surface->mCategory];
    surface->mPrevious = nullptr;
    surface->mNext = list.mFirst;
    if (list.mFirst) {
        list.mFirst->mPrevious = surface;
    } else {
        list.mLast = surface;
    }
    list.mFirst = surface;
    surface->mQueued = 1;
}

// Does nothing for an unlisted surface. In the list b, a, unlinking a finds no next surface and
// makes b the last; unlinking b finds no previous one and makes a the first.
void KvStreamingQueue::Unlink(KvSurface* surface) {
    if (!surface->mQueued || surface->mCategory >= kKvTextureCategoryCount) {
        return;
    }
    List& list = mLists[surface->mCategory];
    if (surface->mPrevious) {
        surface->mPrevious->mNext = surface->mNext;
    } else {
        list.mFirst = surface->mNext;
    }
    if (surface->mNext) {
        surface->mNext->mPrevious = surface->mPrevious;
    } else {
        list.mLast = surface->mPrevious;
    }
    surface->mNext = nullptr;
    surface->mPrevious = nullptr;
    surface->mQueued = 0;
}
