/*
 * Checks the structure, ordering and lookups of the red-black tree behind KvSet and KvMap.
 * CheckTree walks the raw nodes and returns a KvTreeShape, whose fault text goes into the message
 * of most failed checks. KeysInOrder reads the same tree through its iterators, so stored links
 * and iteration are tested separately. The random test runs a std::set beside the KvSet as a model
 * of the right contents; the other tests use small fixed cases such as empty trees, duplicates,
 * absent keys and iterators held across changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "foundation/containers/map.h"
#include "foundation/containers/set.h"
#include "foundation/strings/string.h"

namespace {

// Starts as a pass. The checks only turn ok to false, and a later fault overwrites the text of an
// earlier one, so fault names the last problem found.
struct KvTreeShape {
    bool ok = true;
    std::string fault;
    int32_t depth = 0;
    int32_t nodes = 0;
};

// Checks every red-black invariant and the parent links; returns the black height of `node`.
template <typename Tree>
int32_t CheckTreeNode(const Tree& tree, const typename Tree::Node* node, const typename Tree::Node* parent,
                      int32_t depth, KvTreeShape& shape) {
    const auto* nil = tree.GetNilNode();
    // The sentinel ends each branch and counts as one black node, so a black leaf has height 2 and
    // a red leaf height 1.
    if (node == nil) {
        return 1;
    }
    ++shape.nodes;
    shape.depth = std::max(shape.depth, depth);
    if (node->mParent != parent) {
        shape.ok = false;
        shape.fault = "parent link";
    }
    // A missing child is the sentinel and not null, so both colours can be read without a test. A
    // red leaf passes only while the sentinel is black.
    if (node->mRed && (node->mLeft->mRed || node->mRight->mRed)) {
        shape.ok = false;
        shape.fault = "red node with a red child";
    }
    const int32_t left = CheckTreeNode(tree, node->mLeft, node, depth + 1, shape);
    const int32_t right = CheckTreeNode(tree, node->mRight, node, depth + 1, shape);
    if (left != right) {
        shape.ok = false;
        shape.fault = "black heights differ";
    }
    return left + (node->mRed ? 0 : 1);
}

template <typename Tree> KvTreeShape CheckTree(const Tree& tree) {
    KvTreeShape shape;
    const auto* root = tree.GetRootNode();
    const auto* nil = tree.GetNilNode();
    if (nil->mRed || nil->mParent != nullptr) {
        shape.ok = false;
        shape.fault = "sentinel changed";
    }
    if (root != nil) {
        if (root->mRed) {
            shape.ok = false;
            shape.fault = "red root";
        }
        // Passing the root's own parent makes the parent test pass trivially for the root. The
        // real check follows below: the header is recognised by being its own parent.
        CheckTreeNode(tree, root, root->mParent, 1, shape);
        if (root->mParent->mParent != root->mParent) {
            shape.ok = false;
            shape.fault = "root's parent is not the header";
        }
    }
    // The walk counts the nodes it reaches, so a subtree lost in a rotation shows up here even
    // when what remains is well formed.
    if (shape.nodes != tree.GetCount()) {
        shape.ok = false;
        shape.fault = "count";
    }
    return shape;
}

std::vector<int32_t> KeysInOrder(const KvSet<int32_t>& set) {
    std::vector<int32_t> keys;
    for (auto it = set.Begin(); it != set.End(); ++it) {
        keys.push_back(*it.GetPair());
    }
    return keys;
}

TEST(KvRedBlack, TwoThousandSortedKeysStayShallowAndAscending) {
    for (bool ascending : {true, false}) {
        KvSet<int32_t> set;
        for (int32_t i = 1; i <= 2000; ++i) {
            ASSERT_FALSE(set.Insert(ascending ? i : 2001 - i).IsNull());
        }
        const KvTreeShape shape = CheckTree(set);
        EXPECT_TRUE(shape.ok) << shape.fault;
        // A red-black tree of n keys has at most 2*log2(n+1) levels, which is 21.9 for 2000 keys.
        // Without rebalancing, sorted input would form a chain 2000 deep.
        EXPECT_LE(shape.depth, 22) << (ascending ? "ascending" : "descending");
        std::vector<int32_t> expected(2000);
        for (int32_t i = 0; i < 2000; ++i) {
            expected[i] = i + 1;
        }
        EXPECT_EQ(KeysInOrder(set), expected);
    }
}

// Small fixed-seed generator so the sequence is the same on every machine.
uint32_t NextTreeTestRandom(uint32_t& state) {
    // Unsigned arithmetic wraps modulo 2^32. The low bits of such a sequence repeat quickly (the
    // lowest just alternates), so they are shifted out. From 12345 the state becomes 87628868 and
    // the result 342300, which makes the first key 342300 % 500 = 300.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

TEST(KvRedBlack, RandomInsertsAndRemovesKeepTheInvariants) {
    KvSet<int32_t> set;
    std::set<int32_t> model;
    uint32_t state = 12345;
    for (int32_t step = 0; step < 6000; ++step) {
        const int32_t key = static_cast<int32_t>(NextTreeTestRandom(state) % 500);
        // Inserts lead early, removals late, so the tree both grows and drains.
        const bool insert = NextTreeTestRandom(state) % 100 < (step < 3000 ? 65u : 35u);
        if (insert) {
            const bool isNew = model.insert(key).second;
            ASSERT_EQ(set.Insert(key).IsNull(), !isNew) << "step " << step;
        } else {
            // The key may be absent, so removing a missing key is exercised here too.
            model.erase(key);
            set.Remove(key);
        }
        const KvTreeShape shape = CheckTree(set);
        ASSERT_TRUE(shape.ok) << shape.fault << " at step " << step;
        if (step % 250 == 0) {
            ASSERT_EQ(KeysInOrder(set), std::vector<int32_t>(model.begin(), model.end())) << step;
        }
    }
    EXPECT_EQ(KeysInOrder(set), std::vector<int32_t>(model.begin(), model.end()));
    for (int32_t key : std::vector<int32_t>(model.begin(), model.end())) {
        set.Remove(key);
        ASSERT_TRUE(CheckTree(set).ok);
    }
    EXPECT_TRUE(set.Begin().IsNull());
    EXPECT_EQ(set.GetCount(), 0);
}

TEST(KvRedBlack, DuplicateInsertReturnsNullAndKeepsTheFirstValue) {
    KvMap<int32_t, int32_t> map;
    EXPECT_FALSE(map.Insert(4, 40).IsNull());
    EXPECT_TRUE(map.Insert(4, 41).IsNull());
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.Get(4), 40);
}

TEST(KvRedBlack, EmptyAndSingleNodeTrees) {
    KvSet<int32_t> set;
    EXPECT_TRUE(set.Begin().IsNull());
    EXPECT_EQ(set.Begin(), set.End());
    EXPECT_EQ(set.Begin().GetPair(), nullptr);
    set.Remove(3);
    set.Insert(3);
    set.Remove(3);
    EXPECT_TRUE(set.Begin().IsNull());
    EXPECT_TRUE(set.Find(3).IsNull());
    EXPECT_TRUE(CheckTree(set).ok);
    set.Insert(9);
    EXPECT_EQ(*set.Begin().GetPair(), 9);
}

TEST(KvRedBlack, PostIncrementReturnsTheOldPositionAndIteratorsSurviveOtherChanges) {
    KvSet<int32_t> set;
    for (int32_t k : {50, 20, 80}) {
        set.Insert(k);
    }
    auto it = set.Find(50);
    // Adds 0, 3, up to 99, which includes 51 but not 50, so the successor of 50 becomes 51. The
    // held iterator must stay on its node while the tree changes around it.
    for (int32_t k = 0; k < 100; k += 3) {
        set.Insert(k);
    }
    set.Remove(20);
    set.Remove(80);
    EXPECT_EQ(*it, 50);
    auto old = it++;
    EXPECT_EQ(*old, 50);
    EXPECT_EQ(*it, 51);
}

TEST(KvRedBlack, ClearEmptiesAndTheTreeIsReusable) {
    KvMap<KvString, KvString> map;
    map.Insert("b", "two");
    map.Insert("a", "one");
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_TRUE(map.Begin().IsNull());
    map.Insert("c", "three");
    EXPECT_EQ(map.Get("c"), KvString("three"));
    map.InitSentinels();
    EXPECT_TRUE(map.Begin().IsNull());
}

TEST(KvMap, StringKeysIterateInByteOrder) {
    KvMap<KvString, int32_t> map;
    for (const char* name : {"listvars", "echo", "Zed", "alias", "listcmds"}) {
        map.Insert(name, 1);
    }
    std::vector<std::string> keys;
    // Bytes decide the order, not letters regardless of case: 'Z' (0x5A) comes before 'a' (0x61),
    // and "listcmds" before "listvars" because 'c' is below 'v'.
    for (auto it = map.Begin(); !it.IsNull(); ++it) {
        keys.push_back(it->mKey.Chars());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Zed", "alias", "echo", "listcmds", "listvars"}));
}

TEST(KvMap, LookupLeavesOutUntouchedForAbsentKeys) {
    KvMap<int32_t, KvString> map;
    map.Insert(7, "seven");
    KvString out("kept");
    EXPECT_FALSE(map.Lookup(8, out));
    EXPECT_EQ(out, KvString("kept"));
    EXPECT_TRUE(map.Lookup(7, out));
    EXPECT_EQ(out, KvString("seven"));
    // An absent key answers a default, not something left by an earlier mistaken write.
    map.Get(9) = "scribble";
    EXPECT_FALSE(map.Get(10).IsAllocated());
    // Neither the failed Lookup nor the Get calls for 9 and 10 may add a node.
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(KvMap, ChangingAValueThroughTheFoundNode) {
    KvMap<uint16_t, int32_t> map;
    map.Insert(3, 30);
    map.Find(3).GetPair()->mValue = 33;
    EXPECT_EQ(map.Get(3), 33);
}

} // namespace
