#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/containers/hash_index.h"
#include "foundation/containers/hash_key.h"

// Open-addressing table of fixed size with linear probing over two parallel arrays. Removal
// leaves no tombstone, so look-ups scan the whole probe order instead of stopping at a free slot:
// the documented answer is the first slot in probe order that holds the key. A side index by
// full hash and a bitmap of taken slots give that answer without scanning the slots.
template <typename K, typename V> class KvHashTable {
public:
    // A size below 1 is taken as 1 so that no key can divide by zero.
    KvHashTable(const K& emptyKey, const V& defaultValue, int32_t size)
        : mSize(size < 1 ? 1 : size), mEmptyKey(emptyKey), mDefaultValue(defaultValue) {
        // Through uint32_t: the optimiser then sees a count that cannot overflow new[]'s size.
        const size_t count = static_cast<uint32_t>(mSize);
        mKeys = std::make_unique<K[]>(count);
        mValues = std::make_unique<V[]>(count);
        for (int32_t i = 0; i < mSize; ++i) {
            mKeys[static_cast<size_t>(i)] = mEmptyKey;
            mValues[static_cast<size_t>(i)] = mDefaultValue;
        }
        mTaken.assign((static_cast<size_t>(mSize) + 63) / 64, 0);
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
        const int32_t slot = FirstFree(StartSlot(key));
        if (slot < 0) {
            KvHashLogRefusal("KvHashTable::Add() table full, slots: ", mSize);
            return false;
        }
        mKeys[static_cast<size_t>(slot)] = key;
        mValues[static_cast<size_t>(slot)] = value;
        mTaken[static_cast<size_t>(slot) / 64] |= 1ull << (slot % 64);
        mIndex.Insert(KvHashFull<K>::Of(key), slot);
        return true;
    }

    // The value of the first slot in probe order holding the key, else the default value.
    V Get(const K& key) const {
        const int32_t slot = key == mEmptyKey ? -1 : Find(key);
        return slot < 0 ? mDefaultValue : mValues[static_cast<size_t>(slot)];
    }

    // Frees the first slot in probe order holding the key; false when none does.
    bool Remove(const K& key) {
        const int32_t slot = key == mEmptyKey ? -1 : Find(key);
        if (slot < 0) {
            return false;
        }
        mIndex.Erase(KvHashFull<K>::Of(key), slot);
        mKeys[static_cast<size_t>(slot)] = mEmptyKey;
        mValues[static_cast<size_t>(slot)] = mDefaultValue;
        mTaken[static_cast<size_t>(slot) / 64] &= ~(1ull << (slot % 64));
        return true;
    }

    // Frees the first slot in probe order that holds both the key and the value, so that of two
    // entries under one key the other keeps its slot; false when none does.
    bool RemovePair(const K& key, const V& value) {
        if (key == mEmptyKey) {
            return false;
        }
        const int32_t start = StartSlot(key);
        int32_t best = -1;
        int32_t bestDistance = 0;
        mIndex.ForEach(KvHashFull<K>::Of(key), [&](int32_t slot) {
            if (!(mKeys[static_cast<size_t>(slot)] == key) ||
                !(mValues[static_cast<size_t>(slot)] == value)) {
                return false;
            }
            const int32_t distance = (slot - start + mSize) % mSize;
            if (best < 0 || distance < bestDistance) {
                best = slot;
                bestDistance = distance;
            }
            return false;
        });
        if (best < 0) {
            return false;
        }
        mIndex.Erase(KvHashFull<K>::Of(key), best);
        mKeys[static_cast<size_t>(best)] = mEmptyKey;
        mValues[static_cast<size_t>(best)] = mDefaultValue;
        mTaken[static_cast<size_t>(best) / 64] &= ~(1ull << (best % 64));
        return true;
    }

    int32_t GetSize() const { return mSize; }
    int32_t StartSlot(const K& key) const {
        return static_cast<int32_t>(KvHashKey<K>::Bucket(key, static_cast<uint32_t>(mSize)));
    }
    // Key of slot i (0 <= i < size); the empty key marks a free slot.
    const K& GetKeyAt(int32_t slot) const { return mKeys[static_cast<size_t>(slot)]; }

private:
    // The slot holding the key that comes first in the key's probe order, or -1.
    int32_t Find(const K& key) const {
        int32_t best = -1;
        int32_t bestDistance = 0;
        int32_t start = -1;
        mIndex.ForEach(KvHashFull<K>::Of(key), [&](int32_t slot) {
            if (!(mKeys[static_cast<size_t>(slot)] == key)) {
                return false;
            }
            if (best < 0) {
                best = slot;
                return false;
            }
            // A key added twice: the copy met first from the start slot wins.
            if (start < 0) {
                start = StartSlot(key);
                bestDistance = (best - start + mSize) % mSize;
            }
            const int32_t distance = (slot - start + mSize) % mSize;
            if (distance < bestDistance) {
                best = slot;
                bestDistance = distance;
            }
            return false;
        });
        return best;
    }

    // First free slot from `start` to the last, then from the first up to `start`; -1 if none.
    int32_t FirstFree(int32_t start) const {
        const int32_t found = FreeInRange(start, mSize);
        return found >= 0 ? found : FreeInRange(0, start);
    }

    int32_t FreeInRange(int32_t from, int32_t to) const {
        int32_t slot = from;
        while (slot < to) {
            const size_t word = static_cast<size_t>(slot) / 64;
            const uint64_t free = ~mTaken[word] & (~0ull << (slot % 64));
            if (free != 0) {
                const int32_t found = static_cast<int32_t>(word * 64) + __builtin_ctzll(free);
                return found < to ? found : -1;
            }
            slot = static_cast<int32_t>((word + 1) * 64);
        }
        return -1;
    }

    int32_t mSize;
    std::unique_ptr<K[]> mKeys;
    std::unique_ptr<V[]> mValues;
    K mEmptyKey;
    V mDefaultValue;
    std::vector<uint64_t> mTaken;
    KvHashIndex<int32_t> mIndex;
};
