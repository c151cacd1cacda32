#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/hash_key.h"

// Open-addressing table of fixed size with linear probing over two parallel arrays. Removal
// leaves no tombstone, so look-ups scan the whole probe order instead of stopping at a free slot:
// a present key is found near its start slot, an absent one costs a pass over every slot.
template <typename K, typename V> class KvHashTable {
public:
    // A size below 1 is taken as 1 so that no key can divide by zero.
    KvHashTable(const K& emptyKey, const V& defaultValue, int32_t size)
        : mSize(size < 1 ? 1 : size), mEmptyKey(emptyKey), mDefaultValue(defaultValue) {
        mKeys = std::make_unique<K[]>(static_cast<size_t>(mSize));
        mValues = std::make_unique<V[]>(static_cast<size_t>(mSize));
        for (int32_t i = 0; i < mSize; ++i) {
            mKeys[i] = mEmptyKey;
            mValues[i] = mDefaultValue;
        }
    }
    KvHashTable(const KvHashTable&) = delete;
    KvHashTable& operator=(const KvHashTable&) = delete;
    virtual ~KvHashTable() = default;

    // Stores the pair in the first free slot of the key's probe order without looking for the key
    // first, so adding a key twice fills two slots. False (logged) for the empty key, which would
    // be indistinguishable from a free slot, and when every slot is taken.
    bool Add(const K& key, const V& value) {
        if (key == mEmptyKey) {
            KvHashLogRefusal("KvHashTable::Add() called with empty key");
            return false;
        }
        const int32_t slot = Probe(key, mEmptyKey);
        if (slot < 0) {
            KvHashLogRefusal("KvHashTable::Add() table full, slots: ", mSize);
            return false;
        }
        mKeys[slot] = key;
        mValues[slot] = value;
        return true;
    }

    // The value of the first slot in probe order holding the key, else the default value.
    V Get(const K& key) const {
        const int32_t slot = key == mEmptyKey ? -1 : Probe(key, key);
        return slot < 0 ? mDefaultValue : mValues[slot];
    }

    // Frees the first slot in probe order holding the key; false when none does.
    bool Remove(const K& key) {
        const int32_t slot = key == mEmptyKey ? -1 : Probe(key, key);
        if (slot < 0) {
            return false;
        }
        mKeys[slot] = mEmptyKey;
        mValues[slot] = mDefaultValue;
        return true;
    }

    int32_t GetSize() const { return mSize; }
    int32_t StartSlot(const K& key) const {
        return static_cast<int32_t>(KvHashKey<K>::Bucket(key, static_cast<uint32_t>(mSize)));
    }
    // Key of slot i (0 <= i < size); the empty key marks a free slot.
    const K& GetKeyAt(int32_t slot) const { return mKeys[slot]; }

private:
    // First slot from the key's start slot round to the one before it whose key equals `wanted`.
    int32_t Probe(const K& key, const K& wanted) const {
        const int32_t start = StartSlot(key);
        for (int32_t slot = start; slot < mSize; ++slot) {
            if (mKeys[slot] == wanted) {
                return slot;
            }
        }
        for (int32_t slot = 0; slot < start; ++slot) {
            if (mKeys[slot] == wanted) {
                return slot;
            }
        }
        return -1;
    }

    int32_t mSize;
    std::unique_ptr<K[]> mKeys;
    std::unique_ptr<V[]> mValues;
    K mEmptyKey;
    V mDefaultValue;
};
