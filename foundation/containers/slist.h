#pragma once

#include <cstdint>
#include <memory>
#include <new>

// A node of KvSList. Derive from it to carry more than the value: the list deletes nodes
// through this virtual destructor, so what a derived node owns is freed with it.
template <typename T> class KvSListNode {
public:
    KvSListNode() = default;
    explicit KvSListNode(const T& value) : mValue(value) {}
    KvSListNode(const KvSListNode&) = delete;
    KvSListNode& operator=(const KvSListNode&) = delete;
    virtual ~KvSListNode() = default;

    T mValue{};
    KvSListNode* mNext = nullptr;
};

// Singly linked list that owns heap nodes of any type derived from KvSListNode<T>. Nodes never
// move; an iterator is a node pointer and null is the end.
template <typename T> class KvSList {
public:
    using Node = KvSListNode<T>;

    KvSList() = default;
    // The copy holds plain nodes with copies of the values, in order.
    KvSList(const KvSList& other) { CopyFrom(other); }
    KvSList& operator=(const KvSList& other) {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }
    virtual ~KvSList() { Clear(); }

    // Takes ownership of a heap node that is in no list; a null node is ignored.
    void Append(Node* node) {
        if (!node) {
            return;
        }
        node->mNext = nullptr;
        if (mTail) {
            mTail->mNext = node;
        } else {
            mHead = node;
        }
        mTail = node;
        ++mCount;
    }
    void Append(std::unique_ptr<Node> node) { Append(node.release()); }

    Node* Begin() const { return mHead; }
    Node* GetTail() const { return mTail; }

    // The first node from the head whose value equals `value`, or null.
    Node* Find(const T& value) const {
        for (Node* node = mHead; node; node = node->mNext) {
            if (node->mValue == value) {
                return node;
            }
        }
        return nullptr;
    }

    // Unlinks and deletes the node; false (and nothing changes) when it is not in this list.
    bool Remove(Node* node) {
        Node* previous = nullptr;
        for (Node* at = mHead; at; previous = at, at = at->mNext) {
            if (at != node) {
                continue;
            }
            if (at == mTail) {
                mTail = previous;
            }
            if (previous) {
                previous->mNext = at->mNext;
            } else {
                mHead = at->mNext;
            }
            delete at;
            --mCount;
            return true;
        }
        return false;
    }

    void Clear() {
        while (mHead) {
            Remove(mHead);
        }
    }

    int32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }

private:
    void CopyFrom(const KvSList& other) {
        for (const Node* node = other.mHead; node; node = node->mNext) {
            Append(new (std::nothrow) Node(node->mValue));
        }
    }

    int32_t mCount = 0;
    Node* mHead = nullptr;
    Node* mTail = nullptr;
};
