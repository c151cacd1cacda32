/*
 * Keeps the texture passes of a draw in one reusable block, where SetSize decides the block's
 * capacity and AddTexturePass fills the next record, calling SetSize when the block is full.
 */
#include "render/renderer/texture_pass.h"

#include <algorithm>
#include <new>

KvTexturePassList::KvTexturePassList()
    : mRecords(std::make_unique<KvTexturePass[]>(kGrowthStep)), mCapacity(kGrowthStep) {}

bool KvTexturePassList::SetSize(int32_t n) {
    const uint32_t size = n > 0 ? static_cast<uint32_t>(n) : 0u;
    // Rounds up to whole steps: 9 gives (9 + 7) / 8 = 2 steps, or 16 records, while 0 still keeps
    // one step.
    const uint32_t steps = std::max<uint32_t>(1, (size + kGrowthStep - 1) / kGrowthStep);
    const uint32_t capacity = steps * kGrowthStep;
    if (capacity != mCapacity) {
        std::unique_ptr<KvTexturePass[]> records(new (std::nothrow) KvTexturePass[capacity]);
        if (!records) {
            return false;
        }
        std::copy_n(mRecords.get(), std::min(mCount, size), records.get());
        mRecords = std::move(records);
        mCapacity = capacity;
    }
    mCount = size;
    return true;
}

KvTexturePass& KvTexturePassList::AddTexturePass(KvSurface* surface, uint32_t kind, uint32_t value1,
                                                 uint32_t value2, uint32_t value3, uint8_t noCombine,
                                                 uint8_t flag2, int32_t texCoordIndex) {
    // SetSize counts the new record itself, so the count is raised by hand only when there is
    // room.
    if (mCount == mCapacity) {
        SetSize(static_cast<int32_t>(mCount + 1));
    } else {
        ++mCount;
    }
    // The reference points into the block and dies when the capacity next changes.
    KvTexturePass& pass = mRecords[mCount - 1];
    pass.mSurface = surface;
    pass.mValue1 = value1;
    pass.mValue2 = value2;
    pass.mValue3 = value3;
    pass.mNoCombine = noCombine;
    pass.mFlag2 = flag2;
    pass.mTexCoordIndex = texCoordIndex;
    if (kind <= 7) {
        pass.mOperation = value3 == KvTexturePass::kNoValue3 ? kind : kind + 8;
    }
    return pass;
}
