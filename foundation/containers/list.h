#pragma once

#include <cassert>
#include <cstdint>
#include <new>

// Circular doubly linked list through a sentinel node; also the stack of the script machine
// (PushFront, FrontNode, PopFront). Nodes never move, so iterators to other nodes survive
// insertions and removals.
template <typename T> class KvList {
public:
    struct Node {
        T mValue{};
        Node* mNext = nullptr;
        Node* mPrevious = nullptr;
    };

    class Iterator {
    public:
        Iterator() = default;
        Iterator(Node* node, Node* sentinel) : mNode(node), mSentinel(sentinel) {}

        T& operator*() const { return mNode->mValue; }
        T* operator->() const { return &mNode->mValue; }
        // Stays put at the end rather than running round the circle.
        Iterator& operator++() {
            if (mNode != mSentinel) {
                mNode = mNode->mNext;
            }
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const { return mNode == other.mNode; }
        bool operator!=(const Iterator& other) const { return mNode != other.mNode; }

        Node* GetNode() const { return mNode; }
        bool IsEnd() const { return mNode == mSentinel; }

    private:
        Node* mNode = nullptr;
        Node* mSentinel = nullptr;
    };

    KvList() {
        mSentinel.mNext = &mSentinel;
        mSentinel.mPrevious = &mSentinel;
    }
    // Nodes point at the embedded sentinel, so a list cannot be copied or moved bytewise.
    KvList(const KvList&) = delete;
    KvList& operator=(const KvList&) = delete;
    ~KvList() { RemoveAll(); }

    Iterator Begin() { return Iterator(mSentinel.mNext, &mSentinel); }
    Iterator End() { return Iterator(&mSentinel, &mSentinel); }
    Iterator begin() { return Begin(); }
    Iterator end() { return End(); }

    // The iterator of the new node, or End() when no node could be allocated (list unchanged).
    Iterator InsertBefore(Iterator position, const T& value) {
        Node* node = new (std::nothrow) Node{value, nullptr, nullptr};
        if (!node) {
            return End();
        }
        Node* next = position.GetNode();
        node->mNext = next;
        node->mPrevious = next->mPrevious;
        next->mPrevious->mNext = node;
        next->mPrevious = node;
        ++mCount;
        return Iterator(node, &mSentinel);
    }
    Iterator PushFront(const T& value) { return InsertBefore(Begin(), value); }
    Iterator PushBack(const T& value) { return InsertBefore(End(), value); }

    bool Erase(Node* node) {
        assert(node);
        if (node == &mSentinel) {
            return false;
        }
        node->mPrevious->mNext = node->mNext;
        node->mNext->mPrevious = node->mPrevious;
        delete node;
        --mCount;
        return true;
    }

    // The iterator ends at End() either way: its node is gone.
    bool EraseAt(Iterator& position) {
        Node* node = position.GetNode();
        const bool atEnd = position.IsEnd();
        position = End();
        return !atEnd && Erase(node);
    }

    // An empty list yields the sentinel's zero value and stays empty; the result tells which.
    bool PopFront(T& out) {
        Node* node = mSentinel.mNext;
        out = node->mValue;
        return Erase(node);
    }

    // The sentinel on an empty list, whose value reads as zero.
    Node* FrontNode() { return mSentinel.mNext; }
    const Node* FrontNode() const { return mSentinel.mNext; }

    void RemoveAll() {
        while (mCount > 0) {
            Erase(mSentinel.mNext);
        }
    }

    int32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }

private:
    int32_t mCount = 0;
    Node mSentinel;
};
