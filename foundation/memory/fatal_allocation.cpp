/*
 * Logs where memory ran out before aborting, since abort never returns.
 */
#include "foundation/memory/fatal_allocation.h"

#include <cstdlib>

#include "foundation/diagnostics/log_stream.h"

void KvFatalOutOfMemory(const char* origin) {
    KvLog(origin, ": out of memory");
    std::abort();
}
