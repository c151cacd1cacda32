#pragma once

#include <cstddef>

// Makes the whole pages inside [data, data + bytes) resident and writable now, in one call
// instead of one fault per page as they are first written; where faults are dear (a virtual
// machine) that is a large part of filling fresh memory. Meant for memory just taken from the
// allocator: when its first page is resident already, the memory is taken to be reused and left
// alone, since asking for resident pages again costs nearly as much as the faults would. Does
// nothing where the system cannot do it; the memory is usable either way.
void PlatPopulatePages(void* data, size_t bytes);
