#pragma once

#include <cstdint>

// How a tree finds the key inside a stored value. A set stores the key itself; KvMap
// specialises this for its KvPair.
template <typename K, typename V> struct KvRedBlackKeyOf {
    static const K& Key(const V& value) { return value; }
};

template <typename K, typename V> class KvRedBlackNode {
public:
    KvRedBlackNode() = default;
    explicit KvRedBlackNode(const V& value) : mValue(value) {}
    virtual ~KvRedBlackNode() = default;

    V mValue{};
    KvRedBlackNode* mLeft = nullptr;
    KvRedBlackNode* mRight = nullptr;
    KvRedBlackNode* mParent = nullptr;
    uint8_t mRed = 0;
};

// Ordered container: red-black tree with a header node whose right child is the root and one
// shared black sentinel standing for every empty child. Both live inside the tree, so an empty
// tree costs no allocation: a set made and dropped per packet stays off the heap. Insertion balances top-down
// in a single pass; removal is the usual bottom-up repair. The sentinel's parent stays null, which is how
// iterators, knowing no tree, tell a real node from it; the header is its own parent.
template <typename K, typename V> class KvRedBlack {
public:
    using Node = KvRedBlackNode<K, V>;

    class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(Node* node) : mNode(node) {}

        // The stored value, null for the null iterator.
        V* GetPair() const { return mNode ? &mNode->mValue : nullptr; }
        V& operator*() const { return mNode->mValue; }
        V* operator->() const { return &mNode->mValue; }

        // In-order successor; the null iterator after the largest key.
        Iterator& operator++() {
            if (!mNode) {
                return *this;
            }
            Node* x = mNode;
            if (x->mRight->mParent) {
                x = x->mRight;
                while (x->mLeft->mParent) {
                    x = x->mLeft;
                }
                mNode = x;
                return *this;
            }
            Node* p = x->mParent;
            while (x == p->mRight) {
                x = p;
                p = p->mParent;
            }
            mNode = p->mParent == p ? nullptr : p;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }

        bool operator==(const Iterator& other) const { return mNode == other.mNode; }
        bool operator!=(const Iterator& other) const { return mNode != other.mNode; }
        bool IsNull() const { return mNode == nullptr; }
        Node* GetNode() const { return mNode; }

    private:
        Node* mNode = nullptr;
    };

    KvRedBlack() { ResetSentinels(); }
    KvRedBlack(const KvRedBlack&) = delete;
    KvRedBlack& operator=(const KvRedBlack&) = delete;
    virtual ~KvRedBlack() { Clear(); }

    // Empties the tree and rebuilds both sentinels.
    void InitSentinels() {
        Clear();
        ResetSentinels();
    }

    // The new node, or the null iterator when the key is present (nothing changes then).
    virtual Iterator Insert(const V& value) {
        const K& k = KeyOf(value);
        Node* x = mHead;
        Node* p = mHead;
        Node* g = mHead;
        Node* gg = mHead;
        while (x != mNil) {
            gg = g;
            g = p;
            p = x;
            x = ChildToward(x, k);
            if (x != mNil) {
                if (KeyOf(x->mValue) == k) {
                    return Iterator();
                }
                if (x->mLeft->mRed && x->mRight->mRed) {
                    Split(k, x, p, g, gg);
                }
            }
        }
        x = new Node(value);
        x->mLeft = mNil;
        x->mRight = mNil;
        x->mParent = p;
        x->mRed = 1;
        if (p != mHead && k < KeyOf(p->mValue)) {
            p->mLeft = x;
        } else {
            p->mRight = x;
        }
        Node* inserted = x;
        Split(k, x, p, g, gg);
        mHead->mRight->mRed = 0;
        ++mCount;
        return Iterator(inserted);
    }

    Iterator Find(const K& key) const {
        Node* node = FindNode(key);
        return node ? Iterator(node) : Iterator();
    }

    void Remove(const K& key) {
        Node* z = FindNode(key);
        if (!z) {
            return;
        }
        Node* x;
        Node* xParent;
        uint8_t removedRed;
        if (z->mLeft == mNil || z->mRight == mNil) {
            x = z->mLeft != mNil ? z->mLeft : z->mRight;
            xParent = z->mParent;
            removedRed = z->mRed;
            Transplant(z, x);
        } else {
            Node* y = z->mRight;
            while (y->mLeft != mNil) {
                y = y->mLeft;
            }
            removedRed = y->mRed;
            x = y->mRight;
            if (y->mParent == z) {
                xParent = y;
            } else {
                xParent = y->mParent;
                Transplant(y, x);
                y->mRight = z->mRight;
                y->mRight->mParent = y;
            }
            Transplant(z, y);
            y->mLeft = z->mLeft;
            y->mLeft->mParent = y;
            y->mRed = z->mRed;
        }
        delete z;
        --mCount;
        if (!removedRed) {
            RepairAfterRemove(x, xParent);
        }
        mHead->mRight->mRed = 0;
    }

    Iterator Begin() const {
        Node* x = mHead->mRight;
        if (x == mNil) {
            return Iterator();
        }
        while (x->mLeft != mNil) {
            x = x->mLeft;
        }
        return Iterator(x);
    }
    Iterator End() const { return Iterator(); }
    Iterator begin() const { return Begin(); }
    Iterator end() const { return End(); }

    void Clear() {
        // Most trees made per packet stay empty: their Clear, run by the destructor, is then a
        // compare rather than a call.
        if (mHead->mRight != mNil) {
            ClearNodes();
        }
        mCount = 0;
    }

    int32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }

    // The structure itself, for checks: the root and the sentinel that ends every path.
    const Node* GetRootNode() const { return mHead->mRight; }
    const Node* GetNilNode() const { return mNil; }

