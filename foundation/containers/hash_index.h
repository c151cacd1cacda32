#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "foundation/strings/string.h"

// A key's full hash for a table's side index. The tables' documented buckets cluster names of
// one shape into a few places; this spreads them, so a look-up (or a miss) costs a few probes.
template <typename K> struct KvHashFull {
    static uint32_t Of(const K& key) {
        const uint64_t x = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull;
        return static_cast<uint32_t>(x >> 32);
    }
};

template <> struct KvHashFull<KvString> {
    static uint32_t Of(const KvString& key) {
        const char* text = key.Chars();
        uint32_t length = key.Length();
        uint64_t h = 0x243F6A8885A308D3ull ^ length;
        if (!text) {
            return static_cast<uint32_t>(h);
        }
        while (length >= 8) {
            uint64_t word;
            std::memcpy(&word, text, 8);
            h = (h ^ word) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
            text += 8;
            length -= 8;
        }
        uint64_t tail = 0;
        std::memcpy(&tail, text, length);
        h = (h ^ tail) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
        h *= 0xD6E8FEB86659FD93ull;
        return static_cast<uint32_t>(h >> 32);
    }
};

// Open-addressing index from full hashes to a table's own references (a slot, a node). It only
// speeds up finding what the table holds; the table's documented layout stays its own.
template <typename P> class KvHashIndex {
public:
    void Insert(uint32_t hash, P ref) {
        if ((mUsed + mRemoved + 1) * 4 > mEntries.size() * 3) {
            Rebuild(mUsed + 1);
        }
        const size_t mask = mEntries.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Entry& entry = mEntries[i];
            if (entry.state != kUsed) {
                if (entry.state == kRemoved) {
                    --mRemoved;
                }
                entry = Entry{ref, hash, kUsed};
                ++mUsed;
                return;
            }
        }
    }

    // Offers every reference stored under the hash to `visit` until it answers true.
    template <typename F> void ForEach(uint32_t hash, F&& visit) const {
        if (mEntries.empty()) {
            return;
        }
        const size_t mask = mEntries.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Entry& entry = mEntries[i];
            if (entry.state == kEmpty) {
                return;
            }
            if (entry.state == kUsed && entry.hash == hash && visit(entry.ref)) {
                return;
            }
        }
    }

    void Erase(uint32_t hash, P ref) {
        if (mEntries.empty()) {
            return;
        }
        const size_t mask = mEntries.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Entry& entry = mEntries[i];
            if (entry.state == kEmpty) {
                return;
            }
            if (entry.state == kUsed && entry.hash == hash && entry.ref == ref) {
                entry.state = kRemoved;
                --mUsed;
                ++mRemoved;
                return;
            }
        }
    }

private:
    enum : uint8_t { kEmpty, kUsed, kRemoved };
    struct Entry {
        P ref;
        uint32_t hash;
        uint8_t state;
    };

    // Room for `needed` at most half full; removed marks are dropped on the way.
    void Rebuild(size_t needed) {
        size_t size = 16;
        while (size < needed * 2) {
            size *= 2;
        }
        std::vector<Entry> old(size, Entry{P(), 0, kEmpty});
        old.swap(mEntries);
        mUsed = 0;
        mRemoved = 0;
        for (const Entry& entry : old) {
            if (entry.state == kUsed) {
                Insert(entry.hash, entry.ref);
            }
        }
    }

    std::vector<Entry> mEntries;
    size_t mUsed = 0;
    size_t mRemoved = 0;
};
