#pragma once

#include "foundation/containers/red_black.h"

template <typename K, typename T> struct KvPair {
    const K mKey{};
    T mValue{};
};

template <typename K, typename T> struct KvRedBlackKeyOf<K, KvPair<K, T>> {
    static const K& Key(const KvPair<K, T>& pair) { return pair.mKey; }
};

// Ordered map from K to T over the red-black tree, iterated in ascending key order.
template <typename K, typename T> class KvMap : public KvRedBlack<K, KvPair<K, T>> {
public:
    using Base = KvRedBlack<K, KvPair<K, T>>;
    using Iterator = typename Base::Iterator;
    using Base::Insert;

    // The new node, or the null iterator when the key is present (its value is kept).
    Iterator Insert(const K& key, const T& value) { return Base::Insert(KvPair<K, T>{key, value}); }

    // True with the value copied to `out` when the key is present; `out` untouched otherwise.
    bool Lookup(const K& key, T& out) const {
        const auto* node = this->FindNode(key);
        if (!node) {
            return false;
        }
        out = node->mValue.mValue;
        return true;
    }

    // For keys known to be present. An absent key answers a spare value reset to T{}, so a
    // mistaken caller reads a default and its writes land nowhere that matters.
    T& Get(const K& key) {
        auto* node = this->FindNode(key);
        if (!node) {
            mSpare = T{};
            return mSpare;
        }
        return node->mValue.mValue;
    }

private:
    T mSpare{};
};
