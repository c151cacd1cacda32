/*
 * Tests that KvSList keeps its head, tail, count and node ownership right through appends,
 * removals, copies and clears. SListValues turns a list into a vector by following mNext, so most
 * tests compare whole contents after an operation. SListOwningNode counts destructor calls to show
 * that derived nodes are deleted properly. Table-driven cases cover the edge positions, and the
 * death tests cover an append or a copy that gets no memory.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/slist.h"
#include "foundation/diagnostics/log_stream.h"
#include "platform/debug/debug_output.h"
#include "testsupport/foundation/failing_allocation.h"

namespace {

// Owns heap memory and counts its own destruction: a node deleted through a non-virtual path
// leaks (ASan reports it) and misses the count.
class SListOwningNode : public KvSListNode<int> {
public:
    // The counter is only borrowed, so it must outlive the list that deletes the node; the test
    // declares it outside the list's scope for that reason.
    SListOwningNode(int value, int* destroyed)
        : KvSListNode<int>(value), mText(std::make_unique<std::string>(64, 'x')), mDestroyed(destroyed) {}
    ~SListOwningNode() override { ++*mDestroyed; }

private:
    std::unique_ptr<std::string> mText;
    int* mDestroyed;
};

template <typename T> std::vector<T> SListValues(const KvSList<T>& list) {
    std::vector<T> values;
    // Relies on the last node's mNext being null and ignores the list's count, which is why tests
    // compare GetCount separately.
    for (const KvSListNode<T>* node = list.Begin(); node; node = node->mNext) {
        values.push_back(node->mValue);
    }
    return values;
}

TEST(KvSList, DerivedNodesAreDestroyedThroughTheirOwnDestructor) {
    int destroyed = 0;
    {
        KvSList<int> list;
        for (int value : {1, 2, 3, 4}) {
            list.Append(std::make_unique<SListOwningNode>(value, &destroyed));
        }
        // A plain node mixed in with the derived ones. It never touches the counter: Find(2) and
        // Remove give 1, and Clear adds nodes 1, 3 and 4 for a total of 4, not 5.
        list.Append(new KvSListNode<int>(5));
        EXPECT_TRUE(list.Remove(list.Find(2)));
        EXPECT_EQ(destroyed, 1);
        list.Clear();
        EXPECT_EQ(destroyed, 4);
        // Left in the list on purpose, so that the list's destructor has to delete it and bring
        // the count to 5.
        list.Append(std::make_unique<SListOwningNode>(6, &destroyed));
    }
    EXPECT_EQ(destroyed, 5);
}

// Appending after each removal shows a tail left pointing at a deleted node.
TEST(KvSList, RemoveRelinksHeadAndTail) {
    // One row each for the head, the middle, the tail and an only node, since Remove updates
    // mHead, mTail or the previous link differently in each.
    struct Case {
        std::vector<int> start;
        int remove;
        std::vector<int> want;
    } cases[] = {
        {{1, 2, 3}, 1, {2, 3}},
        {{1, 2, 3}, 2, {1, 3}},
        {{1, 2, 3}, 3, {1, 2}},
        {{7}, 7, {}},
    };
    for (const Case& c : cases) {
        KvSList<int> list;
        for (int value : c.start) {
            list.Append(new KvSListNode<int>(value));
        }
        ASSERT_TRUE(list.Remove(list.Find(c.remove)));
        EXPECT_EQ(SListValues(list), c.want) << "remove " << c.remove;
        EXPECT_EQ(list.GetCount(), static_cast<int32_t>(c.want.size()));
        if (c.want.empty()) {
            EXPECT_EQ(list.Begin(), nullptr);
            EXPECT_EQ(list.GetTail(), nullptr);
        }
        list.Append(new KvSListNode<int>(9));
        std::vector<int> appended = c.want;
        appended.push_back(9);
        EXPECT_EQ(SListValues(list), appended) << "remove " << c.remove;
    }
}

TEST(KvSList, RemoveOfAForeignNodeChangesNothing) {
    KvSList<int> list;
    list.Append(new KvSListNode<int>(1));
    // Holds the same value as the listed node but lives on the stack. Remove must compare node
    // addresses; matching by value would delete the wrong node.
    KvSListNode<int> stranger(1);
    EXPECT_FALSE(list.Remove(&stranger));
    EXPECT_FALSE(list.Remove(nullptr));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(SListValues(list), (std::vector<int>{1}));
}

// The whole value is compared: two 64-bit values alike in their low 32 bits differ.
TEST(KvSList, FindReturnsTheFirstEqualValue) {
    KvSList<int64_t> list;
    // Its low 32 bits are 5, so a search that cut values to 32 bits would return this head node
    // for 5.
    list.Append(new KvSListNode<int64_t>(0x1'0000'0005));
    KvSListNode<int64_t>* firstFive = new KvSListNode<int64_t>(5);
    list.Append(firstFive);
    list.Append(new KvSListNode<int64_t>(5));
    EXPECT_EQ(list.Find(5), firstFive);
    EXPECT_EQ(list.Find(0x1'0000'0005), list.Begin());
    EXPECT_EQ(list.Find(0x2'0000'0005), nullptr);
}

TEST(KvSList, CopyHoldsItsOwnNodesInOrder) {
    KvSList<std::string> source;
    for (const char* text : {"alpha, long enough for the heap", "beta", "gamma"}) {
        source.Append(new KvSListNode<std::string>(text));
    }
    KvSList<std::string> copy(source);
    EXPECT_EQ(SListValues(copy), SListValues(source));
    EXPECT_NE(copy.Begin(), source.Begin());

    // Removing from the copy must leave the source at three nodes, which shows that the two lists
    // share none.
    copy.Remove(copy.Begin());
    EXPECT_EQ(source.GetCount(), 3);

    KvSList<std::string> assigned;
    // The old node must go before the source's values are copied in, or "old" would stay at the
    // front.
    assigned.Append(new KvSListNode<std::string>("old"));
    assigned = source;
    EXPECT_EQ(SListValues(assigned), SListValues(source));
    EXPECT_EQ(assigned.GetTail()->mValue, "gamma");
}

// The list of pointers the renderer keeps: a node per element, the elements never owned.
TEST(KvSList, PointerElementsEdgeCases) {
    int a = 1;
    int b = 2;
    int c = 3;
    using Ops = void (*)(KvSList<int*>&, int*, int*, int*);
    // Each row runs its operations on a fresh list. The lambdas capture nothing, so they convert
    // to plain function pointers and get the three element addresses as arguments.
    struct Case {
        const char* mName;
        Ops mOps;
        std::vector<int*> mWant;
    };
    const Case cases[] = {
        {"a pointer held twice loses its first node only",
         [](KvSList<int*>& l, int* x, int* y, int*) {
             l.Append(x);
             l.Append(y);
             l.Append(x);
             // The argument is an element pointer, so the overload taking a value is chosen. It
             // removes the first match only: a, b, a becomes b, a.
             l.Remove(x);
         },
         {&b, &a}},
        {"removing the tail: an append links behind the new tail",
         [](KvSList<int*>& l, int* x, int* y, int* z) {
             l.Append(x);
             l.Append(y);
             l.Remove(y);
             l.Append(z);
         },
         {&a, &c}},
        {"removing the only node empties the list",
         [](KvSList<int*>& l, int* x, int*, int*) {
             l.Append(x);
             l.Remove(x);
         },
         {}},
        {"an element not in the list changes nothing",
         [](KvSList<int*>& l, int* x, int* y, int*) {
             l.Append(x);
             // Find returns null for the missing element, and Remove of a null node returns false
             // without touching the list.
             l.Remove(y);
         },
         {&a}},
        {"RemoveAll on an empty list", [](KvSList<int*>& l, int*, int*, int*) { l.RemoveAll(); }, {}},
        {"RemoveAll, then an append starts a new list",
         [](KvSList<int*>& l, int* x, int* y, int* z) {
             l.Append(x);
             l.Append(y);
             l.RemoveAll();
             l.Append(z);
         },
         {&c}},
        {"a null element is held, found and removed like any other",
         [](KvSList<int*>& l, int* x, int*, int*) {
             l.Append(x);
             // The cast selects the overload that appends a value; a bare nullptr would be
             // ambiguous between a node and an element.
             l.Append(static_cast<int*>(nullptr));
             l.Append(x);
             KvSList<int*>::Iterator at = l.Find(nullptr);
             ASSERT_NE(at, nullptr);
             EXPECT_EQ(at->mNext->mValue, x);
             l.RemoveAt(at);
             EXPECT_EQ(at, nullptr);
         },
         {&a, &a}},
    };
    for (const Case& t : cases) {
        KvSList<int*> list;
        t.mOps(list, &a, &b, &c);
        EXPECT_EQ(SListValues(list), t.mWant) << t.mName;
        EXPECT_EQ(list.GetCount(), static_cast<int32_t>(t.mWant.size())) << t.mName;
        // The tail is compared with the last wanted element, because SListValues walks from the
        // head and would not notice a stale mTail.
        EXPECT_EQ(list.GetTail() ? list.GetTail()->mValue : nullptr,
                  t.mWant.empty() ? nullptr : t.mWant.back())
            << t.mName;
        if (t.mWant.empty()) {
            EXPECT_EQ(list.Begin(), nullptr) << t.mName;
        }
    }
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{1, 2, 3})) << "elements are never touched";
}

TEST(KvSList, RemoveAtIgnoresANullIteratorAndAForeignNode) {
    int a = 1;
    KvSList<int*> list;
    list.Append(&a);
    // Both lists hold the same element pointer in separate nodes, so only node identity can tell
    // them apart.
    KvSList<int*> other;
    other.Append(&a);
    KvSList<int*>::Iterator foreign(other);
    list.RemoveAt(foreign);
    EXPECT_EQ(foreign, other.Begin()) << "the iterator keeps its node";
    KvSList<int*>::Iterator none;
    list.RemoveAt(none);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(other.GetCount(), 1);
    KvSList<int*>::Iterator mine(list);
    // RemoveAt nulls only the iterator it is given. After the removal through copy, mine still
    // holds the address of the deleted node and must not be used.
    KvSList<int*>::Iterator copy;
    copy = mine;
    EXPECT_EQ(copy, list.Begin());
    list.RemoveAt(copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_TRUE(list.IsEmpty());
}

// A node that cannot be made stops the program with a line in the log; the list is never left
// with fewer nodes than its owner appended.
TEST(KvSListDeathTest, AnAppendWithoutMemoryIsFatalWithALogLine) {
    // The statement runs in a child process, so the forced allocation failure does not leak into
    // other tests. The first append comes before the failure is set up, so the list already holds
    // a node when the fatal one runs.
    EXPECT_DEATH(
        {
            CreateLogStream();
            PlatSetDebugSink(nullptr, nullptr);
            KvSList<int*> list;
            int a = 0;
            list.Append(&a);
            TsFailNothrowAllocationAfter(0);
            list.Append(&a);
        },
        "KvSList::Append: out of memory");
    // Copying appends value by value, so it takes the same fatal path and cannot yield a shorter
    // copy.
    EXPECT_DEATH(
        {
            CreateLogStream();
            PlatSetDebugSink(nullptr, nullptr);
            KvSList<std::string> source;
            source.Append(std::string("one"));
            source.Append(std::string("two"));
            TsFailNothrowAllocationAfter(1);
            KvSList<std::string> copy(source);
        },
        "KvSList::Append: out of memory");
}

} // namespace
