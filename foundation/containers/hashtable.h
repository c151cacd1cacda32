#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/hash_index.h"
#include "foundation/containers/hash_key.h"

// Chained hash table of fixed bucket count. One key value is reserved as the null key and refused;
// absent keys answer the default value, which the owner picks so that it is never a real value.
// Nodes sit in the documented chains; a side index by full hash finds them without walking a
// chain, since name buckets cluster badly.
template <typename K, typename V> class KvHashtable {
public:
    struct Node {
        K mKey;
        V mValue;
        Node* mNext;
    };

    // A bucket count below 1 is taken as 1 so that no key can divide by zero.
    KvHashtable(int32_t bucketCount, const K& nullKey, const V& defaultValue)
        : mBucketCount(bucketCount < 1 ? 1 : bucketCount), mNullKey(nullKey), mDefaultValue(defaultValue) {
        mBuckets = std::make_unique<Node*[]>(static_cast<size_t>(mBucketCount));
    }
    KvHashtable(const KvHashtable&) = delete;
    KvHashtable& operator=(const KvHashtable&) = delete;

    virtual ~KvHashtable() { FreeNodes(); }

    // Every key freed and every bucket empty; the bucket count stays.
    void Clear() {
        FreeNodes();
        mIndex = KvHashIndex<Node*>();
        mCount = 0;
    }

    // A present key gets the new value; a new key goes to the front of its bucket's chain.
    // False for the null key (logged) and for nothing else.
    bool Add(const K& key, const V& value) {
        if (key == mNullKey) {
            KvHashLogRefusal("KvHashtable::Add() called with null key");
            return false;
        }
        if (Node* node = Lookup(key)) {
            node->mValue = value;
            return true;
        }
        Node*& head = mBuckets[Bucket(key)];
        head = new Node{key, value, head};
        mIndex.Insert(KvHashFull<K>::Of(key), head);
        ++mCount;
        return true;
    }

    V Get(const K& key) const {
        if (key == mNullKey) {
            KvHashLogRefusal("KvHashtable::Get() called with null key");
            return mDefaultValue;
        }
        const Node* node = Lookup(key);
        return node ? node->mValue : mDefaultValue;
    }

    Node* FindNode(const K& key) const {
        if (key == mNullKey) {
            KvHashLogRefusal("KvHashtable::FindNode() called with null key");
            return nullptr;
        }
        return Lookup(key);
    }

    int32_t GetCount() const { return mCount; }
    int32_t GetBucketCount() const { return mBucketCount; }
    const V& GetDefaultValue() const { return mDefaultValue; }

private:
    void FreeNodes() {
        for (int32_t b = 0; b < mBucketCount; ++b) {
            Node* node = mBuckets[static_cast<size_t>(b)];
            while (node) {
                Node* next = node->mNext;
                delete node;
                node = next;
            }
            mBuckets[static_cast<size_t>(b)] = nullptr;
        }
    }

    uint32_t Bucket(const K& key) const {
        return KvHashKey<K>::Bucket(key, static_cast<uint32_t>(mBucketCount));
    }

    Node* Lookup(const K& key) const {
        Node* found = nullptr;
        mIndex.ForEach(KvHashFull<K>::Of(key), [&](Node* node) {
            if (node->mKey == key) {
                found = node;
                return true;
            }
            return false;
        });
        return found;
    }

    std::unique_ptr<Node*[]> mBuckets;
    int32_t mBucketCount;
    K mNullKey;
    V mDefaultValue;
    int32_t mCount = 0;
    KvHashIndex<Node*> mIndex;
};
