/*
 * Creates or opens a named block and drops the handle when it yields no view.
 */
#include "foundation/files/shared_memory.h"

#include "platform/mapping/shared_block.h"

KvSharedMemory::KvSharedMemory(const char* name, uint32_t size)
    : mHandle(std::make_unique<PlatSharedBlock>(name, size)) {
    mView = mHandle->Data();
    if (!mView) {
        mHandle.reset();
    }
}

KvSharedMemory::~KvSharedMemory() = default;
