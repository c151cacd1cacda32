#pragma once

#include <cstdint>
#include <type_traits>

#include "foundation/strings/string.h"

// Bucket (or start slot) of a key in a fixed-size table of `count` entries, count > 0. Names use
// KvString::Hash; integers their value modulo the count, taken unsigned so that a negative key
// still lands inside the table.
template <typename K> struct KvHashKey {
    static_assert(std::is_integral_v<K> || std::is_enum_v<K>, "KvHashKey needs an integer or a KvString");
    static uint32_t Bucket(const K& key, uint32_t count) {
        return static_cast<uint32_t>(static_cast<uint64_t>(key) % count);
    }
};

template <> struct KvHashKey<KvString> {
    static uint32_t Bucket(const KvString& key, uint32_t count) { return key.Hash(count); }
};

// The tables' refusals go through one non-template writer so that each instantiation stays small.
void KvHashLogRefusal(const char* text);
void KvHashLogRefusal(const char* text, int32_t value);
