/*
 * Hands the hash tables' refusal texts, with an optional number, to KvLog.
 */
#include "foundation/containers/hash_key.h"

#include "foundation/diagnostics/log_stream.h"

void KvHashLogRefusal(const char* text) {
    KvLog(text);
}

void KvHashLogRefusal(const char* text, int32_t value) {
    KvLog(text, value);
}
