#pragma once

#include <cstdint>
#include <new>

#include "foundation/containers/array.h"
#include "foundation/strings/string.h"

// Writes the growth line of a pool to the memory log (only with "memdump").
void KvMemoryPoolLogGrowth(const KvString& name, int32_t blockCount);
// Logs that a pool could not grow and throws std::bad_alloc: callers of Get rely on a record.
[[noreturn]] void KvMemoryPoolOutOfMemory(const KvString& name);

// Named store of records of one class for objects made and dropped many times a frame. It grows
// a whole block at a time and shrinks only when its owner releases blocks; records keep their
// addresses while their block lives and their values across reuse (taking one runs no
// constructor, giving one back no destructor).
//
// T needs a default constructor and a member `T* mNextFree`, its last member, reachable by the
// pool (public, or the pool a friend); it is null while the record is handed out.
template <typename T> class KvMemoryPool {
public:
    KvMemoryPool(const char* name, int32_t initialBlocks, int32_t objectsPerBlock, int32_t blocksPerExtension)
        : mObjectsPerBlock(objectsPerBlock < 1 ? 1 : objectsPerBlock),
          mBlocksPerExtension(blocksPerExtension), mBlocks(1), mName(name) {
        ExtendPool(initialBlocks);
        ReclaimAll();
    }

    KvMemoryPool(const KvMemoryPool&) = delete;
    KvMemoryPool& operator=(const KvMemoryPool&) = delete;

    ~KvMemoryPool() {
        for (KvArray<T>* block : mBlocks) {
            delete block;
        }
    }

    // Takes the first free record, growing first when none is free. Never null.
    T* Get() {
        if (!mFreeList) {
            Grow();
        }
        T* record = mFreeList;
        mFreeList = record->mNextFree;
        record->mNextFree = nullptr;
        return record;
    }

    // The record becomes the next one handed out.
    void GiveBack(T* record) {
        record->mNextFree = mFreeList;
        mFreeList = record;
    }

    // Adds n blocks; each block's records go onto the free list so that its last record is
    // handed out first. A block that cannot be had ends the growth there.
    void ExtendPool(int32_t n) {
        const int32_t oldCount = mBlocks.GetCount();
        if (n < 1 || n > INT32_MAX - oldCount) {
            return;
        }
        if (!mBlocks.SetSize(oldCount + n)) {
            return;
        }
        int32_t made = oldCount;
        for (; made < oldCount + n; ++made) {
            KvArray<T>* block = MakeBlock();
            if (!block) {
                break;
            }
            mBlocks[made] = block;
            for (T& record : *block) {
                GiveBack(&record);
            }
        }
        mBlocks.SetSize(made);
        if (made > oldCount) {
            KvMemoryPoolLogGrowth(mName, made);
        }
    }

    // Frees every record at once, in address order, block by block. Records still held
    // elsewhere become free as well: only an owner of all of them may call it.
    void ReclaimAll() {
        T* next = nullptr;
        for (int32_t b = mBlocks.GetCount() - 1; b >= 0; --b) {
            KvArray<T>& block = *mBlocks[b];
            for (int32_t i = block.GetCount() - 1; i >= 0; --i) {
                block[i].mNextFree = next;
                next = &block[i];
            }
        }
        mFreeList = next;
    }

    // Frees the blocks past the first `keep`, then every record as ReclaimAll does: a pool that
    // one large job grew goes back to its everyday size. Only an owner of all records may call it.
    void ReleaseBlocksPast(int32_t keep) {
        if (keep < 0) {
            keep = 0;
        }
        for (int32_t b = mBlocks.GetCount() - 1; b >= keep; --b) {
            delete mBlocks[b];
        }
        if (keep < mBlocks.GetCount()) {
            mBlocks.SetSize(keep);
        }
        ReclaimAll();
    }

    // True while Get hands out a record without growing the pool.
    bool HasFree() const { return mFreeList != nullptr; }

    // Grows the pool by a block over n records that the caller built and keeps alive, handed out
    // like those of any block (its last record first). The pool never destroys or frees them: the
    // caller releases the block (ReleaseBlocksPast) before its records go. False, with nothing
    // changed, when the block cannot be added.
    bool AdoptBlock(T* records, int32_t n) {
        if (!records || n < 1) {
            return false;
        }
        auto* block = new (std::nothrow) KvArray<T>(n);
        if (!block) {
            return false;
        }
        block->UseLentStorage(records, n);
        if (mBlocks.Add(block) < 0) {
            delete block;
            return false;
        }
        for (T& record : *block) {
            GiveBack(&record);
        }
        KvMemoryPoolLogGrowth(mName, mBlocks.GetCount());
        return true;
    }

    // As AdoptBlock, but the records count as handed out already: the caller hands them out
    // itself and may build each only then, so the block must go (ReleaseBlocksPast) before
    // anything makes every record free again (ReclaimAll).
    bool AdoptHandedOutBlock(T* records, int32_t n) {
        if (!records || n < 1) {
            return false;
        }
        auto* block = new (std::nothrow) KvArray<T>(n);
        if (!block) {
            return false;
        }
        block->UseLentStorage(records, n);
        if (mBlocks.Add(block) < 0) {
            delete block;
            return false;
        }
        KvMemoryPoolLogGrowth(mName, mBlocks.GetCount());
        return true;
    }

    const KvString& GetName() const { return mName; }
    int32_t GetBlockCount() const { return mBlocks.GetCount(); }
    int32_t GetObjectsPerBlock() const { return mObjectsPerBlock; }
    int32_t GetBlocksPerExtension() const { return mBlocksPerExtension; }

private:
    // Apart from Get, so that taking a record stays a few instructions wherever Get is inlined.
    [[gnu::noinline]] void Grow() {
        ExtendPool(mBlocksPerExtension < 1 ? 1 : mBlocksPerExtension);
        if (!mFreeList) {
            KvMemoryPoolOutOfMemory(mName);
        }
    }

    KvArray<T>* MakeBlock() {
        auto* block = new (std::nothrow) KvArray<T>(mObjectsPerBlock);
        if (block && (block->GetCapacity() == 0 || !block->SetSize(mObjectsPerBlock))) {
            delete block;
            block = nullptr;
        }
        return block;
    }

    int32_t mObjectsPerBlock;
    int32_t mBlocksPerExtension;
    T* mFreeList = nullptr;
    KvArray<KvArray<T>*> mBlocks;
    KvString mName;
};
