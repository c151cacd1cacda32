#pragma once

#include <cstdint>

#include "render/surfaces/texture_category.h"

class KvSurface;

// Keeps the textures within the device's texture memory. A resident surface has a device texture
// and sits in the list of its texture category, most recently used first, linked through the
// surfaces themselves. Touching a surface makes it resident: it takes new memory, or the device
// texture of a surface of its shape, or memory that less recently used surfaces give up. The
// device derives from it for the steps on one surface and sets the budget.
class KvStreamingQueue {
public:
    KvStreamingQueue() = default;
    // The surfaces still listed keep their textures but lose their links.
    virtual ~KvStreamingQueue();
    KvStreamingQueue(const KvStreamingQueue&) = delete;
    KvStreamingQueue& operator=(const KvStreamingQueue&) = delete;

    virtual bool GetMemory(uint32_t* total, uint32_t* free) const = 0;
    // Makes the surface resident and the most recently used of its category; uploads it when it
    // needs it. False when its staging copy cannot be made or no memory can be found for it.
    virtual bool Touch(KvSurface* surface);
    virtual bool LoadStaging(KvSurface* surface) = 0;
    // Takes the surface's memorySize of free memory; false when there is not that much.
    virtual bool AllocateDeviceTexture(KvSurface* surface) = 0;
    virtual bool UploadToDevice(KvSurface* surface) = 0;
    virtual bool ReleaseStaging(KvSurface* surface) = 0;
    // Nothing unless listed; otherwise unlinks it and gives its memory back.
    virtual bool ReleaseDeviceTexture(KvSurface* surface) = 0;
    // The least recently used surface of the category of the same effective format and cube flag.
    virtual KvSurface* FindReusable(KvSurface* surface) = 0;

    bool Remove(KvSurface* surface);
    void RemoveAll();
    // Before a device reset: every list emptied, the staging copies kept.
    void ReleaseAllDeviceTextures();
    // Releases least recently used device textures, from the surface's own category up, then from
    // category 0, until width x height x 2 bytes are free. False when every list is empty.
    bool Evict(KvSurface* surface);

    KvSurface* GetMostRecent(uint32_t category) const {
        return category < kKvTextureCategoryCount ? mLists[category].mFirst : nullptr;
    }
    KvSurface* GetLeastRecent(uint32_t category) const {
        return category < kKvTextureCategoryCount ? mLists[category].mLast : nullptr;
    }

    uint32_t mTotalMemory = 0;
    uint32_t mFreeMemory = 0;
    uint8_t mFlag = 1;

protected:
    // The renderer's texture-memory statistics follow the budget.
    void ChargeMemory(uint32_t bytes, uint32_t performanceType);
    void RefundMemory(uint32_t bytes, uint32_t performanceType);
    void Link(KvSurface* surface);
    void Unlink(KvSurface* surface);

private:
    struct List {
        KvSurface* mFirst = nullptr;
        KvSurface* mLast = nullptr;
    };
    List mLists[kKvTextureCategoryCount];
};
