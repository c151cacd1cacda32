#include "platform/system/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it, which is harmless
#endif

void PlatPopulatePages(void* data, size_t bytes) {
    static const uintptr_t pageSize = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<uintptr_t>(size) : uintptr_t{4096};
    }();
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t last = (begin + bytes) & ~(pageSize - 1);
    if (!data || last <= first) {
        return;
    }
    unsigned char resident = 0;
    if (mincore(reinterpret_cast<void*>(first), pageSize, &resident) == 0 && (resident & 1) != 0) {
        return;
    }
    // Only a hint: on failure the pages simply fault in when written.
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}
