#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "foundation/memory/fatal_allocation.h"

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
// move; an iterator is a node pointer and null is the end. As a list of pointers (T a pointer
// type) it never owns what the elements point to.
template <typename T> class KvSList {
public:
    using Node = KvSListNode<T>;

    // A place in a list: one node pointer, null at the end.
    class Iterator {
    public:
        Iterator(Node* node = nullptr) : mNode(node) {}
        explicit Iterator(const KvSList& list) : mNode(list.mHead) {}
        operator Node*() const { return mNode; }
        Node* operator->() const { return mNode; }

        Node* mNode;
    };

    KvSList() = default;
    // The copy holds plain nodes with copies of the values, in order.
    KvSList(const KvSList& other) { CopyFrom(other); }
    KvSList& operator=(const KvSList& other) {
        if (this != &other) {
            RemoveAll();
            CopyFrom(other);
        }
        return *this;
    }
    virtual ~KvSList() { RemoveAll(); }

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
    // The value in a new node at the tail. A node that cannot be made ends the program rather
    // than leave a list short of what its owner put in.
    void Append(const T& value) {
        Node* node = new (std::nothrow) Node(value);
        if (!node) {
            KvFatalOutOfMemory("KvSList::Append");
        }
        Append(node);
    }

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
    // Only the first node holding the value goes.
    bool Remove(const T& value) { return Remove(Find(value)); }
    // The iterator is null afterwards when its node went; a node of another list stays.
    void RemoveAt(Iterator& at) {
        if (Remove(at.mNode)) {
            at.mNode = nullptr;
        }
    }

    void RemoveAll() {
        while (mHead) {
            Remove(mHead);
        }
        mHead = nullptr;
        mTail = nullptr;
    }
    void Clear() { RemoveAll(); }

    int32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }

private:
    void CopyFrom(const KvSList& other) {
        for (const Node* node = other.mHead; node; node = node->mNext) {
            Append(node->mValue);
        }
    }

    int32_t mCount = 0;
    Node* mHead = nullptr;
    Node* mTail = nullptr;
};