protected:
    static const K& KeyOf(const V& value) { return KvRedBlackKeyOf<K, V>::Key(value); }

    Node* FindNode(const K& key) const {
        Node* x = mHead->mRight;
        while (x != mNil && !(KeyOf(x->mValue) == key)) {
            x = key < KeyOf(x->mValue) ? x->mLeft : x->mRight;
        }
        return x == mNil ? nullptr : x;
    }

private:
    // The header sends every descent to its right child.
    bool GoesLeft(const Node* y, const K& k) const { return y != mHead && k < KeyOf(y->mValue); }
    Node* ChildToward(Node* y, const K& k) const { return GoesLeft(y, k) ? y->mLeft : y->mRight; }

    // Colour flip at x, with the one or two rotations that keep red nodes apart; leaves x and p
    // where the descent goes on.
    void Split(const K& k, Node*& x, Node*& p, Node* g, Node* gg) {
        x->mRed = 1;
        x->mLeft->mRed = 0;
        x->mRight->mRed = 0;
        if (p->mRed) {
            g->mRed = 1;
            if (GoesLeft(g, k) != GoesLeft(p, k)) {
                p = RotateToward(k, g);
            }
            x = RotateToward(k, gg);
            x->mRed = 0;
        }
        mHead->mRight->mRed = 0;
    }

    // Rotates y's child toward k with that child's own child toward k; returns the node that rose.
    Node* RotateToward(const K& k, Node* y) {
        Node* c = ChildToward(y, k);
        Node* gc;
        if (GoesLeft(c, k)) {
            gc = c->mLeft;
            c->mLeft = gc->mRight;
            if (gc->mRight != mNil) {
                gc->mRight->mParent = c;
            }
            gc->mRight = c;
        } else {
            gc = c->mRight;
            c->mRight = gc->mLeft;
            if (gc->mLeft != mNil) {
                gc->mLeft->mParent = c;
            }
            gc->mLeft = c;
        }
        c->mParent = gc;
        if (GoesLeft(y, k)) {
            y->mLeft = gc;
        } else {
            y->mRight = gc;
        }
        gc->mParent = y;
        return gc;
    }

    void ReplaceChild(Node* parent, Node* old, Node* replacement) {
        if (parent == mHead || parent->mRight == old) {
            parent->mRight = replacement;
        } else {
            parent->mLeft = replacement;
        }
    }

    void Transplant(Node* u, Node* v) {
        ReplaceChild(u->mParent, u, v);
        if (v != mNil) {
            v->mParent = u->mParent;
        }
    }

    void RotateLeft(Node* x) {
        Node* y = x->mRight;
        x->mRight = y->mLeft;
        if (y->mLeft != mNil) {
            y->mLeft->mParent = x;
        }
        y->mParent = x->mParent;
        ReplaceChild(x->mParent, x, y);
        y->mLeft = x;
        x->mParent = y;
    }

    void RotateRight(Node* x) {
        Node* y = x->mLeft;
        x->mLeft = y->mRight;
        if (y->mRight != mNil) {
            y->mRight->mParent = x;
        }
        y->mParent = x->mParent;
        ReplaceChild(x->mParent, x, y);
        y->mRight = x;
        x->mParent = y;
    }

    // x (possibly the sentinel, hence the separate parent) carries one black too few.
    void RepairAfterRemove(Node* x, Node* xParent) {
        while (x != mHead->mRight && !x->mRed) {
            if (x == xParent->mLeft) {
                Node* w = xParent->mRight;
                if (w->mRed) {
                    w->mRed = 0;
                    xParent->mRed = 1;
                    RotateLeft(xParent);
                    w = xParent->mRight;
                }
                if (!w->mLeft->mRed && !w->mRight->mRed) {
                    w->mRed = 1;
                    x = xParent;
                    xParent = x->mParent;
                } else {
                    if (!w->mRight->mRed) {
                        w->mLeft->mRed = 0;
                        w->mRed = 1;
                        RotateRight(w);
                        w = xParent->mRight;
                    }
                    w->mRed = xParent->mRed;
                    xParent->mRed = 0;
                    w->mRight->mRed = 0;
                    RotateLeft(xParent);
                    x = mHead->mRight;
                }
            } else {
                Node* w = xParent->mLeft;
                if (w->mRed) {
                    w->mRed = 0;
                    xParent->mRed = 1;
                    RotateRight(xParent);
                    w = xParent->mLeft;
                }
                if (!w->mRight->mRed && !w->mLeft->mRed) {
                    w->mRed = 1;
                    x = xParent;
                    xParent = x->mParent;
                } else {
                    if (!w->mLeft->mRed) {
                        w->mRight->mRed = 0;
                        w->mRed = 1;
                        RotateLeft(w);
                        w = xParent->mLeft;
                    }
                    w->mRed = xParent->mRed;
                    xParent->mRed = 0;
                    w->mLeft->mRed = 0;
                    RotateRight(xParent);
                    x = mHead->mRight;
                }
            }
        }
        x->mRed = 0;
    }

    [[gnu::noinline]] void ClearNodes() {
        DeleteSubtree(mHead->mRight);
        mHead->mRight = mNil;
    }

    void DeleteSubtree(Node* node) {
        if (node == mNil) {
            return;
        }
        DeleteSubtree(node->mLeft);
        DeleteSubtree(node->mRight);
        delete node;
    }

    void ResetSentinels() {
        mCount = 0;
        mNilNode.mLeft = nullptr;
        mNilNode.mRight = nullptr;
        mNilNode.mParent = nullptr;
        mNilNode.mRed = 0;
        mHeadNode.mLeft = mNil;
        mHeadNode.mRight = mNil;
        mHeadNode.mParent = mHead;
        mHeadNode.mRed = 0;
    }

    Node mHeadNode;
    Node mNilNode;
    Node* const mHead = &mHeadNode;
    Node* const mNil = &mNilNode;
    int32_t mCount = 0;
};
