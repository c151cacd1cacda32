#pragma once

#include <cstddef>

// Makes the whole pages inside [data, data + bytes) resident and writable now, in one call
// instead of one fault per page as they are first written; where faults are dear (a virtual
// machine) that is a large part of filling fresh memory. Asking again for pages already resident
// costs nearly as much as the faults would, so it is meant for memory known to be fresh (see
// PlatIsFirstPageResident). Does nothing where the system cannot do it; the memory is usable
// either way.
void PlatPopulatePages(void* data, size_t bytes);

// True when the first whole page inside [data, data + bytes) is resident, which tells memory the
// allocator hands out again from fresh memory; false as well when there is no whole page or the
// system cannot tell.
bool PlatIsFirstPageResident(const void* data, size_t bytes);
