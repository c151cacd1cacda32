/*
 * Hashes the tail of a key to a bucket number.
 */
#include "render/models/name_table.h"

uint32_t KvNameTableBucket(const KvString& key) {
    const uint32_t length = key.Length();
    const uint32_t start = length > 12 ? length - 12 : 0;
    int32_t sum = 0;
    for (uint32_t i = start; i < length; ++i) {
        sum += static_cast<int8_t>(key.Chars()[i]);
    }
    int32_t bucket = sum % static_cast<int32_t>(kKvNameTableBuckets);
    // The remainder keeps the sum's sign: a lone byte 0x80 gives -128, moved up to 95.
    if (bucket < 0) {
        bucket += static_cast<int32_t>(kKvNameTableBuckets);
    }
    return static_cast<uint32_t>(bucket);
}
