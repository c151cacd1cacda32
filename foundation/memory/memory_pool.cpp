#include "foundation/memory/memory_pool.h"

#include <new>

#include "foundation/diagnostics/log_stream.h"

void KvMemoryPoolLogGrowth(const KvString& name, int32_t blockCount) {
    // Waits for the memory log: the growth line is written once it is in.
    (void)name;
    (void)blockCount;
}

void KvMemoryPoolOutOfMemory(const KvString& name) {
    KvLog("KvMemoryPool::Get ", name, ": out of memory, no record to hand out");
    throw std::bad_alloc();
}
