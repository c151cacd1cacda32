/*
 * Keeps one table for the process from names to anonymous memory with a count of holders. The
 * first constructor maps the block, later ones share it, and the destructor that brings the count
 * to zero unmaps it. The lock guards the table and the counts, not the bytes in the blocks.
 */
#include "platform/mapping/shared_block.h"

#include <sys/mman.h>

#include <mutex>
#include <unordered_map>

namespace {

struct SharedBlockEntry {
    void* mData = nullptr;
    uint32_t mSize = 0;
    uint32_t mHolders = 0;
};

std::mutex& SharedBlockLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<std::string, SharedBlockEntry>& SharedBlocks() {
    // The table is not destroyed at exit, so a holder with static lifetime can still find its
    // entry then.
    static auto* blocks = new std::unordered_map<std::string, SharedBlockEntry>;
    return *blocks;
}

} // namespace

PlatSharedBlock::PlatSharedBlock(const char* name, uint32_t size) {
    if (!name || size == 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(SharedBlockLock());
    SharedBlockEntry& entry = SharedBlocks()[name];
    if (!entry.mData) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            SharedBlocks().erase(name);
            return;
        }
        entry.mData = p;
        entry.mSize = size;
    } else if (entry.mSize < size) {
        // mData stays null, so the destructor gives back no hold that was not taken.
        return;
    }
    ++entry.mHolders;
    mName = name;
    mData = entry.mData;
    mSize = size;
}

PlatSharedBlock::~PlatSharedBlock() {
    if (!mData) {
        return;
    }
    std::lock_guard<std::mutex> hold(SharedBlockLock());
    auto it = SharedBlocks().find(mName);
    if (it != SharedBlocks().end() && --it->second.mHolders == 0) {
        munmap(it->second.mData, it->second.mSize);
        SharedBlocks().erase(it);
    }
}
