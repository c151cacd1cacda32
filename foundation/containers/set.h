#pragma once

#include "foundation/containers/red_black.h"

// Ordered set of keys over the red-black tree, iterated in ascending order.
template <typename K> class KvSet : public KvRedBlack<K, K> {
public:
    using Base = KvRedBlack<K, K>;
    using Base::Insert;

    bool Contains(const K& key) const { return !this->Find(key).IsNull(); }
};
