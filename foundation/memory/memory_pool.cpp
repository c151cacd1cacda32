/*
 * Keeps the pool's logging and its out-of-memory throw outside the template, so they are compiled
 * once and not per record type.
 */
#include "foundation/memory/memory_pool.h"

#include <new>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"

void KvMemoryPoolLogGrowth(const KvString& name, int32_t blockCount) {
    KvMemoryLog("KvMemoryPool::ExtendPool ", name, " to ", blockCount);
}

void KvMemoryPoolOutOfMemory(const KvString& name) {
    KvLog("KvMemoryPool::Get ", name, ": out of memory, no record to hand out");
    throw std::bad_alloc();
}
