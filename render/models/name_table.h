#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "foundation/strings/string.h"

// The bucket of a key in the renderer's name tables (textures by base name, models by file
// name): the last twelve characters (all of a shorter key) summed as signed bytes, modulo the
// bucket count, so names that differ only early in a long path share a bucket.
constexpr uint32_t kKvNameTableBuckets = 223;
uint32_t KvNameTableBucket(const KvString& key);

template <typename T> struct KvNameTableEntry {
    KvString mKey;
    T* mValue = nullptr;
};

// Keys to shared objects in kKvNameTableBuckets buckets. Entries are kept in the order they came
// in; a lookup takes the first equal key, byte for byte. A test gives an allocator that runs out.
template <typename T, typename Allocator = std::allocator<KvNameTableEntry<T>>> class KvNameTable {
public:
    using Entry = KvNameTableEntry<T>;
    using BucketArray = std::vector<Entry, Allocator>;

    KvNameTable() {
        for (BucketArray& bucket : mBuckets) {
            bucket.reserve(kInitialCapacity);
        }
    }

    T* Find(const KvString& key) const {
        for (const Entry& entry : mBuckets[KvNameTableBucket(key)]) {
            if (entry.mKey.EqualsString(key)) {
                return entry.mValue;
            }
        }
        return nullptr;
    }

    // False, with the table unchanged, when a full bucket cannot grow.
    bool Add(const KvString& key, T* value) {
        BucketArray& bucket = mBuckets[KvNameTableBucket(key)];
        try {
            if (bucket.size() == bucket.capacity()) {
                bucket.reserve(bucket.capacity() + kGrowth);
            }
            bucket.push_back(Entry{key, value});
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Removes the first entry of `key` that holds `value`; later entries keep their order.
    bool Remove(const KvString& key, const T* value) {
        BucketArray& bucket = mBuckets[KvNameTableBucket(key)];
        for (auto it = bucket.begin(); it != bucket.end(); ++it) {
            if (it->mValue == value && it->mKey.EqualsString(key)) {
                bucket.erase(it);
                return true;
            }
        }
        return false;
    }

    // Every bucket empty; their storage stays.
    void Clear() {
        for (BucketArray& bucket : mBuckets) {
            bucket.clear();
        }
    }

    const BucketArray& Bucket(uint32_t index) const { return mBuckets[index]; }

private:
    static constexpr size_t kInitialCapacity = 1;
    static constexpr size_t kGrowth = 16;
    BucketArray mBuckets[kKvNameTableBuckets];
};
