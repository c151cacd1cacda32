#include "platform/system/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it, which is harmless
#endif

namespace {

uintptr_t PlatPageSize() {
    static const uintptr_t pageSize = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<uintptr_t>(size) : uintptr_t{4096};
    }();
    return pageSize;
}

// The whole pages inside the range, as [first, last); empty when there are none.
void PlatWholePages(const void* data, size_t bytes, uintptr_t& first, uintptr_t& last) {
    const uintptr_t page = PlatPageSize();
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    first = (begin + page - 1) & ~(page - 1);
    last = (begin + bytes) & ~(page - 1);
    if (!data || last < first) {
        last = first;
    }
}

} // namespace

void PlatPopulatePages(void* data, size_t bytes) {
    uintptr_t first = 0;
    uintptr_t last = 0;
    PlatWholePages(data, bytes, first, last);
    if (last > first) {
        // Only a hint: on failure the pages simply fault in when written.
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    }
}

bool PlatIsFirstPageResident(const void* data, size_t bytes) {
    uintptr_t first = 0;
    uintptr_t last = 0;
    PlatWholePages(data, bytes, first, last);
    unsigned char resident = 0;
    return last > first && mincore(reinterpret_cast<void*>(first), PlatPageSize(), &resident) == 0 &&
           (resident & 1) != 0;
}
